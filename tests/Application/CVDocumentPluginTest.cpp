// The XSLT plug-ins on the document's roads: their formats in the save and
// export panels and in the type table, export through the shipped web-page
// plug-in, opening a foreign file through an import plug-in, help entries.
#include "CVDocumentTestSupport.h"

#include "Application/CVDocumentController.h"
#include "Application/CVMainMenu.h"
#include "Application/CVXSLPluginHelpMenu.h"
#include "Platform/AppKit/SavePanel.h"
#include "Platform/Foundation/Bundle.h"
#include "XML/CVXSLPlugin.h"
#include "XML/CVXSLPluginBundle.h"
#include "XSLT/CVXSLPluginBundles.h"
#include "XSLT/CVXSLPluginHelp.h"
#include "XSLT/CVXSLTransformer.h"
#include "support/LogCapture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QUrl>

using namespace doctest;

namespace {

// These tests drive plug-in formats through the same calls the application uses: a save panel
// answered by a scripted driver, a file read by type identifier, and the controller's type table.
// Two plug-ins serve them all, an importer written to a temporary folder at first use and the
// registered exporter found by its result format. Registration lasts for the whole process, so
// tests share it, and the one that needs an unstarted stylesheet processor runs in a child
// process. The help menu test stands apart and works on plain menu descriptions.
const QString HTMLFormat = QStringLiteral("-//W3C//DTD HTML 4.01//EN");
const QString ListFormat = QStringLiteral("-//Test//DTD LIST 1.0//EN");

// The shipped plug-ins, and one that reads a small foreign list format.
CVXSLPlugin *listImporter()
{
    // Lives to the end of the process: the plug-in stays registered.
    static QTemporaryDir folder;
    // The static initializer runs the lambda once, however many tests ask, so the format is
    // registered a single time. The bundles are started first, and the stylesheet is on disk
    // before the bundle is created from its folder.
    static CVXSLPlugin *plugin = [] {
        CVXSLPluginBundles::start();
        const QString path = QDir(folder.path()).filePath(QStringLiteral("List.corvelplugin"));
        QDir().mkpath(QDir(path).filePath(QStringLiteral("Resources")));
        QFile sheet(QDir(path).filePath(QStringLiteral("Resources/List.xsl")));
        EXPECT_TRUE(sheet.open(QIODevice::WriteOnly));
        // The sheet turns each entry of /list into one item of a native outline. Each item has a
        // single value, which goes to the Entry column because the other column is marked as the
        // note column. The output's public identifier is the same string as the result format
        // registered below.
        sheet.write(R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="xml" encoding="UTF-8" doctype-public="-//varngroup.com//DTD OUTLINE 3.0//EN"
            doctype-system="http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd"/>
<xsl:template match="/">
<outline xmlns="http://www.varngroup.com/namespace/Corvel/v3"><columns>
<column id="n" type="plain-text" width="18" minimum-width="18" maximum-width="18" text-export-width="1" is-note-column="yes"><title><plain-text/></title></column>
<column id="t" type="plain-text" width="100" minimum-width="13" maximum-width="1000" text-export-width="40" is-outline-column="yes"><title><plain-text>Entry</plain-text></title></column>
</columns><root><xsl:for-each select="/list/entry"><item><values><plain-text><xsl:value-of select="."/></plain-text></values></item></xsl:for-each></root></outline>
</xsl:template></xsl:stylesheet>)");
        sheet.close();
        platform::Ref<CVXSLPluginBundle> bundle = CVXSLPluginBundle::createWithPath(path);
        // The direction follows from the two formats: the source is the foreign one and the result
        // the native one, which makes this an importer. The stylesheet is named without its
        // extension, so "List" stands for the Resources/List.xsl written above.
        return CVXSLPlugin::registerItemNameBundleDescription(
            QStringLiteral("Word List"), bundle.get(),
            {{QStringLiteral("source"), ListFormat}, {QStringLiteral("result"), QStringLiteral("-//varngroup.com//DTD OUTLINE 3.0//EN")},
             {QStringLiteral("fileExtension"), QStringLiteral("list")}, {QStringLiteral("stylesheet"), QStringLiteral("List")}});
    }();
    return plugin;
}

CVXSLPlugin *htmlExporter()
{
    // Called for its side effect: it starts the plug-in bundles, without which a lookup by result
    // format could come before registration. The returned importer is not needed here.
    listImporter();
    return CVXSLPlugin::exportPluginForResultFormat(HTMLFormat);
}

class PluginDocumentTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests below use both
        // plug-ins without checking for null.
        ASSERT_TRUE(listImporter());
        ASSERT_TRUE(htmlExporter());
    }

    // A member function of its own, because a failed ASSERT returns from the function it stands
    // in. Inside the death test's statement that return would skip the exit status and count as an
    // illegal return.
    void firstStylesheetStartsTheProcessor();

    // Runs the save panel of an operation; the driver may pick a format and answer.
    QStringList panelFormats(CVDocument *doc, platform::Document::SaveOperation operation, const QString &pick = QString(),
                             const QString &file = QString())
    {
        QStringList formats;
        QString required;
        // The driver answers in place of a user. It captures this call's locals by reference, so
        // it may only stay installed while they live.
        auto previous = platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
            auto *save = dynamic_cast<platform::SavePanel *>(&panel);
            // A panel that is not a save panel, or has no format pop-up, gets the default answer
            // and adds nothing to the list.
            if (!save || !save->hasFormatPopUp())
                return platform::Panel::Answer{};
            QComboBox *popUp = save->formatPopUp();
            for (int i = 0; i < popUp->count(); ++i)
                formats << popUp->itemText(i);
            // The format is chosen before the required file type is read, since that type should
            // follow the choice. An unknown name gives index -1, which clears the pop-up, and the
            // extension check at the end then has no chosen format behind it.
            if (!pick.isEmpty())
                popUp->setCurrentIndex(popUp->findText(pick));
            required = save->requiredFileType();
            // Without a file name the panel is left with the default answer, so a caller can list
            // the formats without writing anything.
            if (file.isEmpty())
                return platform::Panel::Answer{};
            return platform::Panel::Answer{platform::Panel::OKButton, {file}, {}};
        });
        doc->runModalSavePanelForSaveOperation(operation, nullptr);
        // Events still pending from the panel are handled while the scripted driver is in place;
        // only then is the previous one put back.
        QCoreApplication::processEvents();
        platform::Panel::setDriver(previous);
        if (!pick.isEmpty())
            EXPECT_EQ(required, htmlExporter()->fileExtension());
        return formats;
    }
};

} // namespace

// Save As makes the chosen file the document's own, so it offers only formats that can be read
// back. Web Page is written only and Word List is read only, so neither belongs there, while an
// export may use the first.
TEST_F(PluginDocumentTest, ExportListsThePluginFormatsAndSaveAsOnlyThoseThatOpenAgain)
{
    Ref<CVDocument> doc = newDocument();
    const QStringList saveAs = panelFormats(doc.get(), platform::Document::SaveAsOperation);
    EXPECT_TRUE(saveAs.contains(CVXMLDocumentType)) << saveAs.join(u',').toStdString();
    EXPECT_FALSE(saveAs.contains(QStringLiteral("Web Page (HTML)"))) << saveAs.join(u',').toStdString();
    EXPECT_FALSE(saveAs.contains(QStringLiteral("Word List"))); // imports only
    const QStringList exports = panelFormats(doc.get(), platform::Document::SaveToOperation);
    EXPECT_TRUE(exports.contains(QStringLiteral("Web Page (HTML)"))) << exports.join(u',').toStdString();
    // Guards against the format being added again on the second showing of the panel.
    EXPECT_EQ(exports.count(QStringLiteral("Web Page (HTML)")), 1);
}

TEST_F(PluginDocumentTest, ExportingThroughTheWebPagePluginWritesAPageAndLeavesTheDocument)
{
    // The angle brackets here and the ampersand in the note must arrive in the page as entities,
    // which shows that text is escaped on its way through the stylesheet.
    Ref<CVDocument> doc = newDocument({QStringLiteral("Plan <the> trip"), QStringLiteral("Pack")});
    CVItem *pack = doc->outline()->rootItem()->children()[1].get();
    pack->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Socks & shoes"))), doc->outline()->noteColumn());
    // Saving first gives the document a file name, a type and a clean edited state, the three
    // things compared after the export.
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("plan.cv3"))));
    const QString page = path(QStringLiteral("plan.html"));
    panelFormats(doc.get(), platform::Document::SaveToOperation, QStringLiteral("Web Page (HTML)"), page);
    const QString html = QString::fromUtf8(bytes(page));
    EXPECT_TRUE(html.contains(QStringLiteral("<table"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Plan &lt;the&gt; trip"))) << html.toStdString();
    // Row order is checked by position. If "Pack" were missing its index would be -1, and this
    // check would fail as well.
    EXPECT_LT(html.indexOf(QStringLiteral("Plan &lt;the&gt; trip")), html.indexOf(QStringLiteral("Pack")));
    EXPECT_TRUE(html.contains(QStringLiteral("Socks &amp; shoes")));
    EXPECT_TRUE(html.contains(QStringLiteral("content=\"Corvel\""))); // the plug-in's parameter
    // An export leaves the document's file, type and edited state as they were.
    EXPECT_EQ(doc->fileName(), path(QStringLiteral("plan.cv3")));
    EXPECT_EQ(doc->fileType(), CVXMLDocumentType);
    EXPECT_FALSE(doc->isDocumentEdited());
}

// Registering and listing the plug-ins leaves the stylesheet processor
// unstarted (a launch does both); the first export through a stylesheet starts it.
// Other tests of this binary start the processor, so this runs in a process of its own.
TEST_F(PluginDocumentTest, TheStylesheetProcessorStartsWithTheFirstStylesheetItRuns)
{
    // The threadsafe style runs the test binary anew for the child instead of only forking, so a
    // processor started by an earlier test is not carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations that fail in the child are not seen by the parent, so they are turned into exit
    // status 1, and only status 0 passes.
    EXPECT_EXIT(
        {
            firstStylesheetStartsTheProcessor();
            const int status = ::testing::Test::HasFailure() ? 1 : 0;
            dir.remove(); // std::exit runs no fixture teardown
            std::exit(status);
        },
        ::testing::ExitedWithCode(0), "");
}

void PluginDocumentTest::firstStylesheetStartsTheProcessor()
{
    Ref<CVDocument> doc = newDocument({QStringLiteral("Pack")});
    EXPECT_TRUE(panelFormats(doc.get(), platform::Document::SaveToOperation).contains(QStringLiteral("Web Page (HTML)")));
    // Listing the formats has just gone through the registered plug-ins, and there is still no
    // shared transformer.
    EXPECT_EQ(CVXSLTransformer::shared(), nullptr);

    const QString page = path(QStringLiteral("pack.html"));
    panelFormats(doc.get(), platform::Document::SaveToOperation, QStringLiteral("Web Page (HTML)"), page);
    EXPECT_TRUE(QString::fromUtf8(bytes(page)).contains(QStringLiteral("Pack")));
    ASSERT_NE(CVXSLTransformer::shared(), nullptr);
    EXPECT_EQ(CVXSLPlugin::processor(), CVXSLTransformer::shared());

    // Later stylesheets go straight to it.
    const QString again = path(QStringLiteral("again.html"));
    panelFormats(doc.get(), platform::Document::SaveToOperation, QStringLiteral("Web Page (HTML)"), again);
    EXPECT_TRUE(QString::fromUtf8(bytes(again)).contains(QStringLiteral("Pack")));
}

TEST_F(PluginDocumentTest, AForeignFileOpensThroughItsImportPlugin)
{
    const QString file = path(QStringLiteral("words.list"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The public identifier is the importer's source format. The DTD address uses the reserved
        // .invalid domain, which does not resolve, so the import has to work without fetching it.
        f.write("<?xml version=\"1.0\"?>\n<!DOCTYPE list PUBLIC \"-//Test//DTD LIST 1.0//EN\" \"http://example.invalid/list.dtd\">\n"
                "<list><entry>Alpha</entry><entry>Beta &amp; more</entry></list>");
    }
    // Sets the name and type before reading, and gives a null reference when the read is refused,
    // so callers test the result alone.
    auto read = [](const QString &path) {
        auto doc = platform::make<CVDocument>();
        doc->setFileName(path);
        doc->setFileType(listImporter()->identifier());
        return doc->readFromFile(path, listImporter()->identifier()) ? doc : Ref<CVDocument>();
    };
    Ref<CVDocument> doc = read(file);
    ASSERT_TRUE(doc);
    EXPECT_EQ(rows(doc.get()), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta & more")}));
    // Not a file this application writes: it becomes an untitled native document.
    EXPECT_EQ(doc->fileType(), CVXMLDocumentType);

    // A damaged foreign file is refused with the open failure, nothing half read.
    const QString broken = path(QStringLiteral("broken.list"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The entry element is left open, so the XML is not well formed although its document type
        // is the right one.
        f.write("<?xml version=\"1.0\"?>\n<!DOCTYPE list PUBLIC \"-//Test//DTD LIST 1.0//EN\" \"list.dtd\">\n<list><entry>Alpha</list>");
    }
    // Capturing starts before the read, because the message is logged during it.
    LogCapture log;
    EXPECT_FALSE(read(broken));
    EXPECT_TRUE(log.contains(QStringLiteral("The document \"broken.list\" does not appear to be a valid Word List file."))) << log.joined().toStdString();
}

TEST_F(PluginDocumentTest, PluginsGiveDocumentTypes)
{
    auto *controller = new CVDocumentController;
    controller->setShouldCreateUI(false);
    platform::DocumentController::setShared(controller);
    controller->registerDocumentTypes([] { return Ref<platform::Document>(platform::make<CVDocument>()); });
    controller->registerPluginDocumentTypes();
    controller->registerPluginDocumentTypes(); // once each
    EXPECT_EQ(controller->typeFromFileExtension(QStringLiteral("html")), htmlExporter()->identifier());
    EXPECT_EQ(controller->displayNameForType(htmlExporter()->identifier()), QStringLiteral("Web Page (HTML)"));
    EXPECT_EQ(controller->typeFromFileExtension(QStringLiteral("list")), listImporter()->identifier());
    const QStringList readable = controller->readableExtensions();
    EXPECT_TRUE(readable.contains(QStringLiteral("list")));
    EXPECT_FALSE(readable.contains(QStringLiteral("html"))); // written, never opened
    int count = 0;
    // Each comparison adds 0 or 1, so the sum is the number of types registered under the
    // exporter's identifier; a second registration would make it 2.
    for (const platform::DocumentType &type : controller->documentTypes())
        count += type.name == htmlExporter()->identifier();
    EXPECT_EQ(count, 1);
    // The default export plug-in is registered as a plug-in but gets no entry in the type table.
    EXPECT_FALSE(controller->documentTypeNamed(CVXSLPlugin::defaultExportPlugin()->identifier()));
}

TEST(XSLPluginHelpMenu, EntriesFollowThePlaceholderOfTheHelpMenu)
{
    platform::MenuItemDescription placeholder = platform::MenuItemDescription::separatorItem();
    placeholder.identifier = QString::fromLatin1(CVMainMenu::PluginHelpPlaceholderItem);
    platform::MenuItemDescription about;
    about.title = QStringLiteral("About Corvel");
    platform::MenuDescription help;
    help.identifier = QString::fromLatin1(CVMainMenu::HelpMenu);
    help.items = {placeholder, about};
    // An empty menu comes first, so the help menu has to be found by its identifier and not by its
    // position.
    QList<platform::MenuDescription> menus{platform::MenuDescription{}, help};

    CVXSLHelpMenuEntry guide{QStringLiteral("Guide"), QUrl(QStringLiteral("https://guide.example/")), {}};
    CVXSLHelpMenuEntry more{QStringLiteral("Plug-ins"), QUrl(), {guide}};
    CVXSLPluginHelpMenu::addHelpMenuItemsToMenus(menus, {more, guide});
    const QList<platform::MenuItemDescription> &items = menus[1].items;
    // Two items were there and two are added: the placeholder stays at 0, the new entries take 1
    // and 2 in the order given, and About moves from 1 to 3.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[1].title, QStringLiteral("Plug-ins"));
    // An entry with children becomes a submenu, while one with a URL carries it as the represented
    // object of its item.
    ASSERT_TRUE(items[1].submenu);
    ASSERT_EQ(items[1].submenu->items.size(), 1);
    EXPECT_EQ(items[1].submenu->items[0].action, QStringLiteral("_openHelpURL:"));
    EXPECT_EQ(items[2].representedObject.toUrl(), QUrl(QStringLiteral("https://guide.example/")));
    EXPECT_EQ(items[3].title, QStringLiteral("About Corvel"));

    // Help entries open web pages and the application's or plug-ins' own files only.
    struct Case {
        QUrl url;
        bool opens;
    };
    const Case cases[] = {
        {QUrl(QStringLiteral("https://guide.example/")), true},
        {QUrl(QStringLiteral("mailto:help@example.org")), true},
        {QUrl::fromLocalFile(QDir(platform::Bundle::resourcePath()).filePath(QStringLiteral("Credits.html"))), true},
        {QUrl::fromLocalFile(QStringLiteral("/etc/passwd")), false},
        {QUrl(QStringLiteral("javascript:alert(1)")), false},
        {QUrl(QStringLiteral("smb://host/share")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CVXSLPluginHelpMenu::mayOpenHelpURL(c.url), c.opens) << c.url.toString().toStdString();
}
