// Keynote presentations through the document: exporting on a user's theme,
// opening a presentation, the save panel without a theme, and what fails.
#include "Application/CVDocumentExchange.h"
#include "CVDocumentTestSupport.h"
#include "Exporting/KeynoteFixture.h"
#include "Model/CVEditorState.h"
#include "Platform/AppKit/SavePanel.h"

#include <QComboBox>
#include <QStandardItemModel>

using namespace doctest;

namespace {

// Takes outlines out to Keynote packages and back in through the document's own save and open, and
// checks the cases that must fail. Whether export is possible depends on a theme being found, so
// the tests set up a theme folder, with or without a theme in it, before they save or show the
// save panel. The chosen theme and the last exported type live in the shared user defaults, so
// TearDown removes the latter before the base fixture cleans up.
class KeynoteDocumentFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        CVDocumentExchange::registerDocumentTypes(*platform::DocumentController::shared(),
                                                  [] { return Ref<platform::Document>(platform::make<CVDocument>()); });
    }
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLastExportedTypeKey);
        DocumentFixture::TearDown();
    }
};

TEST_F(KeynoteDocumentFixture, ExportedPresentationOpensAsAnUntitledOutline)
{
    keynote::ThemeFolder themes;
    themes.addKeynote2Theme();
    platform::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("Plain"),
                                                                   CVKeynoteExporter::ThemeIdentifierKey);
    // Checks the setup before the export: without a usable theme the save below would fail for a
    // reason unrelated to writing.
    ASSERT_TRUE(CVKeynoteExporter::isDefaultThemeAvailable());
    // The ampersand and angle brackets are markup in the presentation's XML, so the second row
    // comes back unchanged only if it is escaped on writing and unescaped on reading.
    Ref<CVDocument> doc = newDocument({QStringLiteral("Intro"), QStringLiteral("Plan & <scope>")});
    // The document's file type selects the format that save writes, so it is set before the call.
    doc->setFileType(CVKeynoteDocumentType);
    const QString file = path(QStringLiteral("Talk.key"));
    ASSERT_TRUE(save(doc.get(), file, platform::Document::SaveToOperation)) << doc->lastError().toStdString();
    EXPECT_TRUE(QFileInfo(file).isDir());
    EXPECT_TRUE(QFileInfo(file + QStringLiteral("/index.apxl.gz")).isFile());
    EXPECT_TRUE(QFileInfo(file + QStringLiteral("/preview.tiff")).isFile()); // the rest of the theme comes along

    Ref<CVDocument> opened = open(file, CVKeynoteDocumentType);
    ASSERT_TRUE(opened);
    EXPECT_EQ(rows(opened.get()), (QStringList{QStringLiteral("Intro"), QStringLiteral("Plan & <scope>")}));
    EXPECT_EQ(opened->fileType(), CVXMLDocumentType);
    EXPECT_TRUE(opened->fileName().isEmpty());
}

TEST_F(KeynoteDocumentFixture, WithoutAThemeKeynoteIsOfferedButDisabledAndCannotBeWritten)
{
    // No theme is added to this folder, which leaves the exporter without a default one.
    keynote::ThemeFolder noThemes;
    Ref<CVDocument> doc = newDocument();
    bool sawKeynote = false;
    // Answers the panel in place of a user. It looks at the format pop-up and then cancels, so
    // nothing is written from here.
    platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
        auto *save = dynamic_cast<platform::SavePanel *>(&panel);
        if (save && save->hasFormatPopUp()) {
            QComboBox *popUp = save->formatPopUp();
            const int index = popUp->findData(CVKeynoteDocumentType);
            auto *model = qobject_cast<QStandardItemModel *>(popUp->model());
            // The order of the tests matters: findData gives -1 for a missing entry, and
            // item(index) may only be asked once the index and the model are known to be valid.
            sawKeynote = index >= 0 && model && !model->item(index)->isEnabled();
        }
        return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
    });
    doc->runModalSavePanelForSaveOperation(platform::Document::SaveToOperation, nullptr);
    // The driver holds sawKeynote by reference, so it is removed before that variable goes away.
    platform::Panel::setDriver(nullptr);
    EXPECT_TRUE(sawKeynote);

    doc->setFileType(CVKeynoteDocumentType);
    // Saving directly goes past the panel, so the disabled entry is not the only thing that stops
    // the export; the failed save must also leave no package behind.
    EXPECT_FALSE(save(doc.get(), path(QStringLiteral("No.key")), platform::Document::SaveToOperation));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("No.key"))));
    EXPECT_TRUE(doc->lastError().contains(QStringLiteral("Unable to generate a file wrapper for file type 'Keynote'")))
        << doc->lastError().toStdString();
}

TEST_F(KeynoteDocumentFixture, APackageWithoutAPresentationDoesNotOpen)
{
    QDir().mkpath(path(QStringLiteral("Empty.key")));
    keynote::writeFile(path(QStringLiteral("Empty.key/readme.txt")), "nothing here");
    EXPECT_FALSE(open(path(QStringLiteral("Empty.key")), CVKeynoteDocumentType));
    // The second package does have a presentation file, but its XML ends with both elements still
    // open.
    QDir().mkpath(path(QStringLiteral("Bad.key")));
    keynote::writeFile(path(QStringLiteral("Bad.key/presentation.apxl")), "<presentation><slide-list>");
    EXPECT_FALSE(open(path(QStringLiteral("Bad.key")), CVKeynoteDocumentType));
}

} // namespace
