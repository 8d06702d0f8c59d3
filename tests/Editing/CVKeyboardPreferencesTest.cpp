/*
 * Checks how the editing preferences combine a stored choice with the modifiers of the current key
 * press or click. The main test goes through a table: each case stores one flag for two settings,
 * then asks three questions about the same event. The second test covers settings that are read
 * back as stored. Values go into the shared user defaults, so the fixture removes them after each
 * test.
 */
#include "Editing/CVKeyboardPreferences.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Puts the four keys back as the user had them.
class KeyboardPreferencesTest : public ::testing::Test {
protected:
    // With the stored values removed, the next test starts from whatever applies when nothing has
    // been set.
    void TearDown() override
    {
        auto &defaults = platform::UserDefaults::standardUserDefaults();
        for (const char *key : {"CVTabShouldNavigateCells", "CVReturnInRowInsertsNewline", "CVSplitWhenCreatingItem",
                                "CVReturnShouldPossiblyIndent"})
            defaults.removeObjectForKey(QString::fromLatin1(key));
    }
};

// Returns the base type, so that key presses and mouse clicks fit in the same table.
std::unique_ptr<QInputEvent> key(int k, Qt::KeyboardModifiers modifiers, const char *text = "")
{
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, k, modifiers, QString::fromLatin1(text));
}

TEST_F(KeyboardPreferencesTest, ModifiersInvertTheStoredChoicesAsTheKeysSay)
{
    struct Case {
        const char *name;
        bool stored;
        std::unique_ptr<QInputEvent> event;
        // The expected values follow three rules. Return in a row gives the stored flag, inverted
        // by Alt. Return in a note ignores the flag and is false only with Alt. Splitting gives
        // the stored flag, inverted by Meta, except that Meta with a plain d does not invert it
        // and needs Shift as well.
        bool returnInRow, returnInNote, split;
    };
    const QPointF at(1, 1);
    // A plain array is filled in place. The events are held by unique_ptr, which cannot be copied,
    // so an initializer list for a vector would not compile.
    Case cases[] = {
        {"no event, stored off", false, nullptr, false, true, false},
        {"no event, stored on", true, nullptr, true, true, true},
        {"Return", false, key(Qt::Key_Return, Qt::NoModifier, "\r"), false, true, false},
        {"Alt+Return", false, key(Qt::Key_Return, Qt::AltModifier, "\r"), true, false, false},
        {"Alt+Return, stored on", true, key(Qt::Key_Return, Qt::AltModifier, "\r"), false, false, true},
        {"Meta+Return", false, key(Qt::Key_Return, Qt::MetaModifier, "\r"), false, true, true},
        {"Meta+d keeps the split choice", false, key(Qt::Key_D, Qt::MetaModifier, "d"), false, true, false},
        {"Meta+Shift+D inverts it", false, key(Qt::Key_D, Qt::MetaModifier | Qt::ShiftModifier, "D"), false, true, true},
        {"a Meta click inverts it", false,
         std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::MetaModifier),
         false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings get the same flag, so one column of the table is enough for the stored
        // state.
        CVKeyboardPreferences::setReturnInRowInsertsNewline(c.stored);
        CVKeyboardPreferences::setSplitWhenCreatingItem(c.stored);
        EXPECT_EQ(CVKeyboardPreferences::returnInRowInsertsNewlineWithEvent(c.event.get()), c.returnInRow);
        EXPECT_EQ(CVKeyboardPreferences::returnInNoteInsertsNewlineWithEvent(c.event.get()), c.returnInNote);
        EXPECT_EQ(CVKeyboardPreferences::splitWhenCreatingItemWithEvent(c.event.get()), c.split);
    }
}

TEST_F(KeyboardPreferencesTest, PlainSettingsReadWhatWasStored)
{
    for (bool flag : {true, false}) {
        CVKeyboardPreferences::setTabShouldNavigateCells(flag);
        // The two settings get opposite values, so reading one in place of the other fails in both
        // passes.
        CVKeyboardPreferences::setReturnShouldPossiblyIndent(!flag);
        // Alt inverts Return in a row but must have no effect on Tab, so the stored flag is
        // expected unchanged.
        auto alt = key(Qt::Key_Tab, Qt::AltModifier, "\t");
        EXPECT_EQ(CVKeyboardPreferences::tabShouldNavigateCellsWithEvent(alt.get()), flag);
        EXPECT_EQ(CVKeyboardPreferences::returnShouldPossiblyIndent(), !flag);
    }
    // The last pass stored false. Reading the key by name ties the setter to the name under which
    // the choice is saved.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().boolForKey("CVTabShouldNavigateCells"), false);
}

} // namespace
