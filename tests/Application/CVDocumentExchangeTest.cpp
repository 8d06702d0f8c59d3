// Documents and the foreign formats: export through the writers, opening
// through the readers, and what fails.
#include "Application/CVAutosaveBackups.h"
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentForeignOutlines.h"
#include "Application/CVTextDecoding.h"
#include "CVDocumentTestSupport.h"
#include "Exporting/CVMORETextExporter.h"
#include "Exporting/CVOPMLExporter.h"
#include "Exporting/CVPlainTextExporter.h"
#include "Exporting/CVTabbedTextExporter.h"
#include "Importing/CVImportLimits.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEditorState.h"
#include "Model/CVTextStorage.h"
#include "Model/CVItemStyleAttributes.h"
#include "Varn/Style/VSStyle.h"
#include "support/XMLConformance.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/SavePanel.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QJsonObject>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <functional>

using namespace doctest;

namespace {

// Writes data as the whole content of file. Opening with WriteOnly alone truncates what was there,
// so a test can put a shorter text over a longer one, as the list tests do when they reuse
// list.txt case after case. The QFile closes when the function returns, so the bytes are out
// before a document opens the path.
void writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The common ground of these tests: a document fixture that also knows the foreign formats. A test
// here usually makes or opens a CVDocument, sets its file type, saves it, and then either compares
// the bytes on disk or opens the written file again and compares the outlines through describe().
class ExchangeFixture : public DocumentFixture {
protected:
    // The base set-up runs first, then the document types and the foreign readers are registered.
    // Tests that ask the shared DocumentController for a type, a file extension or an opened
    // document rely on this registration.
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // The controller gets a factory rather than a document: each call of the lambda makes a
        // fresh CVDocument, handed over as the base type. That is why a test opening a file
        // through the controller casts the result back to CVDocument before looking at its
        // outline.
        CVDocumentExchange::registerDocumentTypes(*platform::DocumentController::shared(),
                                                  [] { return Ref<platform::Document>(platform::make<CVDocument>()); });
        CVDocumentForeignOutlines::registerReaders();
    }
    static Ref<CVDocument> richDocument();
    static Ref<CVDocument> manyRowsDocument();
    // The standard user defaults are shared by the whole process, so what one test stores would
    // change the encoding or the spacing the next one exports with. The keys removed here are the
    // ones tests in this class set, and the last exported type, which an export through the panel
    // stores by itself. The base class tears down last.
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVPlainTextStringEncoding"));
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVDefaultStringEncoding"));
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLastExportedTypeKey);
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVPTESpacesPerLevel"));
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVPTESpacesBetweenColumns"));
        DocumentFixture::TearDown();
    }
};

// Follows one OPML file through its life: exported from a new document, opened, given a row and
// saved into itself. The last step matters most, as it shows that an opened OPML document saves in
// its own format and not in the native one.
TEST_F(ExchangeFixture, ExportedOPMLOpensWithItsNameAndTypeAndSavesBackAsOPML)
{
    // The second topic holds an ampersand and angle brackets, which have to be escaped inside an
    // XML attribute. It must come back from the file as the same text, so both the escaping of the
    // writer and the unescaping of the reader are covered.
    Ref<CVDocument> doc = newDocument({QStringLiteral("one"), QStringLiteral("two & <three>")});
    doc->setFileType(CVOPMLDocumentType); // what the Export panel's choice does for the write
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("Trip.opml")), platform::Document::SaveToOperation));
    const QByteArray written = bytes(path(QStringLiteral("Trip.opml")));
    // A new document has no title of its own, so the title element takes the file's name without
    // its extension: Trip.opml gives Trip.
    EXPECT_TRUE(written.contains("<title>Trip</title>")) << written.constData();

    Ref<CVDocument> opened = open(path(QStringLiteral("Trip.opml")), CVOPMLDocumentType);
    ASSERT_TRUE(opened);
    EXPECT_EQ(rows(opened.get()), (QStringList{QStringLiteral("one"), QStringLiteral("two & <three>")}));
    EXPECT_EQ(opened->fileType(), CVOPMLDocumentType);
    // The flag for compressed storage must be off in an outline read from OPML, which is plain
    // text on disk. The search for a readable outline element after the next save depends on the
    // file staying uncompressed.
    EXPECT_FALSE(opened->outline()->storeCompressed());
    // The new row makes the file on disk out of date, so finding it there afterwards proves that
    // the save wrote the document and did not just leave the earlier export in place.
    addRow(opened.get(), QStringLiteral("four"));
    ASSERT_TRUE(save(opened.get(), opened->fileName()));
    EXPECT_TRUE(bytes(path(QStringLiteral("Trip.opml"))).contains("<outline text=\"four\"/>"));
}

// Exports the same two rows in one format after another, changing nothing but the document's file
// type between the saves. OPML has tests of its own, and RTFD stands outside the table because it
// is written as a folder that cannot be read as one file.
TEST_F(ExchangeFixture, EveryExportTypeWritesItsFormat)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("alpha"), QStringLiteral("beta")});
    // The expected value is a piece the file must contain, not its whole content, so the check
    // holds whatever title line or header surrounds it. Two entries pin down more than a word:
    // MORE text puts a dash before each row and ends lines with a carriage return, and the strings
    // format repeats the topic as the value when there is no second column.
    const struct {
        QString type;
        QString file;
        QByteArray expected;
    } cases[] = {
        {NSStringPboardType, QStringLiteral("t.txt"), "alpha"},
        {CVNeatoStringPboardType, QStringLiteral("p.txt"), "alpha"},
        {CVMORETextDocumentType, QStringLiteral("m.txt"), "- alpha\r- beta\r"},
        {CVStringsDocumentType, QStringLiteral("s.strings"), "/*  */\n\"alpha\" = \"alpha\";\n\n"},
        {CVRTFPboardType, QStringLiteral("r.rtf"), "{\\rtf1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        doc->setFileType(c.type);
        // SaveToOperation writes a copy and leaves the document's own file alone, so the one
        // document can go through all the formats in turn. The document's last error is printed on
        // failure, since the result of the save tells only that it failed.
        ASSERT_TRUE(save(doc.get(), path(c.file), platform::Document::SaveToOperation)) << doc->lastError().toStdString();
        EXPECT_TRUE(bytes(path(c.file)).contains(c.expected)) << bytes(path(c.file)).constData();
    }
    doc->setFileType(CVRTFDPboardType);
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("r.rtfd")), platform::Document::SaveToOperation));
    // The export as RTFD makes a folder named r.rtfd, and the text lies inside it as TXT.rtf.
    // Checking for that inner file distinguishes a real package from a plain file that merely has
    // the extension.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("r.rtfd/TXT.rtf"))).isFile());

    // RTF and RTFD open again as the rows they show, without the gutter's symbols.
    for (const char *file : {"r.rtf", "r.rtfd"}) {
        // Both names were written just above, so the loop depends on those saves. The type is
        // picked by the ending: r.rtfd ends with rtfd and opens as RTFD, while r.rtf does not and
        // opens as RTF.
        SCOPED_TRACE(file);
        Ref<CVDocument> rtf = open(path(QString::fromLatin1(file)), QString::fromLatin1(file).endsWith(QLatin1String("rtfd"))
                                                                        ? CVRTFDPboardType
                                                                        : CVRTFPboardType);
        ASSERT_TRUE(rtf);
        EXPECT_EQ(rows(rtf.get()), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
        // One column beside the notes is what the document had. If the symbols the export draws
        // before a row were taken for a value of their own, a further column would appear here
        // although the topics might still look right.
        EXPECT_EQ(rtf->outline()->columnCountExcludingNoteColumn(), 1);
    }
}

// Rows enough for the text to leave the exporter in several pieces, with
// characters of every UTF-8 length and pairs of surrogates.
Ref<CVDocument> ExchangeFixture::manyRowsDocument()
{
    // The row's number goes in for the first placeholder and the padding for the second. The
    // padding grows with the row, i % 40, so row 0 has none, row 39 has 39 letters and row 40 has
    // none again. Lines of changing length move the characters of several bytes to different
    // offsets, so some may fall across the border between two pieces. The padding averages 19.5
    // letters a row, which also helps the text past a million bytes.
    QStringList rows;
    for (int i = 0; i < 20000; ++i)
        rows << QStringLiteral("row %1 caf\u00e9 \u20ac & <\U0001F600> \"%2\"").arg(i).arg(QString(i % 40, QLatin1Char('x')));
    return newDocument(rows);
}

// Compares two ways to the same bytes: the exporter called directly, which returns the whole text
// in memory, and the save, which writes it to a file. A difference would mean that writing a large
// text loses, doubles or cuts something the exporter produced.
TEST_F(ExchangeFixture, LargeTextExportsWriteTheBytesTheExporterMakes)
{
    Ref<CVDocument> doc = manyRowsDocument();
    // The list holds plain pointers to the top rows, which the outline owns. They stay good
    // because the document lives until the end of the test and no row is removed meanwhile.
    QList<CVItem *> items;
    for (const auto &child : doc->outline()->rootItem()->children())
        items << child.get();
    // The expected texts are made here, before the first save. The OPML title given to the
    // exporter is Big because the save takes its title from the file name, Big.opml; rename one
    // without the other and the comparison fails.
    const struct {
        QString type;
        QString file;
        QByteArray expected;
    } cases[] = {
        {CVOPMLDocumentType, QStringLiteral("Big.opml"), CVOPMLExporter::OPMLRepresentationForItems(items, false, QStringLiteral("Big"))},
        {NSStringPboardType, QStringLiteral("big.txt"), CVTabbedTextExporter::externalRepresentationForItems(items, true)},
        {CVNeatoStringPboardType, QStringLiteral("plain.txt"), CVPlainTextExporter::externalRepresentationForItems(items, true)},
        {CVMORETextDocumentType, QStringLiteral("more.txt"), CVMORETextExporter::externalRepresentationForItems(items, false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // Guards the purpose of the test. Should the rows ever be made shorter, the texts could
        // fit into a single piece and the comparison would pass without covering what it is for.
        ASSERT_GT(c.expected.size(), 1000000);
        // An old file is put in the way first, so the save has to replace it. Content left over or
        // appended to would show in the comparison.
        writeFile(path(c.file), "old");
        doc->setFileType(c.type);
        ASSERT_TRUE(save(doc.get(), path(c.file), platform::Document::SaveToOperation)) << doc->lastError().toStdString();
        // The comparison is made inside EXPECT_TRUE, so a failure reports a plain false instead of
        // printing two texts of more than a million bytes each.
        EXPECT_TRUE(bytes(path(c.file)) == c.expected);
    }
    // Four exports leave four files. Hidden files are counted too, so a scratch file that a save
    // wrote beside its target and did not take away would raise the number.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// The other side of the large exports: a text that cannot be encoded, found out only near its end.
// By then pieces may have been written, and the old file must still be whole, with nothing else
// beside it.
TEST_F(ExchangeFixture, AnExportFailingAfterItsFirstPiecesLeavesTheOldFileAndNoScratchFile)
{
    Ref<CVDocument> doc = manyRowsDocument();
    // U+D83D is the first half of a surrogate pair and stands here without its second half, so no
    // encoding can write it. The row is added last, after twenty thousand good ones, which puts
    // the failure at the end of the text.
    addRow(doc.get(), QStringLiteral("half a pair ") + QChar(0xD83D));
    // (OPML writes it as a character reference.)
    for (const auto &[type, file] : {std::pair{CVNeatoStringPboardType, QStringLiteral("plain.txt")},
                                     std::pair{NSStringPboardType, QStringLiteral("big.txt")}}) {
        SCOPED_TRACE(type.toStdString());
        // The word old is the content that must survive. The target has to exist before the save,
        // otherwise a failure that destroyed it could not be told from one that wrote nothing.
        writeFile(path(file), "old");
        doc->setFileType(type);
        EXPECT_FALSE(save(doc.get(), path(file), platform::Document::SaveToOperation));
        EXPECT_EQ(bytes(path(file)), QByteArray("old"));
        EXPECT_TRUE(doc->lastError().contains(QStringLiteral("can not be saved with the selected text encoding")))
            << doc->lastError().toStdString();
        // The listing includes hidden files and must hold the target alone. A scratch file left by
        // the failed save would appear here under its own name.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
        // Cleared away so that the next format starts with an empty folder. Without this, its
        // listing would show two files and the check for scratch files would fail for the wrong
        // reason.
        QFile::remove(path(file));
    }
}

// Reads a small tabbed text and checks how the tabs were understood, by level and by column. The
// status column is hidden because the text says nothing about any state.
TEST_F(ExchangeFixture, TextFilesOpenAsUntitledOutlinesWithoutTheStatusColumn)
{
    // A tab means two things in this text, depending on where it stands. Before Book it puts the
    // row one level down, under Trip; after Book it starts a second column, with soon as its
    // value. That gives two top rows, one child under the first, and two columns.
    writeFile(path(QStringLiteral("list.txt")), "Trip\n\tBook\tsoon\nShip\n");
    Ref<CVDocument> doc = open(path(QStringLiteral("list.txt")), NSStringPboardType);
    ASSERT_TRUE(doc);
    EXPECT_EQ(rows(doc.get()), (QStringList{QStringLiteral("Trip"), QStringLiteral("Ship")}));
    EXPECT_EQ(doc->outline()->rootItem()->children().front()->children().size(), 1u);
    EXPECT_FALSE(doc->outline()->editorState()->isStatusVisible());
    EXPECT_EQ(doc->outline()->columnCountExcludingNoteColumn(), 2);
}

// A text file saved back into itself as text keeps how it was written: its
// encoding (not the export preference's), byte order mark, line breaks and
// a missing last line break. What its encoding cannot hold is asked about
// before the file is written in UTF-8; Cancel leaves the file as it was.
TEST_F(ExchangeFixture, TextSavedBackIntoItsFileKeepsItsEncodingAndLineBreaks)
{
    using platform::CFStringEncoding;
    // Each case describes how a file is written: its encoding, whether a byte order mark leads it,
    // its line break, whether the last line ends with one, and the type it is saved back as. The
    // test builds the file from these, so the same fields also tell what the saved file must look
    // like.
    const struct {
        const char *name;
        CFStringEncoding encoding;
        bool mark;
        const char *lineBreak;
        bool last;
        QString type;
    } cases[] = {
        {"Latin-1, CR LF, no last line break", platform::CFStringEncodingWindowsLatin1, false, "\r\n", false, NSStringPboardType},
        {"UTF-16LE with its mark, CR LF", platform::CFStringEncodingUTF16LE, true, "\r\n", true, NSStringPboardType},
        {"UTF-16BE without a mark", platform::CFStringEncodingUTF16BE, false, "\n", true, NSStringPboardType},
        {"UTF-8 with its mark", platform::CFStringEncodingUTF8, true, "\n", false, NSStringPboardType},
        {"Latin-1, CR LF, fixed-width", platform::CFStringEncodingWindowsLatin1, false, "\r\n", true, CVNeatoStringPboardType},
        {"Mac Roman, CR, no last line break, MORE text", platform::CFStringEncodingMacRoman, false, "\r", false, CVMORETextDocumentType},
        {"UTF-16LE with its mark, CR LF, MORE text", platform::CFStringEncodingUTF16LE, true, "\r\n", true, CVMORETextDocumentType},
    };
    // The preference says UTF-8 while most of the files are in something else. A save that
    // followed the preference instead of the file would turn the accented letters into other bytes
    // and fail the comparison.
    platform::UserDefaults::standardUserDefaults().setObjectForKey(
        platform::TextEncoding::defaultValueForEncoding(platform::CFStringEncodingUTF8), QStringLiteral("CVPlainTextStringEncoding"));
    // Encodes in the encoding of the case. If that is impossible, a marker text takes the place of
    // the bytes, so the failure shows up as a readable difference instead of as two empty values
    // that happen to agree.
    const auto encoded = [](const QString &text, CFStringEncoding encoding) {
        return platform::TextEncoding::encode(text, encoding).value_or(QByteArray("<cannot encode>"));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString lineBreak = QString::fromLatin1(c.lineBreak);
        // The text has accented letters, so a wrong encoding changes bytes, and two levels, so the
        // rows must be rebuilt with their tabs. It is written with line feeds first; the case's
        // own line break replaces them below.
        QString text = QStringLiteral("Caf\u00e9 list\n\tCr\u00e8me br\u00fbl\u00e9e\n\tNa\u00efve\nLater\n");
        text.replace(QLatin1Char('\n'), lineBreak);
        if (!c.last)
            text.chop(lineBreak.size());
        // A byte order mark is the character U+FEFF in the encoding of the file, so encoding that
        // one character yields the right bytes: FF FE in little-endian UTF-16, EF BB BF in UTF-8.
        const QByteArray mark = c.mark ? encoded(QString(QChar(0xFEFF)), c.encoding) : QByteArray();
        const QString file = path(QStringLiteral("list.txt"));
        writeFile(file, mark + encoded(text, c.encoding));
        Ref<CVDocument> doc = open(file, NSStringPboardType);
        ASSERT_TRUE(doc);
        ASSERT_EQ(rows(doc.get()), (QStringList{QStringLiteral("Caf\u00e9 list"), QStringLiteral("Later")}));
        // The files are all opened as tabbed text, and the type to save as is set only now. So the
        // fixed-width and MORE cases cover a file read as one kind of text and saved back as
        // another.
        doc->setFileType(c.type);
        // What the export makes of the outline elsewhere: UTF-8 and line feeds.
        ASSERT_TRUE(save(doc.get(), path(QStringLiteral("elsewhere.txt")), platform::Document::SaveToOperation));
        // The export to a new file has no earlier form to keep, so it follows the preference and
        // can be decoded as UTF-8. It serves as the model for the MORE cases: the same text, then
        // carried over into the line breaks of the file.
        QString exported = QString::fromUtf8(bytes(path(QStringLiteral("elsewhere.txt"))));
        // MORE text ends its lines with a carriage return wherever it is written, the other
        // exports with a line feed. The break is replaced first and the last one cut off after
        // that, as the length to cut, two for CR LF, is that of the file's break.
        const QChar exportedBreak = c.type == CVMORETextDocumentType ? QLatin1Char('\r') : QLatin1Char('\n');
        ASSERT_TRUE(exported.endsWith(exportedBreak));
        exported.replace(exportedBreak, lineBreak);
        if (!c.last)
            exported.chop(lineBreak.size());

        ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveAsOperation)) << doc->lastError().toStdString();
        // A list from elsewhere stays that list; MORE text is the MORE export in the file's form.
        const QString expected = c.type == CVMORETextDocumentType ? exported : text;
        // The bytes are compared as hexadecimal with spaces between, since the differences that
        // matter here, a mark, a carriage return or a zero byte, would be invisible in a printed
        // text.
        EXPECT_EQ(bytes(file).toHex(' ').toStdString(), (mark + encoded(expected, c.encoding)).toHex(' ').toStdString());
        doc->close();
    }

    // A character Latin-1 cannot hold: asked first.
    const QString file = path(QStringLiteral("list.txt"));
    // In this file E9 is the letter é as Latin-1 writes it, a byte that cannot stand there in
    // UTF-8. Line breaks are CR LF and the last line has none, so both habits can be checked again
    // after the change of encoding.
    const QByteArray latin = "Caf\xE9\r\n\tSoon\r\nLater";
    writeFile(file, latin);
    Ref<CVDocument> doc = open(file, NSStringPboardType);
    ASSERT_TRUE(doc);
    // A snowman, U+2603, goes into the last row. Latin-1 has no place for it, so the file can no
    // longer be written in its own encoding and the save has to ask.
    doc->outline()->rootItem()->children().back()->setStringForColumn(QStringLiteral("Later \u2603"), doc->outline()->outlineColumn());
    doc->setFileType(NSStringPboardType);
    QList<platform::Alert> seen;
    // The driver below captures this variable by reference, so assigning to it later changes the
    // answer to the next question. AlternateReturn stands for Cancel in this alert, DefaultReturn
    // for saving in UTF-8.
    int answer = platform::Alert::AlternateReturn;
    // Replaces the way alerts are answered: each one is recorded and gets the current answer. The
    // lambda refers to local variables, so the previous driver, kept here, has to be put back
    // before they go out of scope.
    platform::Alert::Driver previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        seen.append(alert);
        return answer;
    });
    EXPECT_FALSE(save(doc.get(), file, platform::Document::SaveAsOperation));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].title().contains(QStringLiteral("cannot hold"))) << seen[0].title().toStdString();
    EXPECT_EQ(seen[0].defaultButton(), QStringLiteral("Save as UTF-8"));
    // Cancel must leave the file as it was, byte for byte, including the E9 that the new encoding
    // would have replaced.
    EXPECT_EQ(bytes(file), latin);
    answer = platform::Alert::DefaultReturn;
    ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveAsOperation)) << doc->lastError().toStdString();
    // The second save asks again. The first was cancelled, so no agreement was reached that could
    // stand for this one.
    EXPECT_EQ(seen.size(), 2);
    const QByteArray saved = bytes(file);
    EXPECT_TRUE(saved.contains("Caf\xC3\xA9\r\n")) << saved.toHex(' ').constData();
    // The text ends right after the snowman: the file had no last line break and, though its
    // encoding has changed, does not gain one.
    EXPECT_TRUE(saved.endsWith("Later \xE2\x98\x83")) << saved.toHex(' ').constData();
    // Removes the CR LF pairs and looks for a line feed left over, which would be a break written
    // in another style. The first part catches breaks doubled on the way.
    EXPECT_FALSE(saved.contains("\n\n") || QByteArray(saved).replace("\r\n", "").contains('\n')) << saved.toHex(' ').constData();
    platform::Alert::setDriver(previous);
    doc->close();
}

// A list another program wrote (indented with tabs or spaces, list markers,
// trailing white space, line breaks of its own) saved back into its file as
// text stays that list, not the text export (title line, "- " handles):
// lines of rows left as they were keep their bytes, rows added or edited
// take the file's indent and their sibling's marker, at an indentation that
// reads back as their level after the lines before them; numbered lists
// that counted up by one still do.
TEST_F(ExchangeFixture, AListFromElsewhereSavedIntoItsFileStaysThatList)
{
    // Finds a row by its place: the numbers count from zero, one for each level, starting below
    // the root. So {0, 0} is the first child of the first top row and {1} is the second top row.
    // The rows named have to exist.
    const auto child = [](CVDocument *doc, std::initializer_list<int> path) {
        CVItem *row = doc->outline()->rootItem();
        for (const int i : path)
            row = row->children()[size_t(i)].get();
        return row;
    };
    const auto topic = [](CVDocument *doc, CVItem *row, const char *text) {
        row->setStringForColumn(QString::fromUtf8(text), doc->outline()->outlineColumn());
    };
    // Makes a row, gives it its topic and puts it before the child that now has that index; an
    // index equal to the number of children adds it at the end. The index is taken when the call
    // runs, so edits made earlier in the same case count.
    const auto add = [&](CVDocument *doc, CVItem *parent, qsizetype index, const char *text) {
        const Ref<CVItem> row = doc->outline()->newItem();
        topic(doc, row.get(), text);
        parent->insertChildItemAtIndex(row.get(), index);
    };
    // Each case holds a whole file before and after. The edit is a function on the opened
    // document, and nullptr means that the file is saved back just as it was read, in which case
    // both texts are the same.
    const struct {
        const char *name;
        QByteArray file;
        QString type;
        std::function<void(CVDocument *)> edit;
        QByteArray expected;
    } cases[] = {
        {"tabs, unedited: trailing white space, mixed line breaks, no last line break",
         "Plan\n\tStep one  \r\n\t\tDetail\t\n\nLater", NSStringPboardType, nullptr,
         "Plan\n\tStep one  \r\n\t\tDetail\t\n\nLater"},
        {"plain text type, unedited, fields in columns", "Name\tAge\n\tZo\xc3\xab\t7 \n", CVNeatoStringPboardType, nullptr,
         "Name\tAge\n\tZo\xc3\xab\t7 \n"},
        {"tabs, a row edited: its line alone changes, its break and indent kept",
         "Plan\r\n\tStep one  \r\n\tStep two\r\nLater\r\n", NSStringPboardType,
         [&](CVDocument *doc) { topic(doc, child(doc, {0, 0}), "First step"); },
         "Plan\r\n\tFirst step\r\n\tStep two\r\nLater\r\n"},
        {"spaces and markers, a row added under a collapsed row",
         "- Plan\n    - Step  \n- Later\n", NSStringPboardType,
         [&](CVDocument *doc) {
             // Plan is collapsed before the save, yet its child must stay in the file, unlike in a
             // text export, which leaves out what is collapsed. New is the first child of Later
             // and has no sibling there, so it takes the list's four spaces and its dash.
             child(doc, {0})->setIsExpanded(false);
             add(doc, child(doc, {1}), 0, "New");
         },
         "- Plan\n    - Step  \n- Later\n    - New\n"},
        {"deep indentation: a row added beside it reads as its sibling", "a\n\t\t\tb\nc", NSStringPboardType,
         [&](CVDocument *doc) { add(doc, child(doc, {0}), 1, "new"); }, "a\n\t\t\tb\n\t\t\tnew\nc"},
        {"a row moved: it and the row after it read at their levels", "a\n\tb\n\t\tc\nd\n", NSStringPboardType,
         [&](CVDocument *doc) {
             // The row is held in a Ref because it has no parent between the removal and the
             // insertion. Moved from the top to under b, d is written with two tabs, and c after
             // it keeps its own two tabs and reads as d's sibling.
             const Ref<CVItem> d = child(doc, {1});
             doc->outline()->rootItem()->removeChildItem(d.get());
             child(doc, {0, 0})->insertChildItemAtIndex(d.get(), 0);
         },
         "a\n\tb\n\t\td\n\t\tc\n"},
        {"a row deleted, a new top row", "One\n\tTwo\nThree\n", NSStringPboardType,
         [&](CVDocument *doc) {
             // The child goes first, and its line with it. The top level still has two rows then,
             // so index 2 puts Four at the end, without an indent like the rows beside it.
             child(doc, {0})->removeChildItem(child(doc, {0, 0}));
             add(doc, doc->outline()->rootItem(), 2, "Four");
         },
         "One\nThree\nFour\n"},
        {"numbered, unedited: numbers out of step, two spaces, \")\" under \".\"",
         "1. a\n3.  b\n   1) x\n   1) y\n", NSStringPboardType, nullptr, "1. a\n3.  b\n   1) x\n   1) y\n"},
        {"numbered, a row added last: the next number", "1. Buy milk\n2. Call Bob\n", NSStringPboardType,
         [&](CVDocument *doc) { add(doc, doc->outline()->rootItem(), 2, "Pay rent"); },
         "1. Buy milk\n2. Call Bob\n3. Pay rent\n"},
        {"numbered, a row added between: the numbers after it follow on", "1. Buy milk\n2. Call Bob\n", NSStringPboardType,
         [&](CVDocument *doc) { add(doc, doc->outline()->rootItem(), 1, "Pay rent"); },
         "1. Buy milk\n2. Pay rent\n3. Call Bob\n"},
        {"numbered, the first row deleted: the list starts at its number again", "1. a\n2. b\n3. c\n", NSStringPboardType,
         [&](CVDocument *doc) { doc->outline()->rootItem()->removeChildItem(child(doc, {0})); }, "1. b\n2. c\n"},
        {"numbered, the last row moved first", "5) a\n6) b\n7) c\n", NSStringPboardType,
         [&](CVDocument *doc) {
             // The list starts at 5, and this start belongs to the list and not to the row that
             // had it. When c comes first it is written as 5, and a and b count on to 6 and 7.
             const Ref<CVItem> c = child(doc, {2});
             doc->outline()->rootItem()->removeChildItem(c.get());
             doc->outline()->rootItem()->insertChildItemAtIndex(c.get(), 0);
         },
         "5) c\n6) a\n7) b\n"},
        {"numbered, a row moved under the one before: a list of its own", "1. a\n2. b\n3. c\n", NSStringPboardType,
         [&](CVDocument *doc) {
             // Under a, the moved row begins a list of its own and so becomes number 1 again, one
             // tab in, since the file shows no indent to follow. The outer list closes the gap,
             // and c goes from 3 to 2.
             const Ref<CVItem> b = child(doc, {1});
             doc->outline()->rootItem()->removeChildItem(b.get());
             child(doc, {0})->insertChildItemAtIndex(b.get(), 0);
         },
         "1. a\n\t1. b\n2. c\n"},
        {"nested numbers: a row added to the inner list", "1. Post\n2. Bank\n   1) Pay\n3. Library\n", NSStringPboardType,
         [&](CVDocument *doc) { add(doc, child(doc, {1}), 1, "Ask"); },
         "1. Post\n2. Bank\n   1) Pay\n   2) Ask\n3. Library\n"},
        {"every line \"1.\": a new row is \"1.\" too", "1. a\n1. b\n", NSStringPboardType,
         [&](CVDocument *doc) { add(doc, doc->outline()->rootItem(), 2, "c"); }, "1. a\n1. b\n1. c\n"},
        {"bullets then numbers: a new row takes its sibling's marker", "- pack\n- lock\n1. book\n", NSStringPboardType,
         [&](CVDocument *doc) {
             // The order of the two calls matters. With three rows present, index 3 puts go at the
             // end; water at index 2 then pushes book and go down. The other way round, book would
             // have moved to index 3 and go would land before it. Go follows a number and becomes
             // 2, water follows a bullet and gets a dash.
             add(doc, doc->outline()->rootItem(), 3, "go");
             add(doc, doc->outline()->rootItem(), 2, "water");
         },
         "- pack\n- lock\n- water\n1. book\n2. go\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("list.txt"));
        writeFile(file, c.file);
        Ref<CVDocument> doc = open(file, c.type);
        ASSERT_TRUE(doc);
        // An unedited case carries an empty function, and calling one throws, hence the test
        // before the call.
        if (c.edit)
            c.edit(doc.get());
        doc->setFileType(c.type);
        ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation)) << doc->lastError().toStdString();
        // Compares the whole file, so a line that should have been left alone counts as much as
        // the one that was edited. Both sides become std::string for a readable report.
        EXPECT_EQ(bytes(file).toStdString(), c.expected.toStdString());
        doc->close();
    }

    // A note is more than such a list holds: asked first, and Cancel writes nothing.
    const QString file = path(QStringLiteral("list.txt"));
    const QByteArray list = "Plan\n\tStep\n";
    writeFile(file, list);
    Ref<CVDocument> doc = open(file, NSStringPboardType);
    ASSERT_TRUE(doc);
    // The note goes on Step, the child of Plan. A plain list has rows and nothing that marks a
    // note, so writing it would turn the note into something else, and that calls for a question.
    child(doc.get(), {0, 0})->setStringForColumn(QStringLiteral("why"), doc->outline()->noteColumn());
    doc->setFileType(NSStringPboardType);
    QList<platform::Alert> seen;
    int answer = platform::Alert::AlternateReturn;
    platform::Alert::Driver previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        seen.append(alert);
        return answer;
    });
    EXPECT_FALSE(save(doc.get(), file, platform::Document::SaveToOperation));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].title().contains(QStringLiteral("cannot hold notes"))) << seen[0].title().toStdString();
    EXPECT_EQ(bytes(file), list);
    answer = platform::Alert::DefaultReturn;
    ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation)) << doc->lastError().toStdString();
    // After the agreement the note is written as a line one level below its row: Step has one tab
    // and why has two. Read again it would be a row, which is what the alert warned of.
    EXPECT_EQ(bytes(file).toStdString(), "Plan\n\tStep\n\t\twhy\n");
    platform::Alert::setDriver(previous);
    doc->close();
}

// A list another program rewrote after it was read (an editor, sed -i) is not
// written over by a save into it unasked: the panel's "already exists" said
// nothing of that. What Corvel wrote there itself is written over unasked.
TEST_F(ExchangeFixture, AListAnotherProgramRewroteIsAskedAboutBeforeASaveWritesIntoIt)
{
    // Plays the other program by writing the file a second time while the document is open. What
    // the document read and what is on disk then differ, and a save must notice this from the
    // content of the file.
    const QString file = path(QStringLiteral("list.txt"));
    writeFile(file, "Plan\n\tStep\n");
    Ref<CVDocument> doc = open(file, NSStringPboardType);
    ASSERT_TRUE(doc);
    // Set before the saves so that they write tabbed text into the list again.
    doc->setFileType(NSStringPboardType);
    const QByteArray theirs = "Plan\n\tStep\n\tTheirs\n";
    writeFile(file, theirs);
    QList<platform::Alert> seen;
    int answer = platform::Alert::DefaultReturn;
    platform::Alert::Driver previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        seen.append(alert);
        return answer;
    });
    // Saving a copy over the file and saving the document as that file must behave alike. In this
    // alert Cancel is the default button, so DefaultReturn, which goes ahead in the encoding
    // alert, means stopping here.
    for (const auto operation : {platform::Document::SaveToOperation, platform::Document::SaveAsOperation}) {
        seen.clear();
        EXPECT_FALSE(save(doc.get(), file, operation));
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen[0].title().contains(QStringLiteral("changed by another program"))) << seen[0].title().toStdString();
        EXPECT_EQ(seen[0].defaultButton(), QStringLiteral("Cancel"));
        // The other program's version, with its additional row, has to be on disk untouched after
        // each refused save.
        EXPECT_EQ(bytes(file), theirs);
    }
    // The alternate button writes in spite of the change. The file then holds the two rows of the
    // document alone, and the row the other program added is gone.
    answer = platform::Alert::AlternateReturn;
    seen.clear();
    ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation)) << doc->lastError().toStdString();
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(bytes(file).toStdString(), "Plan\n\tStep\n");
    // A further edit and save, straight after the one that was agreed to. The bytes on disk are
    // now the ones the document wrote itself, so nothing has changed behind its back and no
    // question may come.
    doc->outline()->rootItem()->children()[0]->children()[0]->setStringForColumn(QStringLiteral("Next"),
                                                                                doc->outline()->outlineColumn());
    seen.clear();
    ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation)) << doc->lastError().toStdString();
    // On failure the title of the unexpected alert is printed. The condition in the message keeps
    // the first element from being read when there is none.
    EXPECT_TRUE(seen.isEmpty()) << (seen.isEmpty() ? std::string() : seen[0].title().toStdString());
    EXPECT_EQ(bytes(file).toStdString(), "Plan\n\tNext\n");
    platform::Alert::setDriver(previous);
    doc->close();
}

// A backup of an earlier version noted the list's bytes by SHA-1; the
// digest is now shorter and quicker, and an old note still tells the file.
TEST_F(ExchangeFixture, AListsBytesNotedByAnEarlierVersionStillTellItsFile)
{
    // Rebuilds by hand what an older note looks like: the form of the file is turned into its
    // description, the digest in it is replaced, and the form read back from that description is
    // given to the document in place of its own.
    const QString file = path(QStringLiteral("older.txt"));
    const QByteArray list = "- alpha  \n    - beta\n- gamma\n";
    writeFile(file, list);
    Ref<CVDocument> doc = open(file, NSStringPboardType);
    ASSERT_TRUE(doc);
    doc->setFileType(NSStringPboardType);
    // The description is a JSON object, so a single value can be swapped without knowing how the
    // rest is laid out. Today's digest is sixteen characters long, a SHA-1 in hexadecimal forty,
    // and the reader has to accept either.
    QJsonObject kept = CVDocumentExchange::describeTextFileForm(*doc->importedTextFormForPath(file));
    EXPECT_EQ(kept.value(QStringLiteral("bytesDigest")).toString().size(), 16);
    // Inserting under a name that exists replaces its value, so the object ends up with the older
    // digest alone. It is computed from the same bytes that were written to the file, and
    // therefore still matches as long as the file is unchanged.
    kept.insert(QStringLiteral("bytesDigest"),
                QString::fromLatin1(QCryptographicHash::hash(list, QCryptographicHash::Sha1).toHex()));
    addRow(doc.get(), QStringLiteral("delta"));
    QList<platform::Alert> seen;
    platform::Alert::Driver previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        seen.append(alert);
        return platform::Alert::DefaultReturn; // Cancel
    });
    // The first pass leaves the file as it was noted, the second puts another program's text
    // there. An older digest must do both jobs: let the save through in the first pass and stop it
    // in the second.
    for (const bool theirs : {false, true}) {
        SCOPED_TRACE(theirs);
        const QByteArray before = theirs ? QByteArray("- alpha\n- from another program\n") : list;
        writeFile(file, before);
        CVTextFileForm form;
        // Both passes read the form from the same description. The save in the first pass may
        // change what the document knows of its file, and setting a fresh form puts it back to the
        // state an old backup would give.
        ASSERT_TRUE(CVDocumentExchange::textFileFormFromDescription(kept, file, doc->outline(), form));
        doc->setImportedTextForm(form);
        seen.clear();
        // The answer to a question is Cancel, so the save succeeds exactly when none is asked. In
        // the first pass the file gains the row delta with the marker of its siblings, and the two
        // spaces after alpha remain.
        EXPECT_EQ(save(doc.get(), file, platform::Document::SaveToOperation), !theirs) << doc->lastError().toStdString();
        ASSERT_EQ(seen.size(), theirs ? 1 : 0);
        if (theirs)
            EXPECT_TRUE(seen[0].title().contains(QStringLiteral("changed by another program"))) << seen[0].title().toStdString();
        EXPECT_EQ(bytes(file).toStdString(), theirs ? before.toStdString() : "- alpha  \n    - beta\n- gamma\n- delta\n");
    }
    platform::Alert::setDriver(previous);
    doc->close();
}

// The refusal of a small text, in contrast to the large one that fails after several pieces. There
// is no old file here, so the point is that no empty or partial one is created.
TEST_F(ExchangeFixture, TextTheChosenEncodingCannotHoldFailsTheExportAndWritesNothing)
{
    // Neither ï nor the snowman is in ASCII, which the preference below asks for. An export has to
    // fail then, as writing substitutes would change the text unnoticed.
    Ref<CVDocument> doc = newDocument({QStringLiteral("na\u00efve \u2603")});
    platform::UserDefaults::standardUserDefaults().setObjectForKey(
        platform::TextEncoding::defaultValueForEncoding(platform::CFStringEncodingASCII), QStringLiteral("CVPlainTextStringEncoding"));
    doc->setFileType(NSStringPboardType);
    EXPECT_FALSE(save(doc.get(), path(QStringLiteral("x.txt")), platform::Document::SaveToOperation));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.txt"))));
    EXPECT_TRUE(doc->lastError().contains(QStringLiteral("can not be saved with the selected text encoding"))) << doc->lastError().toStdString();
}

// A damaged file does not open, and the alert says where it breaks off:
// Windows text in a file declared UTF-8 is a common one.
// A NUL inside a name is no XML: the reader cut the names there, so two
// attributes of one tag became one name, which a save wrote twice.
TEST_F(ExchangeFixture, AnOPMLFileWithANulInsideANameDoesNotOpen)
{
    // "|" stands for the NUL.
    const char *const tails[] = {"<head>\n    <meta t|a=\"1\" t|b=\"2\"/>\n  </head>\n  <body>\n    <outline text=\"One\"/>\n",
                                 "<head/>\n  <body>\n    <outline text=\"One\" x|a=\"1\" x|b=\"2\"/>\n"};
    // The first text puts the NUL into two attributes of an element in the head, the second into
    // two attributes of a row, so both parts of the file are covered.
    for (const char *tail : tails) {
        const QByteArray data = QByteArray("<?xml version=\"1.0\"?>\n<opml version=\"2.0\">\n  " + QByteArray(tail) + "  </body>\n</opml>\n")
                                    .replace('|', '\0');
        SCOPED_TRACE(data.toStdString());
        const QString file = path(QStringLiteral("nul.opml"));
        writeFile(file, data);
        Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
        EXPECT_FALSE(doc);
        if (doc)
            doc->close();
    }
}

// Opens each damaged file twice, once through the helper and once through the controller, which is
// the way that tells the user. The message must name the place, and the file must stay as it was.
TEST_F(ExchangeFixture, ADamagedOPMLFileDoesNotOpenAndSaysWhere)
{
    // Columns count from 1. In the first file the tags take 6, 6 and 18 characters, so the closing
    // body tag, 7 long, ends at column 37, where the mismatch is known. In the second, the
    // attribute's quote is column 15 and Ren fills 16 to 18, which puts the byte E9 at column 19.
    const struct {
        const char *file;
        QByteArray data;
        const char *where;
    } cases[] = {
        {"unclosed.opml", "<opml><body><outline text=\"a\"></body>", "line 1, column 37: Opening and ending tag mismatch."},
        {"windows.opml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><body>\n"
                         "<outline text=\"Ren\xE9\x92s caf\xE9\"/>\n</body></opml>\n", "line 3, column 19: the byte 0xE9 there is not UTF-8 text"},
    };
    // Answers the alerts in place of a person and keeps their messages. The list is shared by the
    // cases, so each must take its message out again.
    ScriptedUser user;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(path(QString::fromLatin1(c.file)), c.data);
        EXPECT_FALSE(open(path(QString::fromLatin1(c.file)), CVOPMLDocumentType));
        EXPECT_FALSE(platform::DocumentController::shared()->openDocumentWithContentsOfFileDisplay(path(QString::fromLatin1(c.file)), false));
        // Two attempts were made to open the file, but a single message is expected. It is removed
        // as it is read, so the count starts at zero for the next case.
        ASSERT_EQ(user.alertMessages.size(), 1);
        const QString message = user.alertMessages.takeFirst();
        EXPECT_TRUE(message.contains(QStringLiteral("It is not well-formed XML at ") + QString::fromLatin1(c.where)))
            << message.toStdString();
        EXPECT_EQ(bytes(path(QString::fromLatin1(c.file))), c.data);
    }
}

// The menu begins with the native type, followed by the export types, so its length is one more
// than their number. The data of an item is the type and its text the name for the user; other
// code finds entries by the data, not the position.
TEST_F(ExchangeFixture, TheFormatPopUpOffersTheNativeAndTheExportTypesByName)
{
    QComboBox popUp;
    CVDocumentExchange::fillFormatPopUp(&popUp);
    ASSERT_EQ(popUp.count(), 1 + CVDocumentExchange::exportTypes().size());
    EXPECT_EQ(popUp.itemData(0).toString(), CVXMLDocumentType);
    EXPECT_EQ(popUp.findData(CVOPMLDocumentType), 1);
    EXPECT_EQ(popUp.itemText(1), QStringLiteral("OPML"));
    // The last two checks go through the registration in both directions, from a type to its
    // extensions and from an extension to its type.
    EXPECT_EQ(platform::DocumentController::shared()->fileExtensionsFromType(CVRTFDPboardType), QStringList{QStringLiteral("rtfd")});
    EXPECT_EQ(platform::DocumentController::shared()->typeFromFileExtension(QStringLiteral("opml")), CVOPMLDocumentType);
}

// Drives an export the way a user would, through the save panel, with a driver answering for the
// person. The document must come out of it unchanged, while the chosen type is remembered for the
// next export.
TEST_F(ExchangeFixture, ExportingThroughThePanelWritesTheChosenTypeAndKeepsTheDocument)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("one"), QStringLiteral("two")});
    QStringList offered;
    // Called when a panel is about to run. A panel that is not a save panel with a format menu is
    // cancelled, so an unexpected one cannot hold up the test.
    platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
        auto *save = dynamic_cast<platform::SavePanel *>(&panel);
        if (!save || !save->hasFormatPopUp())
            return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
        // Collects the names the menu shows, which are checked after the panel has closed.
        for (int i = 0; i < save->formatPopUp()->count(); ++i)
            offered << save->formatPopUp()->itemText(i);
        // The entry is chosen by its type, and the required extension is read straight afterwards.
        // It must have followed the menu, as the name given below has no extension and the file
        // becomes Exported.opml.
        save->formatPopUp()->setCurrentIndex(save->formatPopUp()->findData(CVOPMLDocumentType));
        EXPECT_EQ(save->requiredFileType(), QStringLiteral("opml"));
        panel.setDirectoryPath(dir.path());
        return platform::Panel::Answer{platform::Panel::OKButton, {}, QStringLiteral("Exported")};
    });
    doc->runModalSavePanelForSaveOperation(platform::Document::SaveToOperation, nullptr);
    // The native type comes first and shows its type string as its name. value(0) gives an empty
    // string if the panel did not appear, so this also fails cleanly when the driver was not
    // called.
    EXPECT_EQ(offered.value(0), CVXMLDocumentType);
    EXPECT_TRUE(offered.contains(QStringLiteral("Rich Text Format (RTF)")));
    EXPECT_TRUE(bytes(path(QStringLiteral("Exported.opml"))).contains("<outline text=\"two\"/>"));
    // An export leaves the document's own file and type alone and remembers the type.
    EXPECT_EQ(doc->fileType(), CVXMLDocumentType);
    EXPECT_TRUE(doc->fileName().isEmpty());
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().objectForKey(CVLastExportedTypeKey).toString(), CVOPMLDocumentType);
}

// The whole outline as text: the column titles, then per row its cells
// joined by "|", "+" when expanded, "[state]" of its status box and
// "{note}", two spaces a level.
QString describe(CVDocument *doc)
{
    // The text is made for comparing whole outlines at once. One row, as other tests expect it,
    // reads "Plan the trip ✈||0+{Two weeks/in May}": an empty value, an unchecked box, expanded,
    // and a note of two lines.
    CVOutline *outline = doc->outline();
    QStringList titles;
    QList<CVColumn *> columns;
    // The note column is left out of the list, since notes are printed after their row in braces.
    // A checkbox column is marked with brackets after its title, which shows when a format has
    // brought it back as ordinary text.
    for (CVColumn *column : outline->columns())
        if (!column->isNoteColumn()) {
            columns << column;
            titles << column->title() + (column->typeCode() == CVCheckboxColumnType ? QStringLiteral("[]") : QString());
        }
    QString out = titles.join(QLatin1Char('|')) + QLatin1Char('\n');
    // A std::function and not a plain lambda, because it calls itself for the children. It visits
    // them whether or not their row is expanded, so rows inside a collapsed one still appear and a
    // format that drops them is found out.
    std::function<void(CVItem *, int)> walk = [&](CVItem *row, int level) {
        for (const Ref<CVItem> &child : row->children()) {
            QStringList cells;
            // A checkbox gives the number of its state, the other columns their text. Line breaks
            // inside a value become slashes, which keeps one row on one line.
            for (CVColumn *column : columns)
                cells << (column->typeCode() == CVCheckboxColumnType
                              ? QString::number(child->stateInColumn(column))
                              : child->stringValueForColumn(column).replace(QLatin1Char('\n'), QLatin1Char('/')));
            // Empty values at the end are dropped, so a format that gives fewer columns for a row
            // does not differ by bars alone. The first cell stays even when empty; a row without
            // any text is still a line of its own.
            while (cells.size() > 1 && cells.last().isEmpty())
                cells.removeLast();
            out += QString(level * 2, QLatin1Char(' ')) + cells.join(QLatin1Char('|'));
            if (child->isExpanded())
                out += QLatin1Char('+');
            // The state is printed only when it is not zero and the status column can be seen. A
            // hidden column with leftover states therefore compares equal to one without any.
            if (const int state = child->stateInColumn(outline->statusColumn()); state != 0 && outline->editorState()->isStatusVisible())
                out += QStringLiteral("[%1]").arg(state);
            if (const QString note = child->stringValueForNoteColumn(); !note.isEmpty())
                out += QStringLiteral("{%1}").arg(QString(note).replace(QLatin1Char('\n'), QLatin1Char('/')));
            out += QLatin1Char('\n');
            // The children follow their row's line, one level deeper, which makes the text read
            // from top to bottom like the outline.
            walk(child.get(), level + 1);
        }
    };
    walk(outline->rootItem(), 0);
    return out;
}

// Several columns (one titled with a character no XML name holds, one of
// checkboxes), notes of several lines, status boxes, a collapsed row with
// children, text beyond ASCII.
Ref<CVDocument> ExchangeFixture::richDocument()
{
    Ref<CVDocument> doc = newDocument({});
    CVOutline *outline = doc->outline();
    outline->outlineColumn()->setTitle(QStringLiteral("Topic"));
    // Adds a column at the end and returns a plain pointer to it. The local Ref ends with the
    // lambda, and from then on the outline is what holds the column.
    auto addColumn = [&](const QString &title, int type) {
        Ref<CVColumn> column = platform::make<CVColumn>(type, outline, QString());
        column->setTitle(title);
        outline->addColumn(column.get());
        return column.get();
    };
    CVColumn *area = addColumn(QStringLiteral("Area (m\u00b2)"), CVRichTextColumnType);
    CVColumn *done = addColumn(QStringLiteral("Done"), CVCheckboxColumnType);
    CVColumn *owner = addColumn(QStringLiteral("Owner"), CVRichTextColumnType);
    // Made visible so that the states set below count: describe() leaves them out while the column
    // is hidden, and the losses of the formats without status would go unseen.
    outline->editorState()->setIsStatusVisible(true);
    // Adds a row under a parent, with a note if one is given. Rows are added in reading order, so
    // the calls below show the outline from top to bottom.
    auto add = [&](CVItem *parent, const QString &text, const QString &note = QString()) {
        Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(text, outline->outlineColumn());
        if (!note.isEmpty())
            row->setStringForColumn(note, outline->noteColumn());
        parent->addChildItem(row.get());
        return row.get();
    };
    CVItem *plan = add(outline->rootItem(), QStringLiteral("Plan the trip \u2708"), QStringLiteral("Two weeks\nin May"));
    CVItem *book = add(plan, QStringLiteral("Book the caf\u00e9"));
    CVItem *pack = add(plan, QStringLiteral("Pack"));
    add(pack, QStringLiteral("Socks"), QStringLiteral("wool\nthick"));
    CVItem *resize = add(outline->rootItem(), QStringLiteral("Gr\u00f6\u00dfe \u00e4ndern"));
    // Plan is opened, Pack is not, although it has a child. Socks is therefore the one row inside
    // a collapsed row, and the formats that leave such rows out are expected to lose this row and
    // nothing else.
    plan->setIsExpanded(true);
    plan->setStateInColumn(2, outline->statusColumn());
    resize->setStateInColumn(1, outline->statusColumn());
    book->setStringForColumn(QStringLiteral("12"), area);
    book->setStateInColumn(2, done);
    book->setStringForColumn(QStringLiteral("Zo\u00eb"), owner);
    resize->setStringForColumn(QStringLiteral("3.5"), area);
    // Building the outline recorded undo steps. They are cleared, so that a test receives the
    // document as if it had just been opened.
    doc->undoManager()->removeAllActions();
    return doc;
}

TEST_F(ExchangeFixture, EveryFormatReadsBackWithOnlyTheLossesItImplies)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // Indent and spacing are given explicitly, so the layout of the plain text does not depend on
    // what is stored on the machine. Both keys are removed again when the test ends.
    defaults.setObjectForKey(4, QStringLiteral("CVPTESpacesPerLevel"));
    defaults.setObjectForKey(2, QStringLiteral("CVPTESpacesBetweenColumns"));
    Ref<CVDocument> doc = richDocument();
    // The outline as one text, taken before any export. It is the measure for what comes back and,
    // at the end, for whether the exports have changed the document itself.
    const QString original = describe(doc.get());
    struct Case {
        QString type;
        QString file;
        QString expected;
    };
    // OPML keeps it all. The others lose what docs/exchange-formats.md says: the
    // collapsed row's children (tabbed text, plain text and RTF lose nothing
    // else), column titles and status (MORE), everything but keys and values
    // (strings). Plain text is laid out with the spacing Corvel ships with.
    const QString visible = QString(original).remove(QRegularExpression(QStringLiteral("\n    Socks[^\n]*")));
    // The pattern takes out the line that starts with four spaces, two levels, and Socks. If it
    // matched nothing, both texts would be equal and the loss of the collapsed row would go
    // untested, so that is ruled out first.
    ASSERT_NE(visible, original);
    // Three kinds of result: the full outline for OPML, the outline without Socks for the tabbed,
    // plain and rich texts, and a text written out for the formats that lose more. The strings
    // file is flat and has keys with one value each, so its rows lose their levels and further
    // columns, but Socks, though collapsed away, is in it.
    const Case cases[] = {
        {CVOPMLDocumentType, QStringLiteral("rich.opml"), original},
        {NSStringPboardType, QStringLiteral("tabs.txt"), visible},
        {CVNeatoStringPboardType, QStringLiteral("plain.txt"), visible},
        {CVMORETextDocumentType, QStringLiteral("more.txt"),
         QString::fromUtf8("Topic|Column 1|Column 2[]|Column 3\nPlan the trip \xE2\x9C\x88||0+{Two weeks/in May}\n  Book the caf\xC3\xA9|12|2|Zo\xC3\xAB\n  Pack||0\nGr\xC3\xB6\xC3\x9F" "e \xC3\xA4ndern|3.5|0\n")},
        {CVRTFPboardType, QStringLiteral("rich.rtf"), visible},
        {CVRTFDPboardType, QStringLiteral("rich.rtfd"), visible},
        {CVStringsDocumentType, QStringLiteral("rich.strings"),
         QString::fromUtf8("Key|Value\nPlan the trip \xE2\x9C\x88\nBook the caf\xC3\xA9|12\nPack\nSocks\nGr\xC3\xB6\xC3\x9F" "e \xC3\xA4ndern|3.5\n")},
    };
    platform::DocumentController *controller = platform::DocumentController::shared();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        doc->setFileType(c.type);
        const QString file = path(c.file);
        ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation)) << doc->lastError().toStdString();
        // OPML is checked twice more beyond its way back: as well-formed XML, and through another
        // program if it is installed. Without pandoc that part is skipped and the test still
        // passes.
        if (c.type == CVOPMLDocumentType) {
            xmlconformance::expectConforming(bytes(file));
            // The program OPML is most often read with takes the notes as paragraphs.
            if (const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc")); !pandoc.isEmpty()) {
                QProcess run;
                run.start(pandoc, {QStringLiteral("-f"), QStringLiteral("opml"), QStringLiteral("-t"), QStringLiteral("plain"), file});
                ASSERT_TRUE(run.waitForFinished(60000));
                const QString text = QString::fromUtf8(run.readAllStandardOutput());
                EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
                // The notes were entered on two lines each and appear here with a space in
                // between, because a line break inside a paragraph counts as white space in the
                // plain text that pandoc writes.
                for (const char *expected : {"Two weeks in May", "wool thick", "Book the caf\u00e9"})
                    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << text.toStdString();
            }
        }
        if (c.type == CVRTFPboardType) {
            // Word-processor readers see the rows, the notes and the symbols, not RTF's codes.
            for (const QStringList &reader : {QStringList{QStringLiteral("pandoc"), QStringLiteral("-f"), QStringLiteral("rtf"),
                                                          QStringLiteral("-t"), QStringLiteral("plain")},
                                              QStringList{QStringLiteral("unrtf"), QStringLiteral("--html"), QStringLiteral("--nopict")}}) {
                // A converter that is not installed gives an empty path and is passed over, so the
                // test runs on machines with one of the two, both or neither.
                const QString program = QStandardPaths::findExecutable(reader.first());
                if (program.isEmpty())
                    continue;
                SCOPED_TRACE(reader.first().toStdString());
                QProcess run;
                // The first entry of the list is the program and the rest its arguments. mid(1)
                // returns a copy, so adding the file name does not change the list being looped
                // over.
                run.start(program, reader.mid(1) << file);
                ASSERT_TRUE(run.waitForFinished(60000));
                EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
                QString text = QString::fromUtf8(run.readAllStandardOutput());
                if (reader.first() == QLatin1String("unrtf")) { // its text form has no characters beyond Latin-1
                    QTextDocument html;
                    html.setHtml(text);
                    text = html.toPlainText();
                }
                // Besides the texts, the symbols are looked for: the triangle before an open row
                // and the check mark of a box. They lie beyond Latin-1 and reach the reader only
                // if the export wrote them as Unicode.
                for (const char *expected : {"Plan the trip", "in May", "Book the caf\u00e9", "Zo\u00eb", "Gr\u00f6\u00dfe", "\u25bc", "\u2713"})
                    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
                // A backslash and u left in the text would mean that the reader took the export's
                // code for a character as ordinary letters.
                EXPECT_FALSE(text.contains(QStringLiteral("\\u"))) << text.toStdString();
            }
        }
        // The type is not given but found from the file. Three of the files end in .txt, so the
        // controller must tell tabbed, plain and MORE text apart by more than the extension.
        Ref<CVDocument> back = open(file, controller->typeForFile(file));
        ASSERT_TRUE(back) << controller->lastOpenError().toStdString();
        EXPECT_EQ(describe(back.get()).toStdString(), c.expected.toStdString()) << bytes(file).left(3000).constData();
    }
    EXPECT_EQ(describe(doc.get()), original);
}

// Rows a reader could put at another level: one without a handle whose
// topic is empty, values and notes of several lines (a blank line, a tab
// opening a line), each under rows that follow them.
TEST_F(ExchangeFixture, TabbedAndMORETextBringEveryRowBackAtItsLevel)
{
    // Builds rows whose text could mislead a reader: line breaks and tabs inside values look just
    // like the ends of rows and the steps of levels. Each such row has others after it, so a wrong
    // level would show in them too.
    Ref<CVDocument> doc = newDocument({});
    CVOutline *outline = doc->outline();
    outline->editorState()->setIsStatusVisible(false);
    Ref<CVColumn> owner = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
    owner->setTitle(QStringLiteral("Owner"));
    outline->addColumn(owner.get());
    // Rows are expanded as they are added. The text formats leave out what lies inside a collapsed
    // row, and here every row has to reach the file.
    auto add = [&](CVItem *parent, const QString &topic, const QString &ownerValue = QString()) {
        Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(topic, outline->outlineColumn());
        if (!ownerValue.isEmpty())
            row->setStringForColumn(ownerValue, owner.get());
        parent->addChildItem(row.get());
        row->setIsExpanded(true);
        return row.get();
    };
    CVItem *a = add(outline->rootItem(), QStringLiteral("A"));
    a->setStringForColumn(QStringLiteral("n1\n\n\tn2"), outline->noteColumn());
    CVItem *unnamed = add(a, QString(), QStringLiteral("x"));
    // The row has an empty topic, a value and, by this attribute, no handle. Nothing at the start
    // of its line marks it as a row, so its level can be told from the indentation alone.
    unnamed->style()->setValueForAttribute(QStringLiteral("never"), CVItemHandleDrawingModeAttribute);
    // The topic has two lines and the value three. Read back they are laid side by side: C with
    // o1, c2 with o2, and an empty topic with o3, the last two as children of the first.
    add(unnamed, QStringLiteral("C\nc2"), QStringLiteral("o1\no2\no3"));
    add(a, QStringLiteral("D"));
    add(outline->rootItem(), QStringLiteral("E"));
    doc->undoManager()->removeAllActions();

    // Notes come back as notes (without their blank lines and opening tabs),
    // later lines of values as rows under their row; every row of the outline
    // keeps its level, and rows whose children were written open.
    const QString rows = QStringLiteral("A+{n1/n2}\n  |x+\n    C|o1+\n      c2|o2\n      |o3\n  D\nE\n");
    // The rows must be the same from both formats, and only the title line differs: tabbed text
    // names its columns, while MORE text has no place for the name and the second one becomes
    // Column 1. D and E were expanded but have no children, and come back without the plus sign.
    const struct {
        QString type;
        const char *file;
        QString expected;
    } cases[] = {
        // The title line names the columns.
        {NSStringPboardType, "levels.txt", QStringLiteral("Topic|Owner\n") + rows},
        {CVMORETextDocumentType, "levels-more.txt", QStringLiteral("Topic|Column 1\n") + rows},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        doc->setFileType(c.type);
        const QString file = path(QString::fromLatin1(c.file));
        ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation));
        Ref<CVDocument> back = open(file, platform::DocumentController::shared()->typeForFile(file));
        ASSERT_TRUE(back);
        EXPECT_EQ(describe(back.get()).toStdString(), c.expected.toStdString()) << bytes(file).constData();
    }
}

// The RTF layout wraps values inside their columns and indents notes
// under their row; opening it puts every row, value and note back.
TEST_F(ExchangeFixture, RTFExportOpensAsTheRowsItShows)
{
    // The opposite of a simple export: columns too narrow for their text, several levels, notes
    // and states all at once. The whole description has to come back, as nothing here is collapsed
    // and so nothing may be left out.
    Ref<CVDocument> doc = newDocument({});
    CVOutline *outline = doc->outline();
    outline->editorState()->setIsStatusVisible(true);
    outline->outlineColumn()->setTitle(QStringLiteral("Topic"));
    // Widths of 110 and 60 points are meant to be too small for the long topic and for the longer
    // value, so the layout has to break them over several lines. The reader must join those lines
    // again and not take them for rows.
    outline->outlineColumn()->setWidth(110);
    Ref<CVColumn> owner = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
    owner->setTitle(QStringLiteral("Owner"));
    owner->setWidth(60);
    outline->addColumn(owner.get());
    auto add = [&](CVItem *parent, const QString &topic, const QString &ownerValue = QString(), const QString &note = QString()) {
        Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(topic, outline->outlineColumn());
        if (!ownerValue.isEmpty())
            row->setStringForColumn(ownerValue, owner.get());
        if (!note.isEmpty())
            row->setStringForColumn(note, outline->noteColumn());
        parent->addChildItem(row.get());
        return row.get();
    };
    CVItem *a = add(outline->rootItem(), QStringLiteral("Alpha"), QString(), QStringLiteral("first paragraph\nsecond paragraph"));
    // Beta has a long topic and a long value, so both columns may wrap in the same row. Gamma's
    // value, in contrast, has a real line break, and the reader must keep that apart from a
    // wrapped line.
    CVItem *b = add(a, QStringLiteral("Beta has a topic far too long for its column"), QStringLiteral("Ann and Bob"));
    CVItem *c = add(b, QStringLiteral("Gamma"), QStringLiteral("one\ntwo"));
    add(c, QStringLiteral("Delta"));
    add(outline->rootItem(), QStringLiteral("Epsilon"));
    // The three rows with children are opened, since a collapsed one would keep its children out
    // of the export.
    for (CVItem *parent : {a, b, c})
        parent->setIsExpanded(true);
    b->setStateInColumn(2, outline->statusColumn());
    c->setStateInColumn(1, outline->statusColumn());
    // The states as an opened outline shows them: a row with children sums theirs up.
    outline->rootItem()->finishedLoadingFromArchive();
    doc->undoManager()->removeAllActions();
    // Taken after the states have been summed up. Described any earlier, the states of the parent
    // rows could differ from those an opened outline has, and the comparison would fail although
    // the file is right.
    const QString original = describe(doc.get());

    // RTFD carries the same text inside its folder, so both types have to give the same outline.
    // The file's extension is matched to the type.
    for (const QString &type : {CVRTFPboardType, CVRTFDPboardType}) {
        SCOPED_TRACE(type.toStdString());
        doc->setFileType(type);
        const QString file = path(type == CVRTFPboardType ? QStringLiteral("layout.rtf") : QStringLiteral("layout.rtfd"));
        ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation));
        Ref<CVDocument> back = open(file, type);
        ASSERT_TRUE(back);
        EXPECT_EQ(describe(back.get()).toStdString(), original.toStdString());
        EXPECT_TRUE(back->outline()->editorState()->isStatusVisible());
    }
}

// Plain text gives back levels, notes and wrapped values; columns only
// where the layout parts them. Lists written by hand read as before.
TEST_F(ExchangeFixture, PlainTextComesBackAsFarAsItsLayoutParts)
{
    // Plain text lines its columns up with spaces, so the reader has to find out from the layout
    // where one ends. The test has two parts: files the program wrote itself, and lists by hand
    // that must not be mistaken for them.
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(4, QStringLiteral("CVPTESpacesPerLevel"));
    defaults.setObjectForKey(2, QStringLiteral("CVPTESpacesBetweenColumns"));
    // The value in the first case has 25 characters in a column of 12, so it is wrapped and must
    // be joined again. In the second the topic runs over, no gap can be trusted, and the title
    // line stays one topic too: the column's 20 characters and the 2 between columns put Who after
    // 22 characters.
    const struct {
        const char *beta, *who; // the second row's topic and value
        const char *expected;
    } outlines[] = {
        {"Beta", "Ann Lee-Smith and friends", "Topic|Who\nAlpha+{first/third}\n  Beta|Ann Lee-Smith and friends+\n    Gamma\n"},
        // A topic wider than its column runs over the column's edge: the values stay in the topic.
        {"Beta-Bartholomew", "Ann", "Topic                 Who\nAlpha+{first/third}\n  Beta-Bartholomew  Ann+\n    Gamma\n"},
    };
    for (const auto &c : outlines) {
        SCOPED_TRACE(c.who);
        Ref<CVDocument> doc = newDocument({});
        CVOutline *outline = doc->outline();
        outline->editorState()->setIsStatusVisible(false);
        outline->outlineColumn()->setTitle(QStringLiteral("Topic"));
        outline->outlineColumn()->setPlainTextExportWidth(20);
        Ref<CVColumn> who = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
        who->setTitle(QStringLiteral("Who"));
        who->setPlainTextExportWidth(12);
        outline->addColumn(who.get());
        // Opening the parent with each new child keeps the whole chain from Alpha to Gamma in the
        // export. Rows without children are left as they were made.
        auto add = [&](CVItem *parent, const QString &text) {
            Ref<CVItem> row = outline->newItem();
            row->setStringForColumn(text, outline->outlineColumn());
            parent->addChildItem(row.get());
            parent->setIsExpanded(true);
            return row.get();
        };
        CVItem *alpha = add(outline->rootItem(), QStringLiteral("Alpha"));
        // The note has an empty line in the middle. It comes back as first and third, since the
        // blank line is not kept.
        alpha->setStringForColumn(QStringLiteral("first\n\nthird"), outline->noteColumn());
        CVItem *beta = add(alpha, QString::fromUtf8(c.beta));
        beta->setStringForColumn(QString::fromUtf8(c.who), who.get());
        add(beta, QStringLiteral("Gamma"));
        doc->setFileType(CVNeatoStringPboardType);
        ASSERT_TRUE(save(doc.get(), path(QStringLiteral("own.txt")), platform::Document::SaveToOperation));
        // The file is opened as tabbed text and as plain text, and both must give the same
        // outline: the layout has to be recognised from the content, whichever of the two names
        // the user picked.
        for (const QString &type : {NSStringPboardType, CVNeatoStringPboardType}) {
            Ref<CVDocument> back = open(path(QStringLiteral("own.txt")), type);
            ASSERT_TRUE(back);
            EXPECT_EQ(describe(back.get()).toStdString(), c.expected) << bytes(path(QStringLiteral("own.txt"))).constData();
        }
    }

    // Lists that resemble the export in one point or another. A line indented under a dash becomes
    // a child, two spaces between words do not make a column, as in the line of Name and Phone,
    // and four spaces before a dash count as one level.
    const struct {
        const char *text;
        const char *expected;
    } others[] = {
        {"Notes\n- one\n  two\n", "Topic\nNotes\none+\n  two\n"},
        {"Shopping list\n  eggs\n  milk\n", "Topic\nShopping list+\n  eggs\n  milk\n"},
        {"Name  Phone\nAnn  555\n", "Topic\nName  Phone\nAnn  555\n"},
        {"- a\n    - b\n", "Topic\na+\n  b\n"},
    };
    for (const auto &c : others) {
        SCOPED_TRACE(c.text);
        writeFile(path(QStringLiteral("other.txt")), c.text);
        for (const QString &type : {NSStringPboardType, CVNeatoStringPboardType}) {
            Ref<CVDocument> doc = open(path(QStringLiteral("other.txt")), type);
            ASSERT_TRUE(doc);
            EXPECT_EQ(describe(doc.get()).toStdString(), c.expected);
        }
    }
}

// Someone else's RTF is read one row per paragraph; a bulleted paragraph is a row without its bullet.
TEST_F(ExchangeFixture, RTFFromElsewhereIsReadLineByLine)
{
    // The text is small on purpose: one plain paragraph, an empty one, and two that begin with a
    // bullet and a tab. The bullet is written as a Unicode code with a question mark after it, the
    // substitute for readers that do not know the code, and neither may end up in the topic. The
    // empty paragraph becomes an empty row.
    writeFile(path(QStringLiteral("letter.rtf")),
              "{\\rtf1\\ansi Shopping\\par\\par \\u8226?\\tab Eggs\\par \\u8226?\\tab Milk\\par}");
    Ref<CVDocument> doc = open(path(QStringLiteral("letter.rtf")), CVRTFPboardType);
    ASSERT_TRUE(doc);
    EXPECT_EQ(describe(doc.get()).toStdString(), "Topic\nShopping\n\nEggs\nMilk\n");
}

// An RTF document another program wrote, opened, edited and exported as RTF
// into its own file would become the export's layout of rows (a title line,
// a handle before each row, its page setup gone): the export asks first, and
// Cancel leaves the file as it was. Corvel's own export, and another file, are
// written without a question.
TEST_F(ExchangeFixture, RTFFromElsewhereExportedIntoItsOwnFileAsksFirst)
{
    // Real files of word processors are imitated here, with font tables, colours and page settings
    // that an export of rows would throw away. The third case is a package, for which the question
    // has to be asked about the text inside the folder.
    const struct {
        const char *name;
        const char *file;
        QString type;
        QByteArray rtf;
    } cases[] = {
        {"LibreOffice", "letter.rtf", CVRTFPboardType,
         "{\\rtf1\\ansi\\deff0\\adeflang1025\n"
         "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}}\n"
         "{\\colortbl;\\red0\\green0\\blue0;\\red201\\green33\\blue30;}\n"
         "{\\stylesheet{\\s0\\snext0\\loch\\f0\\fs24\\lang2057 Normal;}}\n"
         "{\\info{\\creator Writer}}\\deftab709\\pgwsxn11906\\pghsxn16838\\marglsxn1134\\margrsxn1134\n"
         "\\pard\\plain \\s0\\loch\\f0\\fs24 Groceries\\par\n"
         "\\pard\\plain \\s0\\li709\\loch\\f0\\fs24 {\\b Cr\\u232\\'e8me} fra\\u238\\'eeche\\par\n"
         "\\pard\\plain \\s0\\li709\\loch\\f0\\fs24 {\\cf2 Caf\\u233\\'e9 beans}\\par\n"
         "\\pard\\plain \\s0\\loch\\f0\\fs24 Hardware\\line nails\\par\n}\n"},
        {"TextEdit", "notes.rtf", CVRTFPboardType,
         "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2759\n"
         "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n{\\colortbl;\\red255\\green255\\blue255;}\n"
         "{\\*\\listtable{\\list\\listtemplateid1\\listhybrid{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0"
         "\\levelfollow0\\levelstartat1\\levelspace360\\levelindent0{\\*\\levelmarker \\{disc\\}}{\\leveltext"
         "\\leveltemplateid1\\'01\\uc0\\u8226 ;}{\\levelnumbers;}\\fi-360\\li720\\lin720 }{\\listname ;}\\listid1}}\n"
         "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n"
         "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
         "\\pard\\tx220\\tx720\\pardeftab720\\li720\\fi-720\\partightenfactor0\n\\ls1\\ilvl0"
         "\\f0\\fs24 \\cf0 {\\listtext\t\\uc0\\u8226 \t}Z\\'fcrich trip\\\n"
         "{\\listtext\t\\uc0\\u8226 \t}Book \\uc0\\u55357 \\u56960  train\\\n"
         "{\\listtext\t\\uc0\\u8226 \t}\\b Pack\\b0  bags\n}"},
        {"TextEdit package", "trip.rtfd", CVRTFDPboardType,
         "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2759\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
         "\\pard\\tx560\\pardeftab560\\f0\\fs24 Trip\\\nPack\n}"},
    };
    QList<platform::Alert> seen;
    int answer = platform::Alert::AlternateReturn;
    platform::Alert::Driver previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        seen.append(alert);
        return answer;
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The alerts of the case before are dropped, so the counts below run from one to two
        // within each case.
        seen.clear();
        const QString file = path(QString::fromLatin1(c.file));
        // For a package the text lies in TXT.rtf inside the folder, and that is the file to write
        // and compare. The document itself is opened and saved under the folder's name.
        const QString rtfFile = c.type == CVRTFDPboardType ? file + QStringLiteral("/TXT.rtf") : file;
        // The folder must exist before its text can be written, as opening a file does not create
        // the folders above it.
        if (c.type == CVRTFDPboardType)
            ASSERT_TRUE(QDir().mkpath(file));
        writeFile(rtfFile, c.rtf);
        Ref<CVDocument> doc = open(file, c.type);
        ASSERT_TRUE(doc);
        // The first row gets the word soon at its end. The document now differs from the file, and
        // the word serves below to recognise the new text in the RTF.
        CVItem *first = doc->outline()->rootItem()->children().front().get();
        first->setStringForColumn(first->stringValueForColumn(doc->outline()->outlineColumn()) + QStringLiteral(" soon"),
                                  doc->outline()->outlineColumn());
        doc->setFileType(c.type);
        // Set again in each pass, because the one before ended with the answer that saves.
        answer = platform::Alert::AlternateReturn;
        EXPECT_FALSE(save(doc.get(), file, platform::Document::SaveToOperation));
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen[0].title().contains(QStringLiteral("another program"))) << seen[0].title().toStdString();
        EXPECT_EQ(seen[0].defaultButton(), QStringLiteral("Save Anyway"));
        // After Cancel the file still has its original RTF, fonts and page settings included.
        EXPECT_EQ(bytes(rtfFile), c.rtf);
        // Elsewhere the export is only an export.
        const QString copy = path(c.type == CVRTFDPboardType ? QStringLiteral("copy.rtfd") : QStringLiteral("copy.rtf"));
        // The first two cases both write copy.rtf. The second therefore replaces a file that is
        // the program's own export, and still the count of alerts may not rise.
        EXPECT_TRUE(save(doc.get(), copy, platform::Document::SaveToOperation)) << doc->lastError().toStdString();
        EXPECT_EQ(seen.size(), 1);
        answer = platform::Alert::DefaultReturn;
        ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation)) << doc->lastError().toStdString();
        EXPECT_EQ(seen.size(), 2);
        // The export ends the paragraph straight after the edited topic, so the word followed by
        // the paragraph code shows that the text was written anew by the program.
        EXPECT_TRUE(bytes(rtfFile).contains(" soon\\par")) << bytes(rtfFile).constData();
        doc->close();
    }
    // Corvel's own export goes back into its file as what it is.
    seen.clear();
    // The copy is left from the loop above and is an export of the program's own. Opened and
    // exported into itself, it loses nothing, so no alert may appear.
    Ref<CVDocument> own = open(path(QStringLiteral("copy.rtf")), CVRTFPboardType);
    ASSERT_TRUE(own);
    own->setFileType(CVRTFPboardType);
    EXPECT_TRUE(save(own.get(), path(QStringLiteral("copy.rtf")), platform::Document::SaveToOperation));
    EXPECT_TRUE(seen.isEmpty());
    platform::Alert::setDriver(previous);
}

// Lists a word processor wrote (pandoc's, LibreOffice's and Word's RTF forms)
// open as rows at their list levels, their text the topic.
TEST_F(ExchangeFixture, WordProcessorListsOpenAtTheirLevels)
{
    // The cases differ in how a level is stated: by the left indent alone, by a list level number,
    // or by an indent beside an old-style marker group. In the first, indents of 360, 720 and 1080
    // become the levels below one another, while the paragraph at 0 before the list stands beside
    // its first level and not above it.
    const struct {
        const char *name;
        const char *rtf;
        const char *expected;
    } cases[] = {
        {"pandoc", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 \\fswiss Helvetica;}}\n"
                   "{\\pard \\ql \\f0 \\sa180 \\li0 \\fi0 Shopping\\par}\n"
                   "{\\pard \\ql \\f0 \\sa0 \\li360 \\fi-360 \\bullet \\tx360\\tab Milk\\par}\n"
                   "{\\pard \\ql \\f0 \\sa0 \\li720 \\fi-360 \\endash \\tx360\\tab Skim\\par}\n"
                   "{\\pard \\ql \\f0 \\sa0 \\li1080 \\fi-360 \\bullet \\tx360\\tab Organic\\sa180\\par}\n"
                   "{\\pard \\ql \\f0 \\sa0 \\li360 \\fi-360 \\bullet \\tx360\\tab Eggs\\sa180\\par}\n"
                   "{\\pard \\ql \\f0 \\sa0 \\li360 \\fi-360 1.\\tx360\\tab Pay\\par}\n}\n",
         "Topic\nShopping\nMilk+\n  Skim+\n    Organic\nEggs\nPay\n"},
        {"LibreOffice", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}{\\f1\\fnil OpenSymbol;}}\n"
                        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext \\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}"
                        "{\\listlevel\\levelnfc23{\\leveltext \\'01\\u9702 ?;}{\\levelnumbers;}\\fi-360\\li1080}\\listid1}}\n"
                        "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n"
                        "\\pard\\plain Groceries\\par\n"
                        "{\\listtext\\pard\\plain \\f1\\u8226\\'95\\tab}\\ilvl0\\ls1 \\li720\\ri0\\lin720\\rin0\\fi-360 Milk\\par\n"
                        "{\\listtext\\pard\\plain \\f1\\u9702\\'3f\\tab}\\ilvl1\\ls1 \\li1080\\ri0\\lin1080\\rin0\\fi-360 Skim\\par\n"
                        "{\\listtext\\pard\\plain \\f1\\u8226\\'95\\tab}\\ilvl0\\ls1 \\li720\\ri0\\lin720\\rin0\\fi-360 Eggs\\par\n}\n",
         "Topic\nGroceries\nMilk+\n  Skim\nEggs\n"},
        {"Word", "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}{\\f1\\fnil\\fcharset2 Symbol;}}\n"
                 "\\pard Plan\\par\n"
                 "{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 Book\\par\n"
                 "{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent360\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li1440 Trains\\par\n"
                 "{\\pntext\\f0 2.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent360\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li1440 Hotel\\par\n"
                 "\\pard Pack\\par\n}\n",
         "Topic\nPlan\nBook+\n  Trains\n  Hotel\nPack\n"},
        {"TextEdit", "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2759\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                     "\\pard\\tx220\\tx720\\pardeftab720\\li720\\fi-720\\partightenfactor0\n\\ls1\\ilvl0\\f0\\fs24 \\cf0 "
                     "{\\listtext\t\\uc0\\u8226 \t}Z\\'fcrich trip\\\n{\\listtext\t\\uc0\\u8226 \t}Pack bags\n}",
         "Topic\nZ\u00fcrich trip\nPack bags\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is used for each case, and writeFile replaces the text, so no case sees
        // what the one before has left.
        writeFile(path(QStringLiteral("list.rtf")), c.rtf);
        Ref<CVDocument> doc = open(path(QStringLiteral("list.rtf")), CVRTFPboardType);
        ASSERT_TRUE(doc);
        EXPECT_EQ(describe(doc.get()).toStdString(), c.expected);
    }
}

// A text of someone else's that only looks like a list keeps its first line as a row.
TEST_F(ExchangeFixture, TextFromElsewhereKeepsItsFirstLineAndItsBullets)
{
    // The signs of a list are present in part only: one dash among plain lines, or bullets without
    // a title. The first line must then stay a row, and the column gets the default title Topic.
    // In the last case the lines under a bullet could be notes, yet they are kept as rows.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"Plan\n\tNot a handle\n- Two\n", "Topic\nPlan+\n  Not a handle\nTwo\n"},
        {"Shopping\neggs\n* milk\n", "Topic\nShopping\neggs\nmilk\n"},
        {"* one\n* two\n\t+ three\n", "Topic\none\ntwo+\n  three\n"},
        // Plain lines under bulleted rows stay rows: nothing shows they are notes.
        {"- Groceries\n\tmilk\n\teggs\n- Hardware\n\tnails\n", "Topic\nGroceries+\n  milk\n  eggs\nHardware+\n  nails\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(path(QStringLiteral("other.txt")), c.text);
        Ref<CVDocument> doc = open(path(QStringLiteral("other.txt")), NSStringPboardType);
        ASSERT_TRUE(doc);
        EXPECT_EQ(describe(doc.get()).toStdString(), c.expected);
        // Dashes and plus signs are handles in an export, where a status may go with them. In a
        // list by hand they say nothing about a state, so the status column must stay hidden.
        EXPECT_FALSE(doc->outline()->editorState()->isStatusVisible());
    }
}

// Lists written by hand open at their levels, their markers taken off; only
// Corvel's own exports read as exports (the tabbed export by the tab that
// ends its title line, the MORE export by its carriage returns).
TEST_F(ExchangeFixture, HandWrittenListsOpenAtTheirLevelsWithoutTheirMarkers)
{
    // Each case has one habit of people who write lists by hand. A marker counts only with a space
    // after it, so -5 degrees keeps its dash. The 10 after an inner list returns to the top level
    // by its indent, not its number, and a blank line becomes an empty row at the level of the
    // lines around it.
    const struct {
        const char *name;
        const char *text;
        const char *expected;
    } cases[] = {
        {"a title, dashes and a tab", "Groceries\n- milk\n\tskim\n- eggs\n", "Topic\nGroceries\nmilk+\n  skim\neggs\n"},
        {"tabs", "Trip\n\tBook\n\t\tTrains\n\tPack\nHome\n", "Topic\nTrip+\n  Book+\n    Trains\n  Pack\nHome\n"},
        {"two spaces", "- a\n  - b\n    - c\n  - d\n- e\n", "Topic\na+\n  b+\n    c\n  d\ne\n"},
        {"four spaces", "* a\n    * b\n        * c\n* d\n", "Topic\na+\n  b+\n    c\nd\n"},
        {"stars and bullets", "* one\n  \u2022 two\n* three\n", "Topic\none+\n  two\nthree\n"},
        {"numbers", "1. First\n2. Second\n   1) Inner\n10. Tenth\n", "Topic\nFirst\nSecond+\n  Inner\nTenth\n"},
        {"a dash without a space stays", "-5 degrees\n- 3 eggs\n", "Topic\n-5 degrees\n3 eggs\n"},
        {"a blank line keeps the level", "Plan\n  Book\n\n  Pack\n", "Topic\nPlan+\n  Book\n  \n  Pack\n"},
        {"carriage returns", "Groceries\r- milk\r\tskim\r", "Topic\nGroceries\nmilk+\n  skim\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(QStringLiteral("list.txt")), c.text);
        // The file is opened as each of the three text types, with one expected result. A user may
        // pick the wrong one, and the content decides how the text is read.
        for (const QString &type : {NSStringPboardType, CVNeatoStringPboardType, CVMORETextDocumentType}) {
            SCOPED_TRACE(type.toStdString());
            Ref<CVDocument> doc = open(path(QStringLiteral("list.txt")), type);
            ASSERT_TRUE(doc);
            EXPECT_EQ(describe(doc.get()).toStdString(), c.expected);
            // No tab or run of spaces in these lists may have been taken for the border of a
            // column.
            EXPECT_EQ(doc->outline()->columnCountExcludingNoteColumn(), 1);
        }
    }
}

// An imported file's untitled document is named after it, and its columns
// are wide enough for the longest word in them.
TEST_F(ExchangeFixture, ImportedFilesAreNamedAfterTheirFileAndTheirWordsFit)
{
    // The first line looks like titles, but the text is not an export, so it stays a row. The two
    // tabs within the lines give a second column, and the hyphenated word is the longest in the
    // first.
    writeFile(path(QStringLiteral("Groceries.txt")), "Groceries\tWhere\n- semi-skimmed milk\tSupermarket\n\t- eggs\n");
    Ref<CVDocument> doc = open(path(QStringLiteral("Groceries.txt")), NSStringPboardType);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->fileName().isEmpty());
    EXPECT_EQ(doc->displayName(), QStringLiteral("Groceries"));
    CVOutline *outline = doc->outline();
    QList<CVColumn *> columns;
    for (CVColumn *column : outline->columns())
        if (!column->isNoteColumn())
            columns << column;
    ASSERT_EQ(columns.size(), 2);
    // What the outline's own text layout needs for the words, in points.
    for (CVColumn *column : columns) {
        const QString word = column == outline->outlineColumn() ? QStringLiteral("semi-skimmed") : QStringLiteral("Supermarket");
        // Index 1, as index 0 is the line that looks like titles. This row has both of the long
        // words, one in each column.
        CVItem *row = outline->rootItem()->children().at(1).get();
        const Ref<VSStyle> style = row->createStyleForValueInColumn(column);
        QFont font = style->fontWithAttributeMap(nullptr);
        // Setting the size in pixels to the number of points makes the measured width come out in
        // points, whatever the resolution of the screen.
        font.setPixelSize(qRound(font.pointSizeF()));
        const double needed = QFontMetricsF(font).horizontalAdvance(word);
        // The two columns are held to different values: for the column of topics the minimum width
        // has to be enough for the word, for the other its present width.
        const double width = column == outline->outlineColumn() ? column->minimumWidth() : column->width();
        EXPECT_GE(width, needed) << column->title().toStdString();
    }
    // Its Save offers the file's own folder and the native type under its name.
    QStringList offered;
    // Records the folder and the name that the panel starts with and then cancels, so nothing is
    // written.
    platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
        offered << QDir(panel.directoryPath()).absolutePath();
        if (auto *save = dynamic_cast<platform::SavePanel *>(&panel))
            offered << save->nameFieldStringValue();
        return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
    });
    doc->saveDocumentWithDelegate(nullptr);
    platform::Panel::setDriver(nullptr);
    // The folder is that of the text file, although the document has no file name of its own. The
    // suggested name takes the native extension, so accepting it would not write over the text
    // file.
    EXPECT_EQ(offered, (QStringList{QDir(dir.path()).absolutePath(), QStringLiteral("Groceries.cv3")}));
    // A native file opened keeps its own name; OPML keeps its file.
    Ref<CVDocument> native = newDocument();
    ASSERT_TRUE(save(native.get(), path(QStringLiteral("Plan.cv3"))));
    Ref<CVDocument> plan = open(path(QStringLiteral("Plan.cv3")));
    ASSERT_TRUE(plan);
    // A native file is the document's own file and shows its name with the extension, while the
    // imported list above is shown by its bare name.
    EXPECT_EQ(plan->displayName(), QStringLiteral("Plan.cv3"));
}

// Runs the Python script that prints an OPML file as expat understands it, so a comparison covers
// the meaning of the file and not its layout. It needs python3 on the path and the source folder
// in the environment. If the run goes wrong, that is reported here and the text returned may be
// empty.
QString opmlAsExpatReadsIt(const QString &file)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/support/opml_outline.py"), file});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    return QString::fromUtf8(python.readAllStandardOutput());
}

// An OPML file opened and saved again says what it said: its version, its
// head, every row's attributes (links with their queries and entities,
// attributes Corvel has no use for, empty ones) as another program's reader
// (Python's expat) reads them; and a second open and save writes the same bytes.
TEST_F(ExchangeFixture, OpenedOPMLSavesBackAsItWasRead)
{
    for (const char *name : {"reading-list.opml", "feeds.opml"}) {
        SCOPED_TRACE(name);
        const QString original =
            qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Application/opml/") + QString::fromLatin1(name);
        const QString file = path(QString::fromLatin1(name));
        // QFile::copy does not write over an existing file and returns false instead, so the way
        // is cleared before it.
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(original, file));
        // Read from the original and not from the copy, which the save is about to replace. An
        // empty result would make any comparison with another empty one pass, so it is ruled out.
        const QString read = opmlAsExpatReadsIt(original);
        ASSERT_FALSE(read.isEmpty());
        {
            // The braces end the first document before the file is opened a second time, so the
            // second opening works from the file alone.
            Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
            ASSERT_TRUE(doc);
            EXPECT_EQ(doc->fileType(), CVOPMLDocumentType);
            ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
            doc->close();
        }
        EXPECT_EQ(opmlAsExpatReadsIt(file).toStdString(), read.toStdString());
        // The output of the first save is the measure for the second. If opening and saving
        // changed even a space each time, the file would drift a little with every use.
        const QByteArray once = bytes(file);
        Ref<CVDocument> again = open(file, CVOPMLDocumentType);
        ASSERT_TRUE(again);
        ASSERT_TRUE(save(again.get(), again->fileName()));
        EXPECT_EQ(bytes(file).toStdString(), once.toStdString());
        again->close();
    }

    // An edited cell is written as it now reads; the rest as it was read.
    const QString file = path(QStringLiteral("edited.opml"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Application/opml/feeds.opml"), file));
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    CVOutline *outline = doc->outline();
    // The first feed inside the first group. It has both a text and a title attribute with the
    // same words, and only the text is shown as the topic.
    CVItem *news = outline->rootItem()->children().front()->children().front().get();
    news->setStringForColumn(QStringLiteral("Example Daily"), outline->outlineColumn());
    ASSERT_TRUE(save(doc.get(), doc->fileName()));
    const QString saved = opmlAsExpatReadsIt(file);
    EXPECT_TRUE(saved.contains(QStringLiteral("\"text\": \"Example Daily\""))) << saved.toStdString();
    // In the file the ampersand of this address is written as an entity. The script prints what
    // the parser returns, so a plain ampersand here means it was escaped once and not twice.
    EXPECT_TRUE(saved.contains(QStringLiteral("\"xmlUrl\": \"https://news.example.com/feed.xml?format=rss&lang=en\"")))
        << saved.toStdString();
    // The title still has the old name: it is an attribute of its own, and editing the topic must
    // not reach over to it.
    EXPECT_TRUE(saved.contains(QStringLiteral("\"title\": \"Example News\""))) << saved.toStdString();
}

// A cell an OPML file gave is an ordinary text: typed into, it records the
// typing, undoes to what was read, and saves as it reads at each step.
TEST_F(ExchangeFixture, AnOpenedOPMLCellTakesTypingUndoesItAndSavesEachStep)
{
    const QString file = path(QStringLiteral("typed.opml"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Application/opml/feeds.opml"), file));
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    // Saved once before any change, so that the bytes kept for the end are the program's own
    // spelling of the file as read. The save after the undo is compared with these.
    ASSERT_TRUE(save(doc.get(), doc->fileName()));
    const QByteArray asRead = bytes(file);
    CVOutline *outline = doc->outline();
    CVItem *news = outline->rootItem()->children().front()->children().front().get();
    // The text object behind the cell, on which typing works directly. A cell that had kept the
    // file's text in a simpler form without such an object could not take part in typing and undo.
    CVTextStorage *text = news->valueForColumn(outline->outlineColumn()).textStorage();
    ASSERT_TRUE(text);
    const platform::AttributedString read = text->attributedString();
    ASSERT_EQ(read.string(), QStringLiteral("Example News"));

    platform::UndoManager *undo = doc->undoManager();
    // By default the manager closes a group at the end of an event, and there are no events in
    // this test. Groups are therefore opened and closed by hand, which makes the typing one step
    // to undo.
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    // Example and its space take up the first 8 characters, so the range of 4 from there is News.
    text->replaceCharactersInRangeWithString(platform::Range(8, 4), QStringLiteral("Daily"));
    undo->endUndoGrouping();
    // Changes are announced through a queue. It is emptied here, so the outline has heard of the
    // edit before the row is read and saved; the same follows the undo.
    outline->flushQueuedNotifications();
    EXPECT_EQ(news->stringValueForOutlineColumn(), QStringLiteral("Example Daily"));
    EXPECT_EQ(text->attributedString().runCount(), 1) << "typed characters take the run's look";
    // Character 9 lies within the newly typed word. Its attributes have to be the very ones the
    // cell was read with, by identity and not just by value.
    EXPECT_EQ(text->attributesAtIndex(9).identity(), read.attributesAtIndex(0).identity());
    ASSERT_TRUE(save(doc.get(), doc->fileName()));
    EXPECT_TRUE(opmlAsExpatReadsIt(file).contains(QStringLiteral("\"text\": \"Example Daily\"")));

    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    outline->flushQueuedNotifications();
    // Compares text and attributes together, so an undo that restored the letters but left their
    // look changed would fail.
    EXPECT_EQ(text->attributedString(), read);
    EXPECT_EQ(news->stringValueForOutlineColumn(), QStringLiteral("Example News"));
    ASSERT_TRUE(save(doc.get(), doc->fileName()));
    // With the typing undone, the save must give the same bytes as before it, without a trace of
    // the step in between.
    EXPECT_EQ(bytes(file).toStdString(), asRead.toStdString());
    doc->close();
}

// Column titles in any script make attribute names every XML reader takes
// (expat keeps XML 1.0's older rules for names); the titles come back.
TEST_F(ExchangeFixture, OPMLOfColumnTitlesInAnyScriptIsReadByEveryReaderWithItsTitles)
{
    const QStringList titles = {
        QStringLiteral("Pre\u021B"),                       // Romanian, comma below
        QStringLiteral("\u0218coal\u0103"),               // Romanian, capital S comma below
        QStringLiteral("\u0DB8\u0DD2\u0DBD"),            // Sinhala
        QStringLiteral("\u178F\u1798\u17D2\u179B\u17C3"), // Khmer
        QStringLiteral("\u13E3\u13B3\u13A9"),            // Cherokee
        QStringLiteral("\u9FD0\u9FA6"),                   // CJK added after Unicode 2.0
        QStringLiteral("\U00020000\U0002A6D6"),           // CJK beyond the basic plane
        QStringLiteral("Due Date"),
        QStringLiteral("Gr\u00F6\u00DFe"),
        QStringLiteral("\U0001F4C5 When"),                 // an emoji
        QStringLiteral("\u0661\u0662 \u0639\u062F\u062F"), // Arabic digits and letters
    };
    // One row is enough: each title becomes a column, and the row gets a value in it. What varies
    // is the name of the attribute that the export must make from the title.
    Ref<CVDocument> doc = newDocument({QStringLiteral("Row")});
    CVOutline *outline = doc->outline();
    CVItem *row = outline->rootItem()->children().front().get();
    for (const QString &title : titles) {
        Ref<CVColumn> column = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
        column->setTitle(title);
        outline->addColumn(column.get());
        // The value repeats its column's title. When the file has been read again, a value that
        // landed in the wrong column does not fit its title any more.
        row->setStringForColumn(title + QStringLiteral(" value"), column.get());
    }
    doc->setFileType(CVOPMLDocumentType);
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("scripts.opml")), platform::Document::SaveToOperation));
    const QByteArray opml = bytes(path(QStringLiteral("scripts.opml")));
    // An empty error means that expat read the file to its end. Its rules for names are stricter
    // than those of newer parsers, so this check finds names that the others would let pass.
    EXPECT_EQ(xmlconformance::expatError(opml).toStdString(), "") << opml.constData();
    xmlconformance::expectConforming(opml);

    Ref<CVDocument> back = open(path(QStringLiteral("scripts.opml")), CVOPMLDocumentType);
    ASSERT_TRUE(back);
    QStringList read;
    CVItem *backRow = back->outline()->rootItem()->children().front().get();
    // Collects the titles in the order of the columns, leaving out the notes and the topics, which
    // are there in any outline. The final comparison covers the order as well as the spelling.
    for (CVColumn *column : back->outline()->columns())
        if (!column->isNoteColumn() && column != back->outline()->outlineColumn()) {
            read << column->title();
            EXPECT_EQ(backRow->stringValueForColumn(column), column->title() + QStringLiteral(" value"));
        }
    EXPECT_EQ(read, titles);
}

// Saving an opened OPML file that now holds what OPML cannot keep asks
// first, offering Corvel's own format; Cancel writes nothing.
TEST_F(ExchangeFixture, SavingOPMLThatWouldLoseWhatTheOutlineHoldsAsksFirst)
{
    const QString file = path(QStringLiteral("feeds.opml"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Application/opml/feeds.opml"), file));
    const QByteArray before = bytes(file);
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    QList<platform::Alert> seen;
    // AlternateReturn is Cancel here, DefaultReturn the native format, and OtherReturn the button
    // that saves as OPML all the same. The driver reads the variable anew for each alert.
    int answer = platform::Alert::AlternateReturn;
    platform::Alert::Driver previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        seen.append(alert);
        return answer;
    });
    // Nothing lost yet: no question.
    addRow(doc.get(), QStringLiteral("More"));
    doc->saveDocument(nullptr);
    EXPECT_TRUE(seen.isEmpty());
    const QByteArray plain = bytes(file);
    // The row made the file change without a question, as OPML can hold it. This saved state is
    // kept, since it is the one that a cancelled save must leave in place.
    EXPECT_NE(plain, before);

    // A date column is more than text, and an attribute in OPML is text alone. The column needs no
    // value to raise the question; that it exists is enough.
    Ref<CVColumn> due = platform::make<CVColumn>(CVDateColumnType, doc->outline(), QString());
    due->setTitle(QStringLiteral("Due"));
    doc->outline()->addColumn(due.get());
    doc->saveDocument(nullptr);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].message().contains(QStringLiteral("dates, numbers"))) << seen[0].message().toStdString();
    EXPECT_EQ(seen[0].defaultButton(), QStringLiteral("Save in Corvel Format..."));
    EXPECT_EQ(seen[0].otherButton(), QStringLiteral("Save as OPML"));
    EXPECT_EQ(bytes(file), plain); // cancelled

    // The user agrees to the loss. The file is then written, and the name of the new column
    // appears in it.
    answer = platform::Alert::OtherReturn;
    doc->saveDocument(nullptr);
    EXPECT_EQ(seen.size(), 2);
    EXPECT_TRUE(bytes(file).contains("Due")) << bytes(file).constData();
    // Agreed once, not asked again for the same.
    doc->saveDocument(nullptr);
    EXPECT_EQ(seen.size(), 2);
    platform::Alert::setDriver(previous);
    doc->close();
}

// A backup of an OPML file is written as OPML, so what the file held that
// OPML cannot write back is not in it; opened from that backup, the first
// save must still ask before dropping it.
TEST_F(ExchangeFixture, AnOPMLFileOpenedFromItsBackupStillAsksBeforeLosingWhatTheFileHeld)
{
    const QString file = path(QStringLiteral("notes.opml"));
    // The item element stands on the same line as a row, where a save cannot put it back. The file
    // therefore has something to lose from the moment it is opened, without any edit.
    writeFile(file, "<?xml version=\"1.0\"?>\n<opml version=\"1.0\"><head><title>notes</title></head><body>\n"
                    "<outline text=\"one\"/> <item>kept elsewhere</item>\n<outline text=\"two\"/>\n</body></opml>\n");
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    // The exporter's own list of losses, taken from the document that read the file. The message
    // that comes after the way through the backup must contain its first entry.
    const QStringList lossesOfFile = CVOPMLExporter::lossesForOutline(doc->outline());
    ASSERT_FALSE(lossesOfFile.isEmpty());
    addRow(doc.get(), QStringLiteral("three"));
    // Marks the document as changed, as a user's edit would, before the backup is written.
    doc->updateChangeCount(platform::Document::ChangeDone);
    doc->performAutosave();
    // The file's date is set back, because file and backup were written within moments of each
    // other. Only a backup that is newer than its file is offered, as the next line confirms.
    ASSERT_TRUE(backdate(file));
    ASSERT_TRUE(CVAutosaveBackups::hasBackupNewerThanFile(file));
    const QByteArray before = bytes(file);

    QList<platform::Alert> seen;
    platform::Alert::Driver previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        seen.append(alert);
        // The alert is added to the list before its size is looked at, so the size is 1 during the
        // first question. That one, whether to use the backup, is accepted, and the one that
        // follows, about the loss, is cancelled.
        return seen.size() == 1 ? platform::Alert::DefaultReturn // Use Backup
                                : platform::Alert::AlternateReturn; // Cancel
    });
    Ref<CVDocument> restored = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->lastLoadWasFromAutosave());
    // The third row was never saved into the file, so its presence proves that the outline came
    // from the backup.
    EXPECT_EQ(rows(restored.get()), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    restored->saveDocument(nullptr);
    // Two questions in all. With only one, the document from the backup would have forgotten that
    // the file held more than the rows.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[1].message().contains(lossesOfFile.first())) << seen[1].message().toStdString();
    EXPECT_EQ(bytes(file), before); // cancelled
    platform::Alert::setDriver(previous);
    restored->close();
    doc->close();
}

// What an OPML file holds around its rows comes back from a save: its
// encoding (a character it cannot hold goes as a reference), the comments and
// the style sheet instruction around the opml element and in the head, and
// attributes whose prefix a row declares keep that prefix and its namespace:
// the declaration stays on its row, and goes on the opml element once a row
// using the prefix is written outside it.
TEST_F(ExchangeFixture, AnOpenedOPMLKeepsItsEncodingCommentsInstructionsAndNamespaces)
{
    // The file brings together what surrounds or decorates rows: an encoding of single bytes, an
    // instruction, comments in three places, and a prefix that is declared on a row and used by
    // its child.
    const QByteArray original =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<?xml-stylesheet type=\"text/xsl\" href=\"opml.xsl\"?>\n"
        "<!-- Exported by Another Outliner -->\n"
        "<opml version=\"2.0\">\n"
        "<head><title>Caf\xE9</title><!-- owner follows --><ownerName>Zo\xEB</ownerName></head>\n"
        "<body>\n"
        "<outline xmlns:dc=\"http://purl.org/dc/elements/1.1/\" text=\"Reading\" dc:creator=\"Zo\xEB\">\n"
        "<outline text=\"Essays\" dc:date=\"2024\"/>\n"
        "</outline>\n"
        "</body>\n"
        "</opml>\n"
        "<!-- end -->\n";
    const QString file = path(QStringLiteral("kept.opml"));
    writeFile(file, original);
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(CVOPMLExporter::lossesForOutline(doc->outline()).isEmpty());
    // Essays is the child that uses the prefix its parent declares. Editing it makes the save
    // write its tag anew, including the prefixed attribute.
    CVItem *essays = doc->outline()->rootItem()->children().front()->children().front().get();
    // A dash and two Japanese characters, none of them in Latin-1. They go out as decimal
    // references: U+2014 is 8212, U+65E5 is 26085 and U+672C is 26412, the numbers looked for
    // below.
    essays->setStringForColumn(QStringLiteral("Essays \u2014 \u65e5\u672c"), doc->outline()->outlineColumn());
    ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
    doc->close();

    const QByteArray saved = bytes(file);
    xmlconformance::expectConforming(saved);
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                 "<?xml-stylesheet type=\"text/xsl\" href=\"opml.xsl\"?>\n"
                                 "<!-- Exported by Another Outliner -->\n"
                                 "<opml version=\"2.0\">"))
        << saved.constData();
    EXPECT_TRUE(saved.endsWith("</opml>\n<!-- end -->\n")) << saved.constData();
    for (const char *kept : {"<title>Caf\xE9</title>", "<!-- owner follows -->", "<ownerName>Zo\xEB</ownerName>",
                             "<outline xmlns:dc=\"http://purl.org/dc/elements/1.1/\" text=\"Reading\" dc:creator=\"Zo\xEB\">",
                             "text=\"Essays &#8212; &#26085;&#26412;\" dc:date=\"2024\""})
        EXPECT_TRUE(saved.contains(kept)) << kept << "\n" << saved.constData();

    Ref<CVDocument> again = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(again);
    ASSERT_TRUE(save(again.get(), again->fileName()));
    EXPECT_EQ(bytes(file).toStdString(), saved.toStdString());

    // Essays moves out of the row that declares its prefix, and that row is
    // edited: the opml element declares the prefix, the edited row still does.
    CVItem *root = again->outline()->rootItem();
    // Both rows are held in a Ref while the tree changes. Essays has no parent for a moment, and
    // the row above it is still needed afterwards for its own edit.
    const Ref<CVItem> reading(root->children().front().get());
    const Ref<CVItem> moved(reading->children().front().get());
    reading->removeChildItem(moved.get());
    root->addChildItem(moved.get());
    // The edit has the tag of the declaring row written anew as well. The declaration must survive
    // that, although no child uses it any more; the row itself still does.
    reading->setStringForColumn(QStringLiteral("Read"), again->outline()->outlineColumn());
    ASSERT_TRUE(save(again.get(), again->fileName()));
    again->close();
    const QByteArray movedOut = bytes(file);
    xmlconformance::expectConforming(movedOut);
    // The prefix is now declared twice, which XML allows: on the opml element for the moved row,
    // and on the edited one as before. The edited row has lost its only child and closes in one
    // tag.
    for (const char *kept : {"<opml version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">",
                             "<outline xmlns:dc=\"http://purl.org/dc/elements/1.1/\" text=\"Read\" dc:creator=\"Zo\xEB\"/>",
                             "text=\"Essays &#8212; &#26085;&#26412;\" dc:date=\"2024\"/>"})
        EXPECT_TRUE(movedOut.contains(kept)) << kept << "\n" << movedOut.constData();
}

// A file in an encoding of its script keeps its letters as they were
// written: only what the encoding cannot hold goes as a character reference.
TEST_F(ExchangeFixture, AnOpenedOPMLInAnEncodingOfItsScriptKeepsItsLetters)
{
    const struct {
        const char *encoding;
        QString title;
        QString row;
    } cases[] = {
        {"windows-1251", QStringLiteral("\u041c\u043e\u0441\u043a\u0432\u0430"), QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")},
        {"KOI8-R", QStringLiteral("\u041c\u043e\u0441\u043a\u0432\u0430"), QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")},
        {"windows-1252", QStringLiteral("Caf\u00e9 \u201cNews\u201d"), QStringLiteral("Ren\u00e9\u2019s \u20ac5")},
        {"Shift_JIS", QStringLiteral("\u65e5\u672c"), QStringLiteral("\u6771\u4eac")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        // The name as written in the declaration is turned into an encoding, so the test encodes
        // the file by the same name that the reader will find in it.
        const platform::CFStringEncoding encoding =
            platform::TextEncoding::convertIANACharSetNameToEncoding(QString::fromLatin1(c.encoding));
        // Encodes a text and reports if that cannot be done. The texts in the table must fit their
        // encoding; otherwise the test would write a damaged file and blame the reader.
        auto encoded = [&](const QString &text) {
            const std::optional<QByteArray> bytes = platform::TextEncoding::encode(text, encoding);
            EXPECT_TRUE(bytes) << text.toStdString();
            return bytes.value_or(QByteArray());
        };
        const QString file = path(QStringLiteral("script.opml"));
        // The three values go in with one call, which replaces the placeholders together. Both
        // rows get the same text, so one can be edited and the other serves to show that its
        // neighbour stays as it was.
        writeFile(file, encoded(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<opml version=\"2.0\"><head><title>%2</title>"
                                               "</head><body><outline text=\"%3\"/><outline text=\"%3\"/></body></opml>\n")
                                    .arg(QString::fromLatin1(c.encoding), c.title, c.row)));
        Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
        ASSERT_TRUE(doc);
        EXPECT_EQ(rows(doc.get()), (QStringList{c.row, c.row}));
        // An edit brings a character of another script: that one goes as a reference.
        CVItem *second = doc->outline()->rootItem()->children().back().get();
        // A Thai letter, U+0E01, which none of the four encodings has. It becomes the reference
        // 3585, its number in decimal, while the letters before it stay as bytes of the encoding.
        second->setStringForColumn(c.row + QStringLiteral(" \u0e01"), doc->outline()->outlineColumn());
        ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
        doc->close();
        const QByteArray saved = bytes(file);
        EXPECT_TRUE(saved.contains("<title>" + encoded(c.title) + "</title>")) << saved.constData();
        EXPECT_TRUE(saved.contains("<outline text=\"" + encoded(c.row) + "\"/>")) << saved.constData();
        EXPECT_TRUE(saved.contains("<outline text=\"" + encoded(c.row) + " &#3585;\"/>")) << saved.constData();

        Ref<CVDocument> again = open(file, CVOPMLDocumentType);
        ASSERT_TRUE(again);
        EXPECT_EQ(rows(again.get()), (QStringList{c.row, c.row + QStringLiteral(" \u0e01")}));
        ASSERT_TRUE(save(again.get(), again->fileName()));
        // The second save has to reproduce the first, reference included. If the reference were
        // written as text, its ampersand would be escaped and the file would change each time.
        EXPECT_EQ(bytes(file), saved);
        again->close();
    }
}

// Files other programs wrote come back from a save byte for byte: their
// byte order mark, declaration as written (quotes, the encoding name's case,
// standalone), document type, line breaks, layout, each row's attribute order,
// tags spelled their own way, a CR LF inside a value, a head without a title.
// One edited cell changes its own line and nothing else.
TEST_F(ExchangeFixture, OPMLFromOtherProgramsSavesBackByteForByteAndAnEditChangesOnlyItsLine)
{
    // Each file must save back unchanged, and its last top row is then edited. That row should
    // therefore already be spelled as a save writes it, with double quotes and plain ASCII in its
    // topic, or the edit would change more than the added word. The sixth entry is used again by
    // its position at the end of the test, so new cases belong after it.
    const struct {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"windows", "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes'?>\r\n"
                    "<!DOCTYPE opml>\r\n"
                    "<opml version=\"2.0\">\r\n"
                    "  <head>\r\n"
                    "    <ownerName>Zo\xC3\xAB</ownerName>\r\n"
                    "  </head>\r\n"
                    "  <body>\r\n"
                    "    <outline text=\"Plan\" _note=\"first&#13;&#10;second\">\r\n"
                    "      <outline text=\"Step\"/>\r\n"
                    "    </outline>\r\n"
                    "    <outline text=\"Later\"/>\r\n"
                    "  </body>\r\n"
                    "</opml>\r\n"},
        {"feeds in tabs", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<opml version=\"1.0\">\n"
                          "<head>\n"
                          "\t<title>Feeds</title>\n"
                          "\t<dateCreated>Mon, 01 Jan 2024 10:00:00 GMT</dateCreated>\n"
                          "</head>\n"
                          "<body>\n"
                          "<outline text=\"News\" title=\"News\">\n"
                          "\t<outline type=\"rss\" text=\"Daily\" xmlUrl=\"http://a.example/?x=1&amp;y=2\" htmlUrl=\"http://a.example/\"/>\n"
                          "\t<outline type=\"rss\" text=\"Weekly\" xmlUrl=\"http://b.example/feed\"/>\n"
                          "</outline>\n"
                          "<outline text=\"Empty\" title=\"\"/>\n"
                          "</body>\n"
                          "</opml>\n"},
        {"one line", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><head><title>Links</title></head>"
                     "<body><outline text=\"One\" url=\"http://example.com/?a=1&amp;b=2\"/><outline text=\"Two\"/></body></opml>\n"},
        {"latin-1, four spaces, no last line break",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
         "<!-- by another outliner -->\r\n"
         "<?xml-stylesheet href=\"opml.xsl\" type=\"text/xsl\"?>\r\n"
         "<opml version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\r\n"
         "    <head>\r\n"
         "        <title>Caf\xE9</title>\r\n"
         "    </head>\r\n"
         "    <body>\r\n"
         "        <outline text=\"Reading\" dc:creator=\"Zo\xEB\">\r\n"
         "            <outline text=\"Essays\"/>\r\n"
         "        </outline>\r\n"
         "        <outline text=\"Later\"/>\r\n"
         "    </body>\r\n"
         "</opml>"},
        {"children at their parent's indent", "<?xml version=\"1.0\"?>\n<opml version=\"1.0\">\n<head>\n<title>t</title>\n"
                                               "<expansionState>0</expansionState>\n</head>\n<body>\n<outline text=\"a\">\n"
                                               "<outline text=\"b\"/>\n</outline>\n<outline text=\"c\"/>\n</body>\n</opml>\n"},
        {"tags spelled their own way", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<opml version=\"2.0\">\r\n  <head>\r\n"
                                       "    <title>Spelled</title>\r\n  </head>\r\n  <body>\r\n"
                                       "    <outline text=\"B &gt; C\" note=\"it&apos;s &#39;q&#39;\"/>\r\n"
                                       "    <outline\r\n      text=\"D\"\r\n      x=\"1\" >\r\n"
                                       "      <outline text = 'E' x=\"&#233;t&#xE9;\"  />\r\n    </outline>\r\n"
                                       "    <outline text=\"F\" x=\"a&amp;b\"/>\r\n  </body>\r\n</opml>\r\n"},
        {"no declaration", "<opml version=\"2.0\">\n <head>\n  <title>Bare</title>\n </head>\n <body>\n  <outline text=\"One\"/>\n"
                           "  <outline text=\"Two\"/>\n </body>\n</opml>\n"},
        // Files the stream reader reads whole keep their tags as well.
        {"a document type and single quotes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE opml>\n<opml version=\"2.0\">\n"
                                              "  <head>\n    <title>Tickets</title>\n  </head>\n  <body>\n"
                                              "    <outline text='Tickets'>\n      <outline text = \"Open\" x='&#233;'/>\n"
                                              "    </outline>\n    <outline text=\"Later\"/>\n  </body>\n</opml>\n"},
        {"windows-1252 spelled its own way", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<opml version=\"1.0\">\n<head>\n"
                                             "<title>Caf\xE9</title>\n</head>\n<body>\n<outline text='Cr\xE8me' note=\"it&apos;s\"/>\n"
                                             "<outline text=\"Later\"/>\n</body>\n</opml>\n"},
        {"prefixed names", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                           "  <head>\n    <title>Read</title>\n  </head>\n  <body>\n"
                           "    <outline text='Essays' dc:creator='Zo&#235;'/>\n"
                           "    <outline text=\"Later\" dc:date=\"2024\"/>\n  </body>\n</opml>\n"},
        // Rows declaring a namespace keep it in their tags; the opml element stays as it was.
        {"a row declaring a namespace", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
                                        "    <title>Read</title>\n  </head>\n  <body>\n"
                                        "    <outline text=\"Essays\" xmlns:dc='http://purl.org/dc/elements/1.1/' dc:date=\"2024\"/>\n"
                                        "    <outline xmlns:dc=\"http://purl.org/dc/elements/1.1/\" text=\"Reading\" dc:creator=\"Zo\xC3\xAB\">\n"
                                        "      <outline text=\"Essays\" dc:date=\"2025\"/>\n    </outline>\n  </body>\n</opml>\n"},
        {"rows declaring namespaces, latin-1, one line",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<opml version=\"2.0\"><head><title>Caf\xE9</title></head><body>"
         "<outline xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:x=\"urn:x\" text=\"Reading\" dc:creator=\"Zo\xEB\" x:y=\"1\">"
         "<outline text=\"Essays\" dc:date=\"2024\"/></outline>"
         "<outline xmlns:dc=\"http://purl.org/dc/elements/1.1/\" text=\"Later\" dc:date=\"2026\"/></body></opml>\n"},
        {"references in the head", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
                                   "    <title>Caf&#233; &amp; Bar</title>\n    <ownerName><![CDATA[Zo & Co]]></ownerName>\n"
                                   "  </head>\n  <body>\n    <outline text=\"One\"/>\n  </body>\n</opml>\n"},
        {"an empty head", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head/>\n  <body>\n"
                          "    <outline text=\"One\"/>\n  </body>\n</opml>\n"},
        {"an empty head in two tags", "<opml version=\"1.0\"><head></head><body><outline text=\"One\"/></body></opml>"},
        {"a parent's status", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>Jobs</title>\n"
                              "  </head>\n  <body>\n    <outline text=\"Plan\" _status=\"checked\">\n"
                              "      <outline text=\"Step\"/>\n    </outline>\n    <outline text=\"Soon\" _status=\"unchecked\">\n"
                              "      <outline text=\"Step\" _status=\"checked\"/>\n    </outline>\n"
                              "    <outline text=\"Later\" _status=\"checked\"/>\n  </body>\n</opml>\n"},
        // Comments and instructions among the rows stay where they were.
        {"comments among the rows", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
                                    "    <title>Notes</title>\n  </head>\n  <body>\n    <!-- first -->\n"
                                    "    <outline text=\"Plan\">\n      <!-- before a child -->\n      <outline text=\"Step\"/>\n"
                                    "      <!-- after the last child\n           on two lines -->\n    </outline>\n"
                                    "    <outline text=\"Empty\">\n      <!-- inside a row without children -->\n    </outline>\n"
                                    "    <!-- between -->\n    <!-- and again -->\n    <outline text=\"Later\"/>\n"
                                    "    <!-- last -->\n  </body>\n</opml>\n"},
        {"instructions and comments, a document type, CR LF",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE opml>\r\n<opml version=\"2.0\">\r\n<head>\r\n"
         "\t<title>Marks</title>\r\n</head>\r\n<body>\r\n\t<?app keep=\"1\"?>\r\n\t<outline text='A'>\r\n"
         "\t\t<outline text=\"B\"/>\r\n\t\t<!-- after B -->\r\n\t</outline>\r\n\t<!-- before C\r\n\t     and on -->\r\n"
         "\t<outline text=\"C\"/>\r\n\t<?app end?>\r\n</body>\r\n</opml>\r\n"},
        {"comments on one line", "<opml version=\"1.0\"><head><title>C</title></head><body><!--a--><outline text=\"One\">"
                                 "<outline text=\"Two\"/><!--b--></outline><?pi x?><outline text=\"Three\"/><!--c--></body></opml>\n"},
        {"head on one line, rows on their own", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n"
                                                "<head><title>Caf\xC3\xA9</title><ownerName>Zo\xC3\xAB</ownerName></head>\n"
                                                "<body>\n<outline text=\"Reading\">\n<outline text=\"Essays\"/>\n</outline>\n"
                                                "<outline text=\"Later\"/>\n</body>\n</opml>\n"},
        {"indented, head on one line", "<opml version=\"2.0\">\n  <head><title>T</title></head>\n  <body>\n"
                                       "    <outline text=\"A\"/>\n    <outline text=\"B\"/>\n  </body>\n</opml>\n"},
        // Empty rows and head elements written with an end tag keep it.
        {"empty elements with end tags", "<?xml version=\"1.0\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>T</title>\n"
                                         "    <dateModified/>\n    <ownerName></ownerName>\n  </head>\n  <body>\n"
                                         "    <outline text=\"x\"></outline>\n    <outline text=\"y\">\n    </outline>\n"
                                         "    <outline text=\"z\">\n      <outline text=\"w\"></outline>\n    </outline>\n"
                                         "    <outline text=\"Later\"></outline>\n  </body>\n</opml>\n"},
        {"a document type, empty rows with end tags", "<?xml version=\"1.0\"?>\n<!DOCTYPE opml>\n<opml version=\"2.0\">\n<head>\n"
                                                      "<title>T</title>\n<ownerId></ownerId>\n</head>\n<body>\n"
                                                      "<outline text='x'></outline>\n<outline text=\"y\">\n</outline>\n"
                                                      "<outline text=\"Later\"></outline>\n</body>\n</opml>\n"},
        // Text and elements among the rows stay where they stood, as written.
        {"a comment, then an element at the body's end", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n"
                                                         "  <head>\n    <title>Ends</title>\n  </head>\n  <body>\n"
                                                         "    <outline text=\"Plan\"/>\n    <!-- extras follow -->\n"
                                                         "    <extra kind=\"x\"/>\n  </body>\n</opml>\n"},
        {"text and elements among the rows",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\" xmlns:app=\"urn:app\">\n  <head>\n"
         "    <title>Mixed</title>\n  </head>\n  <body>\n    Words &amp; more &#233;\n    <outline text=\"Plan\">\n"
         "      <app:note when='now'>A <b>bold</b> &lt;note&gt;</app:note>\n      <outline text=\"Step\"/>\n"
         "      words after the child\n    </outline>\n    <![CDATA[ a <raw> run & more ]]>\n"
         "    <outline text=\"Empty\">\n      <empty/>\n    </outline>\n"
         "    <group>\n      <outline text=\"not a row\"/>\n      text\n    </group>\n    <outline text=\"Later\"/>\n"
         "    <!-- a comment -->\n    <x:y xmlns:x=\"urn:x\" a = '1'/>\n  </body>\n</opml>\n"},
        {"text and elements among rows on one line",
         "<opml version=\"1.0\"><head><title>C</title></head><body>words<outline text=\"One\">inside<i/><outline text=\"Two\"/>"
         "<!--b--><b>x</b></outline><c/><![CDATA[d]]><outline text=\"Three\"/><e f=\"g\"/></body></opml>\n"},
        {"elements among the rows, tabs and CR LF",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<opml version=\"2.0\">\r\n<head>\r\n\t<title>Caf\xE9</title>\r\n"
         "</head>\r\n<body>\r\n\t<outline text=\"A\">\r\n\t\t<meta>\r\n\t\t\t<by>Zo\xEB</by>\r\n\t\t</meta>\r\n"
         "\t\t<outline text=\"B\"/>\r\n\t</outline>\r\n\tRen\xE9\r\n\t<outline text=\"C\"/>\r\n</body>\r\n</opml>"},
        {"text, elements and comments among the rows at indents of their own",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>Indents</title>\n  </head>\n"
         "  <body>\n    <outline text=\"Plan\">\n      <outline text=\"Step\"/>\n  <extra kind=\"x\"/>\n    </outline>\n"
         "  words at the body's indent\n<!-- at the margin -->\n\t<?app tabbed?>\n    <outline text=\"Later\"/>\n"
         "        <deep/>\n  </body>\n</opml>\n"},
        // Blank lines between rows and a row at an indent of its own stay, whichever reader reads the file.
        {"blank lines and a row at an indent of its own",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>Spaced</title>\n  </head>\n"
         "  <body>\n\n    <outline text=\"Plan\">\n      <outline text=\"Step\"/>\n\n\n     <outline text=\"Odd\"/>\n"
         "    </outline>\n  <outline text=\"Margin-ish\"/>\n\n    <outline text=\"Later\"/>\n  </body>\n</opml>\n"},
        {"blank lines, CR LF, a document type",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE opml>\r\n<opml version=\"2.0\">\r\n<head>\r\n\t<title>T</title>\r\n"
         "</head>\r\n<body>\r\n\t<outline text=\"A\"/>\r\n\r\n<outline text=\"B\"/>\r\n\t<outline text=\"C\"/>\r\n</body>\r\n</opml>\r\n"},
        // Comments inside the opml element but outside its head and body stay where they were.
        {"comments around the head and body", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n"
                                              "  <!-- written by a feed reader -->\n  <head>\n    <title>Feeds</title>\n  </head>\n"
                                              "<!-- rows follow -->\n  <?app between?>\n  <body>\n    <outline text=\"First\"/>\n"
                                              "<!-- at the margin -->\n    <outline text=\"Later\"/>\n"
                                              "  </body>\n  <!-- the end\n       of the rows -->\n</opml>\n"},
        {"comments around the head and body on one line",
         "<opml version=\"1.0\"><!--a--><head><title>C</title></head><!--b--><body><outline text=\"One\"/></body><!--c--></opml>\n"},
        // White space no layout makes: spaces ending lines, rows sharing a line, blank lines anywhere.
        {"spaces ending lines", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>  \n<opml version=\"2.0\"> \n  <head>\t\n"
                                "    <title>Trail</title>  \n  </head>\n  <body>\n    <outline text=\"Plan\"> \n"
                                "      <outline text=\"Step\"/>   \n    </outline>\n    <outline text=\"Later\"/>  \n"
                                "  </body>\n</opml>  \n"},
        {"rows sharing a line", "<?xml version=\"1.0\"?>\n<opml version=\"1.0\">\n<head>\n<title>Pairs</title>\n</head>\n<body>\n"
                                "<outline text=\"a\"/><outline text=\"b\"/>\n<outline text=\"c\"> <outline text=\"d\"/></outline>\n"
                                "<outline text=\"Later\"/> <outline text=\"Last\"/>\n</body>\n</opml>\n"},
        {"blank lines in the head and around the head and body tags",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<opml version=\"2.0\">\n\n  <head>\n\n    <title>Gaps</title>\n\n"
         "    <ownerName>Zo</ownerName>\n  </head>\n\n  <body>\n    <outline text=\"One\"/>\n    <outline text=\"Later\"/>\n\n"
         "  </body>\n\n</opml>\n\n"},
        {"spaces, blank lines and rows sharing a line, windows-1252, CR LF, no last line break",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<opml version=\"1.0\">\r\n\t<head> \r\n\t\t<title>Caf\xE9</title>\t\r\n"
         "\t</head>\r\n\r\n\t<body>\r\n\t\t<outline text=\"A\"/> \r\n\r\n\t\t<outline text=\"B\"/><outline text=\"C\"/>\r\n"
         "\t</body>\r\n</opml>"},
        {"a lone line feed among CR LF, tags of the opml element, head and body at indents of their own",
         "<?xml version=\"1.0\"?>\r\n <opml version=\"1.0\">\r\n  <head>\n    <title>T</title>\r\n\t</head>\r\n  <body>\r\n"
         "    <outline text=\"A\"/>\r\n    <outline text=\"Later\"/>\r\n   </body>\r\n</opml>\r\n"},
        {"one line but the head's", "<opml version=\"1.0\">\n  <head>\n    <title>H</title>\n  </head>\n"
                                    "<body><outline text=\"One\"><outline text=\"Two\"/></outline><outline text=\"Three\"/></body></opml>\n"},
        // The head as the file spelled it: its open rows, entities its document type declares, its tags.
        {"open rows spelled their own way", "<?xml version=\"1.0\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>T</title>\n"
                                            "    <expansionState>0, 2</expansionState>\n  </head>\n  <body>\n"
                                            "    <outline text=\"a\">\n      <outline text=\"b\"/>\n    </outline>\n"
                                            "    <outline text=\"c\">\n      <outline text=\"d\"/>\n    </outline>\n"
                                            "    <outline text=\"Later\"/>\n  </body>\n</opml>\n"},
        {"open rows on lines of their own", "<?xml version=\"1.0\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>T</title>\n"
                                            "    <expansionState>\n      0,\n      2\n    </expansionState>\n  </head>\n  <body>\n"
                                            "    <outline text=\"a\">\n      <outline text=\"b\"/>\n    </outline>\n"
                                            "    <outline text=\"c\">\n      <outline text=\"d\"/>\n    </outline>\n"
                                            "    <outline text=\"Later\"/>\n  </body>\n</opml>\n"},
        {"no open rows, an empty tag", "<?xml version=\"1.0\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>T</title>\n"
                                       "    <expansionState/>\n  </head>\n  <body>\n    <outline text=\"a\">\n"
                                       "      <outline text=\"b\"/>\n    </outline>\n    <outline text=\"Later\"/>\n  </body>\n</opml>\n"},
        {"entities the file declares", "<?xml version=\"1.0\"?>\n<!DOCTYPE opml [\n  <!ENTITY owner \"Zo&#235; &amp; Co\">\n]>\n"
                                       "<opml version=\"2.0\">\n  <head>\n    <title>By &owner;</title>\n"
                                       "    <ownerName>&owner;</ownerName>\n    <owner name=\"&owner;\"/>\n  </head>\n  <body>\n"
                                       "    <outline text=\"One\" by=\"&owner;\"/>\n    <outline text=\"Later\"/>\n  </body>\n</opml>\n"},
        {"markup before the title, a head text on lines of its own",
         "<?xml version=\"1.0\"?>\n<opml version=\"2.0\">\n  <head>\n    <?app x?>\n    <!-- by hand -->\n    <title>T</title>\n"
         "    <description>\n      Two lines,\n      a\ttab\n    </description>\n  </head>\n  <body>\n    <outline text=\"One\"/>\n"
         "    <outline text=\"Later\"/>\n  </body>\n</opml>\n"},
        // The opml, head and body tags as written, prefixes declared on the head and the body with them.
        {"opml, head and body tags spelled their own way", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version='2.0' >\n"
                                                           "  <head >\n    <title>T</title>\n  </head>\n  <body\tclass=\"x\">\n"
                                                           "    <outline text=\"One\"/>\n    <outline text=\"Later\"/>\n"
                                                           "  </body>\n</opml>\n"},
        {"prefixes the head and body declare", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n"
                                               "  <head xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n    <title>T</title>\n"
                                               "    <dc:creator>Zo</dc:creator>\n  </head>\n"
                                               "  <body xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:x=\"urn:x\">\n"
                                               "    <outline text=\"One\" dc:date=\"2024\" x:y=\"1\"/>\n"
                                               "    <outline xmlns:dc=\"http://purl.org/dc/elements/1.1/\" text=\"Two\" dc:date=\"2025\"/>\n"
                                               "    <outline text=\"Later\"/>\n  </body>\n</opml>\n"},
        // Attributes of the head and body spelled as a save spells them, whichever reader reads the file.
        {"head and body attributes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n"
                                     "  <head xml:lang=\"en\">\n    <title>T</title>\n  </head>\n"
                                     "  <body xml:lang=\"fr\" class=\"x\">\n    <outline text=\"One\"/>\n"
                                     "    <outline text=\"Later\"/>\n  </body>\n</opml>\n"},
        {"head and body attributes, a document type", "<?xml version=\"1.0\"?>\n<!DOCTYPE opml>\n<opml version=\"1.0\">\n"
                                                      "<head id=\"h\">\n<title>T</title>\n</head>\n<body xml:space=\"preserve\">\n"
                                                      "<outline text=\"One\"/>\n<outline text=\"Later\"/>\n</body>\n</opml>\n"},
        {"title and open rows with attributes", "<?xml version=\"1.0\"?>\n<opml version=\"2.0\">\n  <head>\n"
                                                "    <title type=\"text\">T</title>\n    <expansionState k=\"1\">0</expansionState>\n"
                                                "  </head>\n  <body>\n    <outline text=\"a\">\n      <outline text=\"b\"/>\n"
                                                "    </outline>\n    <outline text=\"Later\"/>\n  </body>\n</opml>\n"},
        {"an empty title in one tag", "<opml version=\"1.0\"><head><title/></head><body><outline text=\"Later\"/></body></opml>"},
        {"opml and head tags on lines of their own, a document type, CR LF",
         "<?xml version=\"1.0\"?>\r\n<!DOCTYPE opml>\r\n<opml\r\n  version=\"1.0\"\r\n  xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\r\n"
         "<head>\r\n<title>T</title>\r\n<docs\r\n  a='1'/>\r\n</head>\r\n<body xmlns:x=\"urn:x\">\r\n<outline text=\"One\" x:y=\"1\" dc:date=\"2024\"/>\r\n"
         "<outline text=\"Later\"/>\r\n</body>\r\n</opml>\r\n"},
        {"head tags spelled their own way", "<?xml version=\"1.0\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>T</title>\n"
                                            "    <docs a='1'  b = \"&#233;\"/>\n    <ownerEmail >z@example.com</ownerEmail>\n"
                                            "    <x:meta k='v' xmlns:x=\"urn:x\">\n      <x:by name='Zo'/>\n    </x:meta>\n"
                                            "  </head>\n  <body>\n    <outline text=\"One\"/>\n    <outline text=\"Later\"/>\n"
                                            "  </body>\n</opml>\n"},
        // The declaration, comments and the opml element all on one line.
        {"one line, the declaration too", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><opml version=\"2.0\"><head><title>One</title>"
                                          "</head><body><outline text=\"One\"/><outline text=\"Later\"/></body></opml>"},
        {"one line, comments before and after the opml element", "<?xml version=\"1.0\"?><!--by x--><opml version=\"1.0\"><head/>"
                                                                 "<body><outline text=\"Later\"/></body></opml><!--end-->\n"},
        // End tags with white space inside, whichever reader reads the file.
        {"end tags with white space inside", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
                                             "    <title>Ends</title >\n  </head\t>\n  <body>\n    <outline text=\"Plan\">\n"
                                             "      <outline text=\"Step\"></outline >\n    </outline >\n"
                                             "    <outline text=\"Later\"/>\n  </body\n>\n</opml  >\n"},
        {"end tags with white space inside, a document type, CR LF, one line",
         "<?xml version=\"1.0\"?>\r\n<!DOCTYPE opml>\r\n<opml version=\"1.0\"><head><title>E</title ></head><body>"
         "<outline text='One'><outline text=\"Two\"/></outline\r\n><outline text=\"Later\"/></body ></opml >\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("foreign.opml"));
        writeFile(file, c.file);
        Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
        ASSERT_TRUE(doc);
        // Nothing in these files is beyond what a save can write back. A loss reported here would
        // mean that a user is asked about a file that in truth comes back whole.
        EXPECT_TRUE(CVOPMLExporter::lossesForOutline(doc->outline()).isEmpty());
        ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
        EXPECT_EQ(bytes(file).toStdString(), c.file.toStdString());
        // Written under another name, it is the file as it came.
        ASSERT_TRUE(save(doc.get(), path(QStringLiteral("copy.opml")), platform::Document::SaveToOperation));
        // The title in the file is kept as well: a new document takes its title from the name it
        // is saved under, but this one had its own head, or none, before.
        EXPECT_EQ(bytes(path(QStringLiteral("copy.opml"))).toStdString(), c.file.toStdString());

        // One edit: the last top row's topic.
        CVItem *last = doc->outline()->rootItem()->children().back().get();
        // The topic is kept, since the expected line is built from it below.
        const QString was = last->stringValueForOutlineColumn();
        last->setStringForColumn(was + QStringLiteral(" (done)"), doc->outline()->outlineColumn());
        ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
        doc->close();
        const QByteArray edited = bytes(file);
        xmlconformance::expectConforming(edited);
        // Split at the line feed, a line of a CR LF file keeps its carriage return at the end. So
        // a line whose break was changed to another style counts as changed.
        const QList<QByteArray> before = c.file.split('\n'), after = edited.split('\n');
        // Each case reports, rather than the first to fail ending the table.
        EXPECT_EQ(after.size(), before.size()) << edited.constData();
        if (after.size() != before.size())
            continue;
        // Compares the files line by line and collects the new form of those that differ. This
        // needs both to have the same number of lines, which is why a case with another number is
        // left above.
        QList<QByteArray> changed;
        for (qsizetype i = 0; i < before.size(); ++i)
            if (before[i] != after[i])
                changed << after[i];
        EXPECT_EQ(changed.size(), 1) << edited.constData();
        if (changed.size() != 1)
            continue;
        // A file on one line has its whole text as the changed line, so the edited attribute is
        // looked for inside it.
        EXPECT_TRUE(changed[0].contains("text=\"" + was.toLatin1() + " (done)\"")) << changed[0].constData();
        // Taking the added word away must give back the old line, which shows that the rest of the
        // row's tag was left alone. Latin-1 gives a character to each byte value, so the way to
        // QString and back changes nothing, even in a line of UTF-8.
        EXPECT_EQ(QString::fromLatin1(changed[0]).remove(QStringLiteral(" (done)")).toLatin1(),
                  before[after.indexOf(changed[0])]);
    }

    // An edited row spelled its own way is written as a save spells it; its neighbours stay.
    const QByteArray spelled = cases[5].file;
    ASSERT_TRUE(spelled.contains("note=\"it&apos;s"));
    const QString file = path(QStringLiteral("spelled.opml"));
    writeFile(file, spelled);
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    CVItem *first = doc->outline()->rootItem()->children().front().get();
    first->setStringForColumn(QStringLiteral("B > C!"), doc->outline()->outlineColumn());
    ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
    doc->close();
    QByteArray expected = spelled;
    // The edited row is written in the usual spelling: the greater-than sign and the apostrophes
    // need no escaping between double quotes. The attribute that was not edited changes its
    // spelling too, as the tag is written as a whole, but not its meaning.
    expected.replace("<outline text=\"B &gt; C\" note=\"it&apos;s &#39;q&#39;\"/>", "<outline text=\"B > C!\" note=\"it's 'q'\"/>");
    EXPECT_EQ(bytes(file).toStdString(), expected.toStdString());
}

// A body written empty in one tag stays so while no row is in it: saved
// unedited, and again once a row added is deleted.
TEST_F(ExchangeFixture, AnOPMLFilesEmptyBodyKeepsItsOneTag)
{
    const struct {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"laid out", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>None</title>\n"
                     "  </head>\n  <body/>\n</opml>\n"},
        {"end tag, one line", "<opml version=\"1.0\"><head><title>N</title></head><body></body></opml>"},
        {"attributes, blank lines, CR LF", "<?xml version=\"1.0\"?>\r\n<opml version=\"2.0\">\r\n\t<head/>\r\n\r\n"
                                           "\t<body class='x' />\r\n</opml>\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("empty.opml"));
        writeFile(file, c.file);
        Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
        ASSERT_TRUE(doc);
        CVOutline *outline = doc->outline();
        // The cases need a file that has no row at all, or the first save would not show what
        // becomes of an empty body.
        ASSERT_TRUE(outline->rootItem()->children().empty());
        ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
        EXPECT_EQ(bytes(file).toStdString(), c.file.toStdString());

        // The row is kept in a Ref for the whole pass, because it is needed again to be removed.
        const Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(QStringLiteral("New"), outline->outlineColumn());
        outline->rootItem()->addChildItem(row.get());
        ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
        // With a row in it the body needs a start tag and an end tag, so the single tag has to
        // give way. The rest of the expected layout is left to the test after this one.
        EXPECT_TRUE(bytes(file).contains("<outline text=\"New\"/>")) << bytes(file).constData();
        xmlconformance::expectConforming(bytes(file));

        // Once the row is gone, the document is back to what it read. The file must match the
        // original again, with its attributes, quotes and the space inside the tag.
        outline->rootItem()->removeChildItem(row.get());
        ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
        EXPECT_EQ(bytes(file).toStdString(), c.file.toStdString());
        doc->close();
    }
}

// Rows added to a file that had none are laid out as the file lays out its
// head: a step in from the body tag as its head's elements are from the
// head tag (tabs, four spaces), the body's own indent when the head shows
// no step, no white space at all in a file written on one line.
TEST_F(ExchangeFixture, RowsAddedToAnOPMLFileWithoutRowsFollowItsLayout)
{
    // In the first case the head has one tab and its title two, a step of one, so the row gets two
    // tabs and its child three. In the second the title is four spaces further in than the head,
    // at 6, which gives 6 for the row and 10 for the child. The empty head shows no step, and the
    // body's own tab is used.
    const struct {
        const char *name;
        QByteArray file;
        QByteArray expected;
    } cases[] = {
        {"tabs", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n\t<head>\n\t\t<title>None</title>\n\t</head>\n"
                 "\t<body/>\n</opml>\n",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n\t<head>\n\t\t<title>None</title>\n\t</head>\n"
         "\t<body>\n\t\t<outline text=\"New\">\n\t\t\t<outline text=\"Sub\"/>\n\t\t</outline>\n\t</body>\n</opml>\n"},
        {"four spaces, an empty body with its end tag",
         "<opml version=\"1.0\">\n  <head>\n      <title>N</title>\n  </head>\n  <body></body>\n</opml>\n",
         "<opml version=\"1.0\">\n  <head>\n      <title>N</title>\n  </head>\n  <body>\n      <outline text=\"New\">\n"
         "          <outline text=\"Sub\"/>\n      </outline>\n  </body>\n</opml>\n"},
        {"an empty head, tabs, CR LF", "<?xml version=\"1.0\"?>\r\n<opml version=\"2.0\">\r\n\t<head/>\r\n\t<body/>\r\n</opml>\r\n",
         "<?xml version=\"1.0\"?>\r\n<opml version=\"2.0\">\r\n\t<head/>\r\n\t<body>\r\n\t\t<outline text=\"New\">\r\n"
         "\t\t\t<outline text=\"Sub\"/>\r\n\t\t</outline>\r\n\t</body>\r\n</opml>\r\n"},
        {"one line", "<opml version=\"1.0\"><head><title>N</title></head><body></body></opml>",
         "<opml version=\"1.0\"><head><title>N</title></head><body><outline text=\"New\"><outline text=\"Sub\"/></outline></body></opml>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("empty.opml"));
        writeFile(file, c.file);
        Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
        ASSERT_TRUE(doc);
        CVOutline *outline = doc->outline();
        const Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(QStringLiteral("New"), outline->outlineColumn());
        const Ref<CVItem> sub = outline->newItem();
        sub->setStringForColumn(QStringLiteral("Sub"), outline->outlineColumn());
        row->addChildItem(sub.get());
        outline->rootItem()->addChildItem(row.get());
        // Collapsed after its child was added. The numbers of the open rows are listed in the
        // head, and with none open the head stays just as the file had it.
        row->setIsExpanded(false);
        ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
        EXPECT_EQ(bytes(file).toStdString(), c.expected.toStdString());
        xmlconformance::expectConforming(bytes(file));
        doc->close();
    }
}

// The file's spelling of its open rows stays while those rows are open;
// once others are, the head says which, and they open again.
TEST_F(ExchangeFixture, AnOPMLFilesSpellingOfItsOpenRowsGoesOnceOtherRowsOpen)
{
    // The list of open rows is written out of order, a spelling that a save would not choose. It
    // stays as long as it describes the rows that are in fact open.
    const QByteArray original = "<?xml version=\"1.0\"?>\n<opml version=\"2.0\">\n  <head>\n"
                                "    <expansionState>2, 0</expansionState>\n  </head>\n  <body>\n"
                                "    <outline text=\"a\">\n      <outline text=\"b\"/>\n    </outline>\n"
                                "    <outline text=\"c\">\n      <outline text=\"d\"/>\n    </outline>\n  </body>\n</opml>\n";
    const QString file = path(QStringLiteral("open.opml"));
    writeFile(file, original);
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    // Rows open in one pass down the outline: "2, 0" opens c alone.
    CVItem *a = doc->outline()->rootItem()->children().front().get();
    // With two top rows, the last one is c.
    CVItem *c = doc->outline()->rootItem()->children().back().get();
    EXPECT_FALSE(a->isExpanded());
    EXPECT_TRUE(c->isExpanded());
    ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
    EXPECT_EQ(bytes(file).toStdString(), original.toStdString());

    // Opens the one and closes the other, so the old list no longer fits. The row a is number 0
    // counting from the top, and the new list is that number alone.
    a->setIsExpanded(true);
    c->setIsExpanded(false);
    ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
    doc->close();
    QByteArray expected = original;
    expected.replace("<expansionState>2, 0</expansionState>", "<expansionState>0</expansionState>");
    EXPECT_EQ(bytes(file).toStdString(), expected.toStdString());
    Ref<CVDocument> again = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(again);
    // The rewritten list is read back and gives the state it was written from: a open and c
    // closed.
    EXPECT_TRUE(again->outline()->rootItem()->children().front()->isExpanded());
    EXPECT_FALSE(again->outline()->rootItem()->children().back()->isExpanded());
    again->close();
}

// White space that stood where no layout puts it stays around rows edited,
// moved, left out and added; a moved or new row stands as a save lays it out.
TEST_F(ExchangeFixture, AnOPMLFilesOwnWhiteSpaceStaysAroundEditedMovedAndNewRows)
{
    // The file has white space that no indentation explains: spaces and a tab at line ends, blank
    // lines in the head, two rows on one line. Each of the edits below touches a different one of
    // these places.
    const QByteArray original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
                                "    <title>Many</title>  \n\n  </head>\n  <body>\n    <outline text=\"A\"/>  \n"
                                "    <outline text=\"B\"/>\t\n    <outline text=\"C\"/><outline text=\"D\"/>\n"
                                "    <outline text=\"E\"/>  \n    <outline text=\"F\"/>  \n  </body>\n</opml>\n";
    const QString file = path(QStringLiteral("many.opml"));
    writeFile(file, original);
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    CVOutline *outline = doc->outline();
    CVItem *root = outline->rootItem();
    ASSERT_EQ(rows(doc.get()), (QStringList{"A", "B", "C", "D", "E", "F"}));
    // Only the topic changes, so the row remains in its place and the tab after its tag stays with
    // it.
    root->children().at(1)->setStringForColumn(QStringLiteral("B2"), outline->outlineColumn());
    // D shared a line with C. It is taken out and put first, where it gets a line of its own, and
    // C is followed by an ordinary line break.
    const Ref<CVItem> d(root->children().at(3).get());
    root->removeChildItem(d.get());
    root->insertChildItemAtIndex(d.get(), 0);
    // The index counts the rows as they stand now: D, A, B2, C, E, F, so 4 is E. Its line goes
    // together with the two spaces that ended it, while F keeps its own.
    root->removeChildItem(root->children().at(4).get()); // E
    const Ref<CVItem> g = outline->newItem();
    g->setStringForColumn(QStringLiteral("G"), outline->outlineColumn());
    root->addChildItem(g.get());
    // Confirms the order of the rows before the save, so that a failure afterwards is one of the
    // writing and not of the edits.
    ASSERT_EQ(rows(doc.get()), (QStringList{"D", "A", "B2", "C", "F", "G"}));
    ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
    doc->close();
    EXPECT_EQ(bytes(file).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
              "    <title>Many</title>  \n\n  </head>\n  <body>\n    <outline text=\"D\"/>\n    <outline text=\"A\"/>  \n"
              "    <outline text=\"B2\"/>\t\n    <outline text=\"C\"/>\n    <outline text=\"F\"/>  \n"
              "    <outline text=\"G\"/>\n  </body>\n</opml>\n");
}

// A comment or instruction before a row goes with the row; those at the end
// of a row's children stay inside it, those at the body's end stay last.
TEST_F(ExchangeFixture, CommentsAmongOPMLRowsGoWithTheRowTheyPrecede)
{
    // There is a comment or instruction in each kind of place: before a row, after the last child
    // inside a row, and after the last row of the body. The expected file shows which of them
    // travel and which stay.
    const QByteArray original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
                                "    <title>Moves</title>\n  </head>\n  <body>\n    <!-- about One -->\n"
                                "    <outline text=\"One\">\n      <outline text=\"Child\"/>\n      <!-- end of One -->\n"
                                "    </outline>\n    <?app about Two?>\n    <outline text=\"Two\"/>\n    <!-- last -->\n"
                                "  </body>\n</opml>\n";
    const QString file = path(QStringLiteral("commented.opml"));
    writeFile(file, original);
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(CVOPMLExporter::lossesForOutline(doc->outline()).isEmpty());
    CVItem *root = doc->outline()->rootItem();
    // Both rows are taken as Refs before the tree changes, as neither has a parent for part of the
    // way.
    const Ref<CVItem> one(root->children().at(0).get());
    const Ref<CVItem> child(one->children().at(0).get());
    // Without its child, One has only the comment inside it. It must still be written with a start
    // and an end tag, or the comment would have nowhere to stand.
    one->removeChildItem(child.get());
    root->removeChildItem(one.get());
    root->addChildItem(one.get()); // One, now without children, after Two
    ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
    doc->close();
    const QByteArray saved = bytes(file);
    xmlconformance::expectConforming(saved);
    // The comment about One has moved down with its row, and the instruction about Two is now
    // first. The last comment belongs to the body and stays behind the row that was added at the
    // end.
    EXPECT_EQ(saved.toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"
                                   "    <title>Moves</title>\n  </head>\n  <body>\n    <?app about Two?>\n"
                                   "    <outline text=\"Two\"/>\n    <!-- about One -->\n    <outline text=\"One\">\n"
                                   "      <!-- end of One -->\n    </outline>\n    <!-- last -->\n  </body>\n</opml>\n");
}

// A UTF-16 file comes back in UTF-16 with its byte order mark, byte for
// byte; an edit changes only its row's line.
TEST_F(ExchangeFixture, OPMLInUTF16SavesBackInUTF16)
{
    // The text mixes scripts and a character that takes a surrogate pair in UTF-16. The row in
    // single quotes is not edited and shows that its spelling is kept, while the last one is
    // changed.
    const QString markup = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\r\n<opml version=\"2.0\">\r\n  <head>\r\n"
                                          "    <title>Caf\u00e9 \u65e5\u672c</title>\r\n  </head>\r\n  <body>\r\n"
                                          "    <outline text='\u041c\u043e\u0441\u043a\u0432\u0430'/>\r\n"
                                          "    <outline text=\"Later \U0001F600\"/>\r\n  </body>\r\n</opml>\r\n");
    const struct {
        const char *name;
        QString declared;
        QStringConverter::Encoding encoding;
    } cases[] = {
        {"little-endian", QStringLiteral("UTF-16"), QStringConverter::Utf16LE},
        {"big-endian", QStringLiteral("utf-16"), QStringConverter::Utf16BE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case. An encoder writes the byte order mark at the start of its first
        // output only, so one used a second time would leave it out.
        QStringEncoder encoder(c.encoding, QStringConverter::Flag::WriteBom);
        const QByteArray original = encoder.encode(markup.arg(c.declared));
        const QString file = path(QStringLiteral("wide.opml"));
        writeFile(file, original);
        Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
        ASSERT_TRUE(doc);
        ASSERT_EQ(rows(doc.get()).size(), 2);
        ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
        // Printed in hexadecimal because every second byte of the markup is zero and the mark
        // cannot be seen in a text.
        EXPECT_EQ(bytes(file).toHex(' ').toStdString(), original.toHex(' ').toStdString());

        CVItem *last = doc->outline()->rootItem()->children().back().get();
        last->setStringForColumn(last->stringValueForOutlineColumn() + QStringLiteral(" \u2603"), doc->outline()->outlineColumn());
        ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
        doc->close();
        QString expected = markup.arg(c.declared);
        expected.replace(QStringLiteral("Later \U0001F600"), QStringLiteral("Later \U0001F600 \u2603"));
        // A fresh encoder once more, for the sake of the mark. Its encode() returns a helper
        // object, which has to be turned into a QByteArray before toHex() can be called on it.
        EXPECT_EQ(bytes(file).toHex(' ').toStdString(), QStringEncoder(c.encoding, QStringConverter::Flag::WriteBom)
                                                            .encode(expected).operator QByteArray().toHex(' ').toStdString());
        Ref<CVDocument> again = open(file, CVOPMLDocumentType);
        ASSERT_TRUE(again);
        EXPECT_EQ(rows(again.get()).back(), QStringLiteral("Later \U0001F600 \u2603"));
        again->close();
    }

    // A declaration naming an encoding no reader knows is not written back: every other reader would refuse the file.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QString file = path(QStringLiteral("misnamed.opml"));
    // The bytes are good UTF-16 with a mark, so the file can be read, but the name in its
    // declaration is not that of any encoding.
    writeFile(file, encoder.encode(markup.arg(QStringLiteral("UTF-12"))));
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
    doc->close();
    // Qt's reader stands for the other programs: it goes through the saved file to the end and
    // fails if the declared encoding means nothing to it.
    QXmlStreamReader reader(bytes(file));
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
}

// Rows deleted or moved take their own lines and nothing else; a file saved
// under a new name is the file it was with just those lines.
TEST_F(ExchangeFixture, OPMLRowsMovedOrDeletedChangeOnlyTheirLines)
{
    // Two rows are in single quotes and one has a reference for a letter, so a row that was
    // written anew would be noticed by its spelling.
    const QByteArray original = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE opml>\n<opml version=\"2.0\">\n"
                                "  <head>\n    <title>Moves</title>\n  </head>\n  <body>\n"
                                "    <outline text='One' x='1'/>\n"
                                "    <outline text='Two &#233;'/>\n"
                                "    <outline text=\"Three\" x=\"3\"/>\n"
                                "    <outline text='Four'/>\n  </body>\n</opml>\n";
    const QString file = path(QStringLiteral("moves.opml"));
    writeFile(file, original);
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    CVItem *root = doc->outline()->rootItem();
    // Both rows are looked up before the first removal, while their indexes still hold.
    const Ref<CVItem> one(root->children().at(0).get()), two(root->children().at(1).get());
    root->removeChildItem(two.get()); // deleted
    root->removeChildItem(one.get());
    // One is added at the end without an edit. Its tag keeps its single quotes and its attribute
    // at the new place, which the expected text below shows.
    root->addChildItem(one.get()); // moved to the end
    const QString renamed = path(QStringLiteral("moved.opml"));
    // SaveAsOperation with a new name: the changed outline goes into the new file, and the one
    // that was opened has to stay as it was.
    ASSERT_TRUE(save(doc.get(), renamed, platform::Document::SaveAsOperation)) << doc->lastError().toStdString();
    doc->close();
    EXPECT_EQ(bytes(renamed).toStdString(),
              QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE opml>\n<opml version=\"2.0\">\n"
                         "  <head>\n    <title>Moves</title>\n  </head>\n  <body>\n"
                         "    <outline text=\"Three\" x=\"3\"/>\n"
                         "    <outline text='Four'/>\n"
                         "    <outline text='One' x='1'/>\n  </body>\n</opml>\n")
                  .toStdString());
    EXPECT_EQ(bytes(file), original);
}

// A byte its encoding leaves undefined (0xBE in ISO Latin 3) reads as a
// replacement character, which a comment cannot write back as a reference:
// the save goes in UTF-8, declared so, rather than failing.
TEST_F(ExchangeFixture, AnOPMLFileWhoseCommentsItsEncodingCannotWriteSavesInUTF8)
{
    const QString file = path(QStringLiteral("latin3.opml"));
    // The title is given in two pieces because an escape in hexadecimal takes in the digits after
    // it: written in one, the letter a would become part of the number. FD is the letter ŭ in ISO
    // Latin 3, which shows that the good letters are still read rightly.
    writeFile(file, "<?xml version=\"1.0\" encoding=\"ISO-8859-3\"?>\n<!-- odd \xBE byte -->\n<opml version=\"1.0\">\n"
                    "  <head>\n    <title>Ca\xE7" "a</title>\n  </head>\n  <body>\n    <outline text=\"\xFD\"/>\n  </body>\n</opml>\n");
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
    doc->close();
    const QByteArray saved = bytes(file);
    xmlconformance::expectConforming(saved);
    // The comment now has EF BF BD, the replacement character in UTF-8, and the declaration names
    // the encoding that the file is really in. Both have to change together, or the next reader
    // would go wrong.
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- odd \xEF\xBF\xBD byte -->\n")) << saved.constData();
    EXPECT_TRUE(saved.contains("<title>Ca\xC3\xA7" "a</title>")) << saved.constData();
    // The row's letter was one byte in the old file and is C5 AD in UTF-8, the same character.
    EXPECT_TRUE(saved.contains("<outline text=\"\xC5\xAD\"/>")) << saved.constData();
}

// Half a surrogate pair in a wide file's instruction reads; a save writes it
// as the replacement character rather than failing.
TEST_F(ExchangeFixture, AWideOPMLFileWithHalfASurrogatePairSaves)
{
    const QString file = path(QStringLiteral("half.opml"));
    // The instruction is cut in two here, before and after the place for the half pair, because a
    // damaged character is better put in as bytes than written into a text.
    const QString before = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<?pi a");
    const QString after = QStringLiteral(" b?>\n<opml version=\"1.0\"><body><outline text=\"a\"/></body></opml>\n");
    // The mark for little-endian. The texts are added below as they lie in memory, two bytes for
    // each unit, so this holds on a machine that stores the low byte first.
    QByteArray data("\xFF\xFE", 2);
    data += QByteArray(reinterpret_cast<const char *>(before.utf16()), before.size() * 2);
    // The bytes of U+D800, the first half of a pair, low byte first. The length must be given, as
    // the first of them is zero and would end a C string at once.
    data += QByteArray("\x00\xD8", 2);
    data += QByteArray(reinterpret_cast<const char *>(after.utf16()), after.size() * 2);
    writeFile(file, data);
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
    doc->close();
    const QByteArray saved = bytes(file);
    xmlconformance::expectConforming(saved);
    QXmlStreamReader reader(saved);
    // Moves on to the first instruction. The declaration at the top of a file is reported as the
    // start of the document and is not mistaken for one.
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::ProcessingInstruction) {
    }
    EXPECT_EQ(reader.processingInstructionData().toString(), QStringLiteral("a\uFFFD b"));
}

// Corvel's column list in a head names each column's attribute: a name no
// XML reader takes there is not written as one; the column gets its own.
TEST_F(ExchangeFixture, AColumnListedUnderANameNoXMLTakesIsWrittenUnderItsOwn)
{
    const QString file = path(QStringLiteral("listed.opml"));
    // The second column is listed under a name with a greater-than sign and a brace, neither of
    // which may appear in a name in XML. Through its entity the sign is read without an error, so
    // the trouble would start only at the next save.
    writeFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"1.0\">\n  <head>\n"
                    "    <corvel:columns xmlns:corvel=\"http://www.varngroup.com/namespace/Corvel/opml-columns\">\n"
                    "      <corvel:column attribute=\"text\" title=\"text\"/>\n"
                    "      <corvel:column attribute=\"Don&gt;}\" title=\"Done\"/>\n"
                    "    </corvel:columns>\n  </head>\n  <body>\n    <outline text=\"a\"/>\n  </body>\n</opml>\n");
    Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
    ASSERT_TRUE(doc);
    // The column has been read in spite of its odd attribute name and is found by its title.
    CVColumn *done = doc->outline()->columnWithTitle(QStringLiteral("Done"));
    ASSERT_TRUE(done);
    // Gives the column a value, so that its attribute has to be written in the row. The name is
    // then made from the title Done.
    doc->outline()->rootItem()->children().front()->setStringForColumn(QStringLiteral("yes"), done);
    ASSERT_TRUE(save(doc.get(), doc->fileName())) << doc->lastError().toStdString();
    doc->close();
    const QByteArray saved = bytes(file);
    xmlconformance::expectConforming(saved);
    EXPECT_TRUE(saved.contains("<outline text=\"a\" Done=\"yes\"/>")) << saved.constData();
}

// What a save cannot write back (text or other elements between the rows,
// a prefix given two namespaces) is said before the file is written.
TEST_F(ExchangeFixture, AnOPMLSaveSaysFirstWhatItCannotWriteBack)
{
    // The loss is a piece of the alert's message, and nullptr means that the save goes through
    // without a question. Pairs of cases lie close together: an element in a row is kept where a
    // save can write it as it stood, but is a loss beside the row's tag or under a prefix that the
    // row declares.
    struct Case {
        const char *name;
        QByteArray data;
        const char *loss; // nullptr: nothing to say
    };
    const Case cases[] = {
        {"comment between rows", "<opml><body><outline text=\"a\"/><!-- b --><outline text=\"c\"/></body></opml>", nullptr},
        {"comment inside a row", "<opml><body><outline text=\"a\"><!-- b --><outline text=\"c\"/></outline></body></opml>", nullptr},
        {"element inside a row", "<opml><body><outline text=\"a\"><item x=\"1\"/></outline></body></opml>", nullptr},
        {"text inside a row", "<opml><body><outline text=\"a\">words</outline></body></opml>", nullptr},
        {"a comment, then an element at the body's end", "<opml><body><outline text=\"a\"/><!-- b --><c/></body></opml>", nullptr},
        // Where a save would write them otherwise, or they would not read alone.
        {"an element beside a row's tag", "<opml>\n<body>\n  <outline text=\"a\"><item/>\n  </outline>\n</body>\n</opml>",
         "elements"},
        {"text on a line with a row", "<opml>\n<body>\n  words <outline text=\"a\"/>\n</body>\n</opml>", "text"},
        {"an element under a prefix its row declares",
         "<opml>\n<body>\n  <outline xmlns:x=\"urn:x\" text=\"a\">\n    <x:item/>\n  </outline>\n</body>\n</opml>", "elements"},
        {"text with an entity no one declared", "<opml>\n<body>\n  a&nbsp;b\n  <outline text=\"a\"/>\n</body>\n</opml>", "text"},
        {"comment in a head element", "<opml><head><ownerName>o<!-- c --></ownerName></head><body/></opml>", "comments"},
        {"one prefix, two namespaces",
         "<opml xmlns:x=\"urn:one\"><body><outline xmlns:x=\"urn:two\" text=\"a\" x:y=\"1\"/></body></opml>", "namespaces"},
        {"a row's default namespace", "<opml><body><outline xmlns=\"urn:x\" text=\"a\"/></body></opml>", "namespaces"},
        {"the opml element's default namespace again",
         "<opml xmlns=\"urn:o\"><body><outline xmlns=\"urn:o\" text=\"a\"/></body></opml>", nullptr},
        {"comments around and in the head", "<!-- a --><opml><head><!-- b --></head><body><outline text=\"a\"/></body></opml><!-- c -->", nullptr},
        {"a row's own prefix", "<opml><body><outline xmlns:x=\"urn:x\" text=\"a\" x:y=\"1\"/></body></opml>", nullptr},
        {"comments around a body", "<opml><!-- a --><body><outline text=\"a\"/></body><!-- c --></opml>", nullptr},
        // A save writes a comment on a line of its own: this one, beside a row's tag, it cannot keep.
        {"a comment on a row's line", "<opml>\n<body>\n  <outline text=\"a\"/> <!-- b -->\n  <outline text=\"c\"/>\n</body>\n</opml>",
         "comments"},
        {"text in the opml element", "<opml>\n  words\n  <body>\n    <outline text=\"a\"/>\n  </body>\n</opml>", "text"},
        {"an element beside the head and the body",
         "<opml>\n  <head/>\n  <body>\n    <outline text=\"a\"/>\n  </body>\n  <extra/>\n</opml>", "elements"},
        {"text in the head itself",
         "<opml>\n  <head>\n    words\n    <title>t</title>\n  </head>\n  <body>\n    <outline text=\"a\"/>\n  </body>\n</opml>",
         "text"},
        {"a comment beside the head's tag", "<opml>\n  <!-- a --> <head/>\n  <body>\n    <outline text=\"a\"/>\n  </body>\n</opml>",
         "comments"},
        // Letters by their HTML names, which feed readers write: read, but written back as the letters.
        {"an HTML name in a row", "<opml>\n  <body>\n    <outline text=\"caf&eacute;\"/>\n  </body>\n</opml>", "HTML names"},
        {"an HTML name in the head's text",
         "<opml>\n  <head>\n    <title>Caf&eacute;</title>\n  </head>\n  <body>\n    <outline text=\"a\"/>\n  </body>\n</opml>",
         "HTML names"},
        {"an HTML name in a head element's attribute",
         "<opml>\n  <head>\n    <docs href=\"caf&eacute;\"/>\n  </head>\n  <body>\n    <outline text=\"a\"/>\n  </body>\n</opml>",
         "HTML names"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("losses.opml"));
        writeFile(file, c.data);
        Ref<CVDocument> doc = open(file, CVOPMLDocumentType);
        ASSERT_TRUE(doc);
        QList<platform::Alert> seen;
        // Every alert is cancelled, so a case with a loss leaves its file unwritten.
        platform::Alert::Driver previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
            seen.append(alert);
            return platform::Alert::AlternateReturn;
        });
        doc->saveDocument(nullptr);
        // The old driver is put back before anything is checked. The lambda refers to the list of
        // this pass, and a check that ends the test early must not leave it in use.
        platform::Alert::setDriver(previous);
        if (c.loss) {
            ASSERT_EQ(seen.size(), 1);
            EXPECT_TRUE(seen[0].message().contains(QString::fromLatin1(c.loss))) << seen[0].message().toStdString();
            EXPECT_EQ(bytes(file), c.data) << "cancelled: nothing written";
        } else {
            EXPECT_TRUE(seen.isEmpty());
            // These small files gain something in a save, so bytes that differ show that it took
            // place. A save that quietly did nothing would otherwise pass as one without a
            // question.
            EXPECT_NE(bytes(file), c.data);
            xmlconformance::expectConforming(bytes(file));
        }
        doc->close();
    }
}

TEST_F(ExchangeFixture, UnicodeTextFilesOpenRightlyWithMacRomanAsTheDefaultEncoding)
{
    // Mac Roman has a character for each of the 256 byte values, so reading with it does not fail
    // but gives wrong letters. The Unicode files must therefore be recognised before the default
    // is tried.
    platform::UserDefaults::standardUserDefaults().setObjectForKey(
        platform::TextEncoding::defaultValueForEncoding(platform::CFStringEncodingMacRoman), QStringLiteral("CVDefaultStringEncoding"));
    // The accents are in UTF-8 and UTF-16 alike, and the dash and the Japanese text lie far
    // outside Mac Roman. The tab checks at the same time that levels are found in the decoded
    // text.
    const QString text = QStringLiteral("Caf\u00e9\n\tZo\u00eb \u2014 \u65e5\u672c\n");
    // Three ways to store the same text: UTF-16 with a mark, UTF-8 without one, and UTF-16 without
    // one. In the last nothing but the pattern of the bytes tells what it is. The UTF-16 bytes are
    // taken from memory as they are, low byte first, to fit the mark FF FE.
    const struct {
        const char *file;
        QByteArray data;
    } cases[] = {
        {"utf16.txt", QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)},
        {"utf8.txt", text.toUtf8()},
        // Some Windows tools leave the mark out.
        {"utf16-unmarked.txt", QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(path(QString::fromLatin1(c.file)), c.data);
        Ref<CVDocument> doc = open(path(QString::fromLatin1(c.file)), NSStringPboardType);
        ASSERT_TRUE(doc);
        EXPECT_EQ(describe(doc.get()), QStringLiteral("Topic\nCaf\u00e9+\n  Zo\u00eb \u2014 \u65e5\u672c\n"));
    }
    // Bytes that are not UTF-8 are the default's.
    writeFile(path(QStringLiteral("roman.txt")), "caf\x8E");
    // The byte 8E is é in Mac Roman and cannot stand alone in UTF-8. Here the default has to be
    // used, so recognising Unicode must not go so far as to take any text for it.
    Ref<CVDocument> roman = open(path(QStringLiteral("roman.txt")), NSStringPboardType);
    ASSERT_TRUE(roman);
    EXPECT_EQ(rows(roman.get()), QStringList{QStringLiteral("caf\u00e9")});
}

TEST_F(ExchangeFixture, FilesPastTheImportBoundsDoNotOpenAndSayWhy)
{
    // Builds a text and an OPML file with the same nesting. The loops include the bound itself, so
    // there is one row more than MaxDepth, each inside the one before.
    QByteArray text, opml = "<opml><body>";
    for (int i = 0; i <= CVImportLimits::MaxDepth; ++i) {
        // Row i has i tabs in front, so it lies directly under row i - 1. The levels run from 0 to
        // MaxDepth.
        text += QByteArray(i, '\t') + "r\n";
        opml += "<outline text=\"r\">";
    }
    // As many end tags as there were start tags. The file must be well-formed, or it would be
    // refused for that and the depth would not be tested.
    for (int i = 0; i <= CVImportLimits::MaxDepth; ++i)
        opml += "</outline>";
    opml += "</body></opml>";
    const struct {
        const char *file;
        QString type;
        QByteArray data;
    } cases[] = {
        {"deep.txt", NSStringPboardType, text},
        {"deep.opml", CVOPMLDocumentType, opml},
    };
    ScriptedUser user;
    platform::DocumentController *controller = platform::DocumentController::shared();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(path(QString::fromLatin1(c.file)), c.data);
        // Opened through the controller, since it is the one that puts the reason before the user.
        // The message is taken out of the list when it has been checked, ready for the second
        // file.
        EXPECT_FALSE(controller->openDocumentWithContentsOfFileDisplay(path(QString::fromLatin1(c.file)), false));
        ASSERT_EQ(user.alertMessages.size(), 1);
        EXPECT_TRUE(user.alertMessages.takeFirst().contains(CVImportLimits::tooDeepReason()));
    }
}

TEST_F(ExchangeFixture, ATrackListOpensByItsContentWithItsFirstLineAsTitles)
{
    // Two files with the same extension and tabs in both. One has the columns of a track list and
    // gets a type of its own, the other is an ordinary table and remains tabbed text, so the
    // decision comes from the content.
    const QString list = QStringLiteral("Name\tArtist\tAlbum\tTime\nSo What\tMiles Davis\tKind of Blue\t9:22\n"
                                        "Blue in Green\tMiles Davis\tKind of Blue\t5:37\n");
    // Written in UTF-16 with a mark, so the content has to be decoded before the type can be told
    // from its first line.
    writeFile(path(QStringLiteral("Library.txt")),
              QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(list.utf16()), list.size() * 2));
    writeFile(path(QStringLiteral("Names.txt")), "Name\tPhone\nAnn\t555\n");
    platform::DocumentController *controller = platform::DocumentController::shared();
    EXPECT_EQ(controller->typeForFile(path(QStringLiteral("Library.txt"))), CViTunesExportDocumentType);
    EXPECT_EQ(controller->typeForFile(path(QStringLiteral("Names.txt"))), NSStringPboardType);
    // The type can be opened but not written, so it must not be offered among the exports.
    EXPECT_FALSE(CVDocumentExchange::exportTypes().contains(CViTunesExportDocumentType));

    platform::Document *opened = controller->openDocumentWithContentsOfFileDisplay(path(QStringLiteral("Library.txt")), false);
    // The controller returns the base type. The cast gives a null pointer if nothing was opened,
    // and the check after it then prints the controller's reason.
    auto *doc = dynamic_cast<CVDocument *>(opened);
    ASSERT_TRUE(doc) << controller->lastOpenError().toStdString();
    EXPECT_EQ(describe(doc), QStringLiteral("Name|Artist|Album|Time\nSo What|Miles Davis|Kind of Blue|9:22\n"
                                            "Blue in Green|Miles Davis|Kind of Blue|5:37\n"));
    // The document is of the native type and has no file, so a save asks for a name and does not
    // write over the track list.
    EXPECT_EQ(doc->fileType(), CVXMLDocumentType);
    EXPECT_TRUE(doc->fileName().isEmpty());
}

TEST_F(ExchangeFixture, TheExportPanelSaysWhenCollapsedRowsAreLeftOut)
{
    // The rich outline has one collapsed row with a child, which is what the note in the panel is
    // about. With all rows open there would be nothing to say.
    Ref<CVDocument> doc = richDocument();
    QMap<QString, QString> notes;
    platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
        auto *save = dynamic_cast<platform::SavePanel *>(&panel);
        if (save && save->hasFormatPopUp())
            for (const QString &type : {CVOPMLDocumentType, NSStringPboardType, CVRTFPboardType, CVXMLDocumentType}) {
                // Selecting a format changes the note at once, so it is read for each type while
                // the panel is still there. The panel is then cancelled, and no file is written.
                save->formatPopUp()->setCurrentIndex(save->formatPopUp()->findData(type));
                notes.insert(type, save->formatNote());
            }
        return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
    });
    doc->runModalSavePanelForSaveOperation(platform::Document::SaveToOperation, nullptr);
    platform::Panel::setDriver(nullptr);
    const QString leftOut = QStringLiteral("Rows inside collapsed rows are left out of this format. Expand them first to include them.");
    EXPECT_EQ(notes.value(NSStringPboardType), leftOut);
    EXPECT_EQ(notes.value(CVRTFPboardType), leftOut);
    // OPML and the native format keep the rows inside collapsed ones, so for them the note is
    // empty.
    EXPECT_EQ(notes.value(CVOPMLDocumentType), QString());
    EXPECT_EQ(notes.value(CVXMLDocumentType), QString());
}

} // namespace




// A list another program wrote, its edits back from an untitled backup (a
// crash): saved back into its file it is still that list, and a version
// another program wrote since is asked about, as in the session that read it.
TEST_F(ExchangeFixture, AListBackFromItsBackupSavesIntoItsFileAsTheSessionThatReadItWould)
{
    const QString file = path(QStringLiteral("List.txt"));
    // Alpha ends with two spaces and beta has four in front of its dash. These details are not
    // part of the outline, so they can come back only if the backup carries the form of the file
    // along with the rows.
    const QByteArray list = "- alpha  \n    - beta\n- gamma\n";
    writeFile(file, list);
    Ref<CVDocument> read = open(file, NSStringPboardType);
    ASSERT_TRUE(read);
    addRow(read.get(), QStringLiteral("delta"));
    // Marks the edit before the backup is written. The document came from a text file and counts
    // as untitled, so its backup is listed by an identifier and not found beside the file.
    read->updateChangeCount(platform::Document::ChangeDone);
    read->performAutosave();
    const QStringList left = CVAutosaveBackups::untitledBackupIdentifiers();
    // Exactly one backup has to be there, as the restore below takes the first and would otherwise
    // open one that belongs to something else.
    ASSERT_EQ(left.size(), 1);

    // Makes a new document from the backup, as the program would after a crash. It can be called
    // again, and each document starts from what the backup says, without knowing what another
    // restored one has saved since. The name List shows that the origin of the text was kept.
    const auto restore = [&] {
        auto restored = platform::make<CVDocument>();
        EXPECT_TRUE(restored->readFromUntitledBackup(left.first())) << restored->lastError().toStdString();
        EXPECT_EQ(restored->displayName(), QStringLiteral("List"));
        return restored;
    };
    Ref<CVDocument> first = restore();
    first->setFileType(NSStringPboardType);
    // The file is still the one that was read, so the save goes through unasked. The line of alpha
    // keeps its two spaces, and delta takes the dash of its siblings.
    ASSERT_TRUE(save(first.get(), file, platform::Document::SaveToOperation)) << first->lastError().toStdString();
    EXPECT_EQ(bytes(file), QByteArray("- alpha  \n    - beta\n- gamma\n- delta\n"));
    EXPECT_TRUE(user.alertTitles.isEmpty()) << user.alertTitles.join(u'\n').toStdString();

    // Rewritten by another program before the restore: asked about, and once
    // agreed to, the rows take the list's indent and marker.
    writeFile(file, "- alpha\n- from another program\n");
    // Restored a second time from the same backup, whose note describes the first list. The bytes
    // on disk no longer match that note, even though this document has not seen the file before.
    Ref<CVDocument> restored = restore();
    restored->setFileType(NSStringPboardType);
    // The answers are used in order. In this alert the default button is Cancel, so the file must
    // keep the other program's text; the next attempt gets the alternate button and writes.
    user.alertAnswers = {platform::Alert::DefaultReturn}; // Cancel
    EXPECT_FALSE(save(restored.get(), file, platform::Document::SaveToOperation));
    ASSERT_EQ(user.alertTitles.size(), 1);
    EXPECT_TRUE(user.alertTitles[0].contains(QStringLiteral("changed by another program"))) << user.alertTitles[0].toStdString();
    EXPECT_EQ(bytes(file), QByteArray("- alpha\n- from another program\n"));
    user.alertAnswers = {platform::Alert::AlternateReturn}; // Save Anyway
    ASSERT_TRUE(save(restored.get(), file, platform::Document::SaveToOperation)) << restored->lastError().toStdString();
    // The rows are those of the backup and the line of the other program is gone. Alpha has lost
    // its two spaces, as the lines they belonged to are no longer in the file, but the four spaces
    // before beta and the dashes are still written.
    EXPECT_EQ(bytes(file), QByteArray("- alpha\n    - beta\n- gamma\n- delta\n"));
    restored->close();
    first->close();
    read->close();
}
