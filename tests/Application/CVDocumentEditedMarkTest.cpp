// The window's edited mark in a real document window: cells typed into with
// keys sent to the window, undone and redone from the Edit menu, saved and
// closed through the document.
#include "WindowedDocumentFixture.h"

#include "Application/CVController.h"
#include "Application/CVDocumentWindowController.h"
#include "Application/CVMainMenu.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/TextView/TextView.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTest>

namespace {

using platform::Ref;

class EditedMarkTest : public doctest::TypedColumnsFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        installController(false);

        doc = newDocument({QStringLiteral("one"), QStringLiteral("two")});
        addTypedColumns();
        ASSERT_TRUE(save(doc.get(), path(QStringLiteral("marked.cv3"))));
        ASSERT_NO_FATAL_FAILURE(showWindow(900, 500, true));
        ASSERT_FALSE(marked());
    }
    void TearDown() override
    {
        platform::Alert::setDriver(nullptr);
        TypedColumnsFixture::TearDown();
    }

    CVColumn *column(const char *title) const
    {
        for (const auto &c : doc->outline()->columns())
            if (c->title() == QLatin1String(title))
                return c;
        return doc->outline()->outlineColumn();
    }
    // Undo and Redo as chosen from the Edit menu, sent to whatever has the focus.
    void choose(const char *action)
    {
        platform::Application::shared()->setFocusWidgetOverride(view->fieldEditor() ? static_cast<QWidget *>(view->fieldEditor())
                                                                                     : static_cast<QWidget *>(view));
        auto *mainWindow = qobject_cast<QMainWindow *>(window->window());
        platform::Menu *menu = platform::MainMenu::menuWithIdentifier(mainWindow, QStringLiteral("Edit"));
        ASSERT_NE(menu, nullptr);
        menu->update();
        platform::MenuItem *item = menu->itemWithAction(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()) << action;
        item->performClick();
        settle();
    }
    bool marked() const { return window->window()->isWindowModified(); }
    QString shown(int index, CVColumn *c) const { return row(index)->valueForColumn(c).stringValue(); }
    // Whether closing the document asks to save it (the question is answered Cancel).
    bool closeAsks()
    {
        int asked = 0;
        platform::Alert::setDriver([&](const platform::Alert &) -> std::optional<int> {
            ++asked;
            return platform::Alert::OtherReturn;
        });
        bool closes = false;
        doc->canCloseDocumentWithDelegate([&](platform::Document *, bool ok) { closes = ok; });
        settle();
        platform::Alert::setDriver(nullptr);
        return asked > 0 && !closes;
    }
};

// Number and date cells are typed into a field editor whose typing steps go
// when the value is stored; text cells keep theirs.
TEST_F(EditedMarkTest, UndoingATypedCellBackToTheSavedStateClearsTheMarkAndRedoingSetsItAgain)
{
    const struct Case {
        const char *column;
        const char *typed;
    } cases[] = {{"Cost", "12"}, {"Due", "2/3/27"}, {"Remark", "x"}, {"Topic", "z"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        CVColumn *col = column(c.column);
        const QString was = shown(1, col);
        edit(1, col);
        type(QString::fromLatin1(c.typed));
        EXPECT_TRUE(marked()) << "typing marks the window";
        view->endEditing();
        settle();
        ASSERT_NE(shown(1, col), was) << "the typed value is stored";
        EXPECT_TRUE(marked());
        EXPECT_TRUE(closeAsks());

        choose("undo:");
        EXPECT_EQ(shown(1, col), was);
        EXPECT_FALSE(marked()) << window->window()->windowTitle().toStdString();
        EXPECT_FALSE(doc->isDocumentEdited());
        EXPECT_FALSE(closeAsks());

        choose("redo:");
        EXPECT_NE(shown(1, col), was);
        EXPECT_TRUE(marked()) << "redone past the saved state";
        EXPECT_TRUE(closeAsks());

        // Saved with the value: undoing leaves the saved state, redoing comes back.
        ASSERT_TRUE(save(doc.get(), path(QStringLiteral("marked.cv3"))));
        EXPECT_FALSE(marked());
        choose("undo:");
        EXPECT_TRUE(marked());
        choose("redo:");
        EXPECT_FALSE(marked());
        EXPECT_FALSE(closeAsks());
    }
}

// Saved while a cell is in edit: what is typed after the save is a change
// of its own, also in the middle of a run of typing.
TEST_F(EditedMarkTest, TypingGoesOnAfterASaveInTheMiddleOfAnEdit)
{
    for (const char *name : {"Topic", "Cost"}) {
        SCOPED_TRACE(name);
        CVColumn *col = column(name);
        edit(0, col);
        type(QStringLiteral("1"));
        const QString file = path(QStringLiteral("marked.cv3"));
        ASSERT_TRUE(save(doc.get(), file));
        EXPECT_FALSE(marked());
        type(QStringLiteral("2"));
        view->endEditing();
        settle();
        EXPECT_EQ(shown(0, col), QStringLiteral("12"));
        EXPECT_TRUE(marked()) << "typed after the save";
        EXPECT_TRUE(closeAsks());
        // Undoing what was typed after the save comes back to what the file holds.
        choose("undo:");
        Ref<CVDocument> saved = open(file);
        ASSERT_NE(saved, nullptr);
        CVItem *first = saved->outline()->rootItem()->children()[0].get();
        CVColumn *savedColumn = col == doc->outline()->outlineColumn() ? saved->outline()->outlineColumn()
                                                                        : saved->outline()->columnWithTitle(col->title());
        EXPECT_EQ(shown(0, col), first->valueForColumn(savedColumn).stringValue());
        EXPECT_EQ(shown(0, col), QStringLiteral("1"));
        saved->close();
        EXPECT_FALSE(marked());
        EXPECT_FALSE(closeAsks());
    }
}

// Looking is not editing: resizing the window, clicking rows and cells and
// selecting leave the mark alone.
TEST_F(EditedMarkTest, ResizingAndClickingLeaveTheMarkOff)
{
    window->window()->resize(700, 420);
    settle();
    window->window()->resize(1000, 600);
    settle();
    EXPECT_FALSE(marked()) << "resized";
    view->layoutCells();
    for (int index : {0, 1}) {
        for (CVColumn *c : {doc->outline()->outlineColumn(), column("Cost")}) {
            const QRectF frame = view->rowForItem(row(index))->dataCellFrameInColumn(view->tableColumnWithIdentifier(c));
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->widgetPointFromViewPoint(frame.center()).toPoint());
            settle();
        }
    }
    view->endEditing();
    view->selectAll(nullptr);
    view->deselectAll();
    settle();
    EXPECT_FALSE(marked()) << "clicked and selected";
    EXPECT_FALSE(doc->isDocumentEdited());
}

// A file whose rows are kept sorted by their topics, stored out of that
// order: opening is no change, and a retyped topic takes its place in the
// same step as the typing.
class KeptSortedTest : public doctest::WindowedDocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        installController(false);
        Ref<CVDocument> made = newDocument({QStringLiteral("pear"), QStringLiteral("apple"), QStringLiteral("fig")});
        const QString file = path(QStringLiteral("kept.cv3"));
        ASSERT_TRUE(save(made.get(), file));
        made->close();
        const QString contents = QFileInfo(file).isDir() ? file + QStringLiteral("/contents.xml") : file;
        QByteArray xml = bytes(contents);
        ASSERT_TRUE(xml.startsWith("<?xml")) << "a plain XML file to mark";
        const QByteArray topic = "is-outline-column=\"yes\"";
        ASSERT_TRUE(xml.contains(topic));
        xml.replace(topic, topic + " sort=\"ascending\"");
        QFile out(contents);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(xml);
        out.close();
        doc = open(file);
        ASSERT_NE(doc, nullptr);
        ASSERT_NO_FATAL_FAILURE(showWindow(800, 500, true));
        settle();
    }
    void choose(const char *action)
    {
        platform::Application::shared()->setFocusWidgetOverride(view->fieldEditor() ? static_cast<QWidget *>(view->fieldEditor())
                                                                                     : static_cast<QWidget *>(view));
        auto *mainWindow = qobject_cast<QMainWindow *>(window->window());
        platform::Menu *menu = platform::MainMenu::menuWithIdentifier(mainWindow, QStringLiteral("Edit"));
        ASSERT_NE(menu, nullptr);
        menu->update();
        platform::MenuItem *item = menu->itemWithAction(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()) << action;
        title = item->title();
        item->performClick();
        settle();
    }
    QString title;
};

TEST_F(KeptSortedTest, OpeningShowsTheOrderUneditedAndARetypedTopicSortsWithinItsOwnStep)
{
    const QStringList opened = rows(doc.get());
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_FALSE(window->window()->isWindowModified());
    EXPECT_FALSE(doc->undoManager()->canUndo()) << doc->undoManager()->undoActionName().toStdString();

    // "apple" becomes "zebra" and the rows take their order when the edit ends.
    CVItem *apple = doc->outline()->rootItem()->children()[size_t(opened.indexOf(QStringLiteral("apple")))].get();
    window->editItemColumn(apple, doc->outline()->outlineColumn());
    settle();
    ASSERT_NE(view->fieldEditor(), nullptr);
    view->fieldEditor()->setSelectedRange(platform::Range(0, view->fieldEditor()->string().size()));
    QTest::keyClicks(view->fieldEditor(), QStringLiteral("zebra"));
    view->endEditing();
    settle();
    EXPECT_EQ(rows(doc.get()), (QStringList{"fig", "pear", "zebra"}));
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Typing"));
    choose("undo:");
    EXPECT_EQ(title, QStringLiteral("Undo Typing"));
    EXPECT_EQ(rows(doc.get()), opened) << "one step takes back the text and its place";
    EXPECT_FALSE(doc->isDocumentEdited());
    choose("redo:");
    EXPECT_EQ(title, QStringLiteral("Redo Typing"));
    EXPECT_EQ(rows(doc.get()), (QStringList{"fig", "pear", "zebra"}));
}

} // namespace
