// What a file must keep and what it must carry, read back through the
// native reader and writer.
#include "XMLTestSupport.h"

#include "Model/Attachments/CVURLTextAttachment.h"
#include "Model/CVCellStyle.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

using namespace xmltest;

namespace {

// Takes a title rather than an index because a new outline already has columns of its own, such as
// the outline column, so positions would not match the order of the test's cases.
CVColumn *columnNamed(CVOutline *outline, const QString &title)
{
    return outline->columnWithTitle(title);
}

} // namespace

// Each case is checked at three points: on the column in memory, on the style made for a cell of
// that column, and on the column found again after a write and a read. A failure therefore shows
// whether the setter, the cell style or the file lost the value.
TEST(XMLModelFaultsTest, ColumnAlignmentLivesInTheColumnStyleAndSurvivesASave)
{
    struct Case {
        int type;
        std::optional<CVTextAlignment> set; // none: the type's own
        CVTextAlignment expected;
    };
    // A number column left alone gives Right, while one set to Natural must stay Natural. The last
    // case guards that difference: if Natural were treated as "nothing set" when writing, the
    // column would come back as Right.
    const Case cases[] = {
        {CVRichTextColumnType, CVTextAlignment::Center, CVTextAlignment::Center},
        {CVNumberColumnType, CVTextAlignment::Left, CVTextAlignment::Left},
        {CVNumberColumnType, std::nullopt, CVTextAlignment::Right},
        {CVRichTextColumnType, std::nullopt, CVTextAlignment::Natural},
        {CVDateColumnType, CVTextAlignment::Justified, CVTextAlignment::Justified},
        {CVNumberColumnType, CVTextAlignment::Natural, CVTextAlignment::Natural},
    };
    auto outline = make<CVOutline>(nullptr);
    // Bare pointers: the loop's own reference ends with each pass, and from then on the outline
    // keeps the columns alive. The outline must outlive this list.
    QList<CVColumn *> columns;
    for (const Case &c : cases) {
        auto column = make<CVColumn>(c.type, outline.get(), QString());
        outline->addColumn(column.get());
        // The size is taken before the append below, so the first case is titled "c0", the second
        // "c1", and the title number equals the case index used when reading back.
        column->setTitle(QStringLiteral("c%1").arg(columns.size()));
        if (c.set)
            column->setAlignment(*c.set);
        columns.append(column.get());
    }
    auto row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    VSEnumStyleAttribute *attribute = VSParagraphAlignmentStyleAttribute;

    Ref<CVOutline> read = readDocument(writeDocument(outline.get(), Container::Flat).get());
    ASSERT_TRUE(read);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(columns[i]->alignment(), cases[i].expected);
        // Cells drawn through their style align as their column says.
        const Ref<VSStyle> cellStyle = row->createStyleForValueInColumn(columns[i]);
        // The attribute turns the style's stored value into a plain integer, hence the cast of the
        // expected enum value on the other side.
        EXPECT_EQ(attribute->enumValueForValue(cellStyle->valueForAttribute(attribute)), int(cases[i].expected));
        CVColumn *back = columnNamed(read.get(), QStringLiteral("c%1").arg(i));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->alignment(), cases[i].expected);
    }
}

// The same written bytes are read three times, differing only in the processing instruction put
// before the root element. Cleaning may remove a value from the row's own style only where the row
// still resolves to the same value without it.
TEST(XMLModelFaultsTest, StyleMergingInstructionCleansUpTheReadStyles)
{
    auto outline = make<CVOutline>(nullptr);
    outline->setAutogenerateLevelStyles(false);
    auto row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    row->setStringForColumn(QStringLiteral("Plan"), outline->outlineColumn());
    // The row repeats what the level style above it says already.
    outline->rootItem()->styleForDepth(1)->setValueForAttributeKey(14.0, QStringLiteral("font-size"));
    row->style()->setValueForAttributeKey(14.0, QStringLiteral("font-size"));
    const QByteArray written = indexBytes(writeDocument(outline.get(), Container::Flat).get());
    ASSERT_TRUE(written.contains("font-size"));

    struct Case {
        const char *instruction;
        bool cleaned;
    };
    // The empty case is the control: without the instruction the repeated value has to stay on the
    // row. The last case shows that extra text inside the instruction does not switch it off.
    const Case cases[] = {{"", false}, {"<?cv-perform-style-merging?>\n", true}, {"<?cv-perform-style-merging yes?>\n", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.instruction);
        // Starts from a new copy each time, so the instructions of earlier cases do not pile up.
        QByteArray data = written;
        // The search skips the document type line, which has "<!DOCTYPE outline" and so no
        // "<outline" in it. The instruction lands in the prolog, directly before the root element.
        data.insert(data.indexOf("<outline"), c.instruction);
        Ref<CVOutline> read = readDocument(platform::FileWrapper::createRegularFileWithContents(data).get());
        ASSERT_TRUE(read);
        CVItem *first = read->rootItem()->children().front().get();
        EXPECT_EQ(first->stringValueForOutlineColumn(), QStringLiteral("Plan"));
        // Asks for the row's own value only. The next check asks for the resolved value, which
        // must be 14 in both situations: from the row itself, or from the level style once the
        // repeat is gone.
        EXPECT_EQ(first->style()->localValueForAttributeKey(QStringLiteral("font-size")).isValid(), !c.cleaned);
        EXPECT_EQ(first->style()->valueForAttributeKey(QStringLiteral("font-size")).toDouble(), 14.0);
    }
}

// The plug-in's flag has to travel through the exporter down to the link inside a cell's text. The
// link's type shows up in the XML only when the flag is on.
TEST(XMLModelFaultsTest, TheExportPluginsAttachmentWishesReachTheAttachments)
{
    auto outline = make<CVOutline>(nullptr);
    Ref<CVItem> item = outline->newItem();
    outline->rootItem()->addChildItem(item.get());
    auto text = make<CVTextStorage>(QStringLiteral("see "));
    auto link = CVURLTextAttachment::create({}, QUrl(QStringLiteral("https://example.org/a")), nullptr);
    ASSERT_TRUE(link);
    // "see " has four characters, so index 4 puts the link at the very end of the text.
    text->insertAttachmentCharacterIndex(link.get(), 4);
    item->setValueForColumn(CVObjectValue(text), outline->outlineColumn());

    struct Case {
        bool information;
        bool typeWritten;
    };
    for (const Case &c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.information);
        // Declared before the exporter, which is handed its address, so the plug-in is destroyed
        // after it.
        TestPlugin plugin;
        plugin.m_attachmentInformation = c.information;
        CVXMLExporter exporter(outline.get(), 0x08000100, CVXMLExporter::SaveOperationPlain, &plugin);
        const QByteArray xml = *exporter.xmlRepresentation();
        EXPECT_EQ(xml.contains("type=\"link\""), c.typeWritten) << xml.toStdString();
    }
}

// The plug-in offers a file called contents.xml, the name the package needs for its own index. The
// index must win the name and the plug-in's bytes must still be in the package.
TEST(XMLModelFaultsTest, APluginsExtraFileNamedLikeTheIndexIsMovedAsideNotDeleted)
{
    QTemporaryDir dir;
    const QString extra = dir.filePath(QStringLiteral("contents.xml"));
    QFile file(extra);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the plug-in's own file");
    // Closing flushes the text to disk before the package is written from that path.
    file.close();
    TestPlugin plugin;
    plugin.m_extraPaths = {extra};
    auto outline = make<CVOutline>(nullptr);
    Ref<platform::FileWrapper> package = writeDocument(outline.get(), Container::Package, std::nullopt, &plugin);
    ASSERT_TRUE(package && package->isDirectory());
    const auto children = package->fileWrappers();
    // Exactly two entries: the index and the moved file. One entry would mean that one had
    // replaced the other.
    ASSERT_EQ(children.size(), 2);
    EXPECT_TRUE(children.value(QStringLiteral("contents.xml"))->regularFileContents().startsWith("<?xml"));
    // Looks for the file by its contents, since the test does not fix the name it is moved to.
    bool kept = false;
    for (auto it = children.cbegin(); it != children.cend(); ++it)
        kept = kept || it.value()->regularFileContents() == "the plug-in's own file";
    EXPECT_TRUE(kept) << "the extra file is kept under another name";
}

// Rows are read into a temporary outline that shares the destination's style context. The rows
// stay in the temporary outline while the named style they use lands in the destination's list.
TEST(XMLModelFaultsTest, RowsReadForPastingMergeNamedStylesIntoTheDestinationsContext)
{
    auto source = make<CVOutline>(nullptr);
    platform::Ref<VSNamedStyle> heading = source->styleContext()->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("Heading"), nullptr, QString(), true, -1);
    heading->setValueForAttributeKey(9.0, QStringLiteral("font-weight"));
    Ref<CVItem> row = source->newItem();
    source->rootItem()->addChildItem(row.get());
    row->setStringForColumn(QStringLiteral("Copied"), source->outlineColumn());
    // The row inherits from the named style, so the exported row depends on "Heading" and the
    // importer has to bring the style along.
    row->style()->setInheritedStyles({platform::Ref<VSStyle>(heading.get())});
    CVXMLExporter exporter(source.get(), CVXMLExporter::SaveToOperation);
    const QByteArray data = *exporter.xmlRepresentationForItems({row.get()});

    auto destination = make<CVOutline>(nullptr);
    destination->finishedLoadingIntoDocument();
    // Passing the context makes the temporary outline a borrower: both outlines return the same
    // object, and the temporary one does not own it.
    auto temporary = make<CVOutline>(nullptr, destination->styleContext());
    EXPECT_EQ(temporary->styleContext(), destination->styleContext());
    EXPECT_FALSE(temporary->ownsStyleContext());
    CVXMLImporter importer(temporary.get(), destination.get(), true, false);
    ASSERT_TRUE(importer.loadXMLRepresentation(data));
    ASSERT_EQ(importer.topLevelItems().size(), 1);
    VSNamedStyle *merged = destination->styleContext()->namedStyleList()->namedStyleWithName(QStringLiteral("Heading"));
    ASSERT_NE(merged, nullptr) << "the named style reached the destination's context";

    // The borrowed context stays its owner's.
    temporary->invalidate();
    // Drops the temporary outline after invalidating it. The shared context must still name the
    // destination as its data source and still hold "Heading", or pasting would damage the
    // document that received the rows.
    temporary = nullptr;
    EXPECT_EQ(destination->styleContext()->applicationDefinedStyleDataSource(), destination.get());
    EXPECT_NE(destination->styleContext()->namedStyleList()->namedStyleWithName(QStringLiteral("Heading")), nullptr);
}

// Header and footer texts start from their slot's style, which cascades from
// the outline's base style: read back, they align like their slot and carry
// the document's font size.
TEST(XMLModelFaultsTest, HeaderAndFooterTextsReadWithTheirSlotsBaseStyle)
{
    Fixture f = makeRichFixture();
    Ref<CVOutline> read = readDocument(writeDocument(f.outline.get(), Container::Flat).get());
    ASSERT_TRUE(read);
    VSEnumStyleAttribute *alignment = VSParagraphAlignmentStyleAttribute;
    struct Case {
        const QString &type, &location, &page;
        CVTextAlignment expected;
    };
    // One left header on the master page and one centred footer on the first page, so type,
    // location and page all differ between the cases.
    const Case cases[] = {
        {CVPageAdornment::HeadersIdentifier, CVPageAdornment::LeftHeaderFooterName, CVPageAdornment::MasterPagePageIdentifier,
         CVTextAlignment::Left},
        {CVPageAdornment::FootersIdentifier, CVPageAdornment::CenterHeaderFooterName, CVPageAdornment::FirstPagePageIdentifier,
         CVTextAlignment::Center},
    };
    const CVPageAdornment adornment = read->pageAdornment();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        CVTextStorage *text = adornment.valueOfTypeAtLocationPageIdentifier(c.type, c.location, c.page);
        ASSERT_NE(text, nullptr);
        const Ref<VSStyle> style = text->styleAtIndex(0);
        ASSERT_TRUE(style);
        EXPECT_EQ(alignment->enumValueForValue(style->valueForAttribute(alignment)), int(c.expected));
        EXPECT_EQ(style->valueForAttributeKey(QStringLiteral("font-size")).toDouble(), 14.0);
    }
    // A slot the file cannot name is a left slot.
    const Ref<VSStyle> other = adornment.createBaseStyleForLocation(QStringLiteral("middle"));
    EXPECT_EQ(alignment->enumValueForValue(other->valueForAttribute(alignment)), int(CVTextAlignment::Left));
    // There is a single cascade parent, and it is the outline's base style object itself, compared
    // by pointer rather than by equal values.
    ASSERT_EQ(other->cascadeStyles().size(), 1);
    EXPECT_EQ(other->cascadeStyles().front().get(), read->baseStyle());
}
