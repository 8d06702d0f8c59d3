/*
 * Runs the find panel's controller against a target that writes each call down as text. The
 * controller asks its resolver for the target, hands it a pattern built from the panel's strings
 * and options, and the tests compare the recorded lines. The search string is also shared through
 * the find pasteboard, which other windows can change and which the panel reads again when shown.
 * That pasteboard outlives a test, so the tests set the string they need first.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Pasteboard.h"
#include "Varn/AppKit/VAFindControllerTarget.h"
#include "Varn/AppKit/VAFindPanelController.h"
#include "Varn/Foundation/VAFindPattern.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// Each find is recorded with its text, direction, wrapping, case and word options, for example
// "find plan fwd wrap case word". The found flag sets what the controller hears back.
struct Target : VAFindControllerTarget {
    QStringList calls;
    bool found = true;
    QString selection = QStringLiteral("selected words");
    bool findPatternBackwardsWrap(VAFindPattern *pattern, bool backwards, bool wrap) override
    {
        calls << QStringLiteral("find %1 %2 %3 %4 %5")
                     .arg(pattern->string())
                     .arg(backwards ? "back" : "fwd")
                     .arg(wrap ? "wrap" : "nowrap")
                     .arg(pattern->ignoreCase() ? "nocase" : "case")
                     .arg(pattern->wholeWord() ? "word" : "any");
        return found;
    }
    void replaceSelectionWithString(const QString &s) override { calls << "replace " + s; }
    void replaceAllOfPattern(VAFindPattern *pattern) override { calls << "all " + pattern->string() + " -> " + pattern->replacementString(); }
    QString selectedString() const override { return selection; }
};

struct FindPanel : ::testing::Test {
    VAFindPanelController controller;
    Target target;
    FindPanel() { controller.setTargetResolver([this] { return &target; }); }
};

} // namespace

TEST_F(FindPanel, CommandsDriveTheTargetWithThePanelsOptions)
{
    controller.setFindString(QStringLiteral("plan"));
    controller.setReplaceString(QStringLiteral("idea"));
    controller.setIgnoreCase(false);
    controller.setWholeWord(true);
    EXPECT_TRUE(controller.findNext());
    EXPECT_TRUE(controller.findPrevious());
    controller.replace();
    controller.replaceAll();
    target.found = false;
    EXPECT_FALSE(controller.findNext());
    // A failed search still reaches the target, which is why a third find ends the list below; the
    // failure shows in the status text.
    EXPECT_EQ(controller.statusText(), QStringLiteral("Not found"));
    EXPECT_EQ(target.calls, QStringList({"find plan fwd wrap case word", "find plan back wrap case word", "replace idea",
                                         "all plan -> idea", "find plan fwd wrap case word"}));
}

TEST_F(FindPanel, TheSearchStringLivesOnTheFindPasteboard)
{
    controller.useSelectionForFind();
    EXPECT_EQ(platform::Pasteboard::pasteboardWithName(platform::FindPboard)->stringForType(platform::StringPboardType),
              QStringLiteral("selected words"));
    // Another window put something else there: the panel follows.
    platform::Pasteboard *find = platform::Pasteboard::pasteboardWithName(platform::FindPboard);
    // The type is declared before its string is written, as pasteboards of this style expect.
    find->declareTypesOwner({platform::StringPboardType}, nullptr);
    find->setStringForType(QStringLiteral("elsewhere"), platform::StringPboardType);
    controller.showFindPanel();
    auto *field = controller.panel()->findChild<QLineEdit *>(QStringLiteral("FindField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("elsewhere"));
    controller.panel()->findChild<QPushButton *>(QStringLiteral("Next"))->click();
    // No option was touched on this new controller, so the line also pins its defaults: wrap on,
    // case ignored, whole words off.
    EXPECT_EQ(target.calls.last(), QStringLiteral("find elsewhere fwd wrap nocase any"));
    controller.panel()->hide();
}

TEST_F(FindPanel, TheMenusFindActionPicksTheCommandByTag)
{
    controller.setFindString(QStringLiteral("a"));
    controller.setReplaceString(QStringLiteral("b"));
    // Tag 2 finds the next match, 3 the previous one, 5 replaces and 4 replaces all. Tag 7 takes
    // the selection as the search string without calling a recorded method, and 99 does nothing,
    // so six tags leave four calls.
    for (int tag : {2, 3, 5, 4, 7, 99})
        controller.performFindPanelActionWithTag(tag);
    EXPECT_EQ(target.calls, QStringList({"find a fwd wrap nocase any", "find a back wrap nocase any", "replace b", "all a -> b"}));
    // The effect of tag 7: "a" has given way to the target's selection.
    EXPECT_EQ(controller.findString(), QStringLiteral("selected words"));
}

TEST_F(FindPanel, NoTargetOrEmptyStringFindsNothing)
{
    controller.setFindString(QString());
    EXPECT_FALSE(controller.findNext());
    controller.setFindString(QStringLiteral("x"));
    // The resolver may return null, and then even a valid search string must lead to no call.
    controller.setTargetResolver([] { return nullptr; });
    EXPECT_FALSE(controller.findNext());
    controller.replaceAll();
    EXPECT_TRUE(target.calls.isEmpty());
}

TEST_F(FindPanel, MenuItemsCarryTheirKeys)
{
    QObject parent;
    const QList<QAction *> actions = controller.findMenuActions(&parent);
    QStringList keys;
    // toString gives Qt's portable form by default, so the expected names are the same on every
    // platform.
    for (QAction *a : actions)
        keys << a->shortcut().toString();
    EXPECT_EQ(keys, QStringList({"Ctrl+F", "Ctrl+G", "Ctrl+Shift+G", "Ctrl+E"}));
}
