#include "XMLTestSupport.h"

#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/Exception.h"
#include "XML/CVOutlineDocumentXML.h"
#include "XML/CVXMLFormat.h"
#include "Varn/Foundation/VFXMLDocument.h"

using namespace xmltest;

namespace {

const QByteArray prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE outline PUBLIC \"-//varngroup.com//DTD OUTLINE 3.0//EN\" "
                          "\"http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd\">\n";
const QByteArray rootStart = "<outline xmlns=\"http://www.varngroup.com/namespace/Corvel/v3\">";

// A small native document around the given parts.
QByteArray document(const QByteArray &body, const QByteArray &instructions = QByteArray())
{
    return prolog + instructions + rootStart + body + "</outline>";
}

const QByteArray twoColumns = "<columns>"
                              "<column id=\"n\" type=\"text\" width=\"18\" minimum-width=\"18\" maximum-width=\"18\" text-export-width=\"1\" is-note-column=\"yes\"><title><text/></title></column>"
                              "<column id=\"t\" type=\"text\" width=\"100\" minimum-width=\"13\" maximum-width=\"1000\" text-export-width=\"40\" is-outline-column=\"yes\"><title><text><run><lit>Topic</lit></run></text></title></column>"
                              "<column id=\"c\" type=\"number\" width=\"100\" minimum-width=\"13\" maximum-width=\"1000\" text-export-width=\"40\"><title><text><run><lit>Cost</lit></run></text></title></column>"
                              "</columns>";

Ref<CVOutline> load(const QByteArray &xml, QString *reason = nullptr)
{
    return readDocument(platform::FileWrapper::createRegularFileWithContents(xml).get(), nullptr, reason);
}

struct Refusal {
    const char *name;
    QByteArray data;
    const char *reason;
};

QByteArray fixtureXML()
{
    Fixture f = makeRichFixture();
    return CVOutlineXML::xmlRepresentation(f.outline.get());
}

QByteArray replaced(QByteArray data, const QByteArray &from, const QByteArray &to)
{
    EXPECT_TRUE(data.contains(from)) << from.toStdString();
    return data.replace(from, to);
}

QByteArray deeplyNested(int depth)
{
    QByteArray body = "<settings/><editor/>" + twoColumns + "<root>";
    for (int i = 0; i < depth; ++i)
        body += "<item><children>";
    body += "<item/>";
    for (int i = 0; i < depth; ++i)
        body += "</children></item>";
    return document(body + "</root>");
}

} // namespace

// Each reason is logged, kept for the caller, and the outline read into is unchanged.
TEST(CVXMLImporterTest, RefusedFilesLeaveTheOutlineUntouched)
{
    const QByteArray good = fixtureXML();
    const Refusal refusals[] = {
        {"root", replaced(replaced(good, "<outline xmlns", "<outlines xmlns"), "</outline>", "</outlines>"),
         "Root element name is 'outlines', but we expected 'outline'"},
        {"namespace", replaced(good, "namespace/Corvel/v3\"", "namespace/Other\""),
         "Root element namespace is 'http://www.varngroup.com/namespace/Other', but we expected "},
        {"newer version without prompt", replaced(good, "namespace/Corvel/v3\"", "namespace/Corvel/v4\""),
         "Root element namespace is 'http://www.varngroup.com/namespace/Corvel/v4'"},
        {"public id", replaced(good, "DTD OUTLINE 3.0", "DTD OUTLINE 2.0"), "File has public ID of '-//varngroup.com//DTD OUTLINE 2.0//EN'"},
        {"system id", replaced(good, "xmloutline-v3.dtd", "other.dtd"), "File has system ID of 'http://www.varngroup.com/namespace/Corvel/other.dtd'"},
        {"no doctype", replaced(good, prolog.mid(39), QByteArray("\n")), "File has system ID of ''"},
        {"formatted numbers", replaced(good, "<outline xmlns", "<?cv-formatted-numbers?>\n<outline xmlns"),
         "File contains pre-formatted numbers"},
        {"truncated", good.left(good.size() / 2), "Unable to"},
        {"not XML", QByteArray("Just some text, not ours."), ""},
        {"empty", QByteArray(), "No data to read"},
        {"deep", deeplyNested(3000), ""},
        {"formatted dates", replaced(good, "<outline xmlns", "<?cv-date-format formatted?>\n<outline xmlns"),
         "Preformatted date values are lossy"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        Fixture f = makeRichFixture();
        const QByteArray before = CVOutlineXML::xmlRepresentation(f.outline.get());
        const qsizetype rowsBefore = f.outline->rootItem()->recursiveChildrenCount();
        LogCapture log;
        CVXMLImporter importer(f.outline.get(), nullptr, false, false);
        EXPECT_FALSE(importer.loadXMLRepresentation(r.data));
        EXPECT_TRUE(importer.failureReason().contains(QString::fromUtf8(r.reason))) << importer.failureReason().toStdString();
        EXPECT_FALSE(importer.failureReason().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("Exception while loading document: ")));
        EXPECT_EQ(f.outline->rootItem()->recursiveChildrenCount(), rowsBefore);
        EXPECT_EQ(CVOutlineXML::xmlRepresentation(f.outline.get()), before);
    }
}

// Native files are parsed once, row by row; what is wrong near their end is
// still found before the outline changes, for the reason the whole-tree parse
// gives, whether the outline read into is new or already holds rows.
TEST(CVXMLImporterTest, RefusalsFoundLateLeaveTheOutlineUntouched)
{
    const QByteArray good = fixtureXML();
    const qsizetype lastRowEnd = good.lastIndexOf("</item>");
    ASSERT_GT(lastRowEnd, 0);
    const auto inLastRow = [&](const QByteArray &inserted) {
        return QByteArray(good).insert(lastRowEnd, inserted);
    };
    QByteArray deepRow;
    for (int i = 0; i < 3000; ++i)
        deepRow += "<children><item>";
    // Internal entities expanding far beyond what the file's size allows.
    QByteArray entities = "[<!ENTITY a \"" + QByteArray(1000, 'a') + "\">";
    entities += "<!ENTITY b \"" + QByteArray("&a;").repeated(1000) + "\">]>";
    const QByteArray expanding = replaced(good, "xmloutline-v3.dtd\">", "xmloutline-v3.dtd\" " + entities);
    const qsizetype expandingRowEnd = expanding.lastIndexOf("</item>");
    const Refusal refusals[] = {
        {"cut in the last row", good.left(lastRowEnd), "Unable to parse the XML data"},
        {"cut before the root ends", good.left(good.lastIndexOf("</outline>")), "Unable to parse the XML data"},
        {"character XML cannot carry in the last row", inLastRow("<note><text><run><lit>\x01</lit></run></text></note>"), ""},
        {"mismatched tag in the last row", inLastRow("<values></value>"), "Unable to parse the XML data"},
        {"nested too deep in the last row", inLastRow(deepRow), "nested deeper than"},
        {"a second root after the root", good + "<outline/>", "Unable to parse the XML data"},
        {"junk after the root", good + "junk", "Unable to parse the XML data"},
        {"entity text beyond the bound in the last row",
         QByteArray(expanding).insert(expandingRowEnd, QByteArray("&b;").repeated(20)), ""},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        QString wholeReason;
        try {
            VFXMLDocument whole(r.data, CVOutlineXML::whitespaceBehavior());
            ADD_FAILURE() << "the whole tree was read";
        } catch (const platform::Exception &e) {
            wholeReason = e.reason();
        }
        for (const bool fresh : {false, true}) {
            SCOPED_TRACE(fresh ? "new outline" : "outline with rows");
            Ref<CVOutline> outline = fresh ? make<CVOutline>(nullptr) : makeRichFixture().outline;
            const QByteArray before = CVOutlineXML::xmlRepresentation(outline.get());
            const qsizetype rowsBefore = outline->rootItem()->recursiveChildrenCount();
            const qsizetype columnsBefore = outline->columnCount();
            const bool queuingBefore = outline->isQueuingNotifications();
            LogCapture log;
            CVXMLImporter importer(outline.get(), nullptr, false, false);
            EXPECT_FALSE(importer.loadXMLRepresentation(r.data));
            EXPECT_EQ(importer.failureReason(), wholeReason);
            EXPECT_TRUE(importer.failureReason().contains(QString::fromUtf8(r.reason))) << importer.failureReason().toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("Exception while loading document: ") + wholeReason));
            EXPECT_EQ(outline->isQueuingNotifications(), queuingBefore);
            EXPECT_EQ(outline->rootItem()->recursiveChildrenCount(), rowsBefore);
            EXPECT_EQ(outline->columnCount(), columnsBefore);
            EXPECT_EQ(CVOutlineXML::xmlRepresentation(outline.get()), before);
        }
    }
}

// Faults only the loading of a part finds (a named style without an
// identifier, a style value without a key) raise to the caller as they
// always did, but before the outline read into changes: late in the file,
// into a new outline or one with rows, opened or pasted.
TEST(CVXMLImporterTest, LoadingRefusalsLeaveTheOutlineUntouched)
{
    const QByteArray good = fixtureXML();
    const qsizetype lastRowEnd = good.lastIndexOf("</item>");
    ASSERT_GT(lastRowEnd, 0);
    const auto inLastRow = [&](const QByteArray &inserted) { return QByteArray(good).insert(lastRowEnd, inserted); };
    const auto atTheEnd = [&](const QByteArray &inserted) { return replaced(good, "</outline>", inserted + "</outline>"); };
    const Refusal refusals[] = {
        {"named style without an identifier",
         atTheEnd("<named-styles><named-style id=\"s8\" name=\"Good\"/><named-style name=\"Plain\"/></named-styles>"),
         "The element \"named-style\" at /outline/named-styles needs the attribute \"id\"."},
        {"named style with an empty name", atTheEnd("<named-styles><named-style id=\"s9\" name=\"\"/></named-styles>"),
         "The element \"named-style\" at /outline/named-styles needs the attribute \"name\"."},
        {"named style inheriting nothing named",
         atTheEnd("<named-styles><named-style id=\"s9\" name=\"Plain\"><inherit/></named-style></named-styles>"),
         "The element \"inherit\" at /outline/named-styles/named-style needs the attribute \"ref\"."},
        {"row style value without a key in the last row", inLastRow("<style><value>12</value></style>"),
         "needs the attribute \"key\"."},
        {"run style value without a key in the last row's note",
         inLastRow("<note><text><run><style><value key=\"\">1</value></style><lit>x</lit></run></text></note>"),
         "The element \"value\" at /holder/text/run/style needs the attribute \"key\"."},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        for (const bool fresh : {false, true}) {
            SCOPED_TRACE(fresh ? "new outline" : "outline with rows");
            Ref<CVOutline> outline = fresh ? make<CVOutline>(nullptr) : makeRichFixture().outline;
            const QByteArray before = CVOutlineXML::xmlRepresentation(outline.get());
            const qsizetype rowsBefore = outline->rootItem()->recursiveChildrenCount();
            const qsizetype columnsBefore = outline->columnCount();
            const bool queuingBefore = outline->isQueuingNotifications();
            LogCapture log;
            CVXMLImporter importer(outline.get(), nullptr, false, false);
            QString reason;
            try {
                importer.loadXMLRepresentation(r.data);
                ADD_FAILURE() << "the file was read";
            } catch (const platform::Exception &e) {
                reason = e.reason();
            }
            EXPECT_TRUE(reason.contains(QString::fromUtf8(r.reason))) << reason.toStdString();
            EXPECT_EQ(outline->isQueuingNotifications(), queuingBefore);
            EXPECT_EQ(outline->rootItem()->recursiveChildrenCount(), rowsBefore);
            EXPECT_EQ(outline->columnCount(), columnsBefore);
            EXPECT_EQ(CVOutlineXML::xmlRepresentation(outline.get()), before);
        }
        // Pasted: the destination's named styles stay as they were.
        Fixture f = makeRichFixture();
        f.outline->styleContext()->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
            QStringLiteral("Kept"), nullptr, QStringLiteral("k1"), true, -1);
        const QByteArray before = CVOutlineXML::xmlRepresentation(f.outline.get());
        auto temporary = make<CVOutline>(nullptr, f.outline->styleContext());
        temporary->startQueuingNotifications();
        LogCapture log;
        CVXMLImporter importer(temporary.get(), f.outline.get(), true, false);
        EXPECT_THROW(importer.loadXMLRepresentation(r.data), platform::Exception);
        EXPECT_TRUE(importer.topLevelItems().isEmpty());
        temporary->cancelQueuedNotifications();
        EXPECT_EQ(CVOutlineXML::xmlRepresentation(f.outline.get()), before);
    }
    // Read as a whole tree (formatted dates, none held): the same.
    {
        const QByteArray whole = document("<settings/><editor/>" + twoColumns +
                                              "<root><item><values><plain-text>a</plain-text></values></item></root>"
                                              "<named-styles><named-style id=\"s8\" name=\"Good\"/><named-style name=\"Plain\"/></named-styles>",
                                          "<?cv-date-format formatted?>\n");
        Fixture f = makeRichFixture();
        const QByteArray before = CVOutlineXML::xmlRepresentation(f.outline.get());
        LogCapture log;
        CVXMLImporter importer(f.outline.get(), nullptr, false, false);
        EXPECT_THROW(importer.loadXMLRepresentation(whole), platform::Exception);
        EXPECT_EQ(CVOutlineXML::xmlRepresentation(f.outline.get()), before);
    }
    // The same faults where loading never reads them change nothing about reading.
    const QByteArray discarded = atTheEnd("<named-styles><named-style name=\"Plain\"/></named-styles>");
    auto outline = make<CVOutline>(nullptr);
    CVXMLImporter importer(outline.get(), nullptr, false, true);
    EXPECT_TRUE(importer.loadXMLRepresentation(discarded));
    EXPECT_EQ(outline->rootItem()->children().size(), 2u);
}

TEST(CVXMLImporterTest, IdentityRefusalsUseTheWholeMessage)
{
    QString reason;
    EXPECT_FALSE(load(replaced(document("<settings/>"), "DTD OUTLINE 3.0", "DTD OUTLINE 9.0"), &reason));
    EXPECT_EQ(reason, QStringLiteral("Unable to read this file as it doesn't appear to have been written by Corvel (reason: File has "
                                     "public ID of '-//varngroup.com//DTD OUTLINE 9.0//EN', but we expected "
                                     "'-//varngroup.com//DTD OUTLINE 3.0//EN')"));
}

TEST(CVXMLImporterTest, AnotherVersionAsksAndOpensOnlyWhenTold)
{
    const QByteArray v4 = replaced(replaced(fixtureXML(), "namespace/Corvel/v3\"", "namespace/Corvel/v4\""), "DTD OUTLINE 3.0", "DTD OUTLINE 4.0");
    for (bool answer : {false, true}) {
        auto outline = make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        importer.setFileName(QStringLiteral("Trip.cv3"));
        QStringList asked;
        importer.setVersionPrompt([&](const QString &file, const QString &fileVersion, const QString &appVersion) {
            asked << file << fileVersion << appVersion;
            return answer;
        });
        EXPECT_EQ(importer.loadXMLRepresentation(v4), answer);
        EXPECT_EQ(asked, (QStringList{QStringLiteral("Trip.cv3"), QStringLiteral("v4"), QStringLiteral("v3")}));
        if (answer)
            EXPECT_EQ(outline->rootItem()->children().size(), 2u);
    }
}

TEST(CVXMLImporterTest, PackagesAreReadThroughContentsXMLOnly)
{
    Fixture f = makeRichFixture();
    Ref<platform::FileWrapper> package = writeDocument(f.outline.get(), Container::Package);
    ASSERT_TRUE(package->isDirectory());
    EXPECT_TRUE(readDocument(package.get()));

    auto renamed = platform::FileWrapper::createDirectoryWithFileWrappers();
    renamed->addRegularFileWithContentsPreferredFilename(indexBytes(package.get()), QStringLiteral("index.xml"));
    QString reason;
    EXPECT_FALSE(readDocument(renamed.get(), nullptr, &reason));
    EXPECT_EQ(reason, QStringLiteral("No data to read"));
}

TEST(CVXMLImporterTest, HostileInputIsBoundedAndFetchesNothing)
{
    // An external entity is never resolved, and an oversized gzip stream is not inflated.
    const QByteArray withEntity = replaced(document("<settings/><editor/>" + twoColumns +
                                                    "<root><item><values><plain-text>&secret;</plain-text></values></item></root>"),
                                           "xmloutline-v3.dtd\">", "xmloutline-v3.dtd\" [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>");
    Ref<CVOutline> read = load(withEntity);
    if (read) {
        ASSERT_EQ(read->rootItem()->children().size(), 1u);
        EXPECT_TRUE(read->rootItem()->children()[0]->stringValueForOutlineColumn().isEmpty());
    }

    const qint64 limit = platform::decompressedSizeLimit();
    platform::setDecompressedSizeLimit(1 << 16);
    const QByteArray bomb = platform::compressedDataWithGzipHeaderCompressionLevel(
        document("<settings/><editor/>" + twoColumns + "<root>" + QByteArray(1 << 20, ' ') + "</root>"), true, 9);
    QString reason;
    EXPECT_FALSE(load(bomb, &reason));
    platform::setDecompressedSizeLimit(limit);
}

TEST(CVXMLImporterTest, ColumnsReadAsTheFormatSays)
{
    const QByteArray columns =
        "<columns>"
        "<column id=\"n\" type=\"text\" width=\"300\" minimum-width=\"2\" maximum-width=\"900\" text-export-width=\"1\" is-note-column=\"yes\"><title><text/></title><note>gone</note></column>"
        "<column id=\"t\" type=\"text\" width=\"100\" minimum-width=\"13\" maximum-width=\"1000\" text-export-width=\"40\" is-outline-column=\"yes\" status-sort=\"descending\"><title><text><run><lit>Topic</lit></run></text></title></column>"
        "<column id=\"num\" type=\"number\" width=\"100\" minimum-width=\"13\" maximum-width=\"1000\" text-export-width=\"40\"><title>Plain title</title><formatter type=\"date\">%d</formatter></column>"
        "<column id=\"box\" type=\"checkbox\" summary-type=\"calculated\" width=\"30\" minimum-width=\"13\" maximum-width=\"1000\" text-export-width=\"40\"><title><text/></title><formatter type=\"number\">#,##0</formatter></column>"
        "<column id=\"day\" type=\"date\" summary=\"no-such-summary\" width=\"30\" minimum-width=\"13\" maximum-width=\"1000\" text-export-width=\"40\"><title><text/></title><enumeration><member><plain-text>x</plain-text></member></enumeration></column>"
        "<column id=\"pop\" type=\"enumeration\" width=\"30\" minimum-width=\"5\" maximum-width=\"1000\" text-export-width=\"40\" sort=\"ascending\" prints=\"no\"><title><text/></title><enumeration><member><text><run><lit>A</lit></run></text></member><member>B</member><bogus/></enumeration></column>"
        "<column id=\"odd\" type=\"something-else\" width=\"40\" minimum-width=\"13\" maximum-width=\"1000\" text-export-width=\"40\"><title><text/></title></column>"
        "</columns>";
    LogCapture log;
    Ref<CVOutline> read = load(document("<settings/><editor/>" + columns + "<root/>"));
    ASSERT_TRUE(read);
    CVColumn *note = read->noteColumn();
    ASSERT_TRUE(note);
    EXPECT_EQ(std::tuple(note->width(), note->minimumWidth(), note->maximumWidth()), std::tuple(18.0f, 18.0f, 18.0f));
    EXPECT_EQ(read->outlineColumn()->identifier(), QStringLiteral("t"));
    EXPECT_EQ(read->statusColumn()->sortOrder(), 1);
    CVColumn *num = read->columnForIdentifier(QStringLiteral("num"));
    EXPECT_EQ(num->title(), QStringLiteral("Plain title"));
    ASSERT_TRUE(num->formatter()); // the number type's own, not the file's date formatter
    EXPECT_TRUE(num->formatter()->isEqualToFormatter(CVColumnType::defaultFormatterForColumnType(CVNumberColumnType).get()));
    CVColumn *box = read->columnForIdentifier(QStringLiteral("box"));
    EXPECT_FALSE(box->formatter());
    EXPECT_EQ(box->summaryClass(), CVSummary::summaryForXMLName(QStringLiteral("state")));
    CVColumn *day = read->columnForIdentifier(QStringLiteral("day"));
    EXPECT_FALSE(day->enumeration());
    EXPECT_FALSE(day->summaryClass());
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to find summary class for 'no-such-summary'")));
    CVColumn *pop = read->columnForIdentifier(QStringLiteral("pop"));
    ASSERT_TRUE(pop->enumeration());
    ASSERT_EQ(pop->enumeration()->memberCount(), 2);
    EXPECT_EQ(pop->enumeration()->memberAtIndex(1)->name(), QStringLiteral("B"));
    EXPECT_EQ(pop->minimumWidth(), 20); // the type's own minimum
    EXPECT_EQ(pop->sortOrder(), -1);
    EXPECT_FALSE(pop->prints());
    EXPECT_EQ(read->columnForIdentifier(QStringLiteral("odd"))->typeCode(), CVRichTextColumnType);
}

TEST(CVXMLImporterTest, NumberSeparatorsAreWrittenOnlyWhenEitherDiffers)
{
    struct Case {
        QChar thousand, decimal;
        bool written;
    };
    for (const Case &c : {Case{u',', u'.', false}, Case{u'.', u',', true}, Case{u' ', u'.', true}}) {
        auto outline = make<CVOutline>(nullptr);
        auto column = make<CVColumn>(CVNumberColumnType, outline.get(), QString());
        outline->addColumn(column.get());
        column->setFormatter(make<CVNumberFormatter>(QStringLiteral("#,##0.00"), c.thousand, c.decimal).get());
        const QByteArray xml = CVOutlineXML::xmlRepresentation(outline.get());
        EXPECT_EQ(xml.contains("thousand-separator"), c.written);
        EXPECT_EQ(xml.contains("decimal-separator"), c.written);
        Ref<CVOutline> read = load(xml);
        ASSERT_TRUE(read);
        const auto *formatter = dynamic_cast<CVNumberFormatter *>(read->columnForIdentifier(column->identifier())->formatter());
        ASSERT_TRUE(formatter);
        EXPECT_EQ(formatter->thousandSeparator(), c.thousand);
        EXPECT_EQ(formatter->decimalSeparator(), c.decimal);
    }
}

TEST(CVXMLImporterTest, ColumnNotesAreNotKept)
{
    Fixture f = makeRichFixture();
    f.number->setNote(make<CVTextStorage>(QStringLiteral("about costs")).get());
    Ref<CVOutline> read = load(CVOutlineXML::xmlRepresentation(f.outline.get()));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->columnForIdentifier(f.number->identifier())->note());
}

TEST(CVXMLImporterTest, EditorStateReadsWithItsDefaultsAndBounds)
{
    struct Case {
        const char *name;
        QByteArray editor;
        std::function<void(const CVEditorState &)> check;
    };
    const Case cases[] = {
        {"note height within content", "<editor content-size=\"{600, 300}\"><note-split-view height=\"500\"/></editor>",
         [](const CVEditorState &e) { EXPECT_EQ(e.noteHeight(), 300u); }},
        {"defaults", "<editor/>",
         [](const CVEditorState &e) {
             EXPECT_TRUE(e.notesDisplayedInline());
             EXPECT_FALSE(e.inlineNotesSpanDocument());
             EXPECT_EQ(e.preferredContentSize(), CVEditorState::defaultContentSize());
         }},
        {"width and height", "<editor content-width=\"700\" content-height=\"\"/>",
         [](const CVEditorState &e) { EXPECT_EQ(e.preferredContentSize(), QSizeF(700, 453)); }},
        {"find terms only", "<editor><drawer><find-term name=\"a\"/><find-term name=\"\"/><find-term name=\"b\"/></drawer></editor>",
         [](const CVEditorState &e) { EXPECT_EQ(e.findTerms(), (QStringList{QStringLiteral("a"), QStringLiteral("b")})); }},
        {"empty find terms", "<editor><drawer><find-term name=\"\"/></drawer></editor>",
         [](const CVEditorState &e) { EXPECT_TRUE(e.findTerms().isEmpty()); }},
        {"two spaces", "<editor><hoisted-rows ids=\"a  b\"/></editor>",
         [](const CVEditorState &e) { EXPECT_EQ(e.hoistedItemIDs(), (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")})); }},
        {"unknown names", "<editor outline-title-display-mode=\"sometimes\" column-titles-display-mode=\"off\"/>",
         [](const CVEditorState &e) {
             EXPECT_EQ(e.titleDisplayMode(), 0);
             EXPECT_EQ(e.columnHeaderDisplayMode(), 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ref<CVOutline> read = load(document("<settings/>" + c.editor + twoColumns + "<root/>"));
        ASSERT_TRUE(read);
        c.check(*read->editorState());
    }
}

TEST(CVXMLImporterTest, SettingsAcceptTheOlderDisplayElements)
{
    const QByteArray settings = "<settings><note-height>77</note-height><is-status-visible>no</is-status-visible>"
                                "<header-display mode=\"auto\"/><displays-title>yes</displays-title>"
                                "<note-display>sideways</note-display><hide-attachment-tags>yes</hide-attachment-tags>"
                                "<should-print-notes>yes</should-print-notes><is-editable>no</is-editable><unknown/></settings>";
    LogCapture log;
    // No "editor" after it, whose attributes would set the display modes again.
    Ref<CVOutline> read = load(document(settings + twoColumns + "<root/>"));
    ASSERT_TRUE(read);
    const CVEditorState &e = *read->editorState();
    EXPECT_EQ(e.noteHeight(), 77u);
    EXPECT_FALSE(e.isStatusVisible());
    EXPECT_EQ(e.columnHeaderDisplayMode(), 2);
    EXPECT_EQ(e.titleDisplayMode(), 2);
    EXPECT_FALSE(e.showsAttachmentTags());
    EXPECT_TRUE(e.notesDisplayedInline());
    EXPECT_FALSE(read->isEditable());
    EXPECT_TRUE(log.contains(QStringLiteral("note-display")));
    EXPECT_TRUE(log.contains(QStringLiteral("unknown")));
}

TEST(CVXMLImporterTest, RowsReadTheirAttributesAndValues)
{
    const QByteArray root = "<root>"
                            "<item id=\"r1\" state=\"checked\"/>"
                            "<item id=\"r2\" state=\"bogus\" note-expanded=\"yes\" needs-sync=\"yes\"><values><plain-text/><number>not a number</number></values>"
                            "<note expanded=\"yes\"><text><run><lit>n</lit></run></text></note><strange/></item>"
                            "<item id=\"r3\"><values><plain-text>x</plain-text><number></number></values></item>"
                            "</root>";
    Ref<CVOutline> read = load(document("<settings/><editor/>" + twoColumns + root));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->rootItem()->children().size(), 3u);
    CVItem *r1 = read->itemForIdentifier(QStringLiteral("r1"));
    CVItem *r2 = read->itemForIdentifier(QStringLiteral("r2"));
    CVItem *r3 = read->itemForIdentifier(QStringLiteral("r3"));
    ASSERT_TRUE(r1 && r2 && r3);
    EXPECT_EQ(r1->stateInColumn(read->statusColumn()), CVItemStateChecked);
    EXPECT_EQ(r2->stateInColumn(read->statusColumn()), CVItemStateNone);
    EXPECT_TRUE(r2->noteExpanded());
    EXPECT_TRUE(r2->modifiedSinceLastSync());
    EXPECT_EQ(r2->stringValueForNoteColumn(), QStringLiteral("n"));
    bool has = true;
    r2->valueForColumnCreateHasValue(read->columnForIdentifier(QStringLiteral("c")), false, &has);
    EXPECT_FALSE(has);
    r3->valueForColumnCreateHasValue(read->columnForIdentifier(QStringLiteral("c")), false, &has);
    EXPECT_FALSE(has);
    EXPECT_EQ(r3->stringValueForOutlineColumn(), QStringLiteral("x"));
    EXPECT_TRUE(read->rootItem()->childrenAreSections());
}

TEST(CVXMLImporterTest, SortingInstructionMarksOrSortsRows)
{
    const QByteArray body = "<settings/><editor/>" + twoColumns + "<root><item><children><item/></children></item></root>";
    for (bool postponed : {false, true}) {
        Ref<CVOutline> read = load(document(body, postponed ? "<?cv-items-need-sorting postpone?>\n" : ""));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->userPostponedSorting(), postponed);
        EXPECT_EQ(read->rootItem()->childrenNeedSorting(), postponed);
        EXPECT_EQ(read->rootItem()->children()[0]->childrenNeedSorting(), postponed);
        EXPECT_EQ(CVOutlineXML::xmlRepresentation(read.get()).contains("<?cv-items-need-sorting postpone?>"), postponed);
    }
    // "immediately": the number column sorts descending, so 0.25 comes before -1234.5.
    Fixture f = makeRichFixture();
    const QByteArray xml = replaced(CVOutlineXML::xmlRepresentation(f.outline.get()), "<outline xmlns",
                                    "<?cv-items-need-sorting immediately?>\n<outline xmlns");
    Ref<CVOutline> read = load(xml);
    ASSERT_TRUE(read);
    CVItem *parent = read->rootItem()->children()[0].get();
    EXPECT_EQ(parent->children()[0]->stringValueForOutlineColumn(), QStringLiteral("Pack\ttabs\nand lines  "));
    EXPECT_FALSE(read->userPostponedSorting());
}

TEST(CVXMLImporterTest, HoistedRowsAreHoistedAgain)
{
    Fixture f = makeRichFixture();
    Ref<CVOutline> read = load(CVOutlineXML::xmlRepresentation(f.outline.get()));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->hoistedItems().size(), 1);
    EXPECT_EQ(read->hoistedItems()[0]->identifier(), f.outline->rootItem()->children()[0]->identifier());

    // Identifiers that name no row hoist nothing.
    const QByteArray stale = document("<settings/><editor><hoisted-rows ids=\"gone\"/></editor>" + twoColumns + "<root><item/></root>");
    read = load(stale);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->hoistedItems().isEmpty());
}

TEST(CVXMLImporterTest, AutosaveIntervalIsKept)
{
    Fixture f = makeRichFixture();
    f.outline->setAutosaveInterval(90.5f);
    const QByteArray xml = CVOutlineXML::xmlRepresentation(f.outline.get());
    EXPECT_TRUE(xml.contains("<autosave-interval>90.5</autosave-interval>"));
    Ref<CVOutline> read = load(xml);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->autosaveInterval(), 90.5f);
    read = load(document("<settings><autosave-interval>-3</autosave-interval></settings><editor/>" + twoColumns + "<root/>"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->autosaveInterval(), 0.0f);
}

// Pasted rows: made by the destination, values through the column mapping.
TEST(CVXMLImporterTest, PastedRowsGoToTheDestinationColumnsByPosition)
{
    auto source = make<CVOutline>(nullptr);
    auto cost = make<CVColumn>(CVNumberColumnType, source.get(), QString());
    source->addColumn(cost.get());
    auto extra = make<CVColumn>(CVRichTextColumnType, source.get(), QString());
    source->addColumn(extra.get());
    Ref<CVItem> row = source->newItem();
    source->rootItem()->addChildItem(row.get());
    row->setValueForColumn(richText(QStringLiteral("Copied")), source->outlineColumn());
    row->setValueForColumn(CVObjectValue(platform::DecimalNumber::fromString(u"12.5")), cost.get());
    row->setValueForColumn(richText(QStringLiteral("dropped")), extra.get());
    CVXMLExporter exporter(source.get(), CVXMLExporter::SaveToOperation);
    const std::optional<QByteArray> data = exporter.pasteboardDataForItems({row.get()});
    ASSERT_TRUE(data);

    auto destination = make<CVOutline>(nullptr);
    auto words = make<CVColumn>(CVRichTextColumnType, destination.get(), QString());
    destination->addColumn(words.get());
    Ref<CVItem> taken = destination->newItemWithIdentifier(row->identifier());
    destination->rootItem()->addChildItem(taken.get());

    auto temporary = make<CVOutline>(nullptr);
    CVXMLImporter importer(temporary.get(), destination.get(), true, false);
    Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createWithSerializedRepresentation(*data);
    ASSERT_TRUE(importer.loadXMLDocumentFromFileWrapper(wrapper.get()));
    temporary->cancelQueuedNotifications();
    ASSERT_EQ(importer.topLevelItems().size(), 1);
    CVItem *pasted = importer.topLevelItems()[0];
    EXPECT_EQ(pasted->outline(), destination.get());
    EXPECT_TRUE(importer.columnMapping().has_value());
    EXPECT_EQ(pasted->stringValueForColumn(destination->outlineColumn()), QStringLiteral("Copied"));
    // Converted with the copied column's formatter.
    EXPECT_EQ(pasted->stringValueForColumn(words.get()), QStringLiteral("12.50"));
    EXPECT_TRUE(temporary->rootItem()->children().empty());
    EXPECT_EQ(destination->rootItem()->children().size(), 1u); // the caller inserts the pasted rows
    destination->rootItem()->addChildItem(pasted);
    EXPECT_NE(pasted->identifier(), row->identifier()); // taken in the destination
}
