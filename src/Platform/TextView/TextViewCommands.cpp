// Commands of the text view: movement, deletes, insertion and the key bindings.
#include "Platform/TextView/TextView.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextViewDelegate.h"

#include <QHash>
#include <QKeyEvent>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <functional>

namespace platform {

namespace {

using Command = std::function<void(TextView &)>;

// Maps a selector name, with its trailing colon, to the method that runs it. A command must be
// listed here, or in extendingCommands, for performCommand to run it and knownCommands to report
// it.
const QHash<QString, Command> &commandTable()
{
    // Built on first use and shared afterwards by all text views. The view is passed in at call
    // time, so no entry holds on to one.
    static const QHash<QString, Command> table = [] {
        QHash<QString, Command> t;
        auto add = [&t](const char *name, void (TextView::*method)()) {
            t.insert(QString::fromLatin1(name), [method](TextView &view) { (view.*method)(); });
        };
        add("moveLeft:", &TextView::moveLeft);
        add("moveRight:", &TextView::moveRight);
        add("moveUp:", &TextView::moveUp);
        add("moveDown:", &TextView::moveDown);
        add("moveWordLeft:", &TextView::moveWordLeft);
        add("moveWordRight:", &TextView::moveWordRight);
        add("moveToBeginningOfLine:", &TextView::moveToBeginningOfLine);
        add("moveToEndOfLine:", &TextView::moveToEndOfLine);
        add("moveToBeginningOfParagraph:", &TextView::moveToBeginningOfParagraph);
        add("moveToEndOfParagraph:", &TextView::moveToEndOfParagraph);
        add("moveToBeginningOfDocument:", &TextView::moveToBeginningOfDocument);
        add("moveToEndOfDocument:", &TextView::moveToEndOfDocument);
        add("pageUp:", &TextView::pageUp);
        add("pageDown:", &TextView::pageDown);
        add("scrollPageUp:", &TextView::scrollPageUp);
        add("scrollPageDown:", &TextView::scrollPageDown);
        add("deleteBackward:", &TextView::deleteBackward);
        add("deleteForward:", &TextView::deleteForward);
        add("deleteWordBackward:", &TextView::deleteWordBackward);
        add("deleteWordForward:", &TextView::deleteWordForward);
        add("deleteToBeginningOfLine:", &TextView::deleteToBeginningOfLine);
        add("deleteToEndOfLine:", &TextView::deleteToEndOfLine);
        add("deleteToEndOfParagraph:", &TextView::deleteToEndOfParagraph);
        add("insertNewline:", &TextView::insertNewline);
        add("insertNewlineIgnoringFieldEditor:", &TextView::insertNewlineIgnoringFieldEditor);
        add("insertTab:", &TextView::insertTab);
        add("insertTabIgnoringFieldEditor:", &TextView::insertTabIgnoringFieldEditor);
        add("insertBacktab:", &TextView::insertBacktab);
        add("cancelOperation:", &TextView::cancelOperation);
        add("selectAll:", &TextView::selectAll);
        add("selectWord:", &TextView::selectWord);
        add("selectLine:", &TextView::selectLine);
        add("selectParagraph:", &TextView::selectParagraph);
        add("copy:", &TextView::copy);
        add("cut:", &TextView::cut);
        add("paste:", &TextView::paste);
        add("pasteAsPlainText:", &TextView::pasteAsPlainText);
        add("undo:", &TextView::undo);
        add("redo:", &TextView::redo);
        return t;
    }();
    return table;
}

// Selection-extending forms of the moves.
const QHash<QString, QString> &extendingCommands()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const char *name : {"moveLeft:", "moveRight:", "moveUp:", "moveDown:", "moveWordLeft:", "moveWordRight:",
                                 "moveToBeginningOfLine:", "moveToEndOfLine:", "moveToBeginningOfParagraph:",
                                 "moveToEndOfParagraph:", "moveToBeginningOfDocument:", "moveToEndOfDocument:",
                                 "pageUp:", "pageDown:"}) {
            QString plain = QString::fromLatin1(name);
            // The colon is cut off and put back at the end: "moveLeft:" becomes
            // "moveLeftAndModifySelection:". The plain name is kept as the value, and
            // performCommand looks up its Move from that.
            QString extending = plain.left(plain.size() - 1) + QLatin1String("AndModifySelection:");
            t.insert(extending, plain);
        }
        return t;
    }();
    return table;
}

// One key combination and the selector it yields. The command text has to match a name in
// commandTable or extendingCommands exactly, since nothing checks it when the table is built.
struct Binding {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char *command;
};

// Linux conventions; Ctrl stands where the old platform had Command.
constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers Alt = Qt::AltModifier;

// Searched from the top with exact modifiers, so each accepted combination needs its own row.
// Shift+Backspace, for instance, is listed separately to act like plain Backspace.
const Binding bindings[] = {
    {Qt::Key_Left, None, "moveLeft:"},
    {Qt::Key_Right, None, "moveRight:"},
    {Qt::Key_Up, None, "moveUp:"},
    {Qt::Key_Down, None, "moveDown:"},
    {Qt::Key_Left, Ctrl, "moveWordLeft:"},
    {Qt::Key_Right, Ctrl, "moveWordRight:"},
    {Qt::Key_Up, Ctrl, "moveToBeginningOfParagraph:"},
    {Qt::Key_Down, Ctrl, "moveToEndOfParagraph:"},
    {Qt::Key_Home, None, "moveToBeginningOfLine:"},
    {Qt::Key_End, None, "moveToEndOfLine:"},
    {Qt::Key_Home, Ctrl, "moveToBeginningOfDocument:"},
    {Qt::Key_End, Ctrl, "moveToEndOfDocument:"},
    {Qt::Key_PageUp, None, "pageUp:"},
    {Qt::Key_PageDown, None, "pageDown:"},
    {Qt::Key_Left, Shift, "moveLeftAndModifySelection:"},
    {Qt::Key_Right, Shift, "moveRightAndModifySelection:"},
    {Qt::Key_Up, Shift, "moveUpAndModifySelection:"},
    {Qt::Key_Down, Shift, "moveDownAndModifySelection:"},
    {Qt::Key_Left, Ctrl | Shift, "moveWordLeftAndModifySelection:"},
    {Qt::Key_Right, Ctrl | Shift, "moveWordRightAndModifySelection:"},
    {Qt::Key_Up, Ctrl | Shift, "moveToBeginningOfParagraphAndModifySelection:"},
    {Qt::Key_Down, Ctrl | Shift, "moveToEndOfParagraphAndModifySelection:"},
    {Qt::Key_Home, Shift, "moveToBeginningOfLineAndModifySelection:"},
    {Qt::Key_End, Shift, "moveToEndOfLineAndModifySelection:"},
    {Qt::Key_Home, Ctrl | Shift, "moveToBeginningOfDocumentAndModifySelection:"},
    {Qt::Key_End, Ctrl | Shift, "moveToEndOfDocumentAndModifySelection:"},
    {Qt::Key_PageUp, Shift, "pageUpAndModifySelection:"},
    {Qt::Key_PageDown, Shift, "pageDownAndModifySelection:"},
    {Qt::Key_Backspace, None, "deleteBackward:"},
    {Qt::Key_Backspace, Shift, "deleteBackward:"},
    {Qt::Key_Delete, None, "deleteForward:"},
    {Qt::Key_Backspace, Ctrl, "deleteWordBackward:"},
    {Qt::Key_Delete, Ctrl, "deleteWordForward:"},
    {Qt::Key_Backspace, Ctrl | Shift, "deleteToBeginningOfLine:"},
    {Qt::Key_Delete, Ctrl | Shift, "deleteToEndOfLine:"},
    {Qt::Key_Return, None, "insertNewline:"},
    {Qt::Key_Enter, None, "insertNewline:"},
    {Qt::Key_Return, Shift, "insertNewline:"},
    {Qt::Key_Return, Alt, "insertNewlineIgnoringFieldEditor:"},
    {Qt::Key_Tab, None, "insertTab:"},
    {Qt::Key_Tab, Alt, "insertTabIgnoringFieldEditor:"},
    {Qt::Key_Backtab, None, "insertBacktab:"},
    {Qt::Key_Backtab, Shift, "insertBacktab:"},
    {Qt::Key_Escape, None, "cancelOperation:"},
    {Qt::Key_A, Ctrl, "selectAll:"},
    {Qt::Key_C, Ctrl, "copy:"},
    {Qt::Key_X, Ctrl, "cut:"},
    {Qt::Key_V, Ctrl, "paste:"},
    {Qt::Key_V, Ctrl | Shift, "pasteAsPlainText:"},
    {Qt::Key_Insert, Ctrl, "copy:"},
    {Qt::Key_Insert, Shift, "paste:"},
    {Qt::Key_Delete, Shift, "cut:"},
    {Qt::Key_Z, Ctrl, "undo:"},
    {Qt::Key_Z, Ctrl | Shift, "redo:"},
    {Qt::Key_Y, Ctrl, "redo:"},
};

// Judges a single UTF-16 unit. Marks count as part of a word so that a combining accent does not
// split the word it stands in.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

} // namespace

QStringList TextView::knownCommands()
{
    QStringList names = commandTable().keys();
    names += extendingCommands().keys();
    // The hashes yield their keys in no fixed order, so sorting is what makes the list stable.
    names.sort();
    return names;
}

QString TextView::commandForKeyEvent(const QKeyEvent *event)
{
    // Other modifier bits are dropped, notably the keypad flag, which would otherwise keep the
    // keypad's Enter from matching its row. Meta is kept although no row uses it, so a combination
    // with Meta matches nothing.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const Binding &binding : bindings)
        if (binding.key == event->key() && binding.modifiers == modifiers)
            return QString::fromLatin1(binding.command);
    return QString();
}

// The delegate is asked first, and a true answer ends the matter. Calling performCommand directly
// skips that question.
void TextView::doCommandBySelector(const QString &selector)
{
    if (m_delegate && m_delegate->textViewDoCommandBySelector(this, selector))
        return;
    performCommand(selector);
}

bool TextView::performCommand(const QString &selector)
{
    // Plain commands run through their public methods, so moveUp: still gives a field editor's
    // delegate its chance to take over. The extending forms below go straight to moveBy and never
    // ask about leaving the view.
    const auto &table = commandTable();
    if (auto it = table.constFind(selector); it != table.constEnd()) {
        (*it)(*this);
        return true;
    }
    // Used only for extending commands. Every plain name listed in extendingCommands needs an
    // entry here, because value() returns a default Move for a missing key instead of failing.
    static const QHash<QString, Move> moves = {
        {QStringLiteral("moveLeft:"), Move::Left},
        {QStringLiteral("moveRight:"), Move::Right},
        {QStringLiteral("moveUp:"), Move::Up},
        {QStringLiteral("moveDown:"), Move::Down},
        {QStringLiteral("moveWordLeft:"), Move::WordLeft},
        {QStringLiteral("moveWordRight:"), Move::WordRight},
        {QStringLiteral("moveToBeginningOfLine:"), Move::LineStart},
        {QStringLiteral("moveToEndOfLine:"), Move::LineEnd},
        {QStringLiteral("moveToBeginningOfParagraph:"), Move::ParagraphStart},
        {QStringLiteral("moveToEndOfParagraph:"), Move::ParagraphEnd},
        {QStringLiteral("moveToBeginningOfDocument:"), Move::DocumentStart},
        {QStringLiteral("moveToEndOfDocument:"), Move::DocumentEnd},
        {QStringLiteral("pageUp:"), Move::PageUp},
        {QStringLiteral("pageDown:"), Move::PageDown},
    };
    const auto &extending = extendingCommands();
    if (auto it = extending.constFind(selector); it != extending.constEnd()) {
        moveBy(moves.value(*it), true);
        return true;
    }
    // False means the name is in neither table and nothing was done.
    return false;
}

// ---- Positions ----

qsizetype TextView::nextGrapheme(qsizetype from) const
{
    const QString &s = m_storage->string();
    if (from >= s.size())
        return s.size();
    // Steps over a whole user-visible character, so the caret does not land inside one: from 0 in
    // an "e" followed by a combining accent, the result is 2.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.setPosition(from);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? s.size() : next;
}

qsizetype TextView::previousGrapheme(qsizetype from) const
{
    const QString &s = m_storage->string();
    if (from <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    // The finder steps strictly back from this position, so a caret at a boundary reaches the one
    // before it. A result of -1 means none was found and becomes 0.
    finder.setPosition(from);
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}

qsizetype TextView::wordStartBefore(qsizetype from) const
{
    const QString &s = m_storage->string();
    qsizetype p = from;
    // Skips what lies between words first, then the word itself. In "foo, bar", position 5 passes
    // the blank and the comma to 3 and then goes back to 0, while position 8 stops at 5. Line
    // breaks are skipped like other separators.
    while (p > 0 && !isWordCharacter(s.at(p - 1)))
        --p;
    while (p > 0 && isWordCharacter(s.at(p - 1)))
        --p;
    return p;
}

qsizetype TextView::wordEndAfter(qsizetype from) const
{
    const QString &s = m_storage->string();
    qsizetype p = from;
    // The mirror of wordStartBefore: it stops at the end of the next word, not at its start. In
    // "foo, bar", position 3 passes the comma and the blank to 5 and ends at 8.
    while (p < s.size() && !isWordCharacter(s.at(p)))
        ++p;
    while (p < s.size() && isWordCharacter(s.at(p)))
        ++p;
    return p;
}

Range TextView::wordRangeAt(qsizetype index) const
{
    const QString &s = m_storage->string();
    if (s.isEmpty())
        return Range(0, 0);
    // A caret after the last character takes that character's word. The empty text has to be
    // handled before this, as the upper bound would be -1.
    index = std::clamp<qsizetype>(index, 0, s.size() - 1);
    if (!isWordCharacter(s.at(index))) {
        // Between words: a run of blanks, or the one character.
        if (s.at(index).isSpace() && s.at(index) != u'\n') {
            // Gathers neighbouring blanks on both sides but stops at line breaks, so the range
            // stays in one paragraph. In "ab  cd", index 3 gives location 2 and length 2.
            qsizetype start = index, end = index + 1;
            while (start > 0 && s.at(start - 1).isSpace() && s.at(start - 1) != u'\n')
                --start;
            while (end < s.size() && s.at(end).isSpace() && s.at(end) != u'\n')
                ++end;
            return Range(start, end - start);
        }
        return Range(index, nextGrapheme(index) - index);
    }
    // Grows both ways from the index. The character there is a word character, so the range holds
    // at least one unit.
    qsizetype start = index, end = index;
    while (start > 0 && isWordCharacter(s.at(start - 1)))
        --start;
    while (end < s.size() && isWordCharacter(s.at(end)))
        ++end;
    return Range(start, end - start);
}

Range TextView::paragraphRangeAt(qsizetype index) const
{
    const qsizetype length = m_storage->length();
    // An empty range asks for the paragraph around a single position. Clamping lets callers pass
    // the position after the last character.
    return m_storage->attributedString().paragraphRangeForRange(Range(std::clamp<qsizetype>(index, 0, length), 0));
}

Range TextView::lineRangeAt(qsizetype position) const
{
    const QString &s = m_storage->string();
    const qsizetype length = s.size();
    if (length == 0)
        return Range(0, 0);
    // A position at the end has no character to look up. Without a final break it belongs to the
    // last character's line.
    if (position >= length) {
        if (s.at(length - 1) == u'\n')
            return Range(length, 0); // the empty line after a final break
        position = length - 1;
    }
    Range line;
    m_layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(position, &line);
    // When the layout has no line for this position, the paragraph stands in, so callers still get
    // a range they can step from.
    if (line.isNotFound() || line.length == 0)
        return paragraphRangeAt(position);
    return line;
}

qsizetype TextView::lineCaretEnd(Range line) const
{
    const QString &s = m_storage->string();
    qsizetype end = line.end();
    // For "hello world" wrapped after the blank, the first line is 0 to 6 and the caret end is 5,
    // since 6 already belongs to the next line. A blank that ends the whole text is kept. An empty
    // line returns its own location, so the result is never below the line's start.
    if (end > line.location) {
        const QChar last = s.at(end - 1);
        // The caret stays on the line: before its break, or before the blank a wrapped line ends with.
        if (last == u'\n' || (end < s.size() && last.isSpace()))
            --end;
    }
    return end;
}

double TextView::caretX(qsizetype position) const
{
    // The result is in container coordinates, the same ones verticalTarget uses for its hit test.
    return m_layoutManager->insertionPointRectForCharacterIndexInTextContainer(position, m_container.get()).x();
}

qsizetype TextView::verticalTarget(qsizetype from, int lines, bool *atEdge)
{
    *atEdge = false;
    const qsizetype length = m_storage->length();
    // Repeated vertical moves aim at the x of the first one, not of the line just reached.
    // Starting at x 120, a short line may put the caret at 40, but the next long line is tried at
    // 120 again.
    const double x = m_desiredXValid ? m_desiredX : caretX(from);
    m_desiredX = x;
    qsizetype position = from;
    // Walks one line at a time; the sign of lines gives the direction and its size the number of
    // steps.
    for (int i = 0; i < std::abs(lines); ++i) {
        const Range line = lineRangeAt(position);
        Range target;
        if (lines < 0) {
            if (line.location == 0) {
                *atEdge = true;
                // With no line above on the first step, the caret goes to the start of the text.
                // On later steps it stays on the line already reached, and atEdge tells the caller
                // that the count was cut short.
                return i == 0 ? 0 : position;
            }
            target = lineRangeAt(line.location - 1);
        } else {
            if (line.end() >= length) {
                const bool finalBreakBelow = length > 0 && m_storage->string().at(length - 1) == u'\n' &&
                                             !(line.location == length && line.length == 0);
                if (!finalBreakBelow || line.end() < length) {
                    *atEdge = true;
                    return i == 0 ? length : position;
                }
                target = Range(length, 0);
            } else {
                target = lineRangeAt(line.end());
            }
        }
        // An empty line has one caret position and nothing to hit-test.
        if (target.length == 0) {
            position = target.location;
            continue;
        }
        // Testing at the middle height of the target line leaves x alone to decide the character.
        QRectF lineRect = m_layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(target.location, nullptr);
        double fraction = 0;
        qsizetype index = m_layoutManager->characterIndexForPointInTextContainerFractionOfDistanceBetweenInsertionPoints(
            QPointF(x, lineRect.center().y()), m_container.get(), &fraction);
        // Points left or right of the text may yield an index on another line. The clamp holds the
        // caret on the target line and before its break or wrapping blank; lineCaretEnd is never
        // below the line's location, as clamp requires.
        position = std::clamp(index, target.location, lineCaretEnd(target));
    }
    return position;
}

qsizetype TextView::positionAfterMove(Move move, qsizetype from)
{
    const qsizetype length = m_storage->length();
    bool edge = false;
    switch (move) {
    case Move::Left:
        return previousGrapheme(from);
    case Move::Right:
        return nextGrapheme(from);
    case Move::WordLeft:
        return wordStartBefore(from);
    case Move::WordRight:
        return wordEndAfter(from);
    case Move::LineStart:
        return lineRangeAt(from).location;
    case Move::LineEnd:
        return lineCaretEnd(lineRangeAt(from));
    case Move::ParagraphStart: {
        qsizetype start = paragraphRangeAt(from).location;
        // Already at a paragraph's start, the move goes on to the previous one, so repeated
        // presses keep travelling. In "ab\ncd", position 3 gives 0.
        if (start == from && from > 0)
            start = paragraphRangeAt(from - 1).location;
        return start;
    }
    case Move::ParagraphEnd: {
        auto endOf = [&](qsizetype p) {
            const Range paragraph = paragraphRangeAt(p);
            qsizetype end = paragraph.end();
            // The caret end of a paragraph lies before its break, not after it.
            if (end > paragraph.location && m_storage->string().at(end - 1) == u'\n')
                --end;
            return end;
        };
        // Position 0 in "ab\ncd" gives 2. From 2, which is already an end, the search restarts one
        // further and gives 5. deleteToEndOfParagraph has to allow for this second step.
        qsizetype end = endOf(from);
        if (end == from && from < length)
            end = endOf(from + 1);
        return end;
    }
    case Move::DocumentStart:
        return 0;
    case Move::DocumentEnd:
        return length;
    case Move::Up:
        return verticalTarget(from, -1, &edge);
    case Move::Down:
        return verticalTarget(from, 1, &edge);
    case Move::PageUp:
    case Move::PageDown: {
        // The floor of 1 keeps the division below from using a zero height.
        const double lineHeight = std::max(1.0, boundingRectForCharacterRange(Range(from, 0)).height());
        // One line less than fits, so a line of context remains. A height of 600 at scale 2 with
        // lines of 20 gives 15 fitting lines and a move of 14. A very low view still moves by one.
        const int lines = std::max(1, int(height() / pointScale() / lineHeight) - 1);
        const qsizetype target = verticalTarget(from, move == Move::PageUp ? -lines : lines, &edge);
        if (edge && target == from)
            return move == Move::PageUp ? 0 : length;
        return target;
    }
    }
    return from;
}

void TextView::moveBy(Move move, bool extend)
{
    if (!m_storage || !m_selectable)
        return;
    // Done before any position is read, because ending marked text may change the text or the
    // selection that the move starts from.
    if (hasMarkedText())
        unmarkText();
    const bool vertical = move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
    // A sideways move sets a new column, so the remembered x must not be used by the next vertical
    // move.
    if (!vertical)
        m_desiredXValid = false;
    if (extend) {
        const qsizetype moving = positionAfterMove(move, m_moving);
        // m_anchor stays put while the moving end may cross it, hence the ordering. With the
        // anchor at 5 and the moving end now at 4, the range is location 4, length 1.
        const qsizetype start = std::min(m_anchor, moving), end = std::max(m_anchor, moving);
        setSelection(Range(start, end - start), m_anchor, moving, vertical);
    } else {
        qsizetype position;
        const bool leftward = move == Move::Left || move == Move::WordLeft || move == Move::LineStart ||
                              move == Move::ParagraphStart || move == Move::Up || move == Move::PageUp;
        // With a selection, Left and Right only collapse it. For 3 to 8, Left gives 3 and Right
        // gives 8, with no further step. Other moves start from the edge they head for, so a word
        // move to the right begins at 8.
        if (m_selectedRange.length > 0 && (move == Move::Left || move == Move::Right))
            position = move == Move::Left ? m_selectedRange.location : m_selectedRange.end();
        else
            position = positionAfterMove(move, leftward ? m_selectedRange.location : m_selectedRange.end());
        setSelection(Range(position, 0), position, position, vertical);
    }
    // Set after the move, so that the first vertical move measures the caret's own x in
    // verticalTarget and only the following ones reuse it.
    if (vertical)
        m_desiredXValid = true;
    // Follows the moving end rather than the whole range, so extending a long selection keeps the
    // active end in view.
    scrollRangeToVisible(Range(m_moving, 0));
}

// ---- Moves ----

void TextView::moveLeft() { moveBy(Move::Left, false); }
void TextView::moveRight() { moveBy(Move::Right, false); }
void TextView::moveWordLeft() { moveBy(Move::WordLeft, false); }
void TextView::moveWordRight() { moveBy(Move::WordRight, false); }
void TextView::moveToBeginningOfLine() { moveBy(Move::LineStart, false); }
void TextView::moveToEndOfLine() { moveBy(Move::LineEnd, false); }
void TextView::moveToBeginningOfParagraph() { moveBy(Move::ParagraphStart, false); }
void TextView::moveToEndOfParagraph() { moveBy(Move::ParagraphEnd, false); }
void TextView::moveToBeginningOfDocument() { moveBy(Move::DocumentStart, false); }
void TextView::moveToEndOfDocument() { moveBy(Move::DocumentEnd, false); }
void TextView::pageUp() { moveBy(Move::PageUp, false); }
void TextView::pageDown() { moveBy(Move::PageDown, false); }

bool TextView::delegateTakesExit(const QString &selector, bool keepDesiredX)
{
    QPointF exitPoint;
    // Only a field editor with a delegate can hand over a move. The exit point is filled in by the
    // last test, so that call has to come before the point is used.
    if (!m_fieldEditor || !m_delegate || !willExitWithSelectorExitPoint(selector, &exitPoint))
        return false;
    // Passes on the column being kept rather than the caret's present x, so a vertical move can
    // continue in the same column in whatever view the delegate turns to.
    if (keepDesiredX && m_desiredXValid)
        exitPoint.setX(m_desiredX);
    // On false the callers carry out the ordinary move inside this view.
    return m_delegate->textViewWillExitWithSelectorExitPoint(this, selector, exitPoint);
}

void TextView::moveUp()
{
    if (!delegateTakesExit(QStringLiteral("moveUp:"), true))
        moveBy(Move::Up, false);
}

void TextView::moveDown()
{
    if (!delegateTakesExit(QStringLiteral("moveDown:"), true))
        moveBy(Move::Down, false);
}

void TextView::scrollPageUp()
{
    // Same movement as pageUp, except that the delegate may take the exit first. The remembered
    // column is not passed on.
    if (!delegateTakesExit(QStringLiteral("scrollPageUp:"), false))
        moveBy(Move::PageUp, false);
}

void TextView::scrollPageDown()
{
    if (!delegateTakesExit(QStringLiteral("scrollPageDown:"), false))
        moveBy(Move::PageDown, false);
}

// ---- Selection commands ----

void TextView::selectAll()
{
    if (!m_storage)
        return;
    if (hasMarkedText())
        unmarkText();
    // The anchor is at the start and the moving end at the end, so a following extending move
    // changes the end of the selection.
    setSelection(Range(0, m_storage->length()), 0, m_storage->length(), false);
}

void TextView::selectWord()
{
    if (!m_storage)
        return;
    // Uses the selection's start, so a longer selection shrinks or shifts to the word where it
    // begins.
    const Range word = wordRangeAt(m_selectedRange.location);
    setSelection(word, word.location, word.end(), false);
}

void TextView::selectLine()
{
    if (!m_storage)
        return;
    const Range line = lineRangeAt(m_selectedRange.location);
    // Takes the line's full range, without the trimming lineCaretEnd does, so a break or wrapping
    // blank that belongs to the line is selected too.
    setSelection(line, line.location, line.end(), false);
}

void TextView::selectParagraph()
{
    if (!m_storage)
        return;
    const Range paragraph = paragraphRangeAt(m_selectedRange.location);
    setSelection(paragraph, paragraph.location, paragraph.end(), false);
}

// ---- Deletes ----

void TextView::deleteTo(Move move)
{
    if (!m_storage)
        return;
    if (hasMarkedText())
        unmarkText();
    // An existing selection is what gets deleted, whatever the move. The second argument is false
    // here and true in deleteBackward and deleteForward; keep that difference when adding a
    // command.
    if (m_selectedRange.length > 0) {
        deleteRange(m_selectedRange, false);
        return;
    }
    const qsizetype caret = m_selectedRange.location;
    const qsizetype target = positionAfterMove(move, caret);
    // The target may lie on either side of the caret. In "foo bar" with the caret at 7, a word to
    // the left gives 4, so the range is location 4, length 3.
    const qsizetype start = std::min(caret, target), end = std::max(caret, target);
    deleteRange(Range(start, end - start), false);
}

void TextView::deleteBackward()
{
    if (!m_storage)
        return;
    if (hasMarkedText())
        unmarkText();
    if (m_selectedRange.length > 0) {
        deleteRange(m_selectedRange, true);
        return;
    }
    const qsizetype caret = m_selectedRange.location;
    // One code point back, so an accent typed after its letter goes alone.
    qsizetype start = caret - 1;
    // A character outside the basic plane takes two units, and removing one would leave half a
    // character. With such a pair at 0 and 1 and the caret at 2, start goes from 1 to 0 and both
    // units go.
    if (start > 0 && m_storage->string().at(start).isLowSurrogate() && m_storage->string().at(start - 1).isHighSurrogate())
        --start;
    // At the beginning of the text start is -1 and nothing is deleted.
    if (start >= 0)
        deleteRange(Range(start, caret - start), true);
}

void TextView::deleteForward()
{
    if (!m_storage)
        return;
    if (hasMarkedText())
        unmarkText();
    if (m_selectedRange.length > 0) {
        deleteRange(m_selectedRange, true);
        return;
    }
    const qsizetype caret = m_selectedRange.location;
    // Unlike deleteBackward, this removes a whole user-visible character: before an "e" with a
    // combining accent, both go. At the end of the text end equals caret and nothing happens.
    const qsizetype end = nextGrapheme(caret);
    if (end > caret)
        deleteRange(Range(caret, end - caret), true);
}

void TextView::deleteWordBackward() { deleteTo(Move::WordLeft); }
void TextView::deleteWordForward() { deleteTo(Move::WordRight); }
void TextView::deleteToBeginningOfLine() { deleteTo(Move::LineStart); }

void TextView::deleteToEndOfLine()
{
    // LineEnd stops before the break, so at the end of a line the break stays.
    // deleteToEndOfParagraph differs in that.
    deleteTo(Move::LineEnd);
}

void TextView::deleteToEndOfParagraph()
{
    if (!m_storage)
        return;
    // At the end of a paragraph the break itself goes.
    const qsizetype caret = m_selectedRange.location;
    // Without this case ParagraphEnd would move on to the end of the next paragraph. In "ab\ncd"
    // with the caret at 2, it would delete up to 5 instead of the single break.
    if (m_selectedRange.length == 0 && caret < m_storage->length() && m_storage->string().at(caret) == u'\n') {
        deleteRange(Range(caret, 1), false);
        return;
    }
    deleteTo(Move::ParagraphEnd);
}

// ---- Insertion ----

void TextView::insertNewline()
{
    // In a field editor Return finishes the edit and leaves the text as it is.
    // insertNewlineIgnoringFieldEditor is the way to put a break in such a field.
    if (m_fieldEditor) {
        endEditingWithMovement(TextMovement::Return);
        return;
    }
    insertText(QStringLiteral("\n"));
}

void TextView::insertNewlineIgnoringFieldEditor()
{
    insertText(QStringLiteral("\n"));
}

void TextView::insertTab()
{
    if (m_fieldEditor) {
        endEditingWithMovement(TextMovement::Tab);
        return;
    }
    insertText(QStringLiteral("\t"));
}

void TextView::insertTabIgnoringFieldEditor()
{
    insertText(QStringLiteral("\t"));
}

void TextView::insertBacktab()
{
    // Outside a field editor this does nothing; no text is inserted or removed.
    if (m_fieldEditor)
        endEditingWithMovement(TextMovement::Backtab);
}

// Does nothing itself, but stays in the command table so that Escape is a known command, which the
// delegate can act on in doCommandBySelector.
void TextView::cancelOperation() {}

void TextView::endEditingWithMovement(TextMovement movement)
{
    if (hasMarkedText())
        unmarkText();
    breakUndoCoalescing();
    // Cleared before the delegate is told, so a delegate that calls back into the view finds the
    // session already over.
    m_inEditingSession = false;
    if (m_delegate)
        m_delegate->textDidEndEditing(this, movement);
}

// ---- Undo ----

void TextView::undo()
{
    if (hasMarkedText())
        unmarkText();
    // The open run of typing is closed before canUndo is asked, so that it counts as a finished
    // step.
    breakUndoCoalescing();
    if (UndoManager *um = undoManager(); um && um->canUndo())
        um->undo();
}

void TextView::redo()
{
    if (hasMarkedText())
        unmarkText();
    // Same order as in undo: marked text first, then the open typing run, then the manager, which
    // may be null.
    breakUndoCoalescing();
    if (UndoManager *um = undoManager(); um && um->canRedo())
        um->redo();
}

} // namespace platform
