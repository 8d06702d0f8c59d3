#include "XMLTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLLoadError.h"
#include "XML/CVOutlineDocumentXML.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXMLGeometry.h"

using namespace xmltest;

TEST(CVXMLFormatTest, NameTablesReadAndWriteAsTheFormatSays)
{
    struct StateCase {
        const char *name;
        int code;
    };
    for (const StateCase &c : {StateCase{"unchecked", 0}, StateCase{"indeterminate", 1}, StateCase{"checked", 2}, StateCase{"none", 3},
                               StateCase{"Checked", 3}, StateCase{"", 3}, StateCase{"chekced", 3}})
        EXPECT_EQ(CVItemStateForXMLString(QString::fromLatin1(c.name)), c.code) << c.name;
    EXPECT_EQ(CVXMLStringForItemState(2), QStringLiteral("checked"));
    EXPECT_TRUE(CVXMLStringForItemState(7).isNull());

    EXPECT_EQ(CVXMLStringForColumnType(CVPopUpListColumnType), QStringLiteral("enumeration"));
    EXPECT_EQ(CVXMLValueElementNameForColumnType(CVPopUpListColumnType), QStringLiteral("enum"));
    EXPECT_TRUE(CVXMLStringForColumnType(9).isNull());
    for (int type = 0; type <= 5; ++type)
        EXPECT_EQ(CVColumnTypeFromXMLString(CVXMLStringForColumnType(type)), type);
    EXPECT_EQ(CVColumnTypeFromXMLString(QStringLiteral("plain-text")), 0);
    EXPECT_EQ(CVColumnTypeFromXMLString(QStringLiteral("enum")), 0);

    struct NameCase {
        const char *name;
        int alignment, lineBreak, tab;
    };
    for (const NameCase &c : {NameCase{"left", 0, 0, 0}, NameCase{"natural", 4, 0, 0}, NameCase{"justified", 3, 0, 0},
                              NameCase{"truncate-middle", 4, 5, 0}, NameCase{"word", 4, 0, 0}, NameCase{"R", 4, 0, 1},
                              NameCase{"D", 4, 0, 3}, NameCase{"L", 4, 0, 0}, NameCase{"centre", 4, 0, 0}})
        EXPECT_EQ(std::tuple(CVNSTextAlignmentFromString(QString::fromLatin1(c.name)), CVNSLineBreakModeFromString(QString::fromLatin1(c.name)),
                             CVNSTextTabTypeFromString(QString::fromLatin1(c.name))),
                  std::tuple(c.alignment, c.lineBreak, c.tab))
            << c.name;
    EXPECT_EQ(CVXMLStringForAlignment(17), QStringLiteral("natural"));
    EXPECT_EQ(CVXMLStringForLineBreakMode(17), QStringLiteral("word"));

    EXPECT_TRUE(CVXMLExporterDateFormatToString(0).isNull());
    EXPECT_EQ(CVXMLExporterDateFormatToString(2), QStringLiteral("palm"));
    LogCapture log;
    EXPECT_EQ(CVXMLExporterDateFormatFromString(QStringLiteral("julian")), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("julian")));
    EXPECT_EQ(CVXMLExporterDateFormatFromString(QStringLiteral("unix")), 1);
}

TEST(CVXMLFormatTest, HelpersOfForeignFormatImporters)
{
    VFXMLDocument document(QByteArray("<a>one<b>two<c>three</c></b>&amp;four</a>"), nullptr);
    EXPECT_EQ(CVCharacterDataFromElement(document.rootElement()), QStringLiteral("onetwothree&four"));
    EXPECT_EQ(CVCharacterDataFromXMLTree(VFXMLNode(document.rootElement())), QStringLiteral("onetwothree&four"));
    EXPECT_EQ(NSStringFromXMLNodeType(4), QStringLiteral("Processing Instruction"));
    EXPECT_TRUE(NSStringFromXMLNodeType(16).isNull());

    auto message = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const platform::Exception &e) {
            EXPECT_EQ(e.name(), VFXMLLoadError);
            return e.reason();
        }
        return QString();
    };
    EXPECT_EQ(message([] { CVXMLRejectElementName(QStringLiteral("x")); }), QStringLiteral("Element name \"x\" not allowed here."));
    EXPECT_EQ(message([] { CVXMLRejectNodeType(5); }), QStringLiteral("Node type \"Comment\" not allowed here."));
    const VFXMLNode text(QStringLiteral("t"));
    const VFXMLNode element(document.rootElement());
    EXPECT_EQ(message([&] { CVXMLRequireElementName(text, QStringLiteral("a")); }),
              QStringLiteral("Required element named \"a\", got node type \"Text\"."));
    EXPECT_EQ(message([&] { CVXMLRequireElementName(element, QStringLiteral("b")); }),
              QStringLiteral("Required element named \"b\", got element \"a\"."));
    EXPECT_EQ(message([&] { CVXMLRequireNodeType(element, 6); }), QStringLiteral("Required node type \"Text\", got node type \"Element\"."));
    EXPECT_TRUE(message([&] { CVXMLRequireElementName(element, QStringLiteral("a")); }).isEmpty());
}

TEST(CVXMLFormatTest, GeometryStringsOfTheOldPlatform)
{
    EXPECT_EQ(CVStringFromSize(QSizeF(612, 792.5)), QStringLiteral("{612, 792.5}"));
    EXPECT_EQ(CVSizeFromString(QStringLiteral("{612, 792.5}")), QSizeF(612, 792.5));
    EXPECT_EQ(CVPointFromString(QStringLiteral("garbage")), QPointF(0, 0));
    EXPECT_EQ(CVStringFromRange(platform::Range::notFound()), QStringLiteral("{2147483647, 0}"));
    EXPECT_TRUE(CVRangeFromString(QStringLiteral("{2147483647, 0}")).isNotFound());
    EXPECT_EQ(CVRangeFromString(QStringLiteral("{-5, 1e300}")), platform::Range(0, 2147483647));
}

namespace {
QByteArray wholeXML(CVOutline *outline, CVXSLPlugin *plugin = nullptr)
{
    CVXMLExporter exporter(outline, 0x08000100, CVXMLExporter::SaveOperationPlain, plugin);
    return *exporter.xmlRepresentation();
}
} // namespace

TEST(CVXMLFormatTest, UncheckedRowsAndEmptyTextsWriteNothingOrNull)
{
    auto outline = make<CVOutline>(nullptr);
    for (int i = 0; i < 3; ++i) {
        Ref<CVItem> row = outline->newItem();
        outline->rootItem()->addChildItem(row.get());
        row->setStateInColumn(CVItemStateUnchecked, outline->statusColumn());
        row->setValueForColumn(richText(QString()), outline->outlineColumn());
    }
    const QByteArray xml = wholeXML(outline.get());
    EXPECT_FALSE(xml.contains("state="));
    EXPECT_EQ(xml.count("<null/>"), 3);
    Ref<CVOutline> read = readDocument(platform::FileWrapper::createRegularFileWithContents(xml).get());
    ASSERT_TRUE(read);
    for (const auto &row : read->rootItem()->children()) {
        bool has = true;
        row->valueForColumnCreateHasValue(read->outlineColumn(), false, &has);
        EXPECT_FALSE(has);
        EXPECT_EQ(row->stateInColumn(read->statusColumn()), CVItemStateUnchecked);
    }
}

TEST(CVXMLFormatTest, DatesInEveryEncoding)
{
    auto outline = make<CVOutline>(nullptr);
    auto column = make<CVColumn>(CVDateColumnType, outline.get(), QString());
    outline->addColumn(column.get());
    Ref<CVItem> row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    row->setValueForColumn(CVObjectValue(gmtDate(1970, 1, 1, 0, 0, 0)), column.get());
    struct Case {
        int format;
        const char *text;
    };
    for (const Case &c : {Case{0, "<date>1970-01-01 00:00:00 +0000</date>"}, Case{1, "<date>0</date>"}, Case{2, "<date>2082844800</date>"}}) {
        TestPlugin plugin;
        plugin.m_dateFormat = c.format;
        const QByteArray xml = wholeXML(outline.get(), &plugin);
        EXPECT_TRUE(xml.contains(c.text)) << xml.toStdString();
        EXPECT_EQ(xml.contains("<?cv-date-format"), c.format != 0);
        Ref<CVOutline> read = readDocument(platform::FileWrapper::createRegularFileWithContents(xml).get());
        ASSERT_TRUE(read);
        CVItem *readRow = read->rootItem()->children()[0].get();
        EXPECT_EQ(readRow->valueForColumn(read->columnForIdentifier(column->identifier())).calendarDate(), gmtDate(1970, 1, 1, 0, 0, 0))
            << c.format;
    }
}

TEST(CVXMLFormatTest, PopUpValuesAreEnumAndAnEnumerationElementIsRejected)
{
    auto outline = make<CVOutline>(nullptr);
    auto column = make<CVColumn>(CVPopUpListColumnType, outline.get(), QString());
    outline->addColumn(column.get());
    column->enumeration()->addMembersWithNamesFromArray({QStringLiteral("High")});
    Ref<CVItem> row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    row->setValueForColumn(CVObjectValue(column->enumeration()->memberAtIndex(0)), column.get());
    QByteArray xml = wholeXML(outline.get());
    EXPECT_TRUE(xml.contains("type=\"enumeration\""));
    ASSERT_TRUE(xml.contains("<enum>High</enum>"));
    xml.replace("<enum>High</enum>", "<enumeration>High</enumeration>");
    LogCapture log;
    Ref<CVOutline> read = readDocument(platform::FileWrapper::createRegularFileWithContents(xml).get());
    ASSERT_TRUE(read);
    bool has = true;
    read->rootItem()->children()[0]->valueForColumnCreateHasValue(read->columnForIdentifier(column->identifier()), false, &has);
    EXPECT_FALSE(has);
    EXPECT_TRUE(log.contains(QStringLiteral("enumeration")));
}

TEST(CVXMLFormatTest, SummarisedParentsWriteNullUnlessThePluginWritesSummaries)
{
    Fixture f = makeRichFixture();
    f.check->setSummaryClass(CVSummary::summaryForXMLName(QStringLiteral("state")));
    CVItem *parent = f.outline->rootItem()->children()[1].get();
    parent->setValueForColumn(CVObjectValue::checkbox(CVItemStateIndeterminate), f.check);
    EXPECT_FALSE(wholeXML(f.outline.get()).contains("<checkbox>indeterminate</checkbox>"));
    TestPlugin plugin;
    plugin.m_summaryValues = true;
    EXPECT_TRUE(wholeXML(f.outline.get(), &plugin).contains("<checkbox>indeterminate</checkbox>"));
}

TEST(CVXMLFormatTest, RowPasteboardDataCarriesNoDocumentParts)
{
    Fixture f = makeRichFixture();
    f.outline->setSaveIdentifierEnabled(true);
    CVXMLExporter exporter(f.outline.get(), CVXMLExporter::SaveToOperation);
    exporter.setPrintInfo(f.printInfo);
    const QList<CVItem *> rows{f.outline->rootItem()->children()[1].get()};
    const QByteArray xml = *exporter.xmlRepresentationForItems(rows);
    for (const char *absent : {"<outline-title", "<print-info", "<save-id"})
        EXPECT_FALSE(xml.contains(absent)) << absent;
    EXPECT_TRUE(xml.contains("Collapsed parent"));
    EXPECT_FALSE(xml.contains("Book flights"));

    // A copied child carries what its parent's level style gave it, and no named style reference.
    const QList<CVItem *> child{f.outline->rootItem()->children()[0]->children()[0].get()};
    CVXMLExporter childExporter(f.outline.get(), CVXMLExporter::SaveToOperation);
    const QByteArray childXML = *childExporter.xmlRepresentationForItems(child);
    const qsizetype item = childXML.indexOf("<item");
    const qsizetype values = childXML.indexOf("<values", item);
    const QByteArray styles = childXML.mid(item, values - item);
    EXPECT_TRUE(styles.contains("key=\"font-size\">14<")) << styles.toStdString();
    EXPECT_FALSE(styles.contains("<inherit"));

    // Serialised as a single "contents.xml" file when nothing else is gathered.
    const std::optional<QByteArray> data = exporter.pasteboardDataForItems(rows);
    ASSERT_TRUE(data);
    Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createWithSerializedRepresentation(*data);
    ASSERT_TRUE(wrapper);
    EXPECT_TRUE(wrapper->isRegularFile());
    EXPECT_EQ(wrapper->preferredFilename(), QStringLiteral("contents.xml"));
}

TEST(CVXMLFormatTest, ConduitSettingsLoseTheirIdentifiersOutsideAPlainSave)
{
    auto outline = make<CVOutline>(nullptr);
    Ref<CVItem> row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    VFXMLDocument settings(QByteArray("<conduit-settings><conduit conduit-id=\"42\" kind=\"x\"/></conduit-settings>"), nullptr);
    row->setConduitSettings(settings.rootElement());
    CVXMLExporter plain(outline.get(), CVXMLExporter::SaveOperationPlain);
    EXPECT_TRUE(plain.xmlRepresentation()->contains("conduit-id=\"42\""));
    CVXMLExporter saveAs(outline.get(), CVXMLExporter::SaveAsOperation);
    const QByteArray xml = *saveAs.xmlRepresentation();
    EXPECT_FALSE(xml.contains("conduit-id"));
    EXPECT_TRUE(xml.contains("kind=\"x\""));
    EXPECT_TRUE(settings.rootElement()->firstChildNamed(QStringLiteral("conduit"))->hasAttributeNamed(QStringLiteral("conduit-id")));
}

TEST(CVXMLFormatTest, ANewDocumentWritesEmptySettingsAndEditor)
{
    auto outline = make<CVOutline>(nullptr);
    const QByteArray xml = CVOutlineXML::xmlRepresentation(outline.get());
    EXPECT_TRUE(xml.contains("<settings/>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<editor/>"));
    EXPECT_FALSE(xml.contains("page-adornment"));
    EXPECT_FALSE(xml.contains("print-info"));
}
