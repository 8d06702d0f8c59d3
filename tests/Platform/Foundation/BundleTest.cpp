/*
 * Checks how Bundle looks up resource files by name and type, and how it decides whether a path
 * lies in the resource folder. Apart from the first test, which uses the real source resources,
 * each test builds a temporary folder and points Bundle at it through BundleOverride.
 */
#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Resets the override in its destructor, so a failed ASSERT that leaves the test early cannot
// affect the next one. Declare it after the temporary folder, so that it is undone before the
// folder is deleted.
struct BundleOverride {
    explicit BundleOverride(const QString &path) { platform::Bundle::setResourcePathOverride(path); }
    ~BundleOverride() { platform::Bundle::setResourcePathOverride({}); }
};

TEST(Bundle, DevelopmentBuildsFindTheSourceResources)
{
    EXPECT_FALSE(platform::Bundle::pathForResourceOfType(QStringLiteral("xmloutline-v3"), QStringLiteral("dtd"))
                     .isEmpty());
    EXPECT_TRUE(platform::Bundle::pathForResourceOfType(QStringLiteral("NoSuchThing"), QStringLiteral("cv3")).isEmpty());
}

TEST(Bundle, ResourcesAreFoundByNameAndTypeOnly)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("help")));
    QFile f(dir.filePath(QStringLiteral("help/FAQ.cv3")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    BundleOverride bundle(dir.path());
    EXPECT_EQ(platform::Bundle::pathForResourceOfType(QStringLiteral("help/FAQ"), QStringLiteral("cv3")),
              dir.filePath(QStringLiteral("help/FAQ.cv3")));
    EXPECT_TRUE(platform::Bundle::pathForResourceOfType(QStringLiteral("help/FAQ"), QStringLiteral("xmloutline"))
                    .isEmpty());
    EXPECT_TRUE(platform::Bundle::pathForResourceOfType(QStringLiteral("../etc/passwd"), {}).isEmpty());
}

TEST(Bundle, InsideMeansWholePathComponents)
{
    QTemporaryDir parent;
    const QString root = parent.filePath(QStringLiteral("corvel"));
    QDir().mkpath(root + QStringLiteral("/help"));
    QDir().mkpath(parent.filePath(QStringLiteral("corvel-extra")));
    BundleOverride bundle(root);
    EXPECT_TRUE(platform::Bundle::isInsideResourcePath(root + QStringLiteral("/help/FAQ.cv3")));
    EXPECT_TRUE(platform::Bundle::isInsideResourcePath(root));
    // "corvel-extra" begins with the same letters as the root "corvel", so a plain string prefix
    // test would wrongly accept it. The file itself does not exist, nor does FAQ.cv3 above.
    EXPECT_FALSE(platform::Bundle::isInsideResourcePath(parent.filePath(QStringLiteral("corvel-extra/x.cv3"))));
    // A link into the folder counts as inside.
    const QString link = parent.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/help"), link));
    EXPECT_TRUE(platform::Bundle::isInsideResourcePath(link));
}

} // namespace
