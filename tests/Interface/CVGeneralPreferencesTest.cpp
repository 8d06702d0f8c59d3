/*
 * Drives the General and Keyboard preference panes through their own controls and checks what
 * reaches the shared user defaults. A General test usually stores a value, refreshes the pane with
 * updateUI, clicks a control and reads the static getters back. Resets run through a replaceable
 * alert driver that answers in the user's place, and the template file lives in a temporary
 * folder. Defaults, hooks and observers are process-wide, so each fixture's TearDown has to clear
 * what its tests set.
 */
#include "Interface/Preferences/CVGeneralPreferences.h"
#include "Interface/Preferences/CVKeyboardPreferencesPane.h"

#include "Editing/CVKeyboardPreferences.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Stepper.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Style/VSNamedStyleList.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class GeneralPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered values are the fallback: once a user value is removed, the autosave getter
        // reads 300 again.
        defaults().registerDefaults(CVGeneralPreferences::registeredDefaults());
        // The lambda captures the fixture, so TearDown has to clear the provider before the
        // fixture is gone.
        CVGeneralPreferences::setPersonalDefaultTemplatePathProvider(
            [this] { return folder.filePath(QStringLiteral("Default.cv3template")); });
        // Counts the autosave notifications. Tests set posted back to 0 after their own setup, so
        // that only the step under test is counted.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            this, CVAutosaveSecondsPreferenceDidChange, nullptr,
            [this](const platform::Notification &) { ++posted; });
        // Comes before any test touches a control; the returned box itself is not needed.
        pane.controlBox();
    }
    void TearDown() override
    {
        // Drops the observer by its owner, this, because the callback writes to posted, which dies
        // with the fixture.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        for (const QString &key : CVGeneralPreferences::defaultsKeys())
            defaults().removeObjectForKey(key);
        CVGeneralPreferences::setPersonalDefaultTemplatePathProvider(nullptr);
        CVGeneralPreferences::setFileRemover(nullptr);
        platform::Alert::setDriver(nullptr);
    }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standardUserDefaults(); }
    void makeTemplate()
    {
        // The path comes from the provider set in SetUp, so the file lands in the temporary
        // folder. A failed ASSERT leaves only this helper; the test that called it carries on.
        QFile file(CVGeneralPreferences::personalDefaultTemplatePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<outline/>");
    }

    // Must stay above folder, whose initializer reads temp.path(); members are initialized in the
    // order they are declared.
    QTemporaryDir temp;
    QDir folder{temp.path()};
    CVGeneralPreferences pane;
    int posted = 0;
    quint64 token = 0;
};

// Zero seconds means autosave is off. The pane then shows the registered interval, 300 / 60 = 5
// minutes, instead of 0, with the stepper disabled.
TEST_F(GeneralPreferencesTest, AutosaveOffShowsTheRegisteredDefaultDimmedAndOnRestoresIt)
{
    CVGeneralPreferences::setAutosaveSeconds(0);
    pane.updateUI();
    EXPECT_FALSE(pane.autosaveOnButton()->isChecked());
    EXPECT_FALSE(pane.autosaveStepperControl()->isEnabled());
    EXPECT_EQ(pane.autosaveMinutesField()->text(), "5 minutes"); // the registered 300 s
    EXPECT_EQ(pane.autosaveStepperControl()->doubleValue(), 5);

    posted = 0;
    // Turning autosave on drops the stored 0 instead of writing 300: the getter gives 300 while
    // the key has no user value.
    pane.autosaveOnButton()->click();
    EXPECT_EQ(CVGeneralPreferences::autosaveSeconds(), 300u);
    EXPECT_FALSE(defaults().hasUserValue(QStringLiteral("CVAutosaveSeconds")));
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(pane.autosaveStepperControl()->isEnabled());

    // Turning it off again stores 0 and posts once more, one notification for each click.
    pane.autosaveOnButton()->click();
    EXPECT_EQ(CVGeneralPreferences::autosaveSeconds(), 0u);
    EXPECT_EQ(posted, 2);
}

// The label drops the remainder, so 119 s reads as 1 minute, and only exactly 1 takes the
// singular.
TEST_F(GeneralPreferencesTest, MinutesLabelTruncatesAndTheStepperStoresWholeMinutes)
{
    const struct {
        unsigned seconds;
        const char *label;
    } cases[] = {{59, "0 minutes"}, {60, "1 minute"}, {119, "1 minute"}, {120, "2 minutes"}, {3600, "60 minutes"}};
    for (const auto &c : cases) {
        CVGeneralPreferences::setAutosaveSeconds(c.seconds);
        pane.updateUI();
        EXPECT_EQ(pane.autosaveMinutesField()->text(), QString::fromLatin1(c.label)) << c.seconds;
    }
    // 59 s shows 0; the next click never stores less than a minute.
    CVGeneralPreferences::setAutosaveSeconds(59);
    pane.updateUI();
    // The value is set and the action then sent by name, so the test can feed a fraction that a
    // click would not give. 0.4 minutes is stored as 1 minute, 60 s.
    pane.autosaveStepperControl()->setDoubleValue(0.4);
    pane.performAction(QStringLiteral("autosaveStepper:"), pane.autosaveStepperControl());
    EXPECT_EQ(CVGeneralPreferences::autosaveSeconds(), 60u);
    // Tells rounding up from rounding to nearest: 2.2 minutes becomes 3, or 180 s, where the
    // nearest minute would give 120 s.
    pane.autosaveStepperControl()->setDoubleValue(2.2);
    pane.performAction(QStringLiteral("autosaveStepper:"), pane.autosaveStepperControl());
    EXPECT_EQ(CVGeneralPreferences::autosaveSeconds(), 180u);
}

TEST_F(GeneralPreferencesTest, LaunchBoxesStoreTheirKeys)
{
    // The two boxes start in opposite states, so one click on each covers both directions, false
    // to true and true to false.
    CVGeneralPreferences::setShouldReopenOutlinesOnLaunch(false);
    CVGeneralPreferences::setShouldCreateNewOutlineOnLaunch(true);
    pane.updateUI();
    EXPECT_FALSE(pane.reopenOutlinesCheckbox()->isChecked());
    pane.reopenOutlinesCheckbox()->click();
    pane.newOutlineCheckbox()->click();
    EXPECT_TRUE(CVGeneralPreferences::shouldReopenOutlinesOnLaunch());
    EXPECT_FALSE(CVGeneralPreferences::shouldCreateNewOutlineOnLaunch());
    // Checked first to give the click a known direction: it unchecks the box, and false is stored.
    pane.attachmentURLifyCheckbox()->setChecked(true);
    pane.attachmentURLifyCheckbox()->click();
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("CVTextAttachmentURLifyEnabled")));
}

TEST_F(GeneralPreferencesTest, ResetWithoutTemplateIsThePlainReset)
{
    CVGeneralPreferences::setShouldReopenOutlinesOnLaunch(false);
    QStringList asked;
    // The returned code stands for the button pressed; DefaultReturn is Reset here. Titles are
    // collected to show that exactly one question was asked.
    platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        asked << alert.title();
        return platform::Alert::DefaultReturn;
    });
    EXPECT_TRUE(pane.haveAnyDefaultsChanged());
    pane.restoreDefaults(nullptr);
    // Lets the event loop deliver any queued answer before the results are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, QStringList({"Reset General preferences to their original values?"}));
    // The reset removes the user value instead of storing the original one, which is why
    // haveAnyDefaultsChanged turns false again.
    EXPECT_FALSE(defaults().hasUserValue(QStringLiteral("CVReOpenOutlinesOnLaunch")));
    EXPECT_FALSE(pane.haveAnyDefaultsChanged());
}

TEST_F(GeneralPreferencesTest, ResetTellsOpenDocumentsTheAutosaveInterval)
{
    CVGeneralPreferences::setAutosaveSeconds(60);
    // Cleared after the setter, so the count of 1 below belongs to the reset alone.
    posted = 0;
    platform::Alert::setDriver([](const platform::Alert &) -> std::optional<int> { return platform::Alert::DefaultReturn; });
    pane.restoreDefaults(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(CVGeneralPreferences::autosaveSeconds(), 300u);
    EXPECT_EQ(posted, 1);
}

TEST_F(GeneralPreferencesTest, ResetWithTemplateAsksThenRemovesItOnlyOnReset)
{
    makeTemplate();
    // Asked before any preference is stored: the template file by itself counts as a change.
    EXPECT_TRUE(pane.haveAnyDefaultsChanged());
    CVGeneralPreferences::setAutosaveSeconds(60);
    QStringList messages;
    // The driver captures this by reference, so changing it later turns the same driver from
    // Cancel to Reset.
    int answer = platform::Alert::AlternateReturn;
    platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        messages << alert.message();
        return answer;
    });
    pane.restoreDefaults(nullptr);
    QCoreApplication::processEvents();
    // An ASSERT, because messages[0] is read next and must exist.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("including your customized new document template"));
    EXPECT_TRUE(QFile::exists(CVGeneralPreferences::personalDefaultTemplatePath())); // Cancel
    EXPECT_EQ(CVGeneralPreferences::autosaveSeconds(), 60u);

    answer = platform::Alert::DefaultReturn;
    pane.restoreDefaults(nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(CVGeneralPreferences::personalDefaultTemplatePath()));
    EXPECT_EQ(CVGeneralPreferences::autosaveSeconds(), 300u);
}

TEST_F(GeneralPreferencesTest, FailedRemovalShowsTheSecondSheetAndKeepsTheReset)
{
    makeTemplate();
    CVGeneralPreferences::setAutosaveSeconds(60);
    // Reports failure and deletes nothing, so the template is still there at the end.
    CVGeneralPreferences::setFileRemover([](const QString &) { return false; });
    QStringList titles, buttons;
    platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        titles << alert.title();
        buttons << alert.alternateButton();
        return platform::Alert::DefaultReturn; // Reset, then OK
    });
    pane.restoreDefaults(nullptr);
    QCoreApplication::processEvents();
    // A second pass, for the failure sheet that follows the answer to the first one.
    QCoreApplication::processEvents();
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[1], "Unable to remove custom document template");
    EXPECT_EQ(buttons[1], "Show in File Manager");
    // The failed removal does not roll the preferences back: 60 s has still become 300 s.
    EXPECT_EQ(CVGeneralPreferences::autosaveSeconds(), 300u);
    EXPECT_TRUE(QFile::exists(CVGeneralPreferences::personalDefaultTemplatePath()));
}

class KeyboardPaneTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const QString &key : CVKeyboardPreferencesPane::defaultsKeys())
            platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
        // Set after the loop, so that removing the keys cannot undo the binding put back here.
        VSNamedStyleList::setNamedStyleKeyBinding(binding);
    }
    // Read while the fixture is being constructed, before a test body can change the binding.
    int binding = VSNamedStyleList::namedStyleKeyBinding();
    CVKeyboardPreferencesPane pane;
};

// Button ids carry the values: 0 is false and 1 is true for the two-way settings, and the named
// style buttons use the binding enum itself.
TEST_F(KeyboardPaneTest, ShowsAndStoresEachSettingByItsTag)
{
    // Stored before controlBox is called, so the checked ids show what the pane read. Each is the
    // opposite of what the clicks below choose.
    CVKeyboardPreferences::setTabShouldNavigateCells(true);
    CVKeyboardPreferences::setReturnInRowInsertsNewline(false);
    pane.controlBox();
    EXPECT_EQ(pane.tabShouldNavigateCellsMatrix()->checkedId(), 1);
    EXPECT_EQ(pane.returnInsertsItemMatrix()->checkedId(), 0);

    pane.tabShouldNavigateCellsMatrix()->button(0)->click();
    pane.returnInsertsItemMatrix()->button(1)->click();
    pane.returnMayIndentRadioButton()->button(1)->click();
    pane.splitWhenCreatingItemButton()->setChecked(false);
    pane.splitWhenCreatingItemButton()->click();
    pane.namedStyleKeyBindingRadioButton()->button(VSNamedStyleList::CommandOptionDigitKeyBinding)->click();
    // A null event stands for no key press, so the getters answer from the stored setting.
    EXPECT_FALSE(CVKeyboardPreferences::tabShouldNavigateCellsWithEvent(nullptr));
    EXPECT_TRUE(CVKeyboardPreferences::returnInRowInsertsNewlineWithEvent(nullptr));
    EXPECT_TRUE(CVKeyboardPreferences::returnShouldPossiblyIndent());
    EXPECT_TRUE(CVKeyboardPreferences::splitWhenCreatingItemWithEvent(nullptr));
    EXPECT_EQ(VSNamedStyleList::namedStyleKeyBinding(), int(VSNamedStyleList::CommandOptionDigitKeyBinding));
}

TEST_F(KeyboardPaneTest, TheNamedStyleBindingIsKeptWithTheUsersKeysAndReset)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    pane.controlBox();
    pane.namedStyleKeyBindingRadioButton()->button(VSNamedStyleList::CommandDigitKeyBinding)->click();
    // Stored where a restart reads it, and shown by a pane made afresh.
    EXPECT_EQ(defaults.objectForKey(VSNamedStyleList::KeyBindingDefaultsKey).toInt(),
              int(VSNamedStyleList::CommandDigitKeyBinding));
    CVKeyboardPreferencesPane again;
    again.controlBox();
    EXPECT_EQ(again.namedStyleKeyBindingRadioButton()->checkedId(), int(VSNamedStyleList::CommandDigitKeyBinding));

    // Resets without an alert. The binding returns to its default and the pane's own buttons
    // follow, with no updateUI call from the test.
    pane.restoreDefaultsNoPrompt();
    EXPECT_EQ(VSNamedStyleList::namedStyleKeyBinding(), int(VSNamedStyleList::CommandOptionDigitKeyBinding));
    EXPECT_EQ(pane.namedStyleKeyBindingRadioButton()->checkedId(), int(VSNamedStyleList::CommandOptionDigitKeyBinding));
    // A stored value that is no binding reads as the default.
    defaults.setIntegerForKey(7, VSNamedStyleList::KeyBindingDefaultsKey);
    EXPECT_EQ(VSNamedStyleList::namedStyleKeyBinding(), int(VSNamedStyleList::CommandOptionDigitKeyBinding));
}

} // namespace
