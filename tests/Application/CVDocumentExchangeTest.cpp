// Documents and the foreign formats: export through the writers, opening
// through the readers, and what fails.
#include "Application/CVDocumentExchange.h"
#include "CVDocumentTestSupport.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/AppKit/SavePanel.h"

#include <QComboBox>

using namespace doctest;

namespace {

void writeFile(const QString &file, const QByteArray &data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class ExchangeFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        CVDocumentExchange::registerDocumentTypes(*platform::DocumentController::shared(),
                                                  [] { return Ref<platform::Document>(platform::make<CVDocument>()); });
    }
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVPlainTextStringEncoding"));
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLastExportedTypeKey);
        DocumentFixture::TearDown();
    }
};

TEST_F(ExchangeFixture, ExportedOPMLOpensWithItsNameAndTypeAndSavesBackAsOPML)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("one"), QStringLiteral("two & <three>")});
    doc->setFileType(CVOPMLDocumentType); // what the Export panel's choice does for the write
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("Trip.opml")), platform::Document::SaveToOperation));
    const QByteArray written = bytes(path(QStringLiteral("Trip.opml")));
    EXPECT_TRUE(written.contains("<title>Trip</title>")) << written.constData();

    Ref<CVDocument> opened = open(path(QStringLiteral("Trip.opml")), CVOPMLDocumentType);
    ASSERT_TRUE(opened);
    EXPECT_EQ(rows(opened.get()), (QStringList{QStringLiteral("one"), QStringLiteral("two & <three>")}));
    EXPECT_EQ(opened->fileType(), CVOPMLDocumentType);
    EXPECT_FALSE(opened->outline()->storeCompressed());
    addRow(opened.get(), QStringLiteral("four"));
    ASSERT_TRUE(save(opened.get(), opened->fileName()));
    EXPECT_TRUE(bytes(path(QStringLiteral("Trip.opml"))).contains("<outline text=\"four\"/>"));
}

TEST_F(ExchangeFixture, EveryExportTypeWritesItsFormat)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("alpha"), QStringLiteral("beta")});
    const struct {
        QString type;
        QString file;
        QByteArray expected;
    } cases[] = {
        {NSStringPboardType, QStringLiteral("t.txt"), "alpha"},
        {CVNeatoStringPboardType, QStringLiteral("p.txt"), "alpha"},
        {CVMORETextDocumentType, QStringLiteral("m.txt"), "- alpha\r- beta\r"},
        {CVStringsDocumentType, QStringLiteral("s.strings"), "/*  */\n\"\" = \"\"\n\n"},
        {CVRTFPboardType, QStringLiteral("r.rtf"), "{\\rtf1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        doc->setFileType(c.type);
        ASSERT_TRUE(save(doc.get(), path(c.file), platform::Document::SaveToOperation)) << doc->lastError().toStdString();
        EXPECT_TRUE(bytes(path(c.file)).contains(c.expected)) << bytes(path(c.file)).constData();
    }
    doc->setFileType(CVRTFDPboardType);
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("r.rtfd")), platform::Document::SaveToOperation));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("r.rtfd/TXT.rtf"))).isFile());

    // RTF opens again as rows: the title line, the empty line after it, and
    // each row's handle and text in two columns (a tab stands between them).
    Ref<CVDocument> rtf = open(path(QStringLiteral("r.rtf")), CVRTFPboardType);
    ASSERT_TRUE(rtf);
    CVOutline *outline = rtf->outline();
    ASSERT_EQ(rows(rtf.get()).size(), 4);
    QStringList cells;
    for (CVColumn *column : outline->columns())
        if (!column->isNoteColumn())
            cells << outline->rootItem()->children()[2]->stringValueForColumn(column);
    EXPECT_EQ(cells.first(), QStringLiteral("\u2022")); // the handle
    EXPECT_EQ(cells.last(), QStringLiteral("alpha"));
    EXPECT_FALSE(rtf->outline()->editorState()->isStatusVisible());
}

TEST_F(ExchangeFixture, TextFilesOpenAsUntitledOutlinesWithoutTheStatusColumn)
{
    writeFile(path(QStringLiteral("list.txt")), "Trip\n\tBook\tsoon\nShip\n");
    Ref<CVDocument> doc = open(path(QStringLiteral("list.txt")), NSStringPboardType);
    ASSERT_TRUE(doc);
    EXPECT_EQ(rows(doc.get()), (QStringList{QStringLiteral("Trip"), QStringLiteral("Ship")}));
    EXPECT_EQ(doc->outline()->rootItem()->children().front()->children().size(), 1u);
    EXPECT_FALSE(doc->outline()->editorState()->isStatusVisible());
    EXPECT_EQ(doc->outline()->columnCountExcludingNoteColumn(), 2);
}

TEST_F(ExchangeFixture, TextTheChosenEncodingCannotHoldFailsTheExportAndWritesNothing)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("na\u00efve \u2603")});
    platform::UserDefaults::standardUserDefaults().setObjectForKey(
        platform::TextEncoding::defaultValueForEncoding(platform::CFStringEncodingASCII), QStringLiteral("CVPlainTextStringEncoding"));
    doc->setFileType(NSStringPboardType);
    EXPECT_FALSE(save(doc.get(), path(QStringLiteral("x.txt")), platform::Document::SaveToOperation));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.txt"))));
    EXPECT_TRUE(doc->lastError().contains(QStringLiteral("can not be saved with the selected text encoding"))) << doc->lastError().toStdString();
}

TEST_F(ExchangeFixture, ADamagedOPMLFileDoesNotOpen)
{
    writeFile(path(QStringLiteral("bad.opml")), "<opml><body><outline text=\"a\"></body>");
    EXPECT_FALSE(open(path(QStringLiteral("bad.opml")), CVOPMLDocumentType));
}

TEST_F(ExchangeFixture, TheFormatPopUpOffersTheNativeAndTheExportTypesByName)
{
    QComboBox popUp;
    CVDocumentExchange::fillFormatPopUp(&popUp);
    ASSERT_EQ(popUp.count(), 1 + CVDocumentExchange::exportTypes().size());
    EXPECT_EQ(popUp.itemData(0).toString(), CVXMLDocumentType);
    EXPECT_EQ(popUp.findData(CVOPMLDocumentType), 1);
    EXPECT_EQ(popUp.itemText(1), QStringLiteral("OPML"));
    EXPECT_EQ(platform::DocumentController::shared()->fileExtensionsFromType(CVRTFDPboardType), QStringList{QStringLiteral("rtfd")});
    EXPECT_EQ(platform::DocumentController::shared()->typeFromFileExtension(QStringLiteral("opml")), CVOPMLDocumentType);
}

TEST_F(ExchangeFixture, ExportingThroughThePanelWritesTheChosenTypeAndKeepsTheDocument)
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("one"), QStringLiteral("two")});
    QStringList offered;
    platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
        auto *save = dynamic_cast<platform::SavePanel *>(&panel);
        if (!save || !save->hasFormatPopUp())
            return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
        for (int i = 0; i < save->formatPopUp()->count(); ++i)
            offered << save->formatPopUp()->itemText(i);
        save->formatPopUp()->setCurrentIndex(save->formatPopUp()->findData(CVOPMLDocumentType));
        EXPECT_EQ(save->requiredFileType(), QStringLiteral("opml"));
        panel.setDirectoryPath(dir.path());
        return platform::Panel::Answer{platform::Panel::OKButton, {}, QStringLiteral("Exported")};
    });
    doc->runModalSavePanelForSaveOperation(platform::Document::SaveToOperation, nullptr);
    EXPECT_EQ(offered.value(0), CVXMLDocumentType);
    EXPECT_TRUE(offered.contains(QStringLiteral("Rich Text Format (RTF)")));
    EXPECT_TRUE(bytes(path(QStringLiteral("Exported.opml"))).contains("<outline text=\"two\"/>"));
    // An export leaves the document's own file and type alone and remembers the type.
    EXPECT_EQ(doc->fileType(), CVXMLDocumentType);
    EXPECT_TRUE(doc->fileName().isEmpty());
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().objectForKey(CVLastExportedTypeKey).toString(), CVOPMLDocumentType);
}

} // namespace
