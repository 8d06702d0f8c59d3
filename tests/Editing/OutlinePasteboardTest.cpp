// Rows through the pasteboard: what a copy writes, and what each readable
// type pastes (and refuses) under a parent.
#include "Compatibility/CV2OutlineArchive.h"
#include "Editing/CVOutlinePasteboard.h"
#include "Editing/CVTextViewAttachmentLookup.h"
#include "Extensions/URLExtensions.h"
#include "Importing/CVImportLimits.h"
#include "Importing/CVTextImporter.h"
#include "support/LogCapture.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItemState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/AttachmentTestDocument.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/RTFDocument.h"
#include "Platform/Text/TextAttachment.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "XML/CVXMLFormat.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::Pasteboard;
using platform::Ref;

namespace {

// Gives the document a file name the test can set. It is empty unless assigned; the file drop test
// uses it to make one of the dropped files the document's own.
class NamedDocument : public AttachmentTestDocument {
public:
    QString fileName() const override { return path; }
    QString path;
};

// An empty outline in its own document, so that rows can be copied from one fixture and pasted
// into another. The outline is built from the document's address and is therefore declared after
// it.
struct Fixture {
    NamedDocument document;
    Ref<CVOutline> outline = platform::make<CVOutline>(&document);

    CVItem *root() const { return outline->rootItem(); }
    // Appends a row as the last child, with the text in the outline column. The returned pointer
    // is not owning: it stays good only while the parent, or someone else, holds the row.
    CVItem *add(CVItem *parent, const QString &text)
    {
        Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(text, outline->outlineColumn());
        parent->addChildItem(row.get());
        return row.get();
    }
    // Runs before the members are destroyed, so both the undo stack and the outline are emptied
    // while the document still exists.
    ~Fixture()
    {
        document.clearUndo();
        outline->invalidate();
    }
};

// The columns in outline order without the note column, so describe() shows no notes and the
// column counts in the tests leave it out.
QList<CVColumn *> valueColumns(CVOutline *outline)
{
    QList<CVColumn *> result;
    for (CVColumn *column : outline->columns())
        if (column != outline->noteColumn())
            result.append(column);
    return result;
}

// "A|x" per row, two spaces a level; attachments as "@name" (or "@url").
QString describe(CVItem *row, int level = 0)
{
    QString out;
    for (const Ref<CVItem> &child : row->children()) {
        CVOutline *outline = child->outline();
        QStringList cells;
        for (CVColumn *column : valueColumns(outline)) {
            QString text = child->stringValueForColumn(column);
            if (Ref<VSStyledTextStorage> storage = child->attributedStringValueForColumn(column)) {
                const platform::AttributedString &string = storage->attributedString();
                for (qsizetype i = 0; i < string.length(); ++i)
                    if (Ref<platform::TextAttachment> attachment = string.attachmentAtIndex(i)) {
                        auto *own = dynamic_cast<CVTextAttachment *>(attachment.get());
                        text = QStringLiteral("@") + (own ? (own->externalURL().isEmpty() ? own->name() : own->externalURLString() + QStringLiteral(" ") + own->name()) : QStringLiteral("?"));
                    }
            }
            cells.append(text);
        }
        // Trailing empty cells go, but the first always stays. Cells m, empty, 3 give "m||3"; a
        // row with nothing in it gives a bare line, so empty rows can still be counted.
        while (cells.size() > 1 && cells.last().isEmpty())
            cells.removeLast();
        out += QString(level * 2, QLatin1Char(' ')) + cells.join(QLatin1Char('|')) + QLatin1Char('\n');
        // Children follow their parent directly, one level deeper, so the lines come out in the
        // order an expanded outline shows them.
        out += describe(child.get(), level + 1);
    }
    return out;
}

// What browsers offer: UTF-16 with a byte-order mark.
QByteArray utf16(const QString &text)
{
    // The length is passed explicitly because these are raw bytes. The mark FF FE announces
    // little-endian order, so each unit is added low byte first: "h", 0x0068, becomes 68 00.
    QByteArray data("\xff\xfe", 2);
    for (QChar c : text) {
        data.append(char(c.unicode() & 0xff));
        data.append(char(c.unicode() >> 8));
    }
    return data;
}

// The value's own type picks the setter: bytes go in as data, a QString as a string, and anything
// else, such as a list of paths, as a property list. The type is declared before its value is set,
// and the unique name keeps pasteboards apart.
Ref<Pasteboard> pasteboardWith(const QString &type, const QVariant &value)
{
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner({type}, nullptr);
    if (value.typeId() == QMetaType::QByteArray)
        pasteboard->setDataForType(value.toByteArray(), type);
    else if (value.typeId() == QMetaType::QString)
        pasteboard->setStringForType(value.toString(), type);
    else
        pasteboard->setPropertyListForType(value, type);
    return pasteboard;
}

// Pastes under the root inside one document step, so that a single undo takes the whole paste
// back. Without a drag mask it is an ordinary paste; with one it is a drop that allows those
// operations. Exceptions from the paste pass through to the caller.
QList<CVItem *> paste(Fixture &f, Pasteboard *pasteboard, const QString &type, qsizetype index = -1,
                      std::optional<platform::DragOperationMask> drag = std::nullopt)
{
    QList<CVItem *> rows;
    f.document.step([&] { rows = CVOutlinePasteboard::pasteItemsFromPasteboard(pasteboard, drag, type, f.root(), index, false); });
    return rows;
}

// Notes each type it is asked for and supplies no data, which shows when a promise is called in
// and for which type.
class RecordingOwner : public platform::PasteboardOwner {
public:
    void pasteboardProvideDataForType(Pasteboard &, const QString &type) override { asked.append(type); }
    QStringList asked;
};

} // namespace

TEST(OutlinePasteboard, CopyWritesTopRowsOnceInEveryRequestedType)
{
    Fixture f;
    CVItem *a = f.add(f.root(), QStringLiteral("Alpha"));
    CVItem *b = f.add(a, QStringLiteral("Beta"));
    CVItem *c = f.add(f.root(), QStringLiteral("Gamma"));
    a->setIsExpanded(true); // text copies hold the rows shown
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    // Out of order, with a descendant of a chosen row.
    EXPECT_TRUE(CVOutlinePasteboard::writeItemsToPasteboardTypes(f.outline.get(), {c, b, a}, pasteboard.get(),
                                                                 CVOutlinePasteboard::writablePasteboardTypes()));
    EXPECT_EQ(pasteboard->stringForType(platform::StringPboardType), QStringLiteral("Alpha\n\tBeta\nGamma\n"));
    for (const QString &type : CVOutlinePasteboard::writablePasteboardTypes())
        EXPECT_FALSE(pasteboard->dataForType(type).isEmpty()) << type.toStdString();
    const std::optional<platform::AttributedString> rtf =
        platform::attributedStringWithRTFDocumentAttributes(pasteboard->dataForType(platform::RTFPboardType));
    ASSERT_TRUE(rtf);
    // A dot does not match a line break here, so the three titles must stand on consecutive lines,
    // each after a tab, with Gamma's line at the very end. The ".*" lets anything stand before
    // that tab.
    EXPECT_TRUE(rtf->string().contains(QRegularExpression(QStringLiteral("\tAlpha\n.*\tBeta\n.*\tGamma\n$"))))
        << rtf->string().toStdString();

    // The row XML pastes back the same rows, once.
    Fixture g;
    paste(g, pasteboard.get(), CVXMLItemPboardType);
    EXPECT_EQ(describe(g.root()), QStringLiteral("Alpha\n  Beta\nGamma\n"));
    // And so do the previous version's rows.
    Fixture h;
    paste(h, pasteboard.get(), CV2ItemPboardType);
    EXPECT_EQ(describe(h.root()), QStringLiteral("Alpha\n  Beta\nGamma\n"));

    // Nothing writable requested.
    Ref<Pasteboard> other = Pasteboard::pasteboardWithUniqueName();
    // TIFF is not among the types rows can be written as. The call reports false and leaves the
    // pasteboard without declared types.
    EXPECT_FALSE(CVOutlinePasteboard::writeItemsToPasteboardTypes(f.outline.get(), {a}, other.get(), {platform::TIFFPboardType}));
    EXPECT_TRUE(other->types().isEmpty());
}

TEST(OutlinePasteboard, CopiedRowsAreTabIndentedTextWithoutPadding)
{
    // Other programs get the rows' text: a tab per level and between
    // columns, nothing padded, no handles, boxes or notes, and the rows
    // inside collapsed rows too (the copy holds them).
    Fixture f;
    Ref<CVColumn> done = platform::make<CVColumn>(CVCheckboxColumnType, f.outline.get(), QString());
    done->setTitle(QStringLiteral("Done"));
    f.outline->addColumn(done.get());
    Ref<CVColumn> where = platform::make<CVColumn>(CVRichTextColumnType, f.outline.get(), QString());
    where->setTitle(QStringLiteral("Where"));
    f.outline->addColumn(where.get());
    CVItem *milk = f.add(f.root(), QStringLiteral("Milk"));
    milk->setStateInColumn(CVItemStateChecked, done.get());
    milk->setStringForColumn(QStringLiteral("Shop"), where.get());
    milk->setStringForColumn(QStringLiteral("semi-skimmed"), f.outline->noteColumn());
    CVItem *skim = f.add(milk, QStringLiteral("Skim"));
    // A line break inside a cell would look like a new row. The second line is therefore written
    // on its own line one tab deeper, without a box: two tabs before "Two litres", three before
    // "or three".
    f.add(skim, QStringLiteral("Two litres\nor three"));
    CVItem *eggs = f.add(f.root(), QStringLiteral("Eggs"));
    milk->setIsExpanded(true); // skim stays collapsed
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(CVOutlinePasteboard::writeItemsToPasteboardTypes(f.outline.get(), {milk, eggs}, pasteboard.get(),
                                                                 CVOutlinePasteboard::writablePasteboardTypes()));
    // Milk fills all its columns. The other rows have no place, so their lines end at the box
    // instead of with a trailing tab, and the note "semi-skimmed" appears nowhere.
    EXPECT_EQ(pasteboard->stringForType(platform::StringPboardType),
              QStringLiteral("Milk\t[x]\tShop\n\tSkim\t[ ]\n\t\tTwo litres\t[ ]\n\t\t\tor three\nEggs\t[ ]\n"));
    for (const QString &line : pasteboard->stringForType(platform::StringPboardType).split(QLatin1Char('\n')))
        EXPECT_FALSE(line.endsWith(QLatin1Char(' '))) << line.toStdString();
}

// The whole cell has to name a state, in upper or lower case: "0" unticks, but "0 and more" and "2
// eggs" name none. Such text leaves the box as it was, whether that is a new row's default or a
// tick set earlier.
TEST(OutlinePasteboard, PastedTextTicksACheckboxOnlyWhereItNamesAState)
{
    const struct {
        const char *text;
        int state; // of a new row's box; -1: as a new row has it
    } cases[] = {
        {"checked", CVItemStateChecked}, {"Yes", CVItemStateChecked}, {"true", CVItemStateChecked},
        {"1", CVItemStateChecked}, {"x", CVItemStateChecked}, {"\u2713", CVItemStateChecked},
        {"[x]", CVItemStateChecked}, {"unchecked", CVItemStateUnchecked}, {"no", CVItemStateUnchecked},
        {"FALSE", CVItemStateUnchecked}, {"0", CVItemStateUnchecked}, {"[-]", CVItemStateIndeterminate},
        {"has a tab", -1}, {"0 and more", -1}, {"2 eggs", -1}, {"maybe", -1}, {"xylophone", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Fixture f;
        Ref<CVColumn> done = platform::make<CVColumn>(CVCheckboxColumnType, f.outline.get(), QString());
        f.outline->addColumn(done.get());
        // The row is made only to read the default state and is not added to the outline, so the
        // expected value follows whatever a new row starts with.
        const int fresh = f.outline->newItem()->stateInColumn(done.get());
        // The first column takes "Delta" and the tab moves the rest on to the checkbox column.
        Ref<Pasteboard> pasteboard =
            pasteboardWith(platform::StringPboardType, QStringLiteral("Delta\t") + QString::fromUtf8(c.text));
        const QList<CVItem *> rows = paste(f, pasteboard.get(), platform::StringPboardType);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0]->stringValueForOutlineColumn(), QStringLiteral("Delta"));
        EXPECT_EQ(rows[0]->stateInColumn(done.get()), c.state < 0 ? fresh : c.state);
        // Set on a ticked box, text that names no state leaves it ticked.
        rows[0]->setStateInColumn(CVItemStateChecked, done.get());
        rows[0]->setStringForColumn(QString::fromUtf8(c.text), done.get());
        EXPECT_EQ(rows[0]->stateInColumn(done.get()), c.state < 0 ? int(CVItemStateChecked) : c.state);
    }
}

TEST(OutlinePasteboard, LegacyTypesAreWrittenAloneAndPromisedBesideTheRowType)
{
    Fixture f;
    CVItem *a = f.add(f.root(), QStringLiteral("Alpha"));
    Ref<Pasteboard> alone = Pasteboard::pasteboardWithUniqueName();
    // When the legacy type is the only one asked for, its data is there at once, with one entry
    // for the one row, and the current row type is not added.
    CVOutlinePasteboard::writeItemsToPasteboardTypes(f.outline.get(), {a}, alone.get(), {CV2ItemPboardType});
    EXPECT_EQ(alone->propertyListForType(CV2ItemPboardType).toList().size(), 1);
    EXPECT_FALSE(alone->types().contains(CVXMLItemPboardType));

    RecordingOwner owner;
    // RTF and RTFD are now promised through this owner instead of being made during the copy.
    CVOutlinePasteboard::setPromisingOwner(&owner, {platform::RTFPboardType, platform::RTFDPboardType});
    Ref<Pasteboard> promised = Pasteboard::pasteboardWithUniqueName();
    CVOutlinePasteboard::writeItemsToPasteboardTypes(f.outline.get(), {a}, promised.get(),
                                                     CVOutlinePasteboard::writablePasteboardTypes());
    // The owner is a local known by its address, so the shared owner is put back before this test
    // ends. The pasteboard already written still asks the recording owner.
    CVOutlinePasteboard::useSharedPasteboardOwner();
    EXPECT_TRUE(owner.asked.isEmpty()); // nothing made until someone reads
    for (const QString &type : {CV2ItemPboardType, CV2OutlinePboardType, platform::RTFPboardType, platform::RTFDPboardType})
        EXPECT_TRUE(promised->types().contains(type)) << type.toStdString();
    // Reading one promised type must call in that type alone and leave the RTFD promise untouched.
    promised->dataForType(platform::RTFPboardType);
    EXPECT_EQ(owner.asked, QStringList {platform::RTFPboardType});
}

TEST(OutlinePasteboard, FailingRichTextStillResetsTheAttachmentLayoutManager)
{
    Fixture f;
    CVItem *a = f.add(f.root(), QStringLiteral("Alpha"));
    bool hadLayoutManager = false;
    // The maker notes whether a layout manager is set for attachments while rich text is being
    // made, and then fails. The exception has to reach the caller, and the layout manager must be
    // gone afterwards all the same.
    CVOutlinePasteboard::setRichTextMaker([&](const QList<CVItem *> &, bool) -> platform::AttributedString {
        hadLayoutManager = CVTextViewAttachmentLookup::defaultLookupLayoutManager() != nullptr;
        platform::Exception::raise(platform::Exception::InternalInconsistencyException, QStringLiteral("broken"));
    });
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    EXPECT_THROW(CVOutlinePasteboard::writeItemsToPasteboardTypes(f.outline.get(), {a}, pasteboard.get(), {platform::RTFPboardType}),
                 platform::Exception);
    // The maker is shared state and holds a reference to a local, so it is taken out before the
    // test returns.
    CVOutlinePasteboard::setRichTextMaker({});
    EXPECT_TRUE(hadLayoutManager);
    EXPECT_EQ(CVTextViewAttachmentLookup::defaultLookupLayoutManager(), nullptr);
}

TEST(OutlinePasteboard, RowDataPastesAtThePositionInOrder)
{
    Fixture source;
    CVItem *x = source.add(source.root(), QStringLiteral("X"));
    CVItem *y = source.add(source.root(), QStringLiteral("Y"));
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    CVOutlinePasteboard::writeItemsToPasteboardTypes(source.outline.get(), {x, y}, pasteboard.get(), {CVXMLItemPboardType});

    Fixture f;
    for (const char *name : {"one", "two", "three"})
        f.add(f.root(), QString::fromLatin1(name));
    // Adding the three rows may have left undo steps. With those cleared, one undo must remove
    // both pasted rows and nothing else.
    f.document.clearUndo();
    // Index 2 is the place before "three": X goes there and Y follows it, keeping the order they
    // had in the source.
    const QList<CVItem *> rows = paste(f, pasteboard.get(), CVXMLItemPboardType, 2);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->stringValueForColumn(f.outline->outlineColumn()), QStringLiteral("X"));
    EXPECT_EQ(describe(f.root()), QStringLiteral("one\ntwo\nX\nY\nthree\n"));
    f.document.undoManager()->undo();
    EXPECT_EQ(describe(f.root()), QStringLiteral("one\ntwo\nthree\n"));
}

TEST(OutlinePasteboard, TabbedTextBecomesRowsAndColumns)
{
    struct Case {
        const char *name;
        QString type;
        QString text;
        QString rows;
        qsizetype columns;
    };
    // The same tabs mean levels for plain text and columns for spreadsheet cells: "m\t\t3" is one
    // row whose second cell is empty. A row sits at most one level below the one before it, so
    // three tabs after "a" still make a child of "a". A dash goes only when a space follows, hence
    // "-c" keeps it.
    const Case cases[] = {
        {"levels", platform::StringPboardType, QStringLiteral("a\n\tb\n\t\tc\nd"), QStringLiteral("a\n  b\n    c\nd\n"), 1},
        {"a jump of levels nests one deeper", platform::StringPboardType, QStringLiteral("a\n\t\t\tb\r\nc"),
         QStringLiteral("a\n  b\nc\n"), 1},
        {"spreadsheet cells add columns", CVExcelTabbedText1PboardType, QStringLiteral("n\t1\t2\r\nm\t\t3\n\n"),
         QStringLiteral("n|1|2\nm||3\n\n"), 3},
        {"blank lines make empty rows", platform::StringPboardType, QStringLiteral("\n\t\n"), QStringLiteral("\n\n"), 1},
        {"a dash bullet goes", platform::StringPboardType, QStringLiteral("- a\n\t-  b\n-c"), QStringLiteral("a\n  b\n-c\n"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        Ref<Pasteboard> pasteboard = pasteboardWith(platform::StringPboardType, c.text);
        // The spreadsheet type is declared but given no data of its own, so its case has to find
        // the text under the string type.
        pasteboard->addTypesOwner({CVExcelTabbedText1PboardType}, nullptr);
        const QList<CVItem *> rows = paste(f, pasteboard.get(), c.type);
        EXPECT_EQ(describe(f.root()), c.rows);
        // Only top rows are returned, so the expected number is that of the lines without
        // indentation. The text ends in a line break, which leaves an empty piece after the split;
        // mid() cuts it off, while real empty rows are still counted.
        qsizetype tops = 0;
        for (const QString &line : c.rows.split(QLatin1Char('\n')).mid(0, c.rows.count(QLatin1Char('\n'))))
            tops += line.startsWith(QLatin1Char(' ')) ? 0 : 1;
        EXPECT_EQ(rows.size(), tops);
        EXPECT_EQ(valueColumns(f.outline.get()).size(), c.columns);
    }
}

TEST(OutlinePasteboard, TextPastTheImportBoundsAddsNothingAndSaysWhy)
{
    // Row i gets i tabs, so each row is the child of the one before: three levels give "r", a tab
    // and "r", two tabs and "r".
    auto nested = [](int levels) {
        QString text;
        for (int i = 0; i < levels; ++i)
            text += QString(i, QLatin1Char('\t')) + QStringLiteral("r\n");
        return text;
    };
    // MaxColumns tabs separate MaxColumns + 1 fields, one more than allowed.
    const QString wide = QStringLiteral("w") + QString(CVImportLimits::MaxColumns, QLatin1Char('\t')) + QStringLiteral("end\n");
    struct Case {
        const char *name;
        QString text;
        QString reason;
    };
    // Each text goes just one past its bound. The second begins with the harmless row "a", which
    // must not be added either: a refused text leaves rows and columns as they were.
    const Case cases[] = {
        {"nested past the bound", nested(CVImportLimits::MaxDepth + 1), CVImportLimits::tooDeepReason()},
        {"more fields than columns", QStringLiteral("a\n") + wide, CVImportLimits::tooManyColumnsReason()},
        {"too many rows", QString(CVImportLimits::MaxRows + 1, QLatin1Char('\n')), CVImportLimits::tooManyRowsReason()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.add(f.root(), QStringLiteral("kept"));
        const qsizetype columns = f.outline->columns().size();
        CVTextImporter importer(f.root(), 0);
        EXPECT_EQ(importer.appendItemsFromString(c.text), 0);
        EXPECT_EQ(importer.failureReason(), c.reason);
        EXPECT_EQ(describe(f.root()), QStringLiteral("kept\n"));
        EXPECT_EQ(f.outline->columns().size(), columns);
    }

    // At the bound every row keeps its level.
    Fixture f;
    CVTextImporter importer(f.root(), 0);
    // The result counts top rows, so the whole chain of nested rows gives 1.
    EXPECT_EQ(importer.appendItemsFromString(nested(CVImportLimits::MaxDepth)), 1);
    EXPECT_TRUE(importer.failureReason().isEmpty());
    EXPECT_EQ(f.root()->maximumDepth(0), CVImportLimits::MaxDepth);
}

TEST(OutlinePasteboard, RichTextFallsBackToTheString)
{
    Fixture f;
    Ref<Pasteboard> pasteboard = pasteboardWith(platform::StringPboardType, QStringLiteral("plain\n\tchild"));
    // RTFD is asked for while the pasteboard holds only a string, so the string is pasted with its
    // tabs as levels.
    paste(f, pasteboard.get(), platform::RTFDPboardType);
    EXPECT_EQ(describe(f.root()), QStringLiteral("plain\n  child\n"));

    Fixture g;
    // The range covers the whole string: 4 letters, a break, a tab, 6 letters and a break make 13.
    const QByteArray rtf = platform::RTFFromRangeDocumentAttributes(platform::AttributedString(QStringLiteral("rich\n\tnested\n")),
                                                                    platform::Range(0, 13));
    paste(g, pasteboardWith(platform::RTFPboardType, rtf).get(), platform::RTFDPboardType);
    EXPECT_EQ(describe(g.root()), QStringLiteral("rich\n  nested\n"));

    Fixture h;
    // The fallback does not reach the text clipping type: with nothing else on the pasteboard, no
    // rows come back.
    EXPECT_TRUE(paste(h, pasteboardWith(CVTextClippingPboardType, QStringLiteral("x")).get(), platform::RTFDPboardType).isEmpty());
}

TEST(OutlinePasteboard, BookmarkFolderBecomesARowWithLinkChildren)
{
    // The folder's title becomes the parent row. The first child takes its name from the inner
    // title; the second has none, so its host name stands in. Both types must read the same
    // property list alike.
    const QVariantMap folder {
        {QStringLiteral("Title"), QStringLiteral("News")},
        {QStringLiteral("Children"),
         QVariantList {
             QVariantMap {{QStringLiteral("URLString"), QStringLiteral("https://example.org/a")},
                          {QStringLiteral("URIDictionary"), QVariantMap {{QStringLiteral("title"), QStringLiteral("Example")}}}},
             QVariantMap {{QStringLiteral("URLString"), QStringLiteral("https://host.example.net/b")}},
         }},
    };
    const QString expected = QStringLiteral("News\n  @https://example.org/a Example\n  @https://host.example.net/b host.example.net\n");
    for (const QString &type : {Safari_BookmarkDictionaryListPboardType, PXDictionaryBookmarkPasteboardType}) {
        SCOPED_TRACE(type.toStdString());
        Fixture f;
        paste(f, pasteboardWith(type, QVariantList {folder}).get(), type);
        EXPECT_EQ(describe(f.root()), expected);
    }
}

TEST(OutlinePasteboard, LinkFlavourRows)
{
    struct Case {
        const char *name;
        QByteArray data; // set as the foreign MIME type when mime
        bool mime;
        QString rows;
    };
    const Case cases[] = {
        {"address and title", "https://example.org/\rExample", false, QStringLiteral("@https://example.org/ Example\n")},
        {"no line break: all address", "https://example.org/x", false, QStringLiteral("@https://example.org/x example.org\u2014x\n")},
        // An address that is no URL keeps its text instead of an empty attachment.
        {"not a URL", "not a url at all\rTitle", false, QStringLiteral("not a url at all\rTitle\n")},
        {"from other programs, UTF-16", utf16(QStringLiteral("http://a.b/\nT")), true,
         QStringLiteral("@http://a.b/ T\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Data from other programs arrives under the foreign MIME type as UTF-16, yet it is
        // offered and pasted as CVURLDPboardType like the rest.
        Ref<Pasteboard> pasteboard = c.mime ? pasteboardWith(CVMozURLMimeType, c.data)
                                            : pasteboardWith(CVURLDPboardType, QString::fromUtf8(c.data));
        EXPECT_EQ(CVOutlinePasteboard::availablePastingType(*pasteboard), c.mime ? CVURLDPboardType : CVURLDPboardType);
        paste(f, pasteboard.get(), CVURLDPboardType);
        EXPECT_EQ(describe(f.root()).toStdString(), c.rows.toStdString());
    }
}

TEST(OutlinePasteboard, FileDropsLinkOrCopySkippingOwnFileAndClippings)
{
    QTemporaryDir dir;
    const QStringList names = {QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("note.textClipping"),
                               QStringLiteral("own.corvel")};
    QVariantList paths;
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("contents of " + name.toUtf8());
        paths.append(file.fileName());
    }
    // This path is listed but no file is created for it, so the drop has to cope with a name that
    // leads nowhere.
    paths.append(dir.filePath(QStringLiteral("missing.txt")));

    // Offers files and a link together, so that the drag mask decides which of the two is pasted.
    // The URL property list pairs the address with an empty title.
    auto dropPasteboard = [&] {
        Ref<Pasteboard> pasteboard = pasteboardWith(platform::FilenamesPboardType, paths);
        pasteboard->addTypesOwner({platform::URLPboardType}, nullptr);
        pasteboard->setPropertyListForType(QVariantList {QStringLiteral("https://example.org/link"), QString()}, platform::URLPboardType);
        return pasteboard;
    };
    {
        Fixture f;
        f.document.path = dir.filePath(QStringLiteral("own.corvel"));
        // The files are named b before a in the list, yet the rows come out sorted. No URL is
        // shown for them, so with copying allowed the files are embedded rather than linked.
        paste(f, dropPasteboard().get(), platform::FilenamesPboardType, -1, platform::DragOperationCopy | platform::DragOperationLink);
        EXPECT_EQ(describe(f.root()).toStdString(), "@a\n@b\n") << "sorted, own file, clipping and missing file skipped";
    }
    {
        Fixture f;
        // Files were asked for, but a drag that allows only linking takes the link instead.
        paste(f, dropPasteboard().get(), platform::FilenamesPboardType, -1, platform::DragOperationLink);
        EXPECT_EQ(describe(f.root()), QStringLiteral("@https://example.org/link example.org\u2014link\n"));
    }
    {
        Fixture f; // a copying drag asked for links pastes the files
        paste(f, dropPasteboard().get(), platform::URLPboardType, -1, platform::DragOperationCopy);
        // No document path is set here, so own.corvel counts as an ordinary file: a, b and own
        // make 3, with the clipping and the missing file still left out.
        EXPECT_EQ(describe(f.root()).count(QLatin1Char('@')), 3);
    }
}

// An embedded file travels inside the row data: it pastes back after the
// original file is gone.
TEST(OutlinePasteboard, ARowWithAnEmbeddedFileCarriesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("quarterly numbers");
    }
    Fixture f;
    const QList<CVItem *> made =
        paste(f, pasteboardWith(platform::FilenamesPboardType, QVariantList{path}).get(), platform::FilenamesPboardType, -1,
              platform::DragOperationCopy);
    ASSERT_EQ(made.size(), 1);
    ASSERT_EQ(describe(f.root()), QStringLiteral("@report\n"));
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(CVOutlinePasteboard::writeItemsToPasteboardTypes(f.outline.get(), made, pasteboard.get(),
                                                                 {CVXMLItemPboardType}));
    // From here on the contents can come only from the pasteboard.
    ASSERT_TRUE(QFile::remove(path));

    Fixture g;
    ASSERT_EQ(paste(g, pasteboard.get(), CVXMLItemPboardType).size(), 1);
    EXPECT_EQ(describe(g.root()), QStringLiteral("@report\n"));
    Ref<VSStyledTextStorage> text = g.root()->children().front()->attributedStringValueForColumn(g.outline->outlineColumn());
    ASSERT_TRUE(text);
    Ref<platform::TextAttachment> attachment;
    // Stops at the first attachment, whatever its position in the text.
    for (qsizetype i = 0; i < text->attributedString().length() && !attachment; ++i)
        attachment = text->attributedString().attachmentAtIndex(i);
    ASSERT_TRUE(attachment && attachment->fileWrapper());
    EXPECT_EQ(attachment->fileWrapper()->regularFileContents(), QByteArray("quarterly numbers"));
}

TEST(OutlinePasteboard, HostileDataInsertsNothingAndLeavesUndoAlone)
{
    // The second entry begins with a zero byte, so its length of 10 is given; otherwise it would
    // be taken as an empty string.
    const QByteArray junk[] = {QByteArray(), QByteArray("\0\xff\x01garbage", 10), QByteArray("<?xml version=\"1.0\"?><x/>"),
                               QByteArray("{\\rtf1 {{{{{{{{"), QByteArray("bplist00\xd1\x01\x02")};
    QStringList types = CVOutlinePasteboard::itemPastingTypes();
    types << CVURLStringsPboardType << VSStyledTextStoragePboardType;
    for (const QString &type : types) {
        if (type == platform::StringPboardType || type == CVExcelTabbedText1PboardType || type == CVTextClippingPboardType ||
            type == CVURLDPboardType || type == platform::HTMLPboardType || type == platform::RTFPboardType ||
            type == platform::RTFDPboardType)
            continue; // text of any bytes is text
        for (const QByteArray &data : junk) {
            SCOPED_TRACE(type.toStdString() + " " + data.toHex().toStdString());
            Fixture f;
            f.add(f.root(), QStringLiteral("kept"));
            // With the setup's undo steps cleared, canUndo() can turn true only through the paste
            // itself.
            f.document.clearUndo();
            LogCapture log;
            QList<CVItem *> rows;
            // Raising an exception is as acceptable as returning no rows. In both cases the
            // outline and the undo stack must be unchanged, which is why the checks stand after
            // the catch.
            try {
                rows = paste(f, pasteboardWith(type, data).get(), type);
            } catch (const platform::Exception &) {
            }
            EXPECT_TRUE(rows.isEmpty());
            EXPECT_EQ(describe(f.root()), QStringLiteral("kept\n"));
            EXPECT_FALSE(f.document.undoManager()->canUndo());
            // Only row XML that holds some bytes has to be reported in the log; empty data is
            // refused without requiring a message.
            if (type == CVXMLItemPboardType && !data.isEmpty())
                EXPECT_TRUE(log.contains(QStringLiteral("Error in XML representation on pasteboard."))) << log.joined().toStdString();
        }
    }
}
