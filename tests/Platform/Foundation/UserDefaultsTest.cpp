/*
 * Checks a key-value store kept in an ini file: registered fallbacks, change notices and what
 * survives on disk. Fixture tests each get a fresh temporary directory, store and notice counter,
 * so none sees another's values. Values are set through one store, flushed, then read back through
 * a second one on the same file. The last test uses the shared standard store instead and depends
 * on the environment.
 */
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>

using namespace platform;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // Declared before the store, so it is destroyed after it and the ini file's directory outlives
    // its user.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    int changes = 0;
    // Only the address matters: it is the token that ties addObserver to removeObserver.
    int observer = 0;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.ini"));
        defaults->registerDefaults({{"CVFlag", true}, {"CVWidth", 120}, {"CVName", "Untitled"},
                                    {"CVList", QStringList{"a", "b"}}, {"CVRatio", 0.5}});
        // The callback captures this, so it must be removed before the fixture dies; TearDown does
        // that.
        NotificationCenter::defaultCenter().addObserver(&observer, UserDefaults::DidChangeNotification,
                                                        defaults.get(), [this](const Notification &) { ++changes; });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(&observer); }
};

TEST_F(UserDefaultsTest, RegisteredValuesAnswerUntilSet)
{
    EXPECT_TRUE(defaults->boolForKey("CVFlag"));
    EXPECT_EQ(defaults->integerForKey("CVWidth"), 120);
    EXPECT_EQ(defaults->stringForKey("CVName"), "Untitled");
    EXPECT_EQ(defaults->stringArrayForKey("CVList"), QStringList({"a", "b"}));
    EXPECT_DOUBLE_EQ(defaults->doubleForKey("CVRatio"), 0.5);
    EXPECT_FALSE(defaults->objectForKey("CVMissing").isValid());
    EXPECT_FALSE(defaults->boolForKey("CVMissing"));
    // Reads post nothing. Registration ran before the observer was added, so this count says
    // nothing about it.
    EXPECT_EQ(changes, 0);
}

TEST_F(UserDefaultsTest, AChangePostsOnceAndRemovalRestoresTheRegisteredValue)
{
    defaults->setBoolForKey(false, "CVFlag");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(defaults->boolForKey("CVFlag"));
    defaults->setBoolForKey(false, "CVFlag"); // no change, no notice
    EXPECT_EQ(changes, 1);
    // The effective value goes from the stored false back to the registered true, which counts as
    // a change.
    defaults->removeObjectForKey("CVFlag");
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(defaults->boolForKey("CVFlag"));
    defaults->removeObjectForKey("CVFlag"); // nothing left to remove
    EXPECT_EQ(changes, 2);
}

TEST_F(UserDefaultsTest, ValuesSurviveAReopenedFile)
{
    defaults->setIntegerForKey(300, "CVWidth");
    defaults->setStringArrayForKey({"x"}, "CVList");
    defaults->setStringForKey("Notes", "CVName");
    defaults->setDoubleForKey(0.25, "CVRatio");
    defaults->setBoolForKey(true, "CVOther");
    ASSERT_TRUE(defaults->synchronize());
    UserDefaults reopened(dir.filePath("defaults.ini"));
    // The fallback differs from the stored {"x"}, so that answer can only come from the file; the
    // other keys have no fallback here.
    reopened.registerDefaults({{"CVList", QStringList{"a", "b"}}});
    EXPECT_EQ(reopened.integerForKey("CVWidth"), 300);
    EXPECT_EQ(reopened.stringArrayForKey("CVList"), QStringList({"x"}));
    EXPECT_EQ(reopened.stringForKey("CVName"), "Notes");
    EXPECT_DOUBLE_EQ(reopened.doubleForKey("CVRatio"), 0.25);
    EXPECT_TRUE(reopened.boolForKey("CVOther"));
    reopened.setIntegerForKey(300, "CVWidth"); // read back as text, still the same value
    reopened.setBoolForKey(true, "CVOther");
}

TEST(StandardUserDefaults, LiveOutsideTheUsersHome)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // XDG_CONFIG_HOME must be set for the run: when unset, Qt falls back to a directory under the
    // home and this comparison fails.
    EXPECT_EQ(config, qEnvironmentVariable("XDG_CONFIG_HOME"));
    EXPECT_FALSE(config.isEmpty());
    UserDefaults::standardUserDefaults().setStringForKey("x", "CVTestKey");
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("CVTestKey"), "x");
}

} // namespace
