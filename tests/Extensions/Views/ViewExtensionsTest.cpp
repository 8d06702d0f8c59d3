/*
 * Checks helpers that work on whole widget trees or ask a widget about its surroundings. Enabling
 * and disabling is tested on a panel with several kinds of control, because the helper treats each
 * kind differently and leaves some alone. Other tests look upwards for an enclosing outline view,
 * follow the keyboard focus, fill a pop-up and ask about drawing targets and scrolling. Expected
 * colours are taken from the palettes at run time, so the tests do not depend on a particular
 * style.
 */
#include <gtest/gtest.h>

#include "Extensions/Views/CVOutlineViewMarker.h"
#include "Extensions/Views/ViewExtensions.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/TextView/TextView.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// Deriving from the marker is enough to be found as an outline view, so no real outline is needed.
class FakeOutlineView : public QWidget, public CVOutlineViewMarker {};

// Opts out through the interface, while a widget that does not implement it gets the default
// answer.
class StillView : public QWidget, public ext::AnimatedScrolling {
public:
    bool wantsAnimatedScrolling() const override { return false; }
};

// Reads the active group on purpose: disabling a widget does not change that entry, so a grey
// result proves that the palette itself was altered.
QColor textColour(const QWidget *w) { return w->palette().color(QPalette::Active, QPalette::WindowText); }
} // namespace

TEST(ViewExtensions, DrawingToScreenOnlyForWidgetsAndImages)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter imagePainter(&image);
    EXPECT_TRUE(ext::isDrawingToScreen(&imagePainter));
    imagePainter.end();

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    QPainter pdfPainter(&writer);
    EXPECT_FALSE(ext::isDrawingToScreen(&pdfPainter));
    {
        // Without a painter the current context answers.
        platform::GraphicsContext context(&pdfPainter);
        EXPECT_FALSE(ext::isDrawingToScreen());
        EXPECT_FALSE(context.isDrawingToScreen());
    }
    // With the context gone there is nothing to ask, and the answer falls back to the screen.
    EXPECT_TRUE(ext::isDrawingToScreen());
}

TEST(ViewExtensions, ControlSubviewsEnabledActsByKindOfView)
{
    QWidget panel;
    auto *layout = new QVBoxLayout(&panel);
    auto *button = new QPushButton(QStringLiteral("OK"));
    auto *check = new QCheckBox(QStringLiteral("Check"));
    auto *label = new QLabel(QStringLiteral("Label"));
    auto *labelField = new QLineEdit(QStringLiteral("frameless"));
    // Without a frame and read-only, a line edit serves as a label, so it should be greyed like
    // one.
    labelField->setFrame(false);
    labelField->setReadOnly(true);
    auto *plainField = new QLineEdit(QStringLiteral("bordered, sends nothing"));
    auto *actionField = new QLineEdit(QStringLiteral("bordered with action"));
    // This property is what sets the field apart from plainField: only a bordered field with an
    // action is disabled.
    actionField->setProperty("action", QStringLiteral("setValueForSender:"));
    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    auto *innerPopUp = new QComboBox;
    auto *textEdit = new QTextEdit;
    auto *textView = new platform::TextView;
    innerLayout->addWidget(innerPopUp);
    innerLayout->addWidget(textEdit);
    innerLayout->addWidget(textView);
    // Adding a widget to the layout makes it a child of the panel, which puts it in reach of the
    // helper and lets the panel delete it.
    for (QWidget *w : {static_cast<QWidget *>(button), static_cast<QWidget *>(check), static_cast<QWidget *>(label),
                       static_cast<QWidget *>(labelField), static_cast<QWidget *>(plainField),
                       static_cast<QWidget *>(actionField), inner})
        layout->addWidget(w);
    const QColor normal = textColour(label);
    const QColor grey = QApplication::palette(label).color(QPalette::Disabled, QPalette::WindowText);
    // If both colours were equal, the checks for grey below would pass without proving anything.
    ASSERT_NE(normal, grey);

    ext::setControlSubviewsEnabled(&panel, false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(innerPopUp->isEnabled()); // deeper levels too
    EXPECT_FALSE(actionField->isEnabled());
    EXPECT_EQ(textColour(label), grey);
    EXPECT_EQ(textColour(labelField), grey);
    // For text editors the effect is checked on editing, which is switched off and later on again.
    EXPECT_TRUE(textEdit->isReadOnly());
    EXPECT_FALSE(textView->isEditable());
    // This also rules out a shortcut that disables the whole panel, since Qt would then report
    // every child as disabled.
    EXPECT_TRUE(plainField->isEnabled());
    EXPECT_FALSE(plainField->isReadOnly());
    EXPECT_EQ(textColour(plainField), normal);
    EXPECT_TRUE(panel.isEnabled()); // containers stay enabled

    ext::setControlSubviewsEnabled(&panel, true);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(innerPopUp->isEnabled());
    // Enabling has to undo the change to the palette, not merely the enabled state.
    EXPECT_EQ(textColour(label), normal);
    EXPECT_FALSE(textEdit->isReadOnly());
    EXPECT_TRUE(textView->isEditable());
}

TEST(ViewExtensions, LabelSubviewsEnabledTouchesDirectLabelsOnly)
{
    QWidget panel;
    auto *label = new QLabel(QStringLiteral("direct"), &panel);
    auto *button = new QPushButton(QStringLiteral("button"), &panel);
    auto *inner = new QWidget(&panel);
    // One level further down than the direct label, so it must keep its colour.
    auto *deepLabel = new QLabel(QStringLiteral("deep"), inner);
    const QColor normal = textColour(label);
    ext::setLabelSubviewsEnabled(&panel, false);
    EXPECT_NE(textColour(label), normal);
    EXPECT_EQ(textColour(deepLabel), normal);
    EXPECT_TRUE(button->isEnabled());
    ext::setLabelSubviewsEnabled(&panel, true);
    EXPECT_EQ(textColour(label), normal);
}

TEST(ViewExtensions, ContainingOutlineView)
{
    QWidget outside;
    auto *loose = new QWidget(&outside);
    EXPECT_EQ(ext::containingOutlineView(loose), nullptr);
    EXPECT_EQ(ext::containingOutlineView(nullptr), nullptr);

    FakeOutlineView outline;
    auto *cellEditor = new QLineEdit(&outline);
    auto *deeper = new QWidget(cellEditor);
    // The search starts at the view itself, then climbs through the parents: deeper reaches the
    // outline by way of cellEditor.
    EXPECT_EQ(ext::containingOutlineView(&outline), &outline);
    EXPECT_EQ(ext::containingOutlineView(deeper), &outline);
}

TEST(ViewExtensions, FirstResponderLookAndSelectionColour)
{
    QWidget window;
    auto *view = new QWidget(&window);
    auto *child = new QLineEdit(view);
    auto *other = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    // Focus takes effect only in an active window, so activation is set directly instead of
    // waiting for the window system.
    QApplication::setActiveWindow(&window);
    child->setFocus();
    // The view does not have the focus itself; its child does, and that is enough.
    EXPECT_TRUE(ext::isOrContainsFirstResponder(view));
    EXPECT_FALSE(ext::isOrContainsFirstResponder(other));
    EXPECT_TRUE(ext::shouldDrawAsFirstResponder(view));
    EXPECT_EQ(ext::selectedControlColor(view), view->palette().color(QPalette::Active, QPalette::Highlight));
    other->setFocus();
    EXPECT_FALSE(ext::shouldDrawAsFirstResponder(view));
    // Only other has the focus now, so two views in the same window must get different selection
    // colours.
    EXPECT_NE(ext::selectedControlColor(view), ext::selectedControlColor(other));
}

TEST(ViewExtensions, PopUpFilledFromObjects)
{
    QComboBox popUp;
    popUp.addItem(QStringLiteral("old"));
    const QVariantList objects{QVariant(3), QVariant(1), QVariant(2)};
    // The old entry has to go, and the objects keep their given order 3, 1, 2. The function
    // supplies the title, while the object itself is stored as the item's data.
    ext::addRepresentedObjectsTitleSelector(&popUp, objects,
                                            [](const QVariant &v) { return QStringLiteral("Item %1").arg(v.toInt()); });
    ASSERT_EQ(popUp.count(), 3);
    EXPECT_EQ(popUp.itemText(0), QStringLiteral("Item 3"));
    EXPECT_EQ(popUp.itemData(2), QVariant(2));
}

TEST(ViewExtensions, AnimatedScrollingByDefault)
{
    QWidget plain;
    StillView still;
    EXPECT_TRUE(ext::wantsAnimatedScrolling(&plain));
    EXPECT_FALSE(ext::wantsAnimatedScrolling(&still));
}
