/*
 * Checks the help menu built from the help locations of registered plug-ins. A help location is a
 * list of menu titles ending in a web address or the name of a file in the bundle. Each test
 * registers its plug-ins first, then has the menu built and flattened into lines by entries(). The
 * log is captured after registration and before entries(), since the messages checked come from
 * building the menu.
 */
#include "XSLTTestSupport.h"

#include "XSLT/CVXSLPluginHelp.h"
#include "support/LogCapture.h"

using namespace xslttest;

namespace {

// The titles of a menu tree, "A>B=url" per leaf, depth first.
QStringList flatten(const QList<CVXSLHelpMenuEntry> &entries, const QString &prefix = QString())
{
    QStringList lines;
    for (const CVXSLHelpMenuEntry &entry : entries) {
        // A submenu adds its title to the prefix and gives no line of its own, so an empty one
        // would not show. A local file is cut down to its name, which keeps the bundle's path out
        // of the expected lines.
        if (entry.isSubmenu())
            lines += flatten(entry.submenu, prefix + entry.title + QStringLiteral(">"));
        else
            lines << prefix + entry.title + QStringLiteral("=") + (entry.url.isLocalFile() ? QStringLiteral("file:") + entry.url.fileName() : entry.url.toString());
    }
    return lines;
}

class XSLPluginHelpTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // started transformer.
    void SetUp() override { ASSERT_TRUE(CVXSLTransformer::start()); }

    // The stylesheet is a mere filler that makes the plug-in valid; only the help location differs
    // from the plain export description.
    CVXSLPlugin *withHelp(const QString &name, const QVariantList &location)
    {
        QVariantMap description = exportDescription(name);
        description.insert(QStringLiteral("helpLocation"), location);
        return folder.plugin(name, textStylesheet("'x'"), description);
    }
    // Only this test's plug-ins: the application's own may add entries.
    QStringList entries() const
    {
        QStringList lines = flatten(CVXSLPluginHelp::helpMenuEntries());
        lines.removeIf([](const QString &line) { return !line.startsWith(QStringLiteral("T ")); });
        return lines;
    }

    BundleFolder folder;
};

} // namespace

TEST_F(XSLPluginHelpTest, TheLaterPluginWinsADuplicateTitleInASubmenuOfItsOwn)
{
    withHelp(QStringLiteral("A"), {QStringLiteral("T Help"), QStringLiteral("T Guide"), QStringLiteral("https://a.example/")});
    withHelp(QStringLiteral("B"), {QStringLiteral("T Help"), QStringLiteral("T Guide"), QStringLiteral("https://b.example/")});
    LogCapture log;
    // Both plug-ins claim T Guide under T Help. The title turns into a submenu that holds B's
    // entry alone, and the message names A, whose entry is gone.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("T Help>T Guide>T Guide=https://b.example/")});
    EXPECT_TRUE(log.contains(QStringLiteral("Duplicate help entry for name 'T Guide' (plugin = A, topLevel = T Help)"))) << log.joined().toStdString();
}

TEST_F(XSLPluginHelpTest, ALeafThatBecomesAParentKeepsItsEntryUnderTheSameTitle)
{
    withHelp(QStringLiteral("Deep"), {QStringLiteral("T Topic"), QStringLiteral("T More"), QStringLiteral("https://more.example/")});
    withHelp(QStringLiteral("Leaf"), {QStringLiteral("T Topic"), QStringLiteral("https://topic.example/")});
    // T Topic is asked for both as a submenu, by Deep, and as a direct link, by Leaf. The submenu
    // stays and takes the link in under the same title.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("T Topic>T More=https://more.example/"),
                                      QStringLiteral("T Topic>T Topic=https://topic.example/")}));
}

TEST_F(XSLPluginHelpTest, HelpFilesOfTheBundleShortPathsAndSorting)
{
    // Registered by hand and not through withHelp, because the bundle needs Guide.html beside its
    // stylesheet.
    QVariantMap description = exportDescription(QStringLiteral("Files"));
    description.insert(QStringLiteral("helpLocation"), QVariantList{QStringLiteral("T b files"), QStringLiteral("Guide.html")});
    platform::Ref<CVXSLPluginBundle> bundle = folder.bundle(QStringLiteral("Files"), {{QStringLiteral("Resources/Files.xsl"), textStylesheet("'x'")},
                                                                                     {QStringLiteral("Resources/Guide.html"), "<p>guide</p>"}});
    description.insert(QStringLiteral("stylesheet"), QStringLiteral("Files"));
    CVXSLPlugin *files = CVXSLPlugin::registerItemNameBundleDescription(QStringLiteral("Files"), bundle.get(), description);
    ASSERT_TRUE(files);
    folder.registered.push_back(files);
    // A title without a target and a file that the bundle lacks are each logged and leave no line
    // in the menu.
    withHelp(QStringLiteral("Short"), {QStringLiteral("T only a title")});
    withHelp(QStringLiteral("Missing"), {QStringLiteral("T missing"), QStringLiteral("NotThere.html")});
    withHelp(QStringLiteral("Upper"), {QStringLiteral("T A web"), QStringLiteral("https://web.example/")});
    LogCapture log;
    // Files was registered first but comes second, so the lines follow the titles and not the
    // order of registration.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("T A web=https://web.example/"), QStringLiteral("T b files=file:Guide.html")}));
    EXPECT_TRUE(log.contains(QStringLiteral("is too short; must have at least two entries")));
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to find localized help file for help URL 'NotThere.html' inside the plugin Missing")));
}
