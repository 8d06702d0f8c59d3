// The document window's answers on pasteboards, drops and context menus.
#include "WindowCommandsSupport.h"
#include "Editing/CVOutlinePasteboard.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/RTFDocument.h"
#include "XML/CVXMLFormat.h"

#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using platform::Pasteboard;
using platform::Ref;

namespace {

using PasteDocument = windowcommands::Document;

// Answers the folder question as told and counts the questions.
struct AlertAnswer {
    // The driver captures this, so the object has to stay where it is for as long as the driver is
    // installed. The destructor puts the previous driver back.
    explicit AlertAnswer(std::optional<int> answer)
    {
        previous = platform::Alert::setDriver([this, answer](const platform::Alert &alert) -> std::optional<int> {
            ++asked;
            title = alert.title();
            // Kept in the order default, alternate, other, which matches the order of the return
            // codes used as answers.
            buttons = {alert.defaultButton(), alert.alternateButton(), alert.otherButton()};
            return answer;
        });
    }
    ~AlertAnswer() { platform::Alert::setDriver(previous); }
    platform::Alert::Driver previous;
    int asked = 0;
    QString title;
    QStringList buttons;
};

class WindowPasteTest : public ::testing::Test {
protected:
    // Builds three top-level rows and attaches the controller. Undo registration stays off until
    // the end of this method, so a test's first undo entry is its own.
    void SetUp() override
    {
        document = platform::make<PasteDocument>();
        controller = platform::make<CVWindowController>();
        document->m_delegate = controller.get();
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        for (const char *name : {"one", "two", "three"}) {
            Ref<CVItem> row = outline()->newItem();
            outline()->rootItem()->addChildItem(row.get());
            row->setStringForColumn(QString::fromLatin1(name), outline()->outlineColumn());
        }
        document->addWindowController(controller.get());
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        document->removeWindowController(controller.get());
        // Many tests never load the window, and then there is nothing to close.
        if (controller->isWindowLoaded())
            controller->close();
    }
    CVOutline *outline() const { return document->outline(); }
    CVOutlineView *view() const { return controller->outlineView(); }
    int rowCount() const { return int(outline()->rootItem()->children().size()); }
    // Needs at least one row; the three built in SetUp see to that.
    CVItem *last() const { return outline()->rootItem()->children().back().get(); }

    // Pastes (or drops, with actions) at the end, as one undo step.
    QList<platform::RefCounted *> paste(Pasteboard *pasteboard, std::optional<Qt::DropActions> actions = std::nullopt,
                                        const QMimeData *mime = nullptr)
    {
        // Both are declared outside the branch because the paste below takes a pointer to info,
        // which in turn is built on the event. A plain paste leaves info empty and passes null.
        std::unique_ptr<QDropEvent> event;
        std::optional<platform::DraggingInfo> info;
        if (actions) {
            event = std::make_unique<QDropEvent>(QPointF(5, 5), *actions, mime, Qt::LeftButton, Qt::NoModifier);
            info.emplace(*event, view());
        }
        document->undoManager()->beginUndoGrouping();
        // A null parent with the row count as child index means the end of the top level, which is
        // why the tests look at last() for the result.
        const auto rows = controller->outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
            view(), pasteboard, info ? &*info : nullptr, nullptr, rowCount(), false);
        document->undoManager()->endUndoGrouping();
        return rows;
    }
    QString file(const QString &name, const QByteArray &contents = "text")
    {
        const QString path = dir.filePath(name);
        // The file is closed when f goes out of scope, so the contents are on disk before the
        // caller uses the path.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(contents);
        return path;
    }
    QString folder(const QString &name)
    {
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
    static std::unique_ptr<QMimeData> files(const QStringList &paths)
    {
        // Carries the paths as local file URLs, the form in which a file manager offers them in a
        // drag.
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime->setUrls(urls);
        return mime;
    }
    static bool holdsAttachment(CVItem *row, CVColumn *column, bool linked)
    {
        // The reference taken below points into this text, so the text is held for the whole loop.
        Ref<VSStyledTextStorage> text = row->attributedStringValueForColumn(column);
        if (!text)
            return false;
        const platform::AttributedString &string = text->attributedString();
        for (qsizetype i = 0; i < string.length(); ++i)
            if (auto attachment = string.attachmentAtIndex(i)) {
                auto *cv = dynamic_cast<CVTextAttachment *>(attachment.get());
                // The first attachment found decides. A linked one has an external URL and an
                // embedded one has none: with linked true an empty URL gives false, and with
                // linked false it gives true.
                return cv && (!cv->externalURL().isEmpty() == linked);
            }
        return false;
    }

    QTemporaryDir dir;
    Ref<PasteDocument> document;
    Ref<CVWindowController> controller;
};

} // namespace

TEST_F(WindowPasteTest, TypesInTheirOrder)
{
    const QStringList accepted = controller->outlineViewAcceptedPasteboardTypes(view());
    ASSERT_EQ(accepted.size(), 14);
    EXPECT_EQ(accepted.first(), CVXMLItemPboardType);
    // The order is the point of this test, as the earlier of two offered types is the one pasted.
    // RTFD comes before RTF, file names come before URLs, and the plain string is the last resort.
    EXPECT_LT(accepted.indexOf(platform::RTFDPboardType), accepted.indexOf(platform::RTFPboardType));
    EXPECT_LT(accepted.indexOf(platform::FilenamesPboardType), accepted.indexOf(platform::URLPboardType));
    EXPECT_EQ(accepted.last(), platform::StringPboardType);
    EXPECT_EQ(controller->outlineViewWritableItemPasteboardTypes(view()), CVOutlinePasteboard::writablePasteboardTypes());
}

TEST_F(WindowPasteTest, ThePreferredTypeIsPasted)
{
    // The range covers the whole text, so nothing is cut from the RTF.
    auto rtf = [](const QString &text) {
        return platform::RTFFromRangeDocumentAttributes(platform::AttributedString(text), platform::Range(0, text.size()));
    };
    // Rows copied from this window paste before their plain text.
    Ref<Pasteboard> rows = Pasteboard::pasteboardWithUniqueName();
    rows->declareTypesOwner(CVOutlinePasteboard::writablePasteboardTypes(), nullptr);
    ASSERT_TRUE(controller->outlineViewCopyItemsToPasteboardTypes(
        view(), {outline()->rootItem()->children()[0].get()}, rows.get(), CVOutlinePasteboard::writablePasteboardTypes()));
    // Replaces the plain text that belongs to the copied row. Pasting the row gives "one" and
    // pasting the string would give "plain", so the result shows which type was used.
    rows->setStringForType(QStringLiteral("plain"), platform::StringPboardType);

    Ref<Pasteboard> rich = Pasteboard::pasteboardWithUniqueName();
    // The string is declared before the RTF. The RTF must still win, which shows that the window's
    // order counts and not that of the pasteboard.
    rich->declareTypesOwner({platform::StringPboardType, platform::RTFPboardType}, nullptr);
    rich->setStringForType(QStringLiteral("from the string"), platform::StringPboardType);
    rich->setDataForType(rtf(QStringLiteral("from the RTF")), platform::RTFPboardType);

    Ref<Pasteboard> both = Pasteboard::pasteboardWithUniqueName();
    // Here too the type that should lose is declared first. The range of 13 below is the length of
    // "from the RTFD".
    both->declareTypesOwner({platform::RTFPboardType, platform::RTFDPboardType}, nullptr);
    both->setDataForType(rtf(QStringLiteral("from the RTF")), platform::RTFPboardType);
    both->setDataForType(platform::RTFDFromRangeDocumentAttributes(platform::AttributedString(QStringLiteral("from the RTFD")),
                                                                   platform::Range(0, 13)),
                         platform::RTFDPboardType);

    struct Case {
        const char *what;
        Pasteboard *pasteboard;
        QString text;
    };
    for (const Case &c : {Case{"rows before strings", rows.get(), QStringLiteral("one")},
                          Case{"RTF before the string", rich.get(), QStringLiteral("from the RTF")},
                          Case{"RTFD before RTF", both.get(), QStringLiteral("from the RTFD")}}) {
        SCOPED_TRACE(c.what);
        // Rows pasted by earlier cases stay in the outline, so the count is taken anew for each
        // case.
        const int before = rowCount();
        const auto pasted = paste(c.pasteboard);
        ASSERT_EQ(pasted.size(), 1);
        EXPECT_EQ(rowCount(), before + 1);
        EXPECT_EQ(last()->stringValueForColumn(outline()->outlineColumn()), c.text);
        EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Paste Items"));
    }
}

// Copy offers other programs formatted text beside the plain text and the
// rows themselves: mail and web editors paste HTML.
TEST_F(WindowPasteTest, CopyOffersHTMLBesideThePlainTextAndTheRows)
{
    CVItem *one = outline()->rootItem()->children()[0].get();
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        Ref<CVItem> child = outline()->newItem();
        one->addChildItem(child.get());
        // The angle brackets and the ampersand mean something in HTML, so they come through only
        // if they are escaped. The note adds a line break, which HTML would otherwise fold into a
        // space.
        child->setStringForColumn(QStringLiteral("a <b> & c"), outline()->outlineColumn());
        child->setStringForColumn(QStringLiteral("first\nsecond"), outline()->noteColumn());
        one->setIsExpanded(true);
    }
    controller->window(); // the real window and its view
    // The child is not selected itself and has to come along with its row, while "three" is left
    // out and must not appear.
    view()->setSelectedItems({one, outline()->rootItem()->children()[1].get()});
    // The copy is sent to the view by name, the way a menu command reaches it, so this covers the
    // path through the view and not just the controller's method.
    ASSERT_TRUE(view()->tryToPerformWith(QStringLiteral("copy:"), nullptr));

    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clipboard, nullptr);
    const QStringList formats = clipboard->formats();
    EXPECT_TRUE(formats.contains(QStringLiteral("text/html"))) << formats.join(u' ').toStdString();
    EXPECT_TRUE(formats.contains(QStringLiteral("text/plain")));
    EXPECT_TRUE(Pasteboard::generalPasteboard()->types().contains(CVXMLItemPboardType));
    const QString html = clipboard->html();
    EXPECT_TRUE(html.contains(QStringLiteral("<li>"))) << html.toStdString();
    // A reader of HTML finds the rows in order, the child inside its row, markup characters as text.
    QTextDocument read;
    // Reading the HTML back with Qt tests what it means rather than how it is written. An
    // unescaped <b> would be taken as a tag and be missing from the plain text.
    read.setHtml(html);
    const QString text = read.toPlainText();
    // The dot also matches line breaks here, so the pattern fixes the order (one, the child, its
    // two note lines, two) but leaves indents and list marks between them open.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("one\\n.*a <b> & c\\n.*first\\n?.*second.*\\n.*two"),
                                                 QRegularExpression::DotMatchesEverythingOption)))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("three")));
    EXPECT_TRUE(clipboard->text().contains(QStringLiteral("a <b> & c")));
}

TEST_F(WindowPasteTest, FileDropsAskAboutFoldersOnly)
{
    const QString single = file(QStringLiteral("notes.txt"));
    const QString box = folder(QStringLiteral("Box"));
    CVColumn *topic = outline()->outlineColumn();
    // The field asked is the number of alerts expected, and rows is the number of rows the drop
    // should add. The answer is given to the alert if one comes up; where asked is 0 it goes
    // unused.
    struct Case {
        const char *what;
        QStringList paths;
        Qt::DropActions actions;
        std::optional<int> answer;
        int asked;
        int rows;
        bool linked;
    };
    const Qt::DropActions copyAndLink = Qt::CopyAction | Qt::LinkAction;
    const QList<Case> cases = {
        {"one file embeds without asking", {single}, copyAndLink, platform::Alert::DefaultReturn, 0, 1, false},
        {"a folder asks; Copy embeds", {single, box}, copyAndLink, platform::Alert::DefaultReturn, 1, 2, false},
        {"a folder asks; Alias links", {single, box}, copyAndLink, platform::Alert::AlternateReturn, 1, 2, true},
        {"a folder asks; Cancel changes nothing", {box}, copyAndLink, platform::Alert::OtherReturn, 1, 0, false},
        {"a link-only drag links without asking", {single, box}, Qt::LinkAction, platform::Alert::DefaultReturn, 0, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass of the loop, so every case starts with its count at 0 and the driver
        // is restored before the next.
        AlertAnswer answer(c.answer);
        const int before = rowCount();
        const QString undoBefore = document->undoManager()->undoActionName();
        // Holds just whether anything can be undone, as 0 or 1, and is turned back into a bool for
        // the comparison.
        const int undoCount = document->undoManager()->canUndo();
        auto mime = files(c.paths);
        // The MIME data is declared before the pasteboard and so outlives it, as well as the drop
        // event that paste() builds on the same data.
        Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithMimeData(mime.get());
        const auto pasted = paste(pasteboard.get(), c.actions, mime.get());
        EXPECT_EQ(answer.asked, c.asked);
        if (c.asked) {
            EXPECT_EQ(answer.title, QStringLiteral("Warning"));
            EXPECT_EQ(answer.buttons, (QStringList{QStringLiteral("Copy"), QStringLiteral("Alias"), QStringLiteral("Cancel")}));
        }
        // Stops the test on a mismatch, since last() would otherwise be a row from an earlier
        // case.
        ASSERT_EQ(int(pasted.size()), c.rows);
        EXPECT_EQ(rowCount(), before + c.rows);
        if (c.rows == 0) {
            // A cancelled drop still passes through the undo group that paste() opens and closes.
            // That empty group must not leave an entry or change the name of the last one.
            EXPECT_EQ(document->undoManager()->undoActionName(), undoBefore);
            EXPECT_EQ(document->undoManager()->canUndo(), bool(undoCount));
            continue;
        }
        EXPECT_TRUE(holdsAttachment(last(), topic, c.linked));
    }
}

TEST_F(WindowPasteTest, FileNamesWithAClippingPasteTheClipping)
{
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    // The file names are declared first and the clipping second, yet the clipping's words must be
    // pasted and not an attachment of the file.
    pasteboard->declareTypesOwner({platform::FilenamesPboardType, CVTextClippingPboardType}, nullptr);
    pasteboard->setPropertyListForType(QVariantList{file(QStringLiteral("a.txt"))}, platform::FilenamesPboardType);
    pasteboard->setStringForType(QStringLiteral("clipped words"), CVTextClippingPboardType);
    ASSERT_EQ(paste(pasteboard.get()).size(), 1);
    EXPECT_EQ(last()->stringValueForColumn(outline()->outlineColumn()), QStringLiteral("clipped words"));
}

TEST_F(WindowPasteTest, TheOwnDocumentIsRefusedAlsoThroughALink)
{
    const QString own = file(QStringLiteral("Plans.cv3"));
    const QString link = dir.filePath(QStringLiteral("Link to plans.cv3"));
    // The link has a different name and path from the document, so comparing the paths as text
    // would not recognise it.
    ASSERT_TRUE(QFile::link(own, link));
    // From here on the file counts as the document's own, and dropping it into its own window
    // would put the document inside itself.
    document->setFileName(own);
    const QString other = file(QStringLiteral("other.txt"));
    struct Case {
        const char *what;
        QStringList paths;
        unsigned mask;
    };
    // A mask of 0 refuses the drop. In the second case one of the two paths leads to the document,
    // and that is enough to refuse both.
    for (const Case &c : {Case{"the file", {own}, 0u}, Case{"a link to it", {other, link}, 0u},
                          Case{"another file", {other}, 3u}}) {
        SCOPED_TRACE(c.what);
        // The event keeps a pointer to this data and info is built on the event, so they are
        // declared in this order and destroyed in reverse.
        auto mime = files(c.paths);
        QDropEvent event(QPointF(1, 1), Qt::CopyAction | Qt::LinkAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        platform::DraggingInfo info(event, view());
        EXPECT_EQ(controller->outlineViewValidateDropProposedItemProposedChildIndex(view(), &info, nullptr, 0), c.mask);
    }
    // A drag of text is not looked at.
    QMimeData text;
    // There are no file URLs here to compare with the document, so the drop is allowed with the
    // move that the event offers.
    text.setText(QStringLiteral("words"));
    QDropEvent event(QPointF(1, 1), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    platform::DraggingInfo info(event, view());
    EXPECT_EQ(controller->outlineViewValidateDropProposedItemProposedChildIndex(view(), &info, nullptr, 0),
              unsigned(platform::DragOperationMove | platform::DragOperationGeneric));
}

namespace {

// "title>action" per item, "-" for separators, "[...]" around submenus.
QStringList describe(platform::Menu *menu)
{
    // Submenus are described by the same method and joined into the line of their parent. An item
    // that merely opens a submenu has no action and shows as its title and the brackets, as in
    // "Set Status [Checked>checkSelection:, ...]".
    QStringList out;
    for (platform::MenuItem *item : menu->items()) {
        if (item->isSeparator()) {
            out << QStringLiteral("-");
            continue;
        }
        QString line = item->title();
        if (!item->action().isEmpty())
            line += QLatin1Char('>') + item->action();
        if (platform::Menu *sub = item->submenu())
            line += QStringLiteral(" [") + describe(sub).join(QStringLiteral(", ")) + QLatin1Char(']');
        out << line;
    }
    return out;
}

} // namespace

TEST_F(WindowPasteTest, TheRowMenu)
{
    view()->setSelectedItems({outline()->rootItem()->children()[0].get()});
    // The returned menu belongs to the caller, hence the unique_ptr here and around each menu
    // below.
    std::unique_ptr<QMenu> menu(controller->outlineViewMenuForItems(view(), view()->selectedItems()));
    auto *rows = dynamic_cast<platform::Menu *>(menu.get());
    // The cast doubles as a check of the menu's class. The menus further down are cast without
    // one.
    ASSERT_NE(rows, nullptr);
    const QStringList expected = {
        "Cut>cut:", "Copy>copy:", "Paste>paste:", "-", "Copy Style>copyFont:", "Paste Style>pasteFont:",
        "Clear Style>deleteLocalStyles:", "-", "Indent>indent:", "Outdent>outdent:", "Group>group:", "Ungroup>ungroup:",
        "Hoist>hoist:", "-", "Expand Completely>expandSelectionCompletely:",
        "Collapse Completely>collapseSelectionCompletely:", "-",
        "Set Status [Checked>checkSelection:, Unchecked>uncheckSelection:, None>removeStatusFromSelection:, "
        "Calculated>calculatedStatusForSelection:]",
        "Attach File...>placeAttachment:"};
    EXPECT_EQ(describe(rows), expected);
    // Hoisting and attaching go to the window controller; the rest travel the chain from the view.
    for (platform::MenuItem *item : rows->items()) {
        const bool toController = item->action() == QLatin1String("hoist:") || item->action() == QLatin1String("placeAttachment:");
        EXPECT_EQ(item->target(), toController ? static_cast<platform::Responder *>(controller.get()) : nullptr)
            << item->title().toStdString();
    }

    // Two rows selected: "Sort Once" by the status column, each column and the note last.
    view()->setSelectedItems({outline()->rootItem()->children()[0].get(), outline()->rootItem()->children()[1].get()});
    std::unique_ptr<QMenu> two(controller->outlineViewMenuForItems(view(), view()->selectedItems()));
    const QStringList withSort = describe(static_cast<platform::Menu *>(two.get()));
    // The one added entry is "Sort Once" at index 17, right after the last separator. It moves
    // "Set Status" from 17 to 18 and "Attach File..." from 18 to 19.
    ASSERT_EQ(withSort.size(), expected.size() + 1);
    EXPECT_EQ(withSort[17], QStringLiteral("Sort Once [Status, Unchecked to Checked>sortSelectionByColumn:, "
                                           "Status, Checked to Unchecked>sortSelectionByColumn:, -, "
                                           "Topic, A-Z>sortSelectionByColumn:, Topic, Z-A>sortSelectionByColumn:, -, "
                                           "Note, A-Z>sortSelectionByColumn:, Note, Z-A>sortSelectionByColumn:]"));
    // An outline without a note column ends the submenu at its last column, not at a separator.
    {
        // Holds the column while the outline lets go of it, so that the same one can be put back.
        // Both changes stay off the undo stack.
        platform::Ref<CVColumn> note(outline()->noteColumn());
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        outline()->setNoteColumn(nullptr);
        std::unique_ptr<QMenu> noNote(controller->outlineViewMenuForItems(view(), view()->selectedItems()));
        // The menu has been built by now, so the column can return before the checks and the
        // outline is whole again whatever they find.
        outline()->setNoteColumn(note.get());
        const QString sortOnce = describe(static_cast<platform::Menu *>(noNote.get()))[17];
        EXPECT_TRUE(sortOnce.endsWith(QStringLiteral("Z-A>sortSelectionByColumn:]"))) << sortOnce.toStdString();
        EXPECT_FALSE(sortOnce.contains(QStringLiteral("Note, "))) << sortOnce.toStdString();
    }
    // Another view gets none.
    CVOutlineView other;
    // The selection plays no part here: a view that is not this window's own gets null, even with
    // an empty list of items.
    EXPECT_EQ(controller->outlineViewMenuForItems(&other, {}), nullptr);
}

TEST_F(WindowPasteTest, TheColumnHeaderMenu)
{
    std::unique_ptr<QMenu> menu(controller->outlineViewMenuForColumn(view(), outline()->outlineColumn()));
    ASSERT_NE(menu, nullptr);
    const QStringList items = describe(static_cast<platform::Menu *>(menu.get()));
    // The size is checked with ASSERT because the lines below index into the list without looking.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], QStringLiteral("Column Type [Checkbox>changeColumnType:, Date>changeColumnType:, "
                                       "Duration>changeColumnType:, Pop-up List>changeColumnType:, "
                                       "Number>changeColumnType:, Rich Text>changeColumnType:]"));
    // Only the start is compared, so the summary types after the separator are left open by this
    // test.
    EXPECT_TRUE(items[1].startsWith(QStringLiteral("Summary Type [None>changeSummaryType:, -, ")));
    EXPECT_EQ(items[2], QStringLiteral("Keep Sorted [Topic, A-Z>changeColumnSortOrder:, Topic, Z-A>changeColumnSortOrder:, "
                                       "Topic, None>changeColumnSortOrder:, -, "
                                       "Status, Unchecked to Checked>changeColumnSortOrder:, "
                                       "Status, Checked to Unchecked>changeColumnSortOrder:, "
                                       "Status, None>changeColumnSortOrder:]"));
    EXPECT_EQ(items[3], QStringLiteral("Clear Style>deleteLocalStyles:"));
    // The current type is checked; anything but a column gets no menu.
    platform::Menu *types = static_cast<platform::Menu *>(menu.get())->itemAtIndex(0)->submenu();
    // Index 5 is "Rich Text", counted from "Checkbox" at 0, so the topic column is expected to
    // hold rich text.
    EXPECT_EQ(types->itemAtIndex(5)->state(), platform::ControlState::On);
    // The root row is passed in the place of a column, and the method has to notice that and
    // return null.
    EXPECT_EQ(controller->outlineViewMenuForColumn(view(), outline()->rootItem()), nullptr);
}
