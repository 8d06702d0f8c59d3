/*
 * Follows plug-ins from their declaration to their output. Registration data is parsed into named
 * descriptions, a description and its bundle make a plug-in, registering it lets the static
 * lookups find it, and processXML runs its stylesheet. The tests cover each stage, refusals
 * included, then what a stylesheet can reach outside its bundle, and last the shipped web page
 * export against a stored page. The list of registered plug-ins is shared by the whole process, so
 * positions in it are compared only relative to one another, apart from the default plug-in at its
 * head. Log captures are opened ahead of the calls whose messages they check.
 */
#include "XSLTTestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Model/CVOutline.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXMLImporter.h"
#include "XSLT/CVXSLPluginBundles.h"
#include "XSLT/CVXSLURLEncodeFunction.h"
#include "support/LogCapture.h"

#include <QFileInfo>
#include <QUrl>

using namespace xslttest;

namespace {

class XSLPluginTest : public ::testing::Test {
protected:
    // The transformer has to be running before stylesheets are compiled or run; when it fails to
    // start, the assertion here skips the test body.
    void SetUp() override { ASSERT_TRUE(CVXSLTransformer::start()); }
    BundleFolder folder;
};

// A marker for no result keeps it apart from an empty output, both in comparisons and in failure
// messages.
QString text(const std::optional<QByteArray> &data)
{
    return data ? QString::fromUtf8(*data) : QStringLiteral("<none>");
}

// The web page export the application ships.
platform::Ref<CVXSLPlugin> webPagePlugin()
{
    const QString folderPath = QDir(platform::Bundle::resourcePath()).filePath(QStringLiteral("plugins"));
    platform::Ref<CVXSLPluginBundle> bundle =
        CVXSLPluginBundle::createWithPath(QDir(folderPath).filePath(QStringLiteral("HTML.corvelplugin")));
    // ASSERT macros return without a value and so cannot stand in a function that answers one.
    // Each check is therefore an EXPECT followed by an early return of an empty Ref, and callers
    // assert on the result.
    EXPECT_TRUE(bundle);
    if (!bundle)
        return {};
    const CVXSLPluginBundle::Declarations declarations = bundle->xslPluginDescriptions();
    EXPECT_EQ(declarations.size(), 1);
    if (declarations.size() != 1)
        return {};
    platform::Ref<CVXSLPlugin> plugin =
        CVXSLPlugin::createWithNameBundleDescription(declarations[0].first, bundle.get(), declarations[0].second);
    EXPECT_TRUE(plugin);
    return plugin;
}

} // namespace

TEST_F(XSLPluginTest, TheDefaultPluginComesFirstAndPassesTheXMLUnchanged)
{
    CVXSLPlugin *plugin = CVXSLPlugin::defaultExportPlugin();
    ASSERT_FALSE(CVXSLPlugin::allPlugins().isEmpty());
    EXPECT_EQ(CVXSLPlugin::allPlugins().first(), plugin);
    EXPECT_EQ(plugin->name(), QStringLiteral("Default Save Plugin"));
    EXPECT_TRUE(plugin->identifier().endsWith(QStringLiteral("/Default Save Plugin")));
    EXPECT_EQ(CVXSLPlugin::pluginWithIdentifier(plugin->identifier()), plugin);
    EXPECT_TRUE(plugin->isExportPlugin());
    EXPECT_TRUE(plugin->isImportPlugin());
    EXPECT_FALSE(plugin->writeSummaryValues());
    EXPECT_EQ(plugin->directoryIndexFileName(), QStringLiteral("contents.xml"));
    // A plug-in without a stylesheet answers one agreed handle in place of a compiled form.
    // StylesheetsTransformWithTheirParameters uses the same handle to tell a real compiled sheet
    // apart.
    EXPECT_EQ(plugin->_compiledStylesheet(), CVXSLPlugin::noStylesheetHandle());
    // Malformed on purpose: a parser would reject it, so getting the same bytes back shows that
    // the default plug-in does not parse its input.
    const QByteArray data("<not even xml");
    EXPECT_EQ(plugin->processXML(data), std::optional<QByteArray>(data));
}

// Every description key, then each reason a description is refused.
TEST_F(XSLPluginTest, DescriptionsBecomePluginsOrAreRefusedWithTheirReason)
{
    // logo.png lies beside Resources and not in it, yet has to be found like a.css.
    // Localizable.json maps the item name Item to the name shown to the user.
    platform::Ref<CVXSLPluginBundle> bundle =
        folder.bundle(QStringLiteral("Full"), {{QStringLiteral("Resources/Sheet.xsl"), textStylesheet("'x'")},
                                               {QStringLiteral("Resources/a.css"), "a"},
                                               {QStringLiteral("logo.png"), "png"},
                                               {QStringLiteral("Resources/Localizable.json"), R"({"Item": "Shown Name"})"}});
    // A description that is accepted, with three gaps on purpose: writeSummaryValues is left out
    // to check its default, missing.js is not in the bundle, and helpLocation has the wrong type.
    // The refusal cases further down start from the same map.
    const QVariantMap full{
        {QStringLiteral("source"), NativeFormat},
        {QStringLiteral("result"), QStringLiteral("R")},
        {QStringLiteral("fileExtension"), QStringLiteral("r")},
        {QStringLiteral("directoryExtension"), QStringLiteral("rdir")},
        {QStringLiteral("index"), QStringLiteral("index.r")},
        {QStringLiteral("dateFormat"), QStringLiteral("palm")},
        {QStringLiteral("writeAllAttachmentInfo"), true},
        {QStringLiteral("writeFormattedNumbers"), true},
        {QStringLiteral("additionalColorSpaceName"), QStringLiteral("NSCalibratedRGBColorSpace")},
        {QStringLiteral("parameters"), QVariantMap{{QStringLiteral("b"), QStringLiteral("'2'")}, {QStringLiteral("a"), QStringLiteral("1")}}},
        {QStringLiteral("stylesheet"), QStringLiteral("Sheet")},
        {QStringLiteral("attachmentFileNames"), QVariantList{QStringLiteral("a.css"), QStringLiteral("missing.js"), QStringLiteral("logo.png")}},
        {QStringLiteral("helpLocation"), QStringLiteral("not a list")},
    };
    LogCapture log;
    platform::Ref<CVXSLPlugin> plugin = CVXSLPlugin::createWithNameBundleDescription(QStringLiteral("Item"), bundle.get(), full);
    ASSERT_TRUE(plugin);
    // The shown name comes from the bundle's Localizable.json, and the identifier is the bundle
    // path plus that shown name, not plus Item. A changed translation therefore changes the
    // identifier too.
    EXPECT_EQ(plugin->name(), QStringLiteral("Shown Name"));
    EXPECT_EQ(plugin->identifier(), bundle->bundlePath() + QStringLiteral("/Shown Name"));
    // The native format is the source here and not the result, which makes the plug-in an exporter
    // only. The importing description in the next test has the native format as its result.
    EXPECT_TRUE(plugin->isExportPlugin());
    EXPECT_FALSE(plugin->isImportPlugin());
    EXPECT_EQ(plugin->fileExtension(), QStringLiteral("r"));
    EXPECT_EQ(plugin->directoryExtension(), QStringLiteral("rdir"));
    EXPECT_TRUE(plugin->writeDirectoryContainingAttachments());
    EXPECT_EQ(plugin->dateFormat(), 2);
    EXPECT_TRUE(plugin->writeAttachmentInformation());
    EXPECT_TRUE(plugin->writeFormattedNumbers());
    EXPECT_TRUE(plugin->writeSummaryValues()); // absent: yes
    EXPECT_EQ(plugin->additionalColorSpaceName(), QStringLiteral("NSCalibratedRGBColorSpace"));
    // A QVariantMap keeps its keys sorted, so the names come back as a, b although b is written
    // first above.
    EXPECT_EQ(plugin->parameterNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(plugin->expressionForParameterNamed(QStringLiteral("b")), QStringLiteral("'2'"));
    // An unknown parameter gives an empty string and no error.
    EXPECT_EQ(plugin->expressionForParameterNamed(QStringLiteral("none")), QString());
    // A help location of the wrong type does not cost the plug-in its registration: the list is
    // empty and the mistake is logged.
    EXPECT_TRUE(plugin->helpLocation().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Key 'helpLocation' for bundle %1 is not an array").arg(bundle->bundlePath())));
    // Walked from the last name to the first; the missing one is logged and left out.
    const QStringList extras = plugin->pluginRelativeExtraAttachmentPaths();
    ASSERT_EQ(extras.size(), 2);
    EXPECT_EQ(QFileInfo(extras[0]).fileName(), QStringLiteral("logo.png"));
    EXPECT_EQ(QFileInfo(extras[1]).fileName(), QStringLiteral("a.css"));
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to find 'missing.js' as a resource of the plugin bundle")));

    struct Case {
        // An empty change keeps the description whole, a bare key removes that key, and key=value
        // replaces the value.
        const char *change;
        QString itemName;
        bool withBundle;
        const char *reason;
    };
    // Each case spoils one thing in an otherwise valid set, so the reason logged can come only
    // from that. The last one names the sheet by a path that climbs with two dots, and it is
    // refused with the same reason as a sheet that does not exist.
    const Case cases[] = {
        {"", QString(), true, "No name specified"},
        {"", QStringLiteral("Item"), false, "No bundle"},
        {"source", QStringLiteral("Item"), true, "No source format specified"},
        {"result", QStringLiteral("Item"), true, "No result format specified"},
        {"stylesheet", QStringLiteral("Item"), true, "No stylesheet specified"},
        {"stylesheet=Nowhere", QStringLiteral("Item"), true, "Specified stylesheet not found"},
        {"stylesheet=../Full.corvelplugin/Resources/Sheet", QStringLiteral("Item"), true, "Specified stylesheet not found"},
    };
    for (const Case &c : cases) {
        QVariantMap description = full;
        const QString change = QString::fromLatin1(c.change);
        if (change.contains(u'='))
            description.insert(change.section(u'=', 0, 0), change.section(u'=', 1));
        else if (!change.isEmpty())
            description.remove(change);
        // A new capture for each case, so that a message from an earlier one cannot satisfy the
        // check.
        LogCapture refused;
        EXPECT_FALSE(CVXSLPlugin::createWithNameBundleDescription(c.itemName, c.withBundle ? bundle.get() : nullptr, description))
            << c.reason;
        EXPECT_TRUE(refused.contains(QStringLiteral("Invalid XSL plugin ")) && refused.contains(QString::fromLatin1(c.reason)))
            << c.reason << ": " << refused.joined().toStdString();
    }
}

TEST_F(XSLPluginTest, LookupsAnswerTheFirstRegisteredAndTheLatestByIdentifier)
{
    // First and Second share the result format Shared and differ in their file extension, s1 and
    // s2. The format lookup has to choose between them and takes the earlier one, while the
    // extension lookup finds exactly Second.
    CVXSLPlugin *first = folder.plugin(QStringLiteral("First"), textStylesheet("'1'"), exportDescription(QStringLiteral("Shared"), QStringLiteral("s1")));
    CVXSLPlugin *second = folder.plugin(QStringLiteral("Second"), textStylesheet("'2'"), exportDescription(QStringLiteral("Shared"), QStringLiteral("s2")));
    QVariantMap importing{{QStringLiteral("source"), QStringLiteral("-//Other//DTD LIST//EN")}, {QStringLiteral("result"), NativeFormat},
                          {QStringLiteral("fileExtension"), QStringLiteral("s2")}};
    // Uses the extension s2 as well, so the lookups by file type also have to tell import from
    // export: the same extension gives Second for exporting and this one for importing.
    CVXSLPlugin *importer = folder.plugin(QStringLiteral("Import"), textStylesheet("'3'"), importing);
    ASSERT_TRUE(first && second && importer);
    EXPECT_EQ(CVXSLPlugin::exportPluginForResultFormat(QStringLiteral("Shared")), first);
    EXPECT_EQ(CVXSLPlugin::exportPluginForFileType(QStringLiteral("s2")), second);
    EXPECT_EQ(CVXSLPlugin::exportPluginForFileType(QStringLiteral("S2")), nullptr); // exact
    EXPECT_EQ(CVXSLPlugin::importPluginForFileType(QStringLiteral("s2")), importer);
    EXPECT_EQ(CVXSLPlugin::importPluginForSourceFormat(QStringLiteral("-//Other//DTD LIST//EN")), importer);
    // Shared is known only as a result format, and the import lookup goes by source format, so it
    // finds nothing.
    EXPECT_EQ(CVXSLPlugin::importPluginForSourceFormat(QStringLiteral("Shared")), nullptr);
    const QList<CVXSLPlugin *> all = CVXSLPlugin::allPlugins();
    // Only relative positions are compared, because the list also holds the default plug-in and
    // may hold others.
    EXPECT_LT(all.indexOf(first), all.indexOf(second));
    EXPECT_LT(all.indexOf(second), all.indexOf(importer));

    // The same bundle path and name twice: both listed, the later one found by identifier.
    platform::Ref<CVXSLPluginBundle> bundle = CVXSLPluginBundle::createWithPath(first->bundle()->bundlePath());
    QVariantMap again = exportDescription(QStringLiteral("Again"));
    // The bundle at this path already has the sheet First, so the twin points to that one and
    // needs no file of its own.
    again.insert(QStringLiteral("stylesheet"), QStringLiteral("First"));
    CVXSLPlugin *twin = CVXSLPlugin::registerItemNameBundleDescription(QStringLiteral("First"), bundle.get(), again);
    ASSERT_TRUE(twin);
    // Plug-ins registered directly, and not through folder.plugin, are added to the folder's list
    // by hand.
    folder.registered.push_back(twin);
    EXPECT_EQ(twin->identifier(), first->identifier());
    EXPECT_EQ(CVXSLPlugin::pluginWithIdentifier(first->identifier()), twin);
    EXPECT_TRUE(CVXSLPlugin::allPlugins().contains(first));
}

TEST_F(XSLPluginTest, StylesheetsTransformWithTheirParameters)
{
    QVariantMap description = exportDescription(QStringLiteral("Text"));
    // Parameter values are XPath expressions, not plain text. The inner quotes make 'Hello' a
    // string, while count(//row) is worked out against the document being transformed.
    description.insert(QStringLiteral("parameters"), QVariantMap{{QStringLiteral("greeting"), QStringLiteral("'Hello'")},
                                                                 {QStringLiteral("count"), QStringLiteral("count(//row)")}});
    CVXSLPlugin *plugin = folder.plugin(
        QStringLiteral("Params"),
        textStylesheet("concat($greeting, ' ', $count, ' ', /list/row[2])", "<xsl:param name=\"greeting\"/><xsl:param name=\"count\"/>"),
        description);
    ASSERT_TRUE(plugin);
    // The parts are the greeting, the count of two rows and the text of the second row, b.
    EXPECT_EQ(text(plugin->processXML("<list><row>a</row><row>b</row></list>")), QStringLiteral("Hello 2 b"));
    // The compiled form is kept between transformations.
    const std::shared_ptr<void> compiled = plugin->_compiledStylesheet();
    EXPECT_TRUE(compiled && compiled != CVXSLPlugin::noStylesheetHandle());
    // Same sheet, new input: the count is now 3 and the second row is d, so the expressions are
    // evaluated anew on each run even though the compiled sheet is kept.
    EXPECT_EQ(text(plugin->processXML("<list><row>c</row><row>d</row><row/></list>")), QStringLiteral("Hello 3 d"));
    // The variable still holds the first handle, so its address cannot have been reused, and
    // equality means the very same object.
    EXPECT_EQ(plugin->_compiledStylesheet(), compiled);

    // Input that is not XML: nothing, and logged.
    LogCapture log;
    // Bad input gives no result and throws nothing. A bad stylesheet is different: it throws, as
    // the next test expects.
    EXPECT_FALSE(plugin->processXML("<list><row>"));
    EXPECT_TRUE(log.contains(QStringLiteral("Xalan exception while transforming XML")));
}

TEST_F(XSLPluginTest, AStylesheetThatDoesNotCompileIsRefusedWhenUsed)
{
    // The sheet breaks off in the middle of a tag, so it is not even well-formed XML.
    CVXSLPlugin *plugin = folder.plugin(QStringLiteral("Broken"), "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template",
                                        exportDescription(QStringLiteral("Broken")));
    ASSERT_TRUE(plugin); // registration does not compile (unless debugging plug-ins)
    LogCapture log;
    // Caught by hand because the exception's name and reason are checked too. FAIL covers the path
    // where processXML returns normally.
    try {
        plugin->processXML("<a/>");
        FAIL() << "no exception";
    } catch (const platform::Exception &exception) {
        EXPECT_EQ(exception.name(), platform::Exception::InvalidArgumentException);
        // Two wordings are accepted, the general one and one that goes on to name the stylesheet.
        EXPECT_TRUE(exception.reason() == QStringLiteral("Unable to compile stylesheet") ||
                    exception.reason().startsWith(QStringLiteral("Error compiling stylesheet '")))
            << exception.reason().toStdString();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("XSL Error:")) || log.contains(QStringLiteral("Xalan Error:"))) << log.joined().toStdString();
}

TEST_F(XSLPluginTest, EncodeEscapesWhatCannotStandInAURL)
{
    // The blank becomes %20 and é becomes %C3%A9, its two bytes in UTF-8. The slash, question
    // mark, equals sign, ampersand and hash stay as they are, so a whole address keeps its
    // structure.
    EXPECT_EQ(CVXSLURLEncodeFunction::encode(QStringLiteral("a b/c?d=é&e#f")), QStringLiteral("a%20b/c?d=%C3%A9&e#f"));
    CVXSLPlugin *one = folder.plugin(QStringLiteral("Encode"), textStylesheet("cv:encode(/p)"), exportDescription(QStringLiteral("E1")));
    ASSERT_TRUE(one);
    EXPECT_EQ(text(one->processXML("<p>My File/ä.txt</p>")), QStringLiteral("My%20File/%C3%A4.txt"));
    // The function is called here with two arguments where the working call above has one.
    CVXSLPlugin *two = folder.plugin(QStringLiteral("EncodeTwo"), textStylesheet("cv:encode(/p, 'x')"), exportDescription(QStringLiteral("E2")));
    ASSERT_TRUE(two);
    LogCapture log;
    std::optional<QByteArray> result;
    try {
        result = two->processXML("<p>x</p>");
    } catch (const platform::Exception &) {
        result.reset(); // a compiler that checks the call refuses it already
    }
    // Either way of refusing passes: an exception, which the handler turns into no result, or
    // processXML answering nothing by itself.
    EXPECT_FALSE(result) << text(result).toStdString();
}

// Included files and DTDs come from the plug-in's bundle or the application;
// nothing outside them is ever read, whatever the stylesheet names.
TEST_F(XSLPluginTest, EntitiesComeOnlyFromTheBundleOrTheApplication)
{
    QTemporaryDir outside;
    const QString secretPath = QDir(outside.path()).filePath(QStringLiteral("secret.xml"));
    {
        // The inner block closes the file, so its content is on disk before the stylesheet asks
        // for it.
        QFile secret(secretPath);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("<s>TOP-SECRET-CONTENT</s>");
    }
    // The sheet prints three parts with a bar between them: the included helper's text, an outside
    // document, and the row of the native outline. With the outside document read as nothing, the
    // whole output is "from the helper||row".
    platform::Ref<CVXSLPluginBundle> bundle = folder.bundle(
        QStringLiteral("Include"),
        {{QStringLiteral("Resources/Main.xsl"),
          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
          "<xsl:include href=\"Helper.xsl\"/><xsl:output method=\"text\"/>"
          "<xsl:template match=\"/\"><xsl:call-template name=\"helper\"/>|<xsl:value-of select=\"document('" +
              QUrl::fromLocalFile(secretPath).toString().toUtf8() + "')\"/>|<xsl:value-of select=\"/o:outline/o:root/o:item\" xmlns:o=\"http://www.varngroup.com/namespace/Corvel/v3\"/></xsl:template>"
          "</xsl:stylesheet>"},
         {QStringLiteral("Resources/Helper.xsl"),
          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
          "<xsl:template name=\"helper\">from the helper</xsl:template></xsl:stylesheet>"}});
    QVariantMap description = exportDescription(QStringLiteral("Include"));
    description.insert(QStringLiteral("stylesheet"), QStringLiteral("Main"));
    CVXSLPlugin *plugin = CVXSLPlugin::registerItemNameBundleDescription(QStringLiteral("Include"), bundle.get(), description);
    ASSERT_TRUE(plugin);
    folder.registered.push_back(plugin);
    // The native DTD is the application's own file: its system identifier is never fetched.
    const QByteArray native = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE outline PUBLIC \"-//varngroup.com//DTD OUTLINE 3.0//EN\" "
                              "\"http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd\">\n"
                              "<outline xmlns=\"http://www.varngroup.com/namespace/Corvel/v3\"><root><item>row</item></root></outline>";
    LogCapture log;
    const QString result = text(plugin->processXML(native));
    EXPECT_FALSE(result.contains(QStringLiteral("TOP-SECRET"))) << result.toStdString();
    // The included file came from the bundle; the outside document read as nothing.
    EXPECT_TRUE(result.startsWith(QStringLiteral("from the helper|"))) << result.toStdString();
    EXPECT_TRUE(result.endsWith(QStringLiteral("|row"))) << result.toStdString();
    // The refused document does not stop the transformation. The other two parts still come out,
    // and the refusal shows in the log.
    EXPECT_TRUE(log.contains(QStringLiteral("resolveEntity failed to resolve entity"))) << log.joined().toStdString();
}

// A plug-in's stylesheet writes nowhere but its result and reads nothing
// outside its bundle, whatever extension it reaches for: the processor runs
// no extension elements (only their fallback), and the extension functions
// that load documents go through the same resolver as document().
TEST_F(XSLPluginTest, NoExtensionWritesOrReadsFilesOutsideTheResult)
{
    // The folder serves both checks: its one file must not be read into a result, and no second
    // file may appear beside it.
    QTemporaryDir outside;
    const QString secretPath = QDir(outside.path()).filePath(QStringLiteral("secret.xml"));
    {
        QFile secret(secretPath);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("<s>TOP-SECRET-CONTENT</s>");
    }
    // The reading cases need the secret file as a URL, while the writing cases get a plain path to
    // a file that does not exist yet.
    const QByteArray secretURL = QUrl::fromLocalFile(secretPath).toString().toUtf8();
    const QByteArray target = QDir(outside.path()).filePath(QStringLiteral("written.txt")).toUtf8();
    // The start tag is left open on purpose, so that each case can add its own namespaces before
    // closing it. The tail then closes the template and the sheet.
    const QByteArray head = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"";
    const QByteArray tail = "</xsl:template></xsl:stylesheet>";
    // The first five cases try to write the target file, the last four to pull in the secret one.
    // The result-document case spells out its own start tag because it needs version 2.0 in place
    // of the 1.0 in head. In the evaluate cases &quot; wraps the inner expression, as plain double
    // quotes would end the select attribute.
    const struct {
        const char *name;
        QByteArray stylesheet;
    } cases[] = {
        {"redirect:write", head + " xmlns:redirect=\"http://xml.apache.org/xalan/redirect\" extension-element-prefixes=\"redirect\">"
                                  "<xsl:template match=\"/\"><redirect:write file=\"" + target + "\">WRITTEN</redirect:write>done" + tail},
        {"redirect class", head + " xmlns:redirect=\"org.apache.xalan.xslt.extensions.Redirect\" extension-element-prefixes=\"redirect\">"
                                  "<xsl:template match=\"/\"><redirect:open file=\"" + target + "\"/><redirect:write file=\"" + target +
                                  "\">WRITTEN</redirect:write><redirect:close file=\"" + target + "\"/>done" + tail},
        {"exsl:document", head + " xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
                                 "<xsl:template match=\"/\"><exsl:document href=\"" + target + "\" method=\"text\">WRITTEN</exsl:document>done" + tail},
        {"saxon:output", head + " xmlns:saxon=\"http://icl.com/saxon\" extension-element-prefixes=\"saxon\">"
                                "<xsl:template match=\"/\"><saxon:output href=\"" + target + "\">WRITTEN</saxon:output>done" + tail},
        {"xsl:result-document", "<xsl:stylesheet version=\"2.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                "<xsl:template match=\"/\"><xsl:result-document href=\"" + target + "\">WRITTEN</xsl:result-document>done" + tail},
        {"xalan:evaluate", head + " xmlns:xalan=\"http://xml.apache.org/xalan\"><xsl:template match=\"/\">"
                                  "<xsl:value-of select=\"xalan:evaluate(&quot;document('" + secretURL + "')&quot;)\"/>done" + tail},
        {"dyn:evaluate", head + " xmlns:dyn=\"http://exslt.org/dynamic\"><xsl:template match=\"/\">"
                                "<xsl:value-of select=\"dyn:evaluate(&quot;document('" + secretURL + "')&quot;)\"/>done" + tail},
        {"external entity", "<!DOCTYPE xsl:stylesheet [<!ENTITY secret SYSTEM \"" + secretURL + "\">]>" + head +
                                "><xsl:template match=\"/\">&secret;done" + tail},
        {"xsl:import", head + "><xsl:import href=\"" + secretURL + "\"/><xsl:template match=\"/\">done" + tail},
    };
    for (const auto &c : cases) {
        // The pointer difference is the index of the case, giving Reach0, Reach1 and so on, so
        // each plug-in has a name of its own. It works only because c is a reference into the
        // array and not a copy.
        CVXSLPlugin *plugin = folder.plugin(QStringLiteral("Reach%1").arg(&c - cases), c.stylesheet,
                                            exportDescription(QString::fromLatin1(c.name)));
        ASSERT_TRUE(plugin) << c.name;
        LogCapture log;
        std::optional<QByteArray> result;
        try {
            result = plugin->processXML("<a>x</a>");
        } catch (const platform::Exception &) {
            result.reset(); // refused outright is as good
        }
        // With no result, text() answers its marker, which passes here. A sheet that is refused
        // and one that runs without reaching the file are both accepted.
        EXPECT_FALSE(text(result).contains(QStringLiteral("TOP-SECRET"))) << c.name << ": " << text(result).toStdString();
        // Lists the whole folder instead of looking for written.txt alone, so a file under another
        // name is caught too. The folder is shared by the cases: once one of them leaves a file,
        // the later ones fail as well, and the first name reported is the one to look at.
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList({QStringLiteral("secret.xml")})) << c.name;
    }
}

TEST_F(XSLPluginTest, TheApplicationsBundleDeclaresTheWebPageExport)
{
    // Made from the bundle on disk and not looked up among the registered plug-ins, so the checks
    // see the shipped declaration itself.
    const platform::Ref<CVXSLPlugin> plugin = webPagePlugin();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->name(), QStringLiteral("Web Page (HTML)"));
    EXPECT_EQ(plugin->fileExtension(), QStringLiteral("html"));
    EXPECT_TRUE(plugin->isExportPlugin());
    EXPECT_FALSE(plugin->isImportPlugin());
    EXPECT_EQ(plugin->dateFormat(), 3);
    EXPECT_EQ(plugin->helpLocation().size(), 3);
}

// Save To's web page, byte for byte: styled runs (a style's value is no word of
// the page), a title, notes, three levels, entities and every kind of cell,
// through the shipped stylesheet and the parse the transformer makes for it.
TEST_F(XSLPluginTest, TheWebPageExportWritesTheSameBytes)
{
    // If CORVEL_SOURCE_DIR is not set, the path is taken relative to the working directory.
    const QDir fixtures(QDir(qEnvironmentVariable("CORVEL_SOURCE_DIR")).filePath(QStringLiteral("tests/XSLT/fixtures")));
    QString error;
    const platform::Ref<platform::FileWrapper> wrapper =
        platform::FileWrapper::createWithPath(fixtures.filePath(QStringLiteral("web-page.cv3")), &error);
    ASSERT_TRUE(wrapper) << error.toStdString();
    platform::Ref<CVOutline> outline = platform::make<CVOutline>(nullptr);
    CVXMLImporter importer(outline.get(), nullptr, false, false);
    ASSERT_TRUE(importer.loadXMLDocumentFromFileWrapper(wrapper.get())) << importer.failureReason().toStdString();
    // Delivers what loading has queued before the page is written, as makeRichFixture does to
    // bring its summaries up to date.
    outline->flushQueuedNotifications();

    const platform::Ref<CVXSLPlugin> plugin = webPagePlugin();
    ASSERT_TRUE(plugin);

    // Given the plug-in, the exporter answers the finished page: the XML has already been through
    // the stylesheet when xmlRepresentation returns.
    CVXMLExporter exporter(outline.get(), VFXMLDocument::UTF8StringEncoding, CVXMLExporter::SaveToOperation, plugin.get());
    const std::optional<QByteArray> html = exporter.xmlRepresentation();
    ASSERT_TRUE(html);
    QFile expected(fixtures.filePath(QStringLiteral("web-page.html")));
    // Opened without the text flag, so line ends are not translated and the comparison covers the
    // bytes exactly as stored.
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QByteArray wanted = expected.readAll();
    // Compared by hand, since EXPECT_EQ would print both pages in full. ADD_FAILURE does not end
    // the test, so the row checks below still run and help to show what is wrong.
    if (*html != wanted) {
        // Left where a person can diff it against the expected page.
        QFile written(QDir::temp().filePath(QStringLiteral("web-page-written.html")));
        if (written.open(QIODevice::WriteOnly))
            written.write(*html);
        ADD_FAILURE() << "the page differs from " << expected.fileName().toStdString() << "; written to "
                      << written.fileName().toStdString();
    }
    // The rows the page must show, so an empty or cut-short expectation cannot pass.
    for (const char *row : {"Tom &amp; Jerry &lt;b&gt; \"quoted\" caf&eacute;", "Third level", "Book the train", "A note: a &lt; b"})
        EXPECT_TRUE(html->contains(row)) << row;
    // A style value taken for text would stand right before the row's words, as in 9 Tom, so the
    // page must not contain it there.
    for (const char *styleValue : {">9 Tom", ">9 A note"})
        EXPECT_FALSE(html->contains(styleValue)) << styleValue;
}

// A plain TEST without the fixture, as parseRegistration is static and is called here without a
// bundle or a started transformer.
TEST(XSLPluginRegistration, MalformedRegistrationDeclaresNothing)
{
    struct Case {
        QByteArray data;
        int plugins;
    };
    // An entry counts only if it has both a name and a description, and an empty description is
    // enough. In the fourth case the number, the entry with only a name and the one with only a
    // description drop out, which leaves B alone.
    const Case cases[] = {
        {"", 0},
        {"[]", 0},
        {"{\"CVXSLPluginDescription\": {}}", 0},
        {"{\"CVXSLPluginDescription\": [1, {\"name\": \"A\"}, {\"description\": {}}, {\"name\": \"B\", \"description\": {}}]}", 1},
        {"{\"CVXSLPluginDescription\": [{\"name\": \"A\", \"description\": {\"x\": 1}}, {\"name\": \"B\", \"description\": {}}]}", 2},
    };
    for (const Case &c : cases) {
        // Declared inside the loop, so the message of one case cannot carry over into the next.
        QString error;
        EXPECT_EQ(CVXSLPluginBundle::parseRegistration(c.data, &error).size(), c.plugins) << c.data.constData();
        // An error is expected exactly when no plug-in results. Bad entries next to a good one, as
        // in the fourth case, are passed over without setting it.
        EXPECT_EQ(error.isEmpty(), c.plugins > 0) << c.data.constData();
    }
    const CVXSLPluginBundle::Declarations ordered = CVXSLPluginBundle::parseRegistration(
        "{\"CVXSLPluginDescription\": [{\"name\": \"Z\", \"description\": {}}, {\"name\": \"A\", \"description\": {}}]}");
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_EQ(ordered[0].first, QStringLiteral("Z")); // the file's order
}
