/*
 * Works the column type inspector the way a user would, on a document with a date, a number and a
 * duration column. A test inspects columns, sets a pop-up or a field, and calls performAction()
 * with the action's name; it then checks the column's formatter, the undo step and the controls.
 * Changes to the document come back to the pane through queued notifications, so tests flush them
 * before reading controls that should follow. User defaults supply the listed formats, and the
 * last test covers how such defaults are derived from a locale.
 */
#include "Interface/Inspectors/CVColumnTypeInspector.h"

#include "InspectorTestSupport.h"
#include "Interface/Inspectors/CVEnumerationEditor.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVEnumeration.h"
#include "Model/CVNumberFormatter.h"
#include "Platform/AppKit/TextField.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One store for the whole process: what a test sets here stays until it is removed.
platform::UserDefaults &defaults() { return platform::UserDefaults::standardUserDefaults(); }

class ColumnTypeInspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered before the pane's view is asked for below, so that its menus can be filled
        // from these lists.
        defaults().registerDefaults({
            {"CVStandardDateFormats", QStringList{"long-date-format", "short-date-format", "", "long-date-format.static",
                                                  "%Y-%m-%d"}},
            {"CVStandardNumberFormats", QStringList{"#,##0.00", "0", "", "currency-format"}},
            {"NSPositiveCurrencyFormatString", "$#,##0.00"},
            {"NSNegativeCurrencyFormatString", "-$#,##0.00"},
            {"NSDateFormatString", "%B %e, %Y"},
            {"NSShortDateFormatString", "%m/%d/%y"},
        });
        date = addColumn(CVDateColumnType);
        number = addColumn(CVNumberColumnType);
        duration = addColumn(CVDurationColumnType);
        pane.inspectorView();
    }
    void TearDown() override
    {
        // Drops values a test set over the registered ones, so the next test starts from the
        // registered formats again.
        for (const char *key : {"NSDateFormatString", "NSPositiveCurrencyFormatString"})
            defaults().removeObjectForKey(QString::fromLatin1(key));
    }
    CVColumn *addColumn(int type)
    {
        // Keeps the set-up out of the undo history, where tests look for their own steps alone.
        platform::UndoManager::DisabledRegistration off(doc.undoManager());
        auto column = platform::make<CVColumn>(CVColumnTypeCode(type), doc.outline(), QString());
        doc.outline()->addColumn(column.get());
        // The caller gets a pointer it does not own; the outline keeps the column alive once the
        // local reference is gone.
        return column.get();
    }
    void inspect(QList<CVColumn *> columns)
    {
        VAInspectedObjects objects;
        for (CVColumn *c : columns)
            objects.addObject(c);
        objects.addObject(doc.outline()); // other kinds come along
        pane.inspectObjects(objects);
    }
    // Gives the first item whose formatter passes the test, or -1. Items without a formatter are
    // skipped, so the match function is not called with null.
    int indexOfFormatter(QComboBox *popup, const std::function<bool(CVFormatter *)> &match)
    {
        for (int i = 0; i < popup->count(); ++i)
            if (CVFormatter *f = pane.formatterOfItem(popup, i); f && match(f))
                return i;
        return -1;
    }
    void postLocaleChange()
    {
        platform::NotificationCenter::defaultCenter().postNotificationName("CVLocaleSettingsChangedNotificationName",
                                                                           nullptr);
    }

    InspectorTestDocument doc;
    CVColumnTypeInspector pane;
    CVColumn *date = nullptr, *number = nullptr, *duration = nullptr;
};

TEST_F(ColumnTypeInspectorTest, TwoColumnsShowNoneAndReadOnlyColumnsAreDisabled)
{
    // Two columns have no single type to show, so the pane acts as if none were inspected: no
    // column, type 0 and no controls.
    inspect({date, number});
    EXPECT_EQ(pane.column(), nullptr);
    EXPECT_EQ(pane.typePopup()->currentData().toInt(), 0);
    EXPECT_EQ(pane.summaryTypePopup()->currentText(), "None");
    EXPECT_FALSE(pane.typePopup()->isEnabled());
    EXPECT_FALSE(pane.summaryTypePopup()->isEnabled());
    EXPECT_EQ(pane.activeControls(), nullptr);

    inspect({number});
    EXPECT_TRUE(pane.typePopup()->isEnabled());
    EXPECT_EQ(pane.activeControls(), pane.numberControls());
    EXPECT_EQ(pane.typePopup()->currentData().toInt(), int(CVNumberColumnType));

    // The note column's type is fixed even while the outline can be edited. The number column,
    // enabled a moment ago, is then disabled by the outline's own setting.
    inspect({doc.outline()->noteColumn()});
    EXPECT_FALSE(pane.typePopup()->isEnabled());
    doc.outline()->setIsEditable(false);
    inspect({number});
    EXPECT_FALSE(pane.typePopup()->isEnabled());
    EXPECT_FALSE(pane.summaryTypePopup()->isEnabled());
}

TEST_F(ColumnTypeInspectorTest, TypeAndSummaryChangesAreNamedSteps)
{
    inspect({number});
    // The index is set first because the action takes the new type from the pop-up's current item.
    pane.typePopup()->setCurrentIndex(pane.typePopup()->findData(int(CVPopUpListColumnType)));
    doc.step([&] { pane.performAction("changeColumnType:", pane.typePopup()); });
    EXPECT_EQ(number->typeCode(), int(CVPopUpListColumnType));
    EXPECT_EQ(doc.undoManager()->undoActionName(), "Column Type Change");
    // A column that becomes a pop-up list starts with these three members, so the editor has
    // something to show.
    EXPECT_EQ(number->enumeration()->memberNames(), QStringList({"One", "Two", "Three"}));
    // The controls change after the type change is delivered, not within the action; without the
    // flush the number controls could still be showing.
    doc.outline()->flushQueuedNotifications();
    EXPECT_EQ(pane.activeControls(), pane.enumerationControls());
    EXPECT_EQ(pane.enumerationEditor()->enumeration(), number->enumeration());
}

TEST_F(ColumnTypeInspectorTest, CustomDateFormatGetsItsOwnItemUntilAListedOneIsChosen)
{
    {
        platform::UndoManager::DisabledRegistration off(doc.undoManager());
        // No listed entry has this format, so the pane has to put an item of its own at the top.
        date->setFormatter(CVDateFormatter::plainFormatterWithDateFormat("%d.%m.%Y", true).get());
    }
    inspect({date});
    QComboBox *popup = pane.datePopup();
    EXPECT_TRUE(popup->itemText(0).startsWith("Custom ("));
    EXPECT_EQ(popup->currentIndex(), 0);
    EXPECT_TRUE(popup->itemText(1).isEmpty()); // the separator
    const int listed = indexOfFormatter(popup, [](CVFormatter *f) {
        auto *d = dynamic_cast<CVDateFormatter *>(f);
        // Tagged items are passed over because they follow a setting and could happen to hold the
        // same text.
        return d && !d->hasDateFormatTag() && d->dateFormat() == "%Y-%m-%d";
    });
    // Items 0 and 1 are the custom one and its separator, so a listed format comes after them.
    ASSERT_GT(listed, 1);
    popup->setCurrentIndex(listed);
    doc.step([&] { pane.performAction("changeDateFormat:", popup); });
    EXPECT_EQ(doc.undoManager()->undoActionName(), "Column Format Change");
    doc.outline()->flushQueuedNotifications();
    EXPECT_FALSE(popup->itemText(0).startsWith("Custom ("));
    EXPECT_EQ(static_cast<CVDateFormatter *>(date->formatter())->dateFormat(), "%Y-%m-%d");
}

TEST_F(ColumnTypeInspectorTest, LongDateFollowsTheUserFormatAndStaticKeepsItsOwn)
{
    inspect({date});
    // The long format appears in two entries. This one has a tag and follows the user's setting;
    // the static one has no tag and carries the text the setting had when the entry was made.
    auto taggedLong = [](CVFormatter *f) {
        auto *d = dynamic_cast<CVDateFormatter *>(f);
        return d && d->dateFormatTag() == CVDateFormatter::LongDateFormatTag;
    };
    auto staticLong = [](CVFormatter *f) {
        auto *d = dynamic_cast<CVDateFormatter *>(f);
        return d && !d->hasDateFormatTag() && d->dateFormat() == "%B %e, %Y";
    };
    ASSERT_GE(indexOfFormatter(pane.datePopup(), staticLong), 0);
    // Counting builds shows a needless rebuild, which leaves the menu looking the same.
    const int builds = pane.dateMenuBuildCount();
    postLocaleChange();
    EXPECT_EQ(pane.dateMenuBuildCount(), builds); // nothing changed: no rebuild

    defaults().setStringForKey("%d %B %Y", "NSDateFormatString");
    postLocaleChange();
    EXPECT_EQ(pane.dateMenuBuildCount(), builds + 1);
    // Looked up by tag, since the text has just changed from "%B %e, %Y" to "%d %B %Y".
    const int tagged = indexOfFormatter(pane.datePopup(), taggedLong);
    ASSERT_GE(tagged, 0);
    EXPECT_EQ(static_cast<CVDateFormatter *>(pane.formatterOfItem(pane.datePopup(), tagged))->dateFormat(), "%d %B %Y");

    // A column that chose the static form keeps the format of that moment.
    {
        platform::UndoManager::DisabledRegistration off(doc.undoManager());
        date->setFormatter(CVDateFormatter::formatterWithDateFormatAllowNaturalLanguage("long-date-format.static", true).get());
    }
    // The column took "%d %B %Y" from the setting above, so this later "%Y" must not reach it.
    defaults().setStringForKey("%Y", "NSDateFormatString");
    EXPECT_EQ(static_cast<CVDateFormatter *>(date->formatter())->dateFormat(), "%d %B %Y");

    // While a number column is inspected, the date menu is left alone.
    inspect({number});
    defaults().setStringForKey("%e %B", "NSDateFormatString");
    // Read after the setting has changed, so the comparison covers the notification alone.
    const int before = pane.dateMenuBuildCount();
    postLocaleChange();
    EXPECT_EQ(pane.dateMenuBuildCount(), before);
}

TEST_F(ColumnTypeInspectorTest, CurrencyEntryJoinsPositiveZeroAndNegative)
{
    // The digit pattern shrinks to 0.00 while the text around it stays: "$" in front here, " €"
    // behind in the next case. A format that is already 0.00 comes back unchanged.
    EXPECT_EQ(CVColumnTypeInspector::currencyZeroFormat("$#,##0.00"), "$0.00");
    EXPECT_EQ(CVColumnTypeInspector::currencyZeroFormat("#,##0.00 €"), "0.00 €");
    EXPECT_EQ(CVColumnTypeInspector::currencyZeroFormat("0.00"), "0.00");
    inspect({number});
    const int currency = indexOfFormatter(pane.numberPopup(), [](CVFormatter *f) {
        auto *n = dynamic_cast<CVNumberFormatter *>(f);
        // Three parts joined by semicolons: positive, zero and negative. The zero part is the
        // positive format put through currencyZeroFormat().
        return n && n->format() == "$#,##0.00;$0.00;-$#,##0.00";
    });
    ASSERT_GE(currency, 0);
    EXPECT_TRUE(static_cast<CVNumberFormatter *>(pane.formatterOfItem(pane.numberPopup(), currency))->localizesFormat());
    pane.numberPopup()->setCurrentIndex(currency);
    doc.step([&] { pane.performAction("changeNumberFormat:", pane.numberPopup()); });
    auto *chosen = static_cast<CVNumberFormatter *>(number->formatter());
    // The menu's formatter localizes its format, but the one the column receives does not, though
    // the text is the same. The column thus keeps the currency format it was given.
    EXPECT_FALSE(chosen->localizesFormat());
    EXPECT_EQ(chosen->format(), "$#,##0.00;$0.00;-$#,##0.00");
}

TEST_F(ColumnTypeInspectorTest, DurationsChangeOnlyWhenTheKindDiffers)
{
    inspect({duration});
    // Empties the undo history, so that canUndo() below speaks for this choice alone.
    doc.undoManager()->removeAllActions();
    auto *span = static_cast<CVDurationFormatter *>(duration->formatter())->timeSpanFormatter();
    ASSERT_TRUE(span->isStandardWorkTime());
    // Item 0 is the work time the column already has, so choosing it must leave no undo step.
    pane.durationPopup()->setCurrentIndex(0);
    doc.step([&] { pane.performAction("changeDurationType:", pane.durationPopup()); });
    EXPECT_FALSE(doc.undoManager()->canUndo());

    pane.durationPopup()->setCurrentIndex(1);
    doc.step([&] { pane.performAction("changeDurationType:", pane.durationPopup()); });
    EXPECT_TRUE(static_cast<CVDurationFormatter *>(duration->formatter())->timeSpanFormatter()->isStandardCalendarTime());
    EXPECT_EQ(doc.undoManager()->undoActionName(), "Column Format Change");

    // Hours of 0 are ignored by the formatter; the field shows what it kept.
    pane.hoursPerDayTextField()->setText("0");
    // The action is sent for the day field, yet the week's 30 is stored too: both fields are read
    // in one go, and a refused day count does not hold back the week.
    pane.hoursPerWeekTextField()->setText("30");
    doc.step([&] { pane.performAction("changeDurationFormatter:", pane.hoursPerDayTextField()); });
    doc.outline()->flushQueuedNotifications();
    auto *kept = static_cast<CVDurationFormatter *>(duration->formatter())->timeSpanFormatter();
    EXPECT_EQ(kept->hoursPerWeek(), 30);
    EXPECT_EQ(pane.hoursPerDayTextField()->text().toInt(), kept->hoursPerDay());
    EXPECT_GT(kept->hoursPerDay(), 0);
}

TEST_F(ColumnTypeInspectorTest, RefusedHoursKeepTheColumnsOwnCount)
{
    inspect({duration});
    // Fetches the formatter afresh at each check, because an accepted change may give the column a
    // new one.
    auto span = [&] { return static_cast<CVDurationFormatter *>(duration->formatter())->timeSpanFormatter(); };
    pane.hoursPerDayTextField()->setText("6");
    doc.step([&] { pane.performAction("changeDurationFormatter:", pane.hoursPerDayTextField()); });
    doc.outline()->flushQueuedNotifications();
    // A count the column got from an earlier entry; a refused entry has to fall back to it and not
    // to a standard count.
    ASSERT_EQ(span()->hoursPerDay(), 6);
    // Zero, a word, a negative number, a fraction, and 100001, which is one more than the 100000
    // accepted at the end.
    for (const char *typed : {"0", "abc", "-3", "100001", "2.5"}) {
        SCOPED_TRACE(typed);
        doc.undoManager()->removeAllActions();
        pane.hoursPerDayTextField()->setText(QString::fromLatin1(typed));
        doc.step([&] { pane.performAction("changeDurationFormatter:", pane.hoursPerDayTextField()); });
        doc.outline()->flushQueuedNotifications();
        EXPECT_EQ(span()->hoursPerDay(), 6);
        // A refusal can be seen in the pane: the field returns to 6 and gets a tool tip, and no
        // undo step is made.
        EXPECT_EQ(pane.hoursPerDayTextField()->text(), "6");
        EXPECT_FALSE(pane.hoursPerDayTextField()->toolTip().isEmpty());
        EXPECT_FALSE(doc.undoManager()->canUndo());
    }
    pane.hoursPerDayTextField()->setText("100000");
    doc.step([&] { pane.performAction("changeDurationFormatter:", pane.hoursPerDayTextField()); });
    EXPECT_EQ(span()->hoursPerDay(), 100000);
}

TEST_F(ColumnTypeInspectorTest, CustomFormatPanelInsertsPiecesAndEscapeCancels)
{
    inspect({date});
    const CVFormatter *before = date->formatter();
    pane.datePopup()->setCurrentIndex(pane.datePopup()->count() - 1); // "Custom Format..."
    // Not wrapped in a step: opening the panel changes nothing in the document until Save is
    // clicked.
    pane.performAction("changeDateFormat:", pane.datePopup());
    ASSERT_TRUE(pane.dateFormatPanel()->isVisible());
    EXPECT_EQ(pane.dateFormatPanel()->windowModality(), Qt::ApplicationModal);
    pane.dateFormatField()->clear();
    EXPECT_FALSE(pane.saveButton()->isEnabled());
    // Blanks alone count as an empty format, so Save stays off.
    pane.dateFormatField()->setText("   ");
    EXPECT_FALSE(pane.saveButton()->isEnabled());
    pane.dateFormatField()->clear();
    for (int tag : {1, 3, 6}) {
        pane.customDatePopup()->setCurrentIndex(pane.customDatePopup()->findData(tag));
        pane.performAction("addedFormatFromPopup:", pane.customDatePopup());
    }
    // Pieces are joined with nothing between them. After an insertion the pop-up goes back to its
    // first item, so the same piece can be chosen twice in a row.
    EXPECT_EQ(pane.dateFormatField()->text(), "%Y%m");
    EXPECT_EQ(pane.customDatePopup()->currentIndex(), 0);
    EXPECT_TRUE(pane.saveButton()->isEnabled());
    EXPECT_TRUE(CVColumnTypeInspector::formatPieceForTag(99).isEmpty());

    pane.validateCustomDatePieces();
    const int time = pane.customDatePopup()->findData(17);
    EXPECT_TRUE(pane.customDatePopup()->itemText(time).startsWith("Time ("));
    // The title holds a %1 placeholder until validateCustomDatePieces() fills in a sample; seeing
    // the placeholder here would mean that it was not replaced.
    EXPECT_NE(pane.customDatePopup()->itemText(time), "Time (%1)");

    QTest::keyClick(pane.dateFormatField(), Qt::Key_Escape);
    EXPECT_FALSE(pane.dateFormatPanel()->isVisible());
    // Compares pointers, so even an equal formatter set anew would fail: Escape must not touch the
    // column.
    EXPECT_EQ(date->formatter(), before);

    pane.performAction("changeDateFormat:", pane.datePopup());
    pane.dateFormatField()->setText("%Y/%m");
    // Save is what changes the column, so the click is the part run as an undo step.
    doc.step([&] { pane.saveButton()->click(); });
    EXPECT_FALSE(pane.dateFormatPanel()->isVisible());
    EXPECT_EQ(static_cast<CVDateFormatter *>(date->formatter())->dateFormat(), "%Y/%m");
    EXPECT_EQ(doc.undoManager()->undoActionName(), "Column Format Change");
}

TEST_F(ColumnTypeInspectorTest, UnknownFormatterKindsRaiseButNeverReachTheLoop)
{
    auto a = platform::make<CVDurationFormatter>();
    auto b = platform::make<CVDurationFormatter>();
    // Two distinct formatters of a kind the comparison does not know raise. The same object or a
    // null is settled without an exception, as the next two checks show.
    EXPECT_THROW(CVColumnTypeInspector::formatterIsEqualToFormatter(a.get(), b.get()), platform::Exception);
    EXPECT_TRUE(CVColumnTypeInspector::formatterIsEqualToFormatter(a.get(), a.get()));
    EXPECT_FALSE(CVColumnTypeInspector::formatterIsEqualToFormatter(a.get(), nullptr));
    // A date column holding some other kind shows it as a custom item.
    {
        platform::UndoManager::DisabledRegistration off(doc.undoManager());
        // A duration formatter on a date column would raise if it met another of its kind in that
        // comparison; the pane has to show it as custom instead.
        date->setFormatter(a.get());
    }
    inspect({date});
    EXPECT_TRUE(pane.datePopup()->itemText(0).startsWith("Custom ("));
}

} // namespace

#include "Interface/Inspectors/CVLocaleFormats.h"

namespace {

TEST(LocaleFormats, PatternsBecomeCalendarFormats)
{
    // Letter counts matter: "dd" gives the padded %d and "d" gives %e, while "M" and "MM" both
    // give %m. Capital M is the month and small m the minute; "h" with AP gives the 12-hour %I,
    // and "HH" gives %H. Quoted text loses its quotes, and a percent sign in it is doubled so that
    // it stays plain text.
    const struct {
        const char *pattern, *format;
    } cases[] = {{"dddd, MMMM d, yyyy", "%A, %B %e, %Y"},
                 {"M/d/yy", "%m/%e/%y"},
                 {"dd.MM.yyyy", "%d.%m.%Y"},
                 {"h:mm AP", "%I:%M %p"},
                 {"HH:mm:ss t", "%H:%M:%S %Z"},
                 {"'week' d '100%'", "week %e 100%%"}};
    for (const auto &c : cases)
        EXPECT_EQ(CVLocaleFormats::calendarFormatFromLocalePattern(c.pattern), c.format) << c.pattern;
    // The locale is named outright, so the result does not depend on the machine running the test.
    const QVariantMap us = CVLocaleFormats::registeredDefaults(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.value("NSPositiveCurrencyFormatString").toString(), "$#,##0.00");
    // Joins both halves: the format derived from the locale must be one that the zero format can
    // be made from.
    EXPECT_EQ(CVColumnTypeInspector::currencyZeroFormat(us.value("NSPositiveCurrencyFormatString").toString()), "$0.00");
}

} // namespace
