/*
 * Drives a text view with simulated key presses and checks the text runs and the selection they
 * leave behind. Most cases are rows of one table: the parameterised test loads a row's text,
 * places its selection, sends its keys in order and compares the result. Keys whose outcome can't
 * be put in such a row, such as Alt with a letter or typing into a view that is not editable, have
 * tests of their own. Ranges are a location and a length, counted in UTF-16 units.
 */
#include "TextViewFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

using platform::Range;

namespace {

// One key press: a key with modifiers, or text typed one character at a time.
struct Key {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
};

// Leaves the text empty, which is how the parameterised test tells a key press from typed text.
Key k(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {key, modifiers, {}};
}

// The text must not be empty, or the entry would be sent as a press of Key_unknown. It must also
// stay within Latin-1, because the test sends each character through toLatin1(), which gives 0 for
// anything else.
Key type(const char *text)
{
    return {Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(text)};
}

const auto Shift = Qt::ShiftModifier;
const auto Ctrl = Qt::ControlModifier;

struct KeyCase {
    const char *name;
    std::vector<Segment> before;
    // Location and length before the first key; a length of 0 is a caret.
    Range selection;
    std::vector<Key> keys;
    // Expected runs as text and a bold flag. An emptied view is written {} and not plain(""),
    // which would be one run of no characters.
    std::vector<Segment> after;
    // Carries no direction: {3, 2} reads the same whether the selection was extended leftwards
    // from 5 or rightwards from 3.
    Range expectedSelection;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

// One run that is not bold, for the rows where style plays no part.
std::vector<Segment> plain(const char *text)
{
    return {{QString::fromUtf8(text), false}};
}

// The emoji is one character but two UTF-16 units, so in "a", emoji, "b" the caret before "b" is
// at 3 and one step left lands on 1. Its literal is split before "b" because b is a hex digit and
// would be read into the last escape. In "shift-left past the anchor" the selection goes {2, 0},
// {2, 1}, {2, 0}, {1, 1}. In "abcd\na\nabcd" the last line starts at 7, so column 3, kept through
// the one-letter line, gives 10.
const KeyCase keyCases[] = {
    {"typing into an empty text", {}, {0, 0}, {type("hello")}, plain("hello"), {5, 0}},
    {"typing over a selection", plain("hello"), {1, 3}, {type("ey")}, plain("heyo"), {3, 0}},
    {"left twice", plain("hello"), {5, 0}, {k(Qt::Key_Left), k(Qt::Key_Left)}, plain("hello"), {3, 0}},
    {"left collapses a selection to its start", plain("hello"), {1, 3}, {k(Qt::Key_Left)}, plain("hello"), {1, 0}},
    {"right collapses a selection to its end", plain("hello"), {1, 3}, {k(Qt::Key_Right)}, plain("hello"), {4, 0}},
    {"left at the start stays", plain("hello"), {0, 0}, {k(Qt::Key_Left)}, plain("hello"), {0, 0}},
    {"shift-left extends", plain("hello"), {5, 0}, {k(Qt::Key_Left, Shift), k(Qt::Key_Left, Shift)}, plain("hello"), {3, 2}},
    {"shift-right then shift-left comes back to the caret", plain("abc"), {1, 0},
     {k(Qt::Key_Right, Shift), k(Qt::Key_Left, Shift)}, plain("abc"), {1, 0}},
    {"shift-left past the anchor turns the selection", plain("abcd"), {2, 0},
     {k(Qt::Key_Right, Shift), k(Qt::Key_Left, Shift), k(Qt::Key_Left, Shift)}, plain("abcd"), {1, 1}},
    {"left over a surrogate pair", plain("a\xF0\x9F\x98\x80" "b"), {3, 0}, {k(Qt::Key_Left)}, plain("a\xF0\x9F\x98\x80" "b"), {1, 0}},
    {"word right", plain("hello world"), {0, 0}, {k(Qt::Key_Right, Ctrl)}, plain("hello world"), {5, 0}},
    {"word right twice", plain("hello world"), {0, 0}, {k(Qt::Key_Right, Ctrl), k(Qt::Key_Right, Ctrl)}, plain("hello world"), {11, 0}},
    {"word left", plain("hello world"), {11, 0}, {k(Qt::Key_Left, Ctrl)}, plain("hello world"), {6, 0}},
    {"word left with shift", plain("hello world"), {11, 0}, {k(Qt::Key_Left, Ctrl | Shift)}, plain("hello world"), {6, 5}},
    {"home goes to the start of the line", plain("ab\ncd"), {4, 0}, {k(Qt::Key_Home)}, plain("ab\ncd"), {3, 0}},
    {"end stops before the line break", plain("ab\ncd"), {1, 0}, {k(Qt::Key_End)}, plain("ab\ncd"), {2, 0}},
    {"shift-end selects to the end of the line", plain("ab\ncd"), {3, 0}, {k(Qt::Key_End, Shift)}, plain("ab\ncd"), {3, 2}},
    {"ctrl-end goes to the end of the text", plain("ab\ncd"), {1, 0}, {k(Qt::Key_End, Ctrl)}, plain("ab\ncd"), {5, 0}},
    {"ctrl-shift-home selects to the start", plain("ab\ncd"), {4, 0}, {k(Qt::Key_Home, Ctrl | Shift)}, plain("ab\ncd"), {0, 4}},
    {"down keeps the column", plain("ab\ncd"), {1, 0}, {k(Qt::Key_Down)}, plain("ab\ncd"), {4, 0}},
    {"up keeps the column", plain("ab\ncd"), {4, 0}, {k(Qt::Key_Up)}, plain("ab\ncd"), {1, 0}},
    {"up on the first line goes to the start", plain("ab\ncd"), {1, 0}, {k(Qt::Key_Up)}, plain("ab\ncd"), {0, 0}},
    {"down on the last line goes to the end", plain("ab\ncd"), {4, 0}, {k(Qt::Key_Down)}, plain("ab\ncd"), {5, 0}},
    {"down through a short line keeps the wider column", plain("abcd\na\nabcd"), {3, 0},
     {k(Qt::Key_Down), k(Qt::Key_Down)}, plain("abcd\na\nabcd"), {10, 0}},
    {"shift-down extends a line", plain("ab\ncd"), {1, 0}, {k(Qt::Key_Down, Shift)}, plain("ab\ncd"), {1, 3}},
    {"ctrl-up to the start of the paragraph, then the one before", plain("ab\ncd"), {4, 0},
     {k(Qt::Key_Up, Ctrl), k(Qt::Key_Up, Ctrl)}, plain("ab\ncd"), {0, 0}},
    {"ctrl-down to the end of the paragraph", plain("ab\ncd"), {0, 0}, {k(Qt::Key_Down, Ctrl)}, plain("ab\ncd"), {2, 0}},
    {"backspace", plain("hello"), {5, 0}, {k(Qt::Key_Backspace)}, plain("hell"), {4, 0}},
    {"backspace at the start does nothing", plain("hello"), {0, 0}, {k(Qt::Key_Backspace)}, plain("hello"), {0, 0}},
    {"backspace removes a selection", plain("hello"), {1, 3}, {k(Qt::Key_Backspace)}, plain("ho"), {1, 0}},
    {"backspace removes a whole surrogate pair", plain("a\xF0\x9F\x98\x80" "b"), {3, 0}, {k(Qt::Key_Backspace)}, plain("ab"), {1, 0}},
    {"delete", plain("hello"), {0, 0}, {k(Qt::Key_Delete)}, plain("ello"), {0, 0}},
    {"delete at the end does nothing", plain("hello"), {5, 0}, {k(Qt::Key_Delete)}, plain("hello"), {5, 0}},
    {"word delete backward", plain("hello world"), {11, 0}, {k(Qt::Key_Backspace, Ctrl)}, plain("hello "), {6, 0}},
    {"word delete forward", plain("hello world"), {0, 0}, {k(Qt::Key_Delete, Ctrl)}, plain(" world"), {0, 0}},
    {"word delete backward over blanks", plain("hello   "), {8, 0}, {k(Qt::Key_Backspace, Ctrl)}, {}, {0, 0}},
    {"select all and type", plain("hello"), {2, 0}, {k(Qt::Key_A, Ctrl), type("x")}, plain("x"), {1, 0}},
    {"typing at the end of a bold run continues bold", {{"plain ", false}, {"bold", true}}, {10, 0}, {type("er")},
     {{"plain ", false}, {"bolder", true}}, {12, 0}},
    {"typing at the start of a bold run after plain text stays plain", {{"ab", false}, {"cd", true}}, {2, 0},
     {type("x")}, {{"abx", false}, {"cd", true}}, {3, 0}},
    {"typing at the very start takes the first character's look", {{"bold", true}}, {0, 0}, {type("x")},
     {{"xbold", true}}, {1, 0}},
    {"typing after deleting all bold text stays bold", {{"b", true}}, {1, 0}, {k(Qt::Key_Backspace), type("c")},
     {{"c", true}}, {1, 0}},
    {"replacing a bold selection stays bold", {{"a", false}, {"bc", true}}, {1, 2}, {type("x")},
     {{"a", false}, {"x", true}}, {2, 0}},
    {"return inserts a line break outside field-editor mode", plain("ab"), {1, 0}, {k(Qt::Key_Return)}, plain("a\nb"), {2, 0}},
    {"tab inserts a tab outside field-editor mode", plain("ab"), {1, 0}, {k(Qt::Key_Tab)}, plain("a\tb"), {2, 0}},
};

// GoogleTest builds a new fixture for every row, so no text, selection or undo state passes from
// one row to the next.
class TextViewKeys : public TextViewFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TextViewKeys, GiveTextSelectionAndRuns)
{
    const KeyCase &c = GetParam();
    setSegments(c.before);
    // Set after the text, because a range past the end is clipped: with no text yet, a caret at 5
    // could not be kept.
    view->setSelectedRange(c.selection);
    for (const Key &key : c.keys) {
        // Typed text goes out as one click per character, so "hello" reaches the view as five
        // separate key presses, as it would from a keyboard.
        if (key.text.isEmpty())
            QTest::keyClick(view.get(), key.key, key.modifiers);
        else
            for (QChar ch : key.text)
                QTest::keyClick(view.get(), ch.toLatin1());
    }
    EXPECT_EQ(segmentsOf(*storage()), c.after);
    EXPECT_EQ(view->selectedRange(), c.expectedSelection);
}

// The last argument names each row after its description, so a failure shows the sentence and not
// just an index.
INSTANTIATE_TEST_SUITE_P(Table, TextViewKeys, ::testing::ValuesIn(keyCases),
                         [](const ::testing::TestParamInfo<KeyCase> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "shift-left extends" becomes shift_left_extends. The
                             // names must also be unique, so two descriptions may not differ in
                             // punctuation alone.
                             for (QChar &ch : name)
                                 if (!ch.isLetterOrNumber())
                                     ch = u'_';
                             return name.toStdString();
                         });

// A location of NotFound turns the length into a code: 0 and 1 select everything, 2 puts the caret
// at the end.
TEST_F(TextViewFixture, SelectionCodesSelectAllOrTheEnd)
{
    setSegments(plain("hello"));
    view->setSelectedRange(Range(2, 0));
    view->setSelectedRange(Range(Range::NotFound, 0));
    EXPECT_EQ(view->selectedRange(), Range(0, 5));
    // Moves the selection away again; otherwise the next check would pass on the {0, 5} left by
    // the code before it.
    view->setSelectedRange(Range(2, 0));
    view->setSelectedRange(Range(Range::NotFound, 1));
    EXPECT_EQ(view->selectedRange(), Range(0, 5));
    view->setSelectedRange(Range(Range::NotFound, 2));
    EXPECT_EQ(view->selectedRange(), Range(5, 0));
    // Ranges past the end are clipped.
    view->setSelectedRange(Range(3, 40));
    // 3 + 40 runs past the five characters, so the location stays and the length shrinks to 5 - 3
    // = 2.
    EXPECT_EQ(view->selectedRange(), Range(3, 2));
}

TEST_F(TextViewFixture, AltWithALetterIsLeftToTheMenuBar)
{
    setSegments(plain("hello"));
    view->setSelectedRange(Range(5, 0));
    for (Qt::Key key : {Qt::Key_E, Qt::Key_V, Qt::Key_U, Qt::Key_1}) {
        // Qt sends ShortcutOverride ahead of the key press, and a widget that accepts it claims
        // the key from the shortcuts. The event is built by hand here so that its accepted flag
        // can be read afterwards.
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::AltModifier, QString(QChar(key).toLower()));
        QApplication::sendEvent(view.get(), &override);
        EXPECT_FALSE(override.isAccepted()) << "the window's mnemonic may take it";
        // The key press itself must insert nothing either; the text is compared once, after all
        // the keys have been sent.
        QTest::keyClick(view.get(), key, Qt::AltModifier);
    }
    EXPECT_EQ(view->string(), QStringLiteral("hello"));
    // Alt with more, or a plain letter, is still the text's.
    QKeyEvent plainKey(QEvent::ShortcutOverride, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
    QApplication::sendEvent(view.get(), &plainKey);
    EXPECT_TRUE(plainKey.isAccepted());
    // The caret is still at 5 after the Alt keys, so the line break lands behind "hello".
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(view->string(), QStringLiteral("hello\n"));
}

TEST_F(TextViewFixture, NotEditableViewsMoveButNeverChange)
{
    setSegments(plain("hello"));
    view->setEditable(false);
    view->setSelectedRange(Range(5, 0));
    QTest::keyClicks(view.get(), "xy");
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view->string(), QStringLiteral("hello"));
    // Shift-left from 5 still selects the last letter, which shows that the keys reached the view
    // and only the edits were dropped.
    EXPECT_EQ(view->selectedRange(), Range(4, 1));
}

} // namespace
