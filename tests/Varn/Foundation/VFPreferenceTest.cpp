/*
 * Checks that a preference object reads and writes one key of a settings store, with registered
 * defaults as the fallback. The first test builds its store on a temporary ini file, so the values
 * set stay apart from real settings, and it registers the defaults before reading them. The second
 * asks for objects by key alone and compares the pointers.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFPreference.h"

#include <QTemporaryDir>

TEST(VFPreference, TypedValuesOverTheRegisteredDefaultAndRestore)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("prefs.ini")));
    defaults.registerDefaults({{QStringLiteral("Animate"), true}, {QStringLiteral("Scale"), 0.5},
                               {QStringLiteral("Folder"), QStringLiteral("/tmp")}});
    VFPreference animate(QStringLiteral("Animate"), defaults);
    VFPreference scale(QStringLiteral("Scale"), defaults);
    VFPreference folder(QStringLiteral("Folder"), defaults);
    VFPreference unknown(QStringLiteral("Unknown"), defaults);

    EXPECT_TRUE(animate.boolValue());
    EXPECT_FLOAT_EQ(scale.floatValue(), 0.5f);
    EXPECT_EQ(folder.stringValue(), QStringLiteral("/tmp"));
    EXPECT_FALSE(unknown.objectValue().isValid());
    // A key that was not registered has neither a value nor a default, and both come back as an
    // invalid QVariant.
    EXPECT_FALSE(unknown.defaultObjectValue().isValid());

    animate.setBoolValue(false);
    scale.setFloatValue(2);
    EXPECT_FALSE(animate.boolValue());
    EXPECT_TRUE(animate.hasNonDefaultValue());
    EXPECT_EQ(animate.defaultObjectValue(), QVariant(true));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("Animate"))); // the same defaults underneath
    animate.restoreDefaultValue();
    EXPECT_TRUE(animate.boolValue());
    EXPECT_FALSE(animate.hasNonDefaultValue());
    EXPECT_FLOAT_EQ(scale.floatValue(), 2.0f); // other keys keep theirs
}

TEST(VFPreference, OneSharedObjectPerKey)
{
    VFPreference *a = VFPreference::preferenceForKey(QStringLiteral("CVOutlineViewShouldAnimate"));
    EXPECT_EQ(VFPreference::preferenceForKey(QStringLiteral("CVOutlineViewShouldAnimate")), a);
    EXPECT_NE(VFPreference::preferenceForKey(QStringLiteral("Other")), a);
}
