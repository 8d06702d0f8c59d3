#include "CVTextViewTestSupport.h"
#include "Editing/CVPasteboardTypes.h"
#include "Editing/CVLayoutManager.h"
#include "Editing/CVTextViewAttachmentLookup.h"
#include "Extensions/URLExtensions.h"
#include "Model/Attachments/CVURLTextAttachment.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/TextView/TextPasteboardFormats.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ColorPanel.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/OpenPanel.h"
#include "Varn/AppKit/VAColorWell.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "Platform/AppKit/MenuItem.h"
#include "support/LogCapture.h"

#include <QAction>
#include <QDialog>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using platform::Pasteboard;
using platform::Range;
using platform::Ref;

namespace {

class TextViewTest : public ::testing::Test {
protected:
    // The delegate is attached last, so nothing done while setting up appears in its recorded
    // actions and commands.
    void SetUp() override
    {
        view.setRichText(true);
        view.setImportsGraphics(true);
        view.resize(300, 120);
        setText(QStringLiteral("hello world"));
        view.setDelegate(&delegate);
    }
    // Swaps in a whole new storage instead of editing the old one. The fixture's own reference has
    // to change together with the view's, because the tests read their results through it.
    void setText(const QString &string)
    {
        text = document.text(string);
        view.replaceTextStorage(text.get());
    }
    // Gives null both when the character carries no attachment and when the attachment is not a
    // CVTextAttachment. The pointer is borrowed from the text, so use it before the text changes
    // again.
    CVTextAttachment *attachmentAt(qsizetype index) const
    {
        return dynamic_cast<CVTextAttachment *>(text->attributedString().attachmentAtIndex(index).get());
    }
    // Creates a real file in the temporary directory, which is removed with the fixture. The QFile
    // closes as it leaves scope, so the contents are on disk before the path is used; asking for
    // the same name twice simply rewrites the file.
    QString file(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("contents");
        return path;
    }

    QTemporaryDir dir;
    EditorTestDocument document;
    Ref<CVTextStorage> text;
    RecordingDelegate delegate;
    // Declared last and so destroyed first, while the delegate, text and document it refers to
    // still exist.
    CVTextView view;
};

TEST_F(TextViewTest, KeysOfTheTextView)
{
    sendKey(&view, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
    EXPECT_EQ(delegate.actions, QStringList({"toggleEditingNote:"}));
    EXPECT_TRUE(delegate.commands.isEmpty()); // used up

    // The caret goes between "hello" and the space, which is where the tab must turn up below.
    view.setSelectedRange(Range(5, 0));
    sendKey(&view, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    sendKey(&view, Qt::Key_Backtab, Qt::ShiftModifier);
    sendKey(&view, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    // All three keys are offered to the delegate as commands, but only the tab leaves a character
    // behind.
    EXPECT_EQ(delegate.commands, QStringList({"insertTab:", "insertBacktab:", "cancelOperation:"}));
    EXPECT_EQ(text->string(), QStringLiteral("hello\t world")); // not a field editor: the tab is text

    // Enter with a modifier other than the keypad is no note toggle.
    delegate.actions.clear();
    sendKey(&view, Qt::Key_Enter, Qt::ControlModifier, QStringLiteral("\r"));
    EXPECT_TRUE(delegate.actions.isEmpty());
}

TEST_F(TextViewTest, AnAttachmentOverASelectionReplacesItAndOneUndoRestoresTheText)
{
    // The attachment takes the place of the five selected characters with a single one, so eleven
    // characters become seven and the caret ends at 1, just behind it.
    view.setSelectedRange(Range(0, 5));
    auto attachment = CVURLTextAttachment::create({}, QUrl("http://example.com"), &document);
    document.step([&] { EXPECT_TRUE(view.insertAttachment(Ref<platform::TextAttachment>(attachment.get()))); });
    EXPECT_EQ(text->string(), QString(QChar(platform::AttachmentCharacter)) + " world");
    EXPECT_EQ(view.selectedRange(), Range(1, 0));
    document.undoManager()->undo();
    EXPECT_EQ(text->string(), QStringLiteral("hello world"));
    // Nothing is left to undo after one undo, which shows that removing "hello" and inserting the
    // attachment were one step.
    EXPECT_FALSE(document.undoManager()->canUndo());
}

TEST_F(TextViewTest, InsertionIsRefusedWithoutGraphicsWithoutAnAttachmentOrWhenTheDelegateSaysNo)
{
    auto attachment = Ref<platform::TextAttachment>(CVURLTextAttachment::create({}, QUrl("http://a.example"), &document).get());
    EXPECT_FALSE(view.insertAttachment({}));
    delegate.allowChanges = false;
    EXPECT_FALSE(view.insertAttachment(attachment));
    // Permission is given back before graphics are switched off, so the last refusal can only come
    // from the graphics setting.
    delegate.allowChanges = true;
    view.setImportsGraphics(false);
    EXPECT_FALSE(view.insertAttachment(attachment));
    EXPECT_EQ(text->string(), QStringLiteral("hello world"));
}

TEST_F(TextViewTest, AttachFileAppearsOnceAndTheChosenFileIsAddedAsOneNamedStep)
{
    // Asks for the menu several times before counting, since an item added on each request would
    // pile up and be counted more than once.
    for (int i = 0; i < 3; ++i)
        view.menu();
    int attachItems = 0;
    for (platform::MenuItem *item : view.menu()->items())
        if (item->action() == "placeAttachment:") {
            ++attachItems;
            EXPECT_EQ(item->title(), QStringLiteral("Attach File..."));
            EXPECT_TRUE(view.validateMenuItem(*item));
            // The item is valid only while the view is editable. Editing is switched on again at
            // once because the insertions further down need it.
            view.setEditable(false);
            EXPECT_FALSE(view.validateMenuItem(*item));
            view.setEditable(true);
        }
    EXPECT_EQ(attachItems, 1);

    // The panel as the user answers it: one file, chosen.
    const QString path = file("notes.txt");
    QStringList asked;
    // The driver answers in place of a real panel and notes how the panel was configured. It holds
    // references to locals of this test, so the previous driver is kept here and put back at the
    // end.
    platform::Panel::Driver previous = platform::Panel::setDriver([&](platform::Panel &panel) {
        auto &open = dynamic_cast<platform::OpenPanel &>(panel);
        // The flags are formatted as numbers, so a panel for exactly one file reads "files 1
        // folders 0 several 0".
        asked.append(QStringLiteral("files %1 folders %2 several %3")
                         .arg(open.canChooseFiles())
                         .arg(open.canChooseDirectories())
                         .arg(open.allowsMultipleSelection()));
        return platform::Panel::Answer{platform::Panel::OKButton, {path}, {}};
    });
    view.setSelectedRange(Range(5, 0));
    document.step([&] {
        view.placeAttachment();
        // A sheet answers after the caller has gone on.
        EXPECT_EQ(text->string(), QStringLiteral("hello world"));
        // Delivers the sheet's answer while the step is still open, so that the insertion is
        // recorded inside it.
        QCoreApplication::processEvents();
    });
    // A single entry also shows that the panel was opened just once.
    EXPECT_EQ(asked, QStringList({"files 1 folders 0 several 0"}));
    ASSERT_NE(attachmentAt(5), nullptr);
    EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("Add Attachment"));

    // In a window that is itself a sheet the panel is modal and answers at once.
    QWidget parent;
    // Declared after its parent and therefore destroyed first, which takes it off the parent's
    // list of children before the parent deletes what is on it.
    QDialog sheet(&parent);
    sheet.setWindowModality(Qt::WindowModal);
    view.setParent(&sheet);
    view.setSelectedRange(Range(0, 0));
    // No events are processed here, unlike above: the attachment must be in the text as soon as
    // placeAttachment returns.
    document.step([&] { view.placeAttachment(); });
    ASSERT_NE(attachmentAt(0), nullptr);
    // A QWidget deletes its children, and the view is a member of the fixture, so it has to leave
    // the dialog before the dialog is destroyed.
    view.setParent(nullptr);

    // A cancelled panel inserts nothing.
    platform::Panel::setDriver([](platform::Panel &) { return platform::Panel::Answer{}; });
    const QString before = text->string();
    view.placeAttachment();
    // Gives a late answer the chance to arrive; without this the text would look unchanged even if
    // a cancelled sheet inserted something afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(text->string(), before);
    platform::Panel::setDriver(previous);
}

TEST_F(TextViewTest, DatesFollowTheUsersFormatsAndSkipAMissingOne)
{
    // Fixes the moment at Thursday, 2 January 2003, 10:20:30 UTC. With the default time zone set
    // to UTC as well, the expected strings do not depend on the machine running the test.
    platform::ManualClock clock(QDateTime(QDate(2003, 1, 2), QTime(10, 20, 30), Qt::UTC));
    platform::Clock::setShared(&clock);
    platform::CalendarDate::setDefaultTimeZone(QTimeZone::utc());
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setStringForKey(QStringLiteral("%m/%d/%Y"), QStringLiteral("NSShortDateFormatString"));
    defaults.setStringForKey(QStringLiteral("%A %B %d %Y"), QStringLiteral("NSDateFormatString"));
    // One row per insertion. The method is a member pointer, so a single loop can run them all,
    // and a null time format means the key is removed rather than set to an empty string.
    struct Case {
        const char *name;
        const char *timeFormat; // null: missing
        void (CVTextView::*insert)();
        const char *inserted;
    };
    // The short form is date, space, time. When the time format is missing the date and its space
    // remain, giving "01/02/2003 " with a trailing blank, while a time on its own inserts nothing.
    const Case cases[] = {
        {"short date and time", "%H:%M", &CVTextView::insertShortDateAndTime, "01/02/2003 10:20"},
        {"time format missing", nullptr, &CVTextView::insertShortDateAndTime, "01/02/2003 "},
        {"long date", nullptr, &CVTextView::insertLongDate, "Thursday January 02 2003"},
        {"time alone, missing", nullptr, &CVTextView::insertTime, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.timeFormat)
            defaults.setStringForKey(QString::fromLatin1(c.timeFormat), QStringLiteral("NSTimeFormatString"));
        else
            defaults.removeObjectForKey(QStringLiteral("NSTimeFormatString"));
        // The caret sits between two brackets, so the comparison shows exactly what was inserted,
        // including a trailing space or nothing at all.
        setText(QStringLiteral("[]"));
        view.setSelectedRange(Range(1, 0));
        (view.*c.insert)();
        EXPECT_EQ(text->string(), "[" + QString::fromLatin1(c.inserted) + "]");
    }
    // The standard defaults are shared by the whole process, so formats left behind would reach
    // later tests.
    for (const char *key : {"NSShortDateFormatString", "NSDateFormatString", "NSTimeFormatString"})
        defaults.removeObjectForKey(QString::fromLatin1(key));
    platform::CalendarDate::setDefaultTimeZone(QTimeZone());
    // The shared clock points at a local variable and must be dropped before that variable goes
    // out of scope.
    platform::Clock::setShared(nullptr);
}

TEST_F(TextViewTest, WritingToThePasteboardLeavesNoLookupLayoutManagerEvenWhenTheWriterThrows)
{
    const QString type = QStringLiteral("com.example.throwing");
    platform::LayoutManager *seen = nullptr;
    // Registers a type whose writer notes the lookup layout manager in force and then throws. The
    // reader has no part in this test and just reports no result.
    platform::TextPasteboardFormats::registerType(
        type, [](const Pasteboard &, const QString &, platform::TextStorage *) { return std::nullopt; },
        [&](Pasteboard &, const QString &, platform::TextStorage *, Range) -> bool {
            seen = CVTextViewAttachmentLookup::defaultLookupLayoutManager();
            throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), QStringLiteral("boom"));
        });
    view.setSelectedRange(Range(0, 5));
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner({type, platform::StringPboardType}, nullptr);
    EXPECT_THROW(view.writeSelectionToPasteboardType(*pasteboard, type), platform::Exception);
    // The writer holds a reference to a local variable, so the type must not stay registered after
    // this test.
    platform::TextPasteboardFormats::unregisterType(type);
    // During the write the lookup layout manager was the view's own; after the exception it is
    // null again, so the reset does not depend on a normal return.
    EXPECT_EQ(seen, view.layoutManager());
    EXPECT_EQ(CVTextViewAttachmentLookup::defaultLookupLayoutManager(), nullptr);

    EXPECT_TRUE(view.writeSelectionToPasteboardType(*pasteboard, platform::StringPboardType));
    EXPECT_EQ(CVTextViewAttachmentLookup::defaultLookupLayoutManager(), nullptr);
}

// Puts the same string on a new pasteboard both as a link and as plain text, so a test can tell
// which of the two the view made use of. The string holds the address, a carriage return and the
// title.
Ref<Pasteboard> linkPasteboard(const QString &link)
{
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner({CVURLDPboardType, platform::StringPboardType}, nullptr);
    pasteboard->setStringForType(link, CVURLDPboardType);
    pasteboard->setStringForType(link, platform::StringPboardType);
    return pasteboard;
}

TEST_F(TextViewTest, ALinkWithATitleBecomesOneNamedAttachmentAndAnUnparseableOneIsLogged)
{
    view.setSelectedRange(Range(0, 0));
    EXPECT_TRUE(view.readSelectionFromPasteboard(*linkPasteboard(QStringLiteral("http://example.com\rExample"))));
    // Eleven characters of text plus one for the attachment. Had the plain string been pasted
    // instead, the text would be much longer.
    EXPECT_EQ(text->length(), 12);
    ASSERT_NE(attachmentAt(0), nullptr);
    EXPECT_EQ(attachmentAt(0)->name(), QStringLiteral("Example"));
    EXPECT_EQ(attachmentAt(0)->externalURL(), QUrl("http://example.com"));

    // The capture starts before the read, because the message is logged during it.
    LogCapture log;
    setText(QStringLiteral("x"));
    EXPECT_FALSE(view.readSelectionFromPasteboardType(*linkPasteboard(QStringLiteral("not a url\rTitle")),
                                                      CVURLDPboardType));
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to parse URL 'not a url'")));
    EXPECT_EQ(text->string(), QStringLiteral("x"));
}

// The text views read the same link, clipping and bookmark types as the rows,
// under the names other programs and stored pasteboards carry.
TEST_F(TextViewTest, LinksFromOtherProgramsUseTheSharedTypeNames)
{
    const std::pair<const QString *, const char *> names[] = {
        {&CVURLDPboardType, "CorePasteboardFlavorType 0x55524C44"},
        {&CVTextClippingPboardType, "CorePasteboardFlavorType 0x54455854"},
        {&CVExcelTabbedText1PboardType, "CorePasteboardFlavorType 0x56414C55"},
        {&PXDictionaryBookmarkPasteboardType, "PXDictionaryBookmarkPasteboardType"},
        {&PXAddressIconPboardType, "Pellix address page icon 1.0"},
        {&Safari_BookmarkDictionaryListPboardType, "BookmarkDictionaryListPboardType"},
        {&AddressBook_PeopleUIDsPboardType, "ABPeopleUIDsPboardType"},
    };
    for (const auto &[name, value] : names)
        EXPECT_EQ(*name, QLatin1String(value));

    // A browser's link flavour: address, line feed, title.
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner({CVMozURLMimeType}, nullptr);
    // Here a line feed separates address and title, where the link type above uses a carriage
    // return.
    pasteboard->setDataForType(QByteArray("http://example.org/a\nAn example"), CVMozURLMimeType);
    view.setSelectedRange(Range(0, 0));
    // Only the browser's type is on the pasteboard, yet the link type is asked for: the view has
    // to find the link under the other name.
    EXPECT_TRUE(view.readSelectionFromPasteboardType(*pasteboard, CVURLDPboardType));
    ASSERT_NE(attachmentAt(0), nullptr);
    EXPECT_EQ(attachmentAt(0)->name(), QStringLiteral("An example"));
    EXPECT_EQ(attachmentAt(0)->externalURL(), QUrl("http://example.org/a"));
}

TEST_F(TextViewTest, PastedBookmarksBecomeNamedAttachmentsDownTheirFolders)
{
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    const QString type = Safari_BookmarkDictionaryListPboardType;
    pasteboard->declareTypesOwner({type}, nullptr);
    const QVariantMap child{{"URLString", "http://b.example/page"}};
    // A titled bookmark that is also a folder, holding one child without a title and one whose
    // address cannot be parsed.
    const QVariantMap root{{"URLString", "http://a.example"},
                           {"URIDictionary", QVariantMap{{"title", "A"}}},
                           {"Children", QVariantList{child, QVariantMap{{"URLString", "not a url"}}}}};
    pasteboard->setPropertyListForType(QVariantList{root}, type);
    setText(QString());
    EXPECT_TRUE(view.readSelectionFromPasteboardType(*pasteboard, type));
    // Three entries give two attachments: the parent comes first, then its first child, and the
    // unparseable child is left out without failing the whole paste.
    ASSERT_EQ(text->length(), 2);
    EXPECT_EQ(attachmentAt(0)->name(), QStringLiteral("A"));
    EXPECT_EQ(attachmentAt(1)->name(), QStringLiteral("b.example")); // no title: the host

    // The same pasteboard is refused once the view takes no graphics, because bookmarks can only
    // arrive as attachments.
    view.setImportsGraphics(false);
    EXPECT_FALSE(view.readSelectionFromPasteboardType(*pasteboard, type));
}

// Builds a drop of local files near the view's top left corner. The event keeps only a pointer to
// the data, which stays with the caller and must outlive the event.
std::unique_ptr<QDropEvent> fileDrop(const QStringList &paths, Qt::DropActions actions, QMimeData *data)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return std::make_unique<QDropEvent>(QPointF(2, 2), actions, data, Qt::LeftButton, Qt::NoModifier);
}

// A drop reaches the widget the drag entered, as in a real drag.
void deliver(QWidget *view, QDropEvent *drop)
{
    // The enter event repeats the drop's position, actions, data and buttons, so the view judges
    // one and the same drag both times.
    QDragEnterEvent enter(drop->position().toPoint(), drop->possibleActions(), drop->mimeData(), drop->buttons(),
                          drop->modifiers());
    QCoreApplication::sendEvent(view, &enter);
    // Sent directly rather than posted, so the view has finished with the drop on return and the
    // caller can read whether it was accepted.
    QCoreApplication::sendEvent(view, drop);
}

TEST_F(TextViewTest, LinkOnlyFileDropsBecomeLinkAttachments)
{
    const QString a = file("a.txt"), b = file("b.txt");
    // Declared before the drop that points at it, so it is destroyed after it.
    QMimeData data;
    auto drop = fileDrop({a, b}, Qt::LinkAction, &data);
    setText(QString());
    deliver(&view, drop.get());
    EXPECT_TRUE(drop->isAccepted());
    ASSERT_EQ(text->length(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(attachmentAt(i), nullptr);
        EXPECT_TRUE(attachmentAt(i)->externalURL().isLocalFile());
        EXPECT_FALSE(attachmentAt(i)->fileWrapper()); // a link, not an embedded copy
    }
    // The view keeps no record of the drag once the drop is done.
    EXPECT_EQ(view.draggingInfo(), nullptr);
}

TEST_F(TextViewTest, TheDocumentsOwnFileIsRefusedAlsoThroughASymbolicLink)
{
    document.path = file("Plans.cv3");
    // A second path to the same file: comparing the path strings alone would not recognise it as
    // the document's own.
    const QString link = dir.filePath("link.cv3");
    ASSERT_TRUE(QFile::link(document.path, link));
    for (const QString &path : {document.path, link}) {
        SCOPED_TRACE(path.toStdString());
        QMimeData data;
        // An ordinary file is dropped along with the document's own. One forbidden file refuses
        // the whole drop, so the ordinary one must not be inserted either.
        auto drop = fileDrop({file("other.txt"), path}, Qt::CopyAction | Qt::LinkAction, &data);
        // Sent separately because the enter event inside deliver is local to it, and its
        // acceptance could not be checked from here.
        QDragEnterEvent enter(QPoint(2, 2), drop->possibleActions(), &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        EXPECT_FALSE(enter.isAccepted());
        deliver(&view, drop.get());
        EXPECT_FALSE(drop->isAccepted());
        EXPECT_EQ(text->string(), QStringLiteral("hello world"));
    }
}

TEST_F(TextViewTest, ReadableTypesPutLinksAfterTextAndPlainTextLast)
{
    const QStringList types = view.readablePasteboardTypes();
    EXPECT_EQ(types.last(), platform::StringPboardType);
    EXPECT_LT(types.indexOf(platform::RTFPboardType), types.indexOf(Safari_BookmarkDictionaryListPboardType));
    const QStringList drags = view.acceptableDragTypes();
    // Adding one asks for direct neighbours: the single link type has to follow the list of
    // addresses with nothing in between.
    EXPECT_EQ(drags.indexOf(CVURLStringsPboardType) + 1, drags.indexOf(CVURLDPboardType));
    view.setImportsGraphics(false);
    EXPECT_FALSE(view.readablePasteboardTypes().contains(CVURLDPboardType));
}

TEST_F(TextViewTest, TypedAddressesBecomeLinksWhenTheWordEnds)
{
    setText(QString());
    // "see " takes up four characters, so the address starts at index 4 and its attachment is
    // looked for there.
    view.insertText(QStringLiteral("see www.example.com"));
    sendKey(&view, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_NE(attachmentAt(4), nullptr);
    // Four characters for "see ", one for the attachment and one for the typed space make six.
    EXPECT_EQ(text->length(), 6);

    // A refused change leaves the text as it was.
    setText(QString());
    view.insertText(QStringLiteral("www.example.org"));
    delegate.allowChanges = false;
    // Runs the search directly, without a key ending the word, so the refusal concerns the
    // replacement and not the typing.
    view.findURLAttachments();
    EXPECT_EQ(text->string(), QStringLiteral("www.example.org"));
}

TEST_F(TextViewTest, ExpandAndCollapseActOnASelectedTagAttachmentAndRetitleTheirItems)
{
    // A URL attachment whose cell draws as a tag.
    class TaggedAttachment : public CVURLTextAttachment {
    public:
        TaggedAttachment(CVDocumentInterface *document) : CVURLTextAttachment({}, QUrl("http://a.example"), document) {}
        // The cell is part of the attachment and lives as long as it does. It is mutable because
        // this const method hands out a pointer through which it can be changed.
        platform::TextAttachmentCell *attachmentCell() const override { return &cell; }
        mutable TestAttachmentCell cell;
    };
    auto attachment = Ref<TaggedAttachment>::adopt(new TaggedAttachment(&document));
    view.setSelectedRange(Range(0, 0));
    document.step([&] { ASSERT_TRUE(view.insertAttachment(Ref<platform::TextAttachment>(attachment.get()))); });
    // Selects exactly the attachment's character; the caret alone would not count as a selected
    // attachment.
    view.setSelectedRange(Range(0, 1));

    platform::MenuItem expand(QStringLiteral("Expand"), QStringLiteral("expandSelection:"));
    platform::MenuItem collapse(QStringLiteral("Collapse"), QStringLiteral("collapseSelection:"));
    // Validating does two things: it reports whether the item applies and it rewrites the title,
    // also for the item that is disabled. An attachment starts collapsed, so only expanding is
    // possible.
    EXPECT_TRUE(view.validateMenuItem(expand));
    EXPECT_FALSE(view.validateMenuItem(collapse));
    EXPECT_EQ(expand.title(), QStringLiteral("Expand Attachment"));
    EXPECT_EQ(collapse.title(), QStringLiteral("Collapse Attachment"));
    // The action is sent by name, as a menu item would send it, so this also covers the lookup
    // from name to method.
    document.step([&] { EXPECT_TRUE(view.tryToPerformWith(QStringLiteral("expandSelection:"), &expand)); });
    EXPECT_TRUE(attachment->isExpanded());
    EXPECT_FALSE(view.validateMenuItem(expand));
    EXPECT_TRUE(view.validateMenuItem(collapse));

    // Another form, or no attachment and no outline around: not enabled.
    attachment->cell.style = 1;
    EXPECT_FALSE(view.validateMenuItem(collapse));
    // The caret now stands behind the attachment, so nothing is selected and the cell's form no
    // longer matters.
    view.setSelectedRange(Range(1, 0));
    EXPECT_FALSE(view.validateMenuItem(expand));
}

TEST_F(TextViewTest, TheColourPanelColoursTheSelection)
{
    platform::ColorPanel *panel = platform::ColorPanel::sharedColorPanel();
    panel->setColor(Qt::red);
    view.setSelectedRange(Range(0, 5));
    document.step([&] { EXPECT_TRUE(view.tryToPerformWith(QStringLiteral("changeColor:"), panel)); });
    // Index 1 lies in the selected "hello" and index 7 in "world", so the pair shows that the
    // colour was applied and that it stopped at the selection.
    EXPECT_EQ(text->styleAtIndex(1)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(),
              QColor(Qt::red));
    EXPECT_NE(text->styleAtIndex(7)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(),
              QColor(Qt::red));

    // While a colour well takes the panel's colour the text keeps its own.
    VAColorWell well;
    well.activate();
    panel->setColor(Qt::blue);
    // Selects "world", which has not been coloured so far, so blue there could only come from this
    // action.
    view.setSelectedRange(Range(6, 5));
    document.step([&] { view.tryToPerformWith(QStringLiteral("changeColor:"), panel); });
    EXPECT_NE(text->styleAtIndex(7)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(),
              QColor(Qt::blue));
    well.deactivate();
}

TEST_F(TextViewTest, HoversOverTheTextComeFromTheLayoutManagerWithAnIBeam)
{
    // The bounding rectangle is measured in the text container; adding the container's origin
    // turns it into view coordinates, which the hover lookup expects.
    const QRectF word = view.boundingRectForCharacterRange(Range(0, 5)).translated(view.textContainerOrigin());
    Ref<CVHover> hover = view.createHoverForPoint(word.center());
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->view(), &view);
    // The cast converts the layout manager to its hover target base, so that both sides compare as
    // the same pointer type.
    EXPECT_EQ(hover->target(), dynamic_cast<CVHoverTarget *>(view.layoutManager()));
    EXPECT_EQ(hover->cursor(), std::optional<Qt::CursorShape>(Qt::IBeamCursor));
}

TEST_F(TextViewTest, HoversFindWhatLiesUnderThePointerInsideTheInset)
{
    // The notes pane keeps its text a few points in from its edges: the
    // hover names what is under the pointer there, attachment or text.
    view.setSelectedRange(Range(0, 5));
    auto attachment = CVURLTextAttachment::create({}, QUrl("http://example.com"), &document);
    document.step([&] { ASSERT_TRUE(view.insertAttachment(Ref<platform::TextAttachment>(attachment.get()))); });
    // No inset, an even one and an uneven one. The uneven one would reveal width and height being
    // swapped, and the first would hide a forgotten offset altogether.
    for (const QSizeF inset : {QSizeF(0, 0), QSizeF(4, 4), QSizeF(20, 12)}) {
        SCOPED_TRACE(QStringLiteral("inset %1, %2").arg(inset.width()).arg(inset.height()).toStdString());
        view.setTextContainerInset(inset);
        // As the window's layout delegate does once the text is laid out.
        view.notifyAttachmentCellsOfLayout();
        // This frame is already in view coordinates and is used without adding the container's
        // origin, unlike the rectangle of the words below.
        const QRectF tag = view.attachmentCellFrameForCharacterIndex(0);
        ASSERT_FALSE(tag.isEmpty());
        Ref<CVHover> over = view.createHoverForPoint(tag.center());
        ASSERT_TRUE(over);
        EXPECT_NE(dynamic_cast<CVAttachmentCellProtocol *>(over->target()), nullptr);
        EXPECT_TRUE(over->validRect().contains(tag.center()));
        // Lets go of the first hover before another is created for the same view.
        over = nullptr;

        // Characters 2 to 6 are "world", past the attachment and the space, so the target must be
        // the layout manager and no longer the cell.
        const QRectF words = view.boundingRectForCharacterRange(Range(2, 5)).translated(view.textContainerOrigin());
        Ref<CVHover> text = view.createHoverForPoint(words.center());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->target(), dynamic_cast<CVHoverTarget *>(view.layoutManager()));
        EXPECT_TRUE(text->validRect().contains(words)) << text->validRect().x() << "," << text->validRect().y();
    }
}

// Plays a window controller that offers spell checking across rows and notes who asked for it.
class SpellingController : public platform::Responder {
public:
    SpellingController()
    {
        addActionHandler(QStringLiteral("checkSpelling:"), [this](QObject *sender) { senders.append(sender); });
    }
    QList<QObject *> senders;
};

TEST_F(TextViewTest, CheckSpellingGoesAcrossTheRowsWhenTheWindowsControllerOffersIt)
{
    QWidget window;
    view.setParent(&window);
    SpellingController controller;
    // The view can find this controller only through the window it sits in, which is why it was
    // given a parent first.
    platform::Application::shared()->setResponderForWindow(&window, &controller);
    EXPECT_TRUE(view.tryToPerformWith(QStringLiteral("checkSpelling:"), nullptr));
    // The action was sent with no sender, but the controller receives the view, so it can tell
    // where checking should begin.
    EXPECT_EQ(controller.senders, QList<QObject *>({&view}));
    // The controller is a local variable and must be unregistered before it is destroyed.
    platform::Application::shared()->setResponderForWindow(&window, nullptr);
    // Taken out of the window in time, since the window would otherwise delete the fixture's view
    // as its child.
    view.setParent(nullptr);
}

// Keeps the spelling setting on the view's behalf and can refuse to switch it on: with allow
// false, a request for true is stored as false. It returns its own address as the identity, which
// makes the answer easy to recognise.
class SpellingDelegate : public RecordingDelegate {
public:
    bool textViewContinuousSpellCheckingEnabled(CVTextView *) override { return stored; }
    void textViewSetContinuousSpellCheckingEnabled(CVTextView *, bool enabled) override { stored = enabled && allow; }
    const void *textViewDataStoreIdentifier(CVTextView *) override { return this; }
    bool stored = false, allow = true;
};

TEST_F(TextViewTest, TheDelegateKeepsSpellingAndIdentityOnlyWhenItSaysSo)
{
    SpellingDelegate spelling;
    view.setDelegate(&spelling);
    // The delegate has not announced its methods yet, so they must not be called even though they
    // are overridden.
    view.setContinuousSpellCheckingEnabled(true);
    EXPECT_TRUE(view.isContinuousSpellCheckingEnabled());
    EXPECT_FALSE(spelling.stored); // not announced: the view keeps it
    EXPECT_EQ(view.dataStoreIdentifier(), nullptr);

    spelling.caps = CVTextViewDelegate::RespondsToContinuousSpellCheckingEnabled |
                    CVTextViewDelegate::RespondsToDataStoreIdentifier;
    view.setDelegate(&spelling); // the bits are read here
    // The view's own setting is still on from before. Reading false below proves that the
    // delegate's answer is used, not the view's setting or the value just requested.
    spelling.allow = false;
    view.setContinuousSpellCheckingEnabled(true);
    EXPECT_FALSE(view.isContinuousSpellCheckingEnabled());
    spelling.allow = true;
    view.setContinuousSpellCheckingEnabled(true);
    EXPECT_TRUE(spelling.stored);
    EXPECT_EQ(view.dataStoreIdentifier(), &spelling);
    // The special delegate is a local variable, so the view goes back to the fixture's delegate
    // before it disappears.
    view.setDelegate(&delegate);
}

} // namespace

namespace {

// Adds a plain string to the promised files and can then throw. The exception comes after the data
// was added, so the view has to clean up a drag that is already partly prepared.
class PromisingSource : public CVTextViewDragSource {
public:
    void controlViewWillPerformPromisedFilesDrag(CVTextView *, Pasteboard &pasteboard) override
    {
        pasteboard.addTypesOwner({platform::StringPboardType}, nullptr);
        pasteboard.setStringForType(QStringLiteral("plain part"), platform::StringPboardType);
        if (fail)
            throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), QStringLiteral("no"));
    }
    bool fail = false;
};

TEST_F(TextViewTest, APromisedFilesDragUsesTheSourcesImageAndDataAndForgetsThemAfterwardsAlsoOnThrow)
{
    PromisingSource source;
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QSize dragged;
    QStringList types;
    bool overridesDuringDrag = false;
    // Takes the place of the blocking system drag and records what the view prepared. The action
    // returned here is the one the view's method is expected to return.
    CVTextView::setDragRunner([&](CVTextView *v, QDrag *drag) {
        dragged = drag->pixmap().size();
        types = drag->mimeData()->formats();
        overridesDuringDrag = v->hasDragOverrides();
        return Qt::CopyAction;
    });
    EXPECT_EQ(view.dragImageAtOffsetPromisedFilesOfTypesFromRectSourceSlideBackEvent(
                  image, QPointF(4, 4), QSizeF(), {QStringLiteral("txt")}, QRectF(4, 4, 20, 10), &source, true),
              Qt::CopyAction);
    EXPECT_EQ(dragged, QSize(20, 10));
    EXPECT_TRUE(overridesDuringDrag);
    // The string added by the source reaches the drag as text/plain, next to the promised files.
    EXPECT_TRUE(types.contains(QStringLiteral("text/plain")));
    EXPECT_FALSE(view.hasDragOverrides());

    // Repeats the drag with a source that throws: the exception must reach the caller and the
    // overrides must be gone all the same.
    source.fail = true;
    EXPECT_THROW(view.dragImageAtOffsetPromisedFilesOfTypesFromRectSourceSlideBackEvent(
                     image, QPointF(4, 4), QSizeF(), {QStringLiteral("txt")}, QRectF(), &source, true),
                 platform::Exception);
    EXPECT_FALSE(view.hasDragOverrides());
    // The runner refers to locals of this test and is shared by all text views, so it is removed
    // here.
    CVTextView::setDragRunner({});
}

} // namespace

namespace {

// Paints blue, a colour that neither the text nor the view uses in the cases below, so its drawing
// can be recognised.
class PaintingDelegate : public RecordingDelegate {
public:
    void textViewDrawBackgroundColorInRect(CVTextView *, QPainter *painter, const QRectF &rect) override
    {
        painter->fillRect(rect, Qt::blue);
    }
};

// Draws into a black image and returns one pixel near the bottom right, well away from the short
// word at the top left, so glyphs do not affect it. Black is no expected result, so a background
// that was not painted shows up as a failure.
QColor cornerAfterDrawing(CVTextView &view)
{
    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    view.drawInRect(&painter, QRectF(0, 0, 120, 40));
    // The painter has to let go of the image before its pixels are read.
    painter.end();
    return image.pixelColor(110, 35);
}

TEST(TextViewBackground, TheTextsOwnBackgroundWinsThenTheDelegateThenTheViewsColour)
{
    // The corner is the colour expected to win. An invalid full-range colour means the text gets
    // no background attribute.
    struct Case {
        const char *name;
        QColor fullRange; // invalid: none
        bool delegateDraws;
        QColor corner;
    };
    const Case cases[] = {
        {"the text's colour over the whole text", QColor(Qt::yellow), false, QColor(Qt::yellow)},
        {"the text's colour over the delegate's", QColor(Qt::yellow), true, QColor(Qt::yellow)},
        {"the delegate's drawing alone", QColor(), true, QColor(Qt::blue)},
        {"the view's colour without either", QColor(), false, QColor(Qt::white)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CVTextView view;
        view.setString(QStringLiteral("text"));
        // The range covers all four characters of "text"; the colour then counts as the background
        // of the whole view and reaches the empty corner too.
        if (c.fullRange.isValid())
            view.textStorage()->addAttributeValueRange(platform::BackgroundColorAttributeName, c.fullRange,
                                                       Range(0, 4));
        PaintingDelegate delegate;
        // Set before the delegate is attached, because the view reads these bits at that moment.
        // Without the bit the blue drawing must not be used.
        delegate.caps = c.delegateDraws ? CVTextViewDelegate::RespondsToDrawBackgroundColorInRect : 0;
        view.setDelegate(&delegate);
        auto *lm = dynamic_cast<CVLayoutManager *>(view.layoutManager());
        ASSERT_NE(lm, nullptr);
        // Starts switched off, so the last check can show that drawing the view is what switches
        // it on.
        lm->setDrawsBackground(false);
        EXPECT_EQ(cornerAfterDrawing(view), c.corner);
        EXPECT_TRUE(lm->drawsBackground()); // runs inside the text are drawn from now on
    }
}

} // namespace
