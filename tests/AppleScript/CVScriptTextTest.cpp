/*
 * Exercises script access to stretches of text, first by cutting plain strings into segments and
 * then by running get, set, count and delete commands against a live document. The fixture opens a
 * two-row document, keeps its specifier as a path prefix and empties the undo history, so tests
 * start with nothing to undo. Edits go in through the scripting path and are checked in the model,
 * by reading the outline's own text storages. Commands gather in an undo group that closes only
 * when the manual clock passes the group delay, so tests advance that clock before they undo.
 */
#include "ScriptTestSupport.h"

#include "AppleScript/CVScriptText.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>

namespace {

using namespace scripttest;
using platform::Range;
using Unit = CVScriptText::Unit;

TEST(CVScriptTextSegments, CharactersWordsAndParagraphs)
{
    // Words leave out spaces and punctuation, so a date splits into three. For paragraphs \r\n is
    // a single break, text that ends in a break has an empty last paragraph, and empty text has no
    // paragraph at all.
    const struct {
        const char *text;
        Unit unit;
        QStringList pieces;
    } cases[] = {
        {"", Unit::Words, {}},
        {"", Unit::Paragraphs, {}},
        {"The quick  fox.", Unit::Words, {"The", "quick", "fox"}},
        {"Hello, world! 2026-12-13", Unit::Words, {"Hello", "world", "2026", "12", "13"}},
        {"one\ntwo\r\nthree\rfour", Unit::Paragraphs, {"one", "two", "three", "four"}},
        {"last\n", Unit::Paragraphs, {"last", ""}},
        // A letter with a combining accent and a character outside the basic plane are one character each.
        {"e\xCC\x81x\xF0\x9F\x99\x82", Unit::Characters, {"e\xCC\x81", "x", "\xF0\x9F\x99\x82"}},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QStringList pieces;
        // Ranges count UTF-16 units, as mid() does: the accent row is five units long but yields
        // three pieces.
        for (const Range &r : CVScriptText::segmentsOfString(text, c.unit))
            pieces << text.mid(r.location, r.length);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

// Rows whose topics and notes scripts edit word by word.
class CVScriptTextEdits : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        doc = openDocument({QStringLiteral("The quick brown fox"), QStringLiteral("second")});
        d = docSpec(doc.get());
        set(d + "/rows[1]/note", QStringLiteral("line one\nline two"));
        // The note was set by a command, so its undo step must go before the test body runs.
        settle();
    }
    // Lets the command burst close its undo group.
    void settle()
    {
        // The extra hundredth carries the manual clock just past the delay, so the group closes
        // without real waiting. The history is cleared after that, since a group still open could
        // take in the test's first commands.
        timers.advance(CVScriptCommand::UndoGroupDelay + 0.01);
        doc->undoManager()->removeAllActions();
    }
    // Counts from zero while script paths count from one, so row(0) is /rows[1]. The pointer is
    // borrowed from the outline.
    CVItem *row(int i) const { return doc->outline()->rootItem()->children().at(i).get(); }
    CVTextStorage *topic(int i) const { return row(i)->valueForOutlineColumn().textStorage(); }
    QString topicText(int i) const { return row(i)->stringValueForOutlineColumn(); }

    Ref<CVDocument> doc;
    QString d;
};

TEST_F(CVScriptTextEdits, ElementsReadAsTheirCharacters)
{
    // Negative indexes count from the end, so words[-1] of four is fox. A range keeps the text
    // between its ends, and reversed ends give the same stretch. characters[5] is q because the
    // space after The is the fourth character.
    const struct {
        const char *path;
        const char *expected;
    } cases[] = {
        {"/rows[1]/topic/words[2]", "quick"},
        {"/rows[1]/topic/words[-1]", "fox"},
        {"/rows[1]/topic/words[2 thru 3]", "quick brown"},
        {"/rows[1]/topic/words[3 thru 2]", "quick brown"},
        {"/rows[1]/topic/characters[5]", "q"},
        {"/rows[1]/topicCell/text/words[4]/characters[-1]", "x"},
        {"/rows[1]/note/paragraphs[2]", "line two"},
        {"/rows[1]/note/paragraphs[2]/words[1]", "line"},
        {"/rows[1]/topic/attributeRuns[1]", "The quick brown fox"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(get(d + QLatin1String(c.path)).toString(), QString::fromUtf8(c.expected)) << c.path;
    EXPECT_EQ(run(QStringLiteral("count"), d + "/rows[1]/topic/words").toLongLong(), 4);
    EXPECT_EQ(get(d + "/rows[1]/topic/words").toStringList(), QStringList({"The", "quick", "brown", "fox"}));
    // The index applies within each row's topic, not to the joined words, so two rows give a list
    // of two.
    EXPECT_EQ(get(d + "/rows/topic/words[1]").toStringList(), QStringList({"The", "second"}));

    // The topic has four words, so 5 and -5 each lie one step outside, and a range fails even if
    // only its end does. The second row was given no note, and empty text has no first paragraph.
    for (const char *bad : {"/rows[1]/topic/words[5]", "/rows[1]/topic/words[-5]", "/rows[1]/topic/words[2 thru 9]",
                            "/rows[2]/note/paragraphs[1]"}) {
        // lastErrorNumber keeps its former value when nothing is thrown, so the number proves
        // something only together with a non-empty reason.
        EXPECT_FALSE(failure([&] { get(d + QLatin1String(bad)); }).isEmpty()) << bad;
        EXPECT_EQ(lastErrorNumber, CVScriptErrors::IllegalIndex) << bad;
    }
    // The word itself exists here; only the key after it is wrong, and the error number tells that
    // from a bad index.
    EXPECT_FALSE(failure([&] { get(d + "/rows[1]/topic/words[2]/wings"); }).isEmpty());
    EXPECT_EQ(lastErrorNumber, CVScriptErrors::UnknownKey);
}

TEST_F(CVScriptTextEdits, SettingAStretchEditsTheRowsOwnTextAsOneUndoStep)
{
    // Kept to show later that the edits reach this very storage object.
    CVTextStorage *before = topic(0);
    int notices = 0;
    // The callback writes to a local variable, so the observer has to be removed before the test
    // returns.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        this, CVOutlineItemDidChangeNotification, doc->outline(), [&](const platform::Notification &) { ++notices; });

    set(d + "/rows[1]/topic/words[2]", QStringLiteral("slow"));
    set(d + "/rows[1]/topic/words[-1]", QStringLiteral("dog"));
    run(QStringLiteral("delete"), d + "/rows[1]/topic/characters[4]");
    // After the two word edits the text is "The slow brown dog"; its fourth character is the space
    // after The, and deleting it joins the first two words.
    EXPECT_EQ(topicText(0), QStringLiteral("Theslow brown dog"));
    EXPECT_EQ(topic(0), before) << "edited in place, not replaced";
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Change Topic"));

    timers.advance(CVScriptCommand::UndoGroupDelay + 0.01);
    EXPECT_GE(notices, 1) << "the window hears of the change";
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    // Three commands ran before the clock moved, so they share one group, and a single undo
    // restores all three edits.
    EXPECT_EQ(doc->undoManager()->undoCount(), 1);
    doc->undoManager()->undo();
    EXPECT_EQ(topicText(0), QStringLiteral("The quick brown fox"));
    doc->undoManager()->redo();
    EXPECT_EQ(topicText(0), QStringLiteral("Theslow brown dog"));
}

TEST_F(CVScriptTextEdits, EveryElementOfAListAndTextsFromOtherRows)
{
    set(d + "/rows[1]/note/paragraphs", QStringLiteral("-"));
    // The two paragraphs are replaced one by one, and the break between them belongs to neither,
    // so it stays.
    EXPECT_EQ(row(0)->stringValueForNoteColumn(), QStringLiteral("-\n-"));
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Change Note"));
    // A text given as the value gives its characters to a stretch.
    run(QStringLiteral("set"), d + "/rows[2]/topic/words[1]",
        {{QStringLiteral("value"), ref(d + "/rows[1]/topic/words[2 thru 3]")}});
    // The old topic "second" is a single word, so the two words read from the first row replace it
    // entirely.
    EXPECT_EQ(topicText(1), QStringLiteral("quick brown"));
    // An empty topic takes characters too.
    set(d + "/rows[2]/topic", QString());
    set(d + "/rows[2]/topic/characters", QStringLiteral("x"));
    EXPECT_EQ(topicText(1), QString());
    set(d + "/rows[2]/topic", QStringLiteral("ab"));
    set(d + "/rows[2]/topic/characters", QStringLiteral("xy"));
    // The value goes to every character in turn: a becomes xy and b becomes xy.
    EXPECT_EQ(topicText(1), QStringLiteral("xyxy"));
}

TEST_F(CVScriptTextEdits, FontSizeAndColourRestyleOnlyTheStretch)
{
    set(d + "/rows[1]/topic/words[2]/color", QStringLiteral("#ff0000"));
    set(d + "/rows[1]/topic/words[2]/size", 24);
    set(d + "/rows[1]/topic/words[2]/font", QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(get(d + "/rows[1]/topic/words[2]/color").value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(get(d + "/rows[1]/topic/words[2]/size").toDouble(), 24.0);
    EXPECT_EQ(get(d + "/rows[1]/topic/words[2]/font").toString(), QStringLiteral("DejaVu Serif"));
    // Index 4 is the q of quick, counted from zero, and index 0 lies in the untouched first word.
    // Reading the storage shows that the model changed, not just what the script reads back.
    EXPECT_EQ(topic(0)->styleAtIndex(4)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(Qt::red));
    EXPECT_NE(topic(0)->styleAtIndex(0)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(Qt::red));
    // Styling the middle word splits the single run into "The ", "quick" and " brown fox". The
    // three attributes cover the same stretch, so they add no further splits.
    EXPECT_EQ(run(QStringLiteral("count"), d + "/rows[1]/topic/attributeRuns").toLongLong(), 3);
    EXPECT_EQ(get(d + "/rows[1]/topic/attributeRuns[2]").toString(), QStringLiteral("quick"));
    EXPECT_EQ(topicText(0), QStringLiteral("The quick brown fox"));

    // Sizes of zero, beyond reason or not numeric, an unknown colour name, and empty or overlong
    // font names must each fail with a reason.
    const struct {
        const char *key;
        QVariant value;
    } refused[] = {{"size", 0}, {"size", 1e9}, {"size", QStringLiteral("big")}, {"color", QStringLiteral("reddish")},
                   {"font", QString()}, {"font", QString(300, u'a')}};
    for (const auto &r : refused)
        EXPECT_FALSE(failure([&] { set(d + "/rows[1]/topic/words[1]/" + QLatin1String(r.key), r.value); }).isEmpty()) << r.key;

    timers.advance(CVScriptCommand::UndoGroupDelay + 0.01);
    // The colour was the first of the three style changes, so one undo that removes it must have
    // reached back through the whole group.
    doc->undoManager()->undo();
    EXPECT_NE(topic(0)->styleAtIndex(4)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(Qt::red));
}

TEST_F(CVScriptTextEdits, ValuesOfOtherColumnsAndTheTitleAreWrittenBack)
{
    auto number = platform::make<CVColumn>(5, doc->outline(), QString());
    doc->outline()->addColumn(number.get());
    // The cell is addressed by its column's identifier, so the path does not depend on where the
    // new column stands.
    const QString cell = d + QStringLiteral("/rows[1]/cells[id \"%1\"]").arg(number->identifier());
    set(cell + "/value", 31);
    set(cell + "/text/characters[1]", QStringLiteral("4"));
    // The value 31 is edited as text, its first character becoming 4, and the result is stored
    // again as the number 41.
    EXPECT_EQ(row(0)->valueForColumn(number.get()).decimalNumber().toString(), QStringLiteral("41"));
    EXPECT_EQ(failure([&] { set(cell + "/text/characters[1]/color", QStringLiteral("#ff0000")); }),
              QStringLiteral("This text takes its style from its column; only its characters can change."));

    set(d + "/title", QStringLiteral("Plans for May"));
    // Closes the group that set the starting title; otherwise the undo below would go back past
    // "Plans for May".
    settle();
    set(d + "/title/words[3]", QStringLiteral("June"));
    set(d + "/title/words[1]/color", QStringLiteral("#0000ff"));
    EXPECT_EQ(doc->outline()->outlineTitle()->string(), QStringLiteral("Plans for June"));
    EXPECT_EQ(doc->outline()->outlineTitle()->styleAtIndex(0)->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(),
              QColor(Qt::blue));
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Change Document Title"));
    timers.advance(CVScriptCommand::UndoGroupDelay + 0.01);
    doc->undoManager()->undo();
    EXPECT_EQ(doc->outline()->outlineTitle()->string(), QStringLiteral("Plans for May"));
}

} // namespace
