/*
 * Writes a richly filled outline, reads it back and compares both the bytes and the values, in
 * flat, compressed and package form. Byte equality shows that nothing changes between two saves,
 * and the value checks show that the reader understood what it read. Further tests cover archived
 * print settings, the rules for save identifiers and validity against the DTD, the last through
 * the external xmllint program. The final test starts from handwritten XML instead, to fix when
 * the style of a row's texts becomes the row's own style.
 */
#include "XMLTestSupport.h"

#include "Platform/Foundation/DataExtensions.h"
#include "XML/CVOutlineDocumentXML.h"

#include <QDir>
#include <QFile>

using namespace xmltest;

namespace {

const Container allContainers[] = {Container::Flat, Container::Compressed, Container::Package};

// Names the container in failure traces; whatever is neither flat nor compressed is reported as a
// package.
const char *containerName(Container c)
{
    return c == Container::Flat ? "flat" : c == Container::Compressed ? "compressed" : "package";
}

} // namespace

// write -> read -> write gives the same bytes in every container.
TEST(CVXMLRoundTripTest, RichFixtureSurvivesWriteReadWriteByteForByte)
{
    for (Container container : allContainers) {
        SCOPED_TRACE(containerName(container));
        // A new fixture for each container, so nothing that one write leaves behind in the outline
        // can affect the next.
        Fixture f = makeRichFixture();
        Ref<platform::FileWrapper> first = writeDocument(f.outline.get(), container, f.printInfo);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->isDirectory(), container == Container::Package);
        const QByteArray firstBytes = indexBytes(first.get());
        // Only the compressed container may have packed index bytes; a package holds its index as
        // plain XML.
        EXPECT_EQ(platform::mightBeCompressed(firstBytes), container == Container::Compressed);

        std::optional<QVariantMap> printInfo;
        Ref<CVOutline> read = readDocument(first.get(), &printInfo);
        ASSERT_TRUE(read);
        // The reader has to remember the compression on the outline, so that a later save can keep
        // it.
        EXPECT_EQ(read->storeCompressed(), container == Container::Compressed);
        ASSERT_TRUE(printInfo);
        // Uses the print settings that were read, not the fixture's. If the reader dropped or
        // altered one, the second file would differ.
        Ref<platform::FileWrapper> second = writeDocument(read.get(), container, printInfo);
        const QByteArray secondBytes = indexBytes(second.get());
        EXPECT_EQ(firstBytes, secondBytes);
        // Prints both texts for the flat form only, where they are readable.
        if (firstBytes != secondBytes && container == Container::Flat)
            ADD_FAILURE() << firstBytes.toStdString() << "\n----\n" << secondBytes.toStdString();
    }
}

// What was read is the outline that was written, not just the same text.
TEST(CVXMLRoundTripTest, ReadOutlineHoldsTheFixturesValues)
{
    Fixture f = makeRichFixture();
    Ref<CVOutline> read = readDocument(writeDocument(f.outline.get(), Container::Flat, f.printInfo).get());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->columnCount(), f.outline->columnCount());
    // Compares column by column at the same index, so the order of the columns is checked along
    // with their properties.
    for (qsizetype i = 0; i < read->columnCount(); ++i) {
        CVColumn *a = f.outline->columnAtIndex(i);
        CVColumn *b = read->columnAtIndex(i);
        EXPECT_EQ(a->identifier(), b->identifier());
        EXPECT_EQ(a->typeCode(), b->typeCode());
        EXPECT_EQ(a->title(), b->title());
        EXPECT_EQ(a->isNoteColumn(), b->isNoteColumn());
        EXPECT_EQ(a->isOutlineColumn(), b->isOutlineColumn());
        EXPECT_EQ(a->summaryClass(), b->summaryClass());
        EXPECT_EQ(a->prints(), b->prints());
        EXPECT_EQ(a->sortOrder(), b->sortOrder());
        // Compares presence first, so a column without a formatter must come back without one.
        // Equality is asked for only when the original has a formatter.
        EXPECT_EQ(bool(a->formatter()), bool(b->formatter()));
        if (a->formatter())
            EXPECT_TRUE(a->formatter()->isEqualToFormatter(b->formatter()));
    }
    CVColumn *number = read->columnForIdentifier(f.number->identifier());
    EXPECT_EQ(number->width(), 121); // whole points in the file
    ASSERT_EQ(read->rootItem()->children().size(), 2u);
    CVItem *a = read->rootItem()->children()[0].get();
    CVItem *b = read->rootItem()->children()[1].get();
    EXPECT_TRUE(a->isExpanded());
    EXPECT_FALSE(b->isExpanded());
    EXPECT_TRUE(b->childrenAreSections());
    // Quotes, angle brackets and the ampersand have to be escaped on writing and restored on
    // reading. The text of the second child below does the same for tabs, line breaks and trailing
    // spaces.
    EXPECT_EQ(a->stringValueForOutlineColumn(), QStringLiteral("Plan <the> \"trip\" & more"));
    CVItem *a1 = a->children()[0].get();
    CVItem *a2 = a->children()[1].get();
    // The identifier comes from the file; one newly made on reading would break this match.
    EXPECT_EQ(a1->identifier(), f.outline->rootItem()->children()[0]->children()[0]->identifier());
    EXPECT_EQ(a2->stringValueForOutlineColumn(), QStringLiteral("Pack\ttabs\nand lines  "));
    EXPECT_EQ(a1->valueForColumn(read->columnForIdentifier(f.date->identifier())).calendarDate(), gmtDate(2026, 3, 14, 9, 26, 53));
    EXPECT_EQ(a1->valueForColumn(number).decimalNumber(), platform::DecimalNumber::fromString(u"-1234.5"));
    EXPECT_EQ(a2->valueForColumn(read->columnForIdentifier(f.popup->identifier())).member()->name(), QStringLiteral("  spaced  "));
    EXPECT_EQ(a2->stringValueForNoteColumn(), QStringLiteral("A note\nwith two lines"));
    EXPECT_TRUE(a2->noteExpanded());
    EXPECT_EQ(a1->stateInColumn(read->statusColumn()), CVItemStateChecked);
    EXPECT_EQ(b->stateInColumn(read->statusColumn()), CVItemStateNone);
    EXPECT_FALSE(read->autogenerateLevelStyles());
    EXPECT_EQ(read->baseStyle()->localValueForAttributeKey(QStringLiteral("font-size")).toDouble(), 14.0);
    ASSERT_EQ(a->style()->inheritedStyles().size(), 1);
    // Asks for the resolved value, because the weight of 9 reaches the row through its single
    // inherited style. The neighbouring checks use the local value, where the style itself must
    // hold the setting.
    EXPECT_EQ(a->style()->valueForAttributeKey(QStringLiteral("font-weight")).toDouble(), 9.0);
    EXPECT_EQ(a->styleForDepth(2)->localValueForAttributeKey(QStringLiteral("font-italic")).toBool(), true);
    EXPECT_EQ(number->style()->localValueForAttributeKey(QStringLiteral("font-size")).toDouble(), 10.0);
    EXPECT_EQ(read->outlineTitle()->string(), QStringLiteral("Trip planning"));
    EXPECT_EQ(read->alternateColor(), QColor(240, 240, 255));
    EXPECT_EQ(read->horizontalGridColor(), QColor(200, 200, 200));
    // An invalid colour means that none is set, and it must not turn into black or a default on
    // the way.
    EXPECT_FALSE(read->verticalGridColor().isValid());
    EXPECT_EQ(read->pageAdornment(), f.outline->pageAdornment());
    EXPECT_EQ(read->editorState()->selectedCharacterRange(), platform::Range(3, 4));
    EXPECT_EQ(read->editorState()->findTerms(), f.outline->editorState()->findTerms());
}

// Archived print settings are carried as the bytes read, never unarchived.
TEST(CVXMLRoundTripTest, CodedPrintInfoIsKeptAsOpaqueBytes)
{
    Fixture f = makeRichFixture();
    std::optional<QVariantMap> printInfo;
    Ref<CVOutline> read = readDocument(writeDocument(f.outline.get(), Container::Flat, f.printInfo).get(), &printInfo);
    ASSERT_TRUE(printInfo);
    const QVariant coded = printInfo->value(QStringLiteral("NSPrintAllPages"));
    // The type is asserted before the value is unpacked, since a QVariant of another type would
    // give an empty default instead of an error.
    ASSERT_EQ(coded.typeId(), qMetaTypeId<CVPrintInfoCodedValue>());
    EXPECT_EQ(coded.value<CVPrintInfoCodedValue>().data, QByteArray("\x04\x0bstreamtyped\x81\xe8\x03", 15));
    // Ordinary settings in the same map come back as typed values: a size, a number and a string.
    EXPECT_EQ(printInfo->value(QStringLiteral("NSPaperSize")).toSizeF(), QSizeF(595, 842));
    EXPECT_EQ(printInfo->value(QStringLiteral("NSCopies")).toInt(), 2);
    EXPECT_EQ(printInfo->value(QStringLiteral("NSPrinterName")).toString(), QStringLiteral("Office"));
}

// The save identifier: a plain save writes a new one, autosave none.
TEST(CVXMLRoundTripTest, SaveIdentifierRules)
{
    Fixture f = makeRichFixture();
    f.outline->setSaveIdentifierEnabled(true);
    CVXMLExporter exporter(f.outline.get(), CVXMLExporter::SaveOperationPlain);
    // A fixed generator makes the identifier predictable, so it can be looked for in the text.
    exporter.setSaveIdentifierGenerator([] { return QStringLiteral("0F2C6A77-1111-2222-3333-444455556666"); });
    const QByteArray xml = *exporter.xmlRepresentation();
    EXPECT_TRUE(xml.contains("<save-id>0F2C6A77-1111-2222-3333-444455556666</save-id>"));
    // The outline remembers the identifier just written, and the autosave below must leave that
    // memory untouched.
    EXPECT_EQ(f.outline->previousSaveIdentifier(), QStringLiteral("0F2C6A77-1111-2222-3333-444455556666"));

    CVXMLExporter autosave(f.outline.get(), CVXMLExporter::SaveToOperation);
    autosave.setIsAutosaving(true);
    EXPECT_FALSE(autosave.xmlRepresentation()->contains("save-id"));
    EXPECT_EQ(f.outline->previousSaveIdentifier(), QStringLiteral("0F2C6A77-1111-2222-3333-444455556666"));

    // Reads the XML of the first save, not the autosave: the identifier in it both switches the
    // feature on and becomes the previous identifier.
    Ref<CVOutline> read = readDocument(platform::FileWrapper::createRegularFileWithContents(xml).get());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->saveIdentifierEnabled());
    EXPECT_EQ(read->previousSaveIdentifier(), QStringLiteral("0F2C6A77-1111-2222-3333-444455556666"));

    // With the feature off, even a plain save writes no identifier, and the outline no longer
    // remembers the old one afterwards.
    f.outline->setSaveIdentifierEnabled(false);
    CVXMLExporter plain(f.outline.get(), CVXMLExporter::SaveOperationPlain);
    EXPECT_FALSE(plain.xmlRepresentation()->contains("save-id"));
    EXPECT_TRUE(f.outline->previousSaveIdentifier().isEmpty());
}

// Every file we write is valid against the DTD we ship.
TEST(CVXMLRoundTripTest, WrittenFilesAreValidAgainstOurDTD)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        FAIL() << "xmllint is not installed";
    QTemporaryDir dir;
    Fixture f = makeRichFixture();
    // Switched on so that the whole document, a plain save, also puts the save-id element before
    // the validator.
    f.outline->setSaveIdentifierEnabled(true);
    struct Case {
        const char *name;
        QByteArray xml;
    };
    // An outline with nothing added covers the smallest file, beside the full document, a copied
    // selection of rows and an export through a plug-in.
    auto fresh = make<CVOutline>(nullptr);
    CVXMLExporter rows(f.outline.get(), CVXMLExporter::SaveToOperation);
    QList<CVItem *> copied{f.outline->rootItem()->children()[0].get()};
    TestPlugin dates;
    dates.m_dateFormat = 2;
    CVXMLExporter palm(f.outline.get(), 0x08000100, CVXMLExporter::SaveToOperation, &dates);
    CVXMLExporter whole(f.outline.get(), CVXMLExporter::SaveOperationPlain);
    whole.setPrintInfo(f.printInfo);
    const Case cases[] = {
        {"whole", *whole.xmlRepresentation()},
        {"new", CVOutlineXML::xmlRepresentation(fresh.get())},
        {"rows", *rows.xmlRepresentationForItems(copied)},
        {"palm", *palm.xmlRepresentation()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.xml);
        // The file has to be closed, and so flushed, before another process reads it.
        file.close();
        QProcess lint;
        // Validates against the DTD in the source tree without network access. An invalid file
        // gives a non-zero exit code, and the messages on standard error are shown with the XML.
        lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("--dtdvalid"),
                             sourcePath(QStringLiteral("resources/xmloutline-v3.dtd")), path});
        ASSERT_TRUE(lint.waitForFinished(60000));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString() << c.xml.toStdString();
    }
}

// A row's texts read whole in one style give that style to the row itself, in
// whichever text column they stand (the first one may be plain or empty), and
// only when every text of the row has it.
TEST(CVXMLRoundTripTest, ReadTextsStyledWholeGiveTheirStyleToTheRow)
{
    // A single run covers the whole text in both fragments, so each text is either entirely bold
    // or entirely plain.
    const QByteArray bold = "<text><run><style><value key=\"font-weight\">9</value></style><lit>bold words</lit></run></text>";
    const QByteArray plain = "<text><run><lit>plain words</lit></run></text>";
    struct Case {
        const char *name;
        QByteArray topic, second;
        bool rowStyled;
    };
    // Plain words beside bold ones keep the row unstyled, in spite of the bold second column. An
    // empty text or a null value has no characters to object, so the other column's bold decides.
    const Case cases[] = {
        {"plain, then bold", plain, bold, false},
        {"empty, then bold", "<text/>", bold, true},
        {"bold in both", bold, bold, true},
        {"bold, then nothing", bold, "<null/>", true},
        {"plain in both", plain, plain, false},
    };
    QByteArray file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE outline PUBLIC \"-//varngroup.com//DTD OUTLINE 3.0//EN\" "
                      "\"http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd\">\n"
                      "<outline xmlns=\"http://www.varngroup.com/namespace/Corvel/v3\"><columns>"
                      "<column id=\"topic\" type=\"text\" is-outline-column=\"yes\"><title><text/></title></column>"
                      "<column id=\"second\" type=\"text\"><title><text/></title></column>"
                      "</columns><root>";
    // One item per case, in the order of the table, so row i of the outline belongs to case i. The
    // two values follow the column order, topic and then second.
    for (const Case &c : cases)
        file += "<item><values>" + c.topic + c.second + "</values></item>";
    file += "</root></outline>\n";
    Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createRegularFileWithContents(file);
    QString reason;
    Ref<CVOutline> read = readDocument(wrapper.get(), nullptr, &reason);
    ASSERT_TRUE(read) << reason.toStdString();
    const CVItem::Children &rows = read->rootItem()->children();
    // Stops on a wrong row count, since the loop uses the row index to look into the table.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The pointer may be null when the row has no style made for it; that and an existing but
        // empty style both count as unstyled.
        VSStyle *own = rows[i]->madeStyleForDepth(0);
        EXPECT_EQ(own && own->isEmpty() == false, cases[i].rowStyled);
    }
}
