/*
 * Checks the date controller from its string tables up to a live token field. Text typed or pasted
 * into the field may hold formats between two delimiter characters, and the controller splits it
 * into plain strings and maps of format and display name. The same maps are what the field holds
 * after a choice from the pull-down menu, whose items carry the format as their data. The early
 * tests call the controller's functions with a null field, and the last one drives the whole
 * action view through focus, editing and menu triggers. The steps of that last test build on each
 * other, so their order matters.
 */
#include "Extras/Automator/Plantel/com_varngroup_CorvelPro_Plantel_DateController.h"

#include "Platform/AppKit/Beep.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/ResourceBundle.h"
#include "support/ReferenceImage.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

using DateController = com_varngroup_CorvelPro_Plantel_DateController;

namespace {

// Taken from the controller so that the inputs follow its delimiters; the first test pins the
// characters themselves. Both are set before main runs, thus before a test calls initialize().
const QString S = DateController::startDelimiter();
const QString E = DateController::endDelimiter();

QVariantMap token(const QString &format, const QString &name)
{
    // Map equality compares both keys, so a right format with a wrong display name still fails a
    // test.
    return {{"dateFormat", format}, {"displayName", name}};
}

QVariantList entries(const char *plist)
{
    // toList() gives an empty list when the root is not an array, which the count in the menu test
    // would show.
    return platform::PropertyListSerialization::propertyListFromString(QString::fromUtf8(plist)).toList();
}

QStringList titles(const QMenu *menu)
{
    // Flattens a menu for comparison: "-" for a separator, "text=data" for an item, and
    // "text[...]" for a submenu, whose items are described by the same function.
    QStringList out;
    for (QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-")
                : action->menu()      ? action->text() + "[" + titles(action->menu()).join(",") + "]"
                                      : action->text() + "=" + action->data().toString());
    return out;
}

} // namespace

TEST(PlantelDateController, TheShippedBundleNamesItsFormats)
{
    DateController::initialize();
    platform::ResourceBundle *bundle = DateController::bundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.varngroup.CorvelPro3.Plantel");
    EXPECT_EQ(DateController::startDelimiter(), QString(QChar(0xFFF9)));
    EXPECT_EQ(DateController::endDelimiter(), QString(QChar(0xFFFB)));
    // The table's entry wins over the value passed in; that value comes back for an unknown key,
    // and the key itself when the value is empty, even if the table does not exist.
    EXPECT_EQ(bundle->localizedStringForKeyValueTable("%A", "%A", "Date"), "Weekday");
    EXPECT_EQ(bundle->localizedStringForKeyValueTable("unknown", "fallback", "Date"), "fallback");
    EXPECT_EQ(bundle->localizedStringForKeyValueTable("unknown", "", "NoSuchTable"), "unknown");
}

TEST(PlantelDateController, TypedTextSplitsIntoTextAndTokens)
{
    DateController controller;
    // The space before a token stays ("Due ") while the one after it goes ("later"). A start
    // delimiter without its end stays in the text, and an empty string gives an empty list, not a
    // list of one empty string.
    const struct {
        const char *name;
        QString typed;
        QVariantList expected;
    } cases[] = {
        {"no delimiters", "plain words", {"plain words"}},
        {"token between words", "Due " + S + "%A" + E + " later", {"Due ", token("%A", "Weekday"), "later"}},
        {"two tokens", S + "%Y" + E + "-" + S + "%m" + E, {token("%Y", "Year"), "-", token("%m", "Month")}},
        {"unknown format keeps its text", S + "%j" + E, {token("%j", "%j")}},
        {"start without end", "a " + S + "%Y rest", {"a " + S + "%Y rest"}},
        {"empty", "", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(controller.tokenFieldShouldAddObjectsAtIndex(nullptr, {c.typed}, 0), c.expected) << c.name;
    // Objects that are not strings pass unchanged, in order.
    const QVariantList mixed{QVariant(token("%d", "Day")), QVariant("x " + S + "%d" + E)};
    // Two objects become three: the map keeps its place and the string splits into "x " and a
    // token.
    EXPECT_EQ(controller.tokenFieldShouldAddObjectsAtIndex(nullptr, mixed, 0),
              (QVariantList{token("%d", "Day"), "x ", token("%d", "Day")}));

    EXPECT_EQ(controller.tokenFieldStyleForRepresentedObject(nullptr, "text"), platform::PlainTextTokenStyle);
    EXPECT_EQ(controller.tokenFieldStyleForRepresentedObject(nullptr, token("%d", "Day")), platform::DefaultTokenStyle);
    EXPECT_EQ(controller.tokenFieldDisplayStringForRepresentedObject(nullptr, token("%d", "Day")), "Day");
    EXPECT_EQ(controller.tokenFieldDisplayStringForRepresentedObject(nullptr, "text"), "text");
}

TEST(PlantelDateController, MenuEntriesBecomeItemsSubmenusAndSeparators)
{
    DateController::initialize();
    QMenu menu;
    QStringList chosen;
    // The count covers this level alone: "Day" inside "Components" is not added to the five. "%A"
    // has no title and gets its name from the table, while a name without children and an entry
    // with no known key both turn into separators.
    const int count = _addDateItems(&menu, entries(R"((
        { dateFormat = "%A"; },
        { dateFormat = "%Y"; title = "Year only"; },
        { name = "Lonely"; },
        { name = "Components"; children = ( { dateFormat = "%d"; title = "Day"; } ); },
        { something = else; }
    ))"),
                                    &menu, [&chosen](QAction *item) { chosen << item->data().toString(); });
    EXPECT_EQ(count, 5);
    EXPECT_EQ(titles(&menu), (QStringList{"Weekday=%A", "Year only=%Y", "-", "Components[Day=%d]", "-"}));
    // The callback must reach items of submenus too, not just those of the menu passed in.
    menu.actions().at(3)->menu()->actions().at(0)->trigger();
    EXPECT_EQ(chosen, QStringList{"%d"});
}

TEST(PlantelDateController, ChoosingAFormatInsertsATokenWhereTheFieldEdits)
{
    QWidget *view = DateController::createActionView();
    // The reference image below is compared with a grab of the field, so the view gets a fixed
    // size.
    view->resize(480, 40);
    view->show();
    auto *field = view->findChild<platform::TokenField *>("dateTokenField");
    auto *pullDown = view->findChild<QToolButton *>("datePullDown");
    ASSERT_TRUE(field && pullDown && pullDown->menu());
    EXPECT_EQ(titles(pullDown->menu()).first(), "ISO Date=%Y-%m-%d");

    // Typed text waits in the editor until a space tokenizes it.
    field->editor()->setFocus();
    field->editor()->insert("Due");
    field->editor()->didChangeText();
    EXPECT_TRUE(field->objectValue().isEmpty());
    field->editor()->insert(" ");
    field->editor()->didChangeText();
    // The space that ends the word stays in the stored text.
    EXPECT_EQ(field->objectValue(), QVariantList{"Due "});

    // Not being edited: the field becomes first responder and takes the token.
    view->setFocus();
    QAction *weekday = pullDown->menu()->actions().at(1);
    weekday->trigger();
    EXPECT_EQ(field->objectValue(), (QVariantList{"Due ", token("%A", "Weekday")}));
    EXPECT_EQ(field->editor()->text(), "");
    // Text shows plain, the format as a rounded token with its display name.
    QString why;
    EXPECT_TRUE(corvel::test::matchesReferenceImage(field->grab().toImage(),
                                                    "tests/Extras/Automator/Plantel/references/date-token-field.png", &why))
        << why.toStdString();

    // A field that cannot be edited refuses the change; one that cannot take the focus beeps.
    field->editor()->setReadOnly(true);
    // The same action as before: the count must stay at the two objects already there.
    weekday->trigger();
    EXPECT_EQ(field->objectValue().size(), 2);
    // Undone first, so that the next refusal comes from the disabled field and not from the
    // read-only editor.
    field->editor()->setReadOnly(false);
    field->setEnabled(false);
    view->setFocus();
    // Read just before the trigger, because beeps from earlier steps are in the count as well.
    const int beeps = platform::beepCount();
    weekday->trigger();
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_EQ(field->objectValue().size(), 2);
    delete view;
}
