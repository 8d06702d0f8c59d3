/*
 * Drives the ruler's line spacing sheet in a shown document window, once for each of two fields.
 * The test selects the first row, opens the sheet from the last entry of the spacing menu, enters
 * a value, accepts it and reads the row's paragraph style back. The undo count is taken just
 * before the sheet opens and is the baseline for the check after it, so the order of the steps
 * matters.
 */
#include "CVDocumentTestSupport.h"

#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Interface/Ruler/CVMeasureViewSpacingSheet.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Varn/Style/VSStyle.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <functional>

using namespace doctest;

namespace {

// Returns the first controller that is a CVWindowController, or null when there is none. The
// pointer is borrowed from the document's own list.
CVWindowController *windowController(CVDocument *doc)
{
    for (const auto &each : doc->windowControllers())
        if (auto *ours = dynamic_cast<CVWindowController *>(each.get()))
            return ours;
    return nullptr;
}

// Spacing > Other... over a selected row of the document window: what the
// sheet says reaches the row's style when it is accepted, as one undo step
// that marks the document edited, and the ruler keeps its row meanwhile.
TEST_F(DocumentFixture, TheSpacingSheetAppliesToTheRowTheWindowsRulerShows)
{
    // The field is the object name by which the spin box is found in the sheet, and read fetches
    // the matching property from the finished style.
    struct Case {
        const char *field;
        double value;
        std::function<double(const platform::ParagraphStyle &)> read;
    };
    const Case cases[] = {
        {"paragraphAfter", 30, [](const platform::ParagraphStyle &s) { return double(s.paragraphSpacing()); }},
        {"lineHeightMultiple", 2, [](const platform::ParagraphStyle &s) { return double(s.lineHeightMultiple()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // Each case gets its own document, so the undo count and the style left by the first
        // cannot reach the second.
        Ref<CVDocument> doc = newDocument({QStringLiteral("Invoice summary"), QStringLiteral("Hotel schedule")});
        doc->makeWindowControllers();
        CVWindowController *controller = windowController(doc.get());
        ASSERT_NE(controller, nullptr);
        QMainWindow *window = controller->window();
        window->resize(800, 500);
        window->show();
        window->activateWindow();
        controller->toggleRulerView(nullptr);
        CVOutlineView *view = controller->outlineView();
        view->setFocus(Qt::OtherFocusReason);
        CVItem *item = doc->outline()->rootItem()->children().front().get();
        view->selectRow(view->rowForItem(item));
        QApplication::processEvents();
        CVMeasureView *ruler = controller->measureView();
        ASSERT_NE(ruler, nullptr);
        ruler->updateTarget();
        ASSERT_EQ(ruler->targetObject(), view) << "the selected row is the ruler's";
        // Closes open undo groups before counting, so that earlier steps are not mixed with the
        // sheet's change.
        platform::UndoManager::endTopLevelGroupings();
        const int steps = doc->undoManager()->undoCount();
        ASSERT_FALSE(doc->isDocumentEdited());

        // The entry is taken by position, so its text is checked before it is triggered.
        QAction *other = ruler->lineSpacingMenu()->actions().last();
        ASSERT_EQ(other->text(), QStringLiteral("Other..."));
        other->trigger();
        QApplication::processEvents();
        CVMeasureViewSpacingSheet *sheet = ruler->spacingSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->isVisible());
        auto *field = sheet->findChild<QDoubleSpinBox *>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        field->setValue(c.value);
        EXPECT_EQ(ruler->targetObject(), view) << "the ruler keeps its row while its sheet is up";
        EXPECT_TRUE(ruler->lineSpacingPullDownButton()->isEnabled());
        sheet->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QApplication::processEvents();
        // Closes the group again, so that the accepted change counts as a finished step.
        platform::UndoManager::endTopLevelGroupings();

        const std::vector<VSStyle *> styles = view->effectiveSelectedStyles();
        ASSERT_FALSE(styles.empty());
        EXPECT_DOUBLE_EQ(c.read(styles.front()->createParagraphStyleWithAttributeMap(nullptr)), c.value);
        EXPECT_EQ(doc->undoManager()->undoCount(), steps + 1) << "one undo step";
        EXPECT_TRUE(doc->isDocumentEdited()) << "the edited mark";
        doc->undoManager()->undo();
        // Only a difference is asked for, so the test need not know the default: after undoing a
        // paragraphAfter of 30, any other value passes.
        EXPECT_NE(c.read(view->effectiveSelectedStyles().front()->createParagraphStyleWithAttributeMap(nullptr)), c.value);
        window->hide();
        doc->close();
    }
}

} // namespace
