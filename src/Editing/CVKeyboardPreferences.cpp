/*
 * Answers what a key does in an edited row by combining a stored yes-or-no preference with the
 * modifiers of the event at hand. Readers and setters go through the same key strings, so a value
 * set here is the one the next question finds. Return in a note has no stored preference and
 * depends on the modifier alone.
 */
#include "Editing/CVKeyboardPreferences.h"

#include "Varn/Foundation/VFPreference.h"

#include <QKeyEvent>

namespace {

const QString TabShouldNavigateCellsKey = QStringLiteral("CVTabShouldNavigateCells");
const QString ReturnInRowInsertsNewlineKey = QStringLiteral("CVReturnInRowInsertsNewline");
const QString SplitWhenCreatingItemKey = QStringLiteral("CVSplitWhenCreatingItem");
const QString ReturnShouldPossiblyIndentKey = QStringLiteral("CVReturnShouldPossiblyIndent");

// One preference object per key, kept for the life of the process.
bool boolValue(const QString &key)
{
    return VFPreference::preferenceForKey(key)->boolValue();
}

void setBoolValue(bool flag, const QString &key)
{
    VFPreference::preferenceForKey(key)->setBoolValue(flag);
}

bool holds(const QInputEvent *event, Qt::KeyboardModifier modifier)
{
    // A null event counts as holding no modifier, which lets the callers pass theirs on untested.
    return event && (event->modifiers() & modifier);
}

} // namespace

bool CVKeyboardPreferences::tabShouldNavigateCellsWithEvent(const QInputEvent *)
{
    return boolValue(TabShouldNavigateCellsKey);
}

bool CVKeyboardPreferences::returnInRowInsertsNewlineWithEvent(const QInputEvent *event)
{
    // The inequality acts as an exclusive or: stored true with Option held gives false, stored
    // false with Option held gives true.
    return boolValue(ReturnInRowInsertsNewlineKey) != holds(event, Qt::AltModifier);
}

bool CVKeyboardPreferences::returnInNoteInsertsNewlineWithEvent(const QInputEvent *event)
{
    return !holds(event, Qt::AltModifier);
}

bool CVKeyboardPreferences::splitWhenCreatingItemWithEvent(const QInputEvent *event)
{
    const bool stored = boolValue(SplitWhenCreatingItemKey);
    // Past this test the event is known not to be null, so the lines below may use it directly.
    if (!holds(event, Qt::MetaModifier))
        return stored;
    // Control-d is a command of its own and keeps the stored choice.
    if (event->type() == QEvent::KeyPress && static_cast<const QKeyEvent *>(event)->key() == Qt::Key_D &&
        !holds(event, Qt::ShiftModifier))
        return stored;
    // Control with Shift-d also ends up here and gets the inverted choice.
    return !stored;
}

bool CVKeyboardPreferences::returnShouldPossiblyIndent()
{
    return boolValue(ReturnShouldPossiblyIndentKey);
}

void CVKeyboardPreferences::setTabShouldNavigateCells(bool flag)
{
    setBoolValue(flag, TabShouldNavigateCellsKey);
}

void CVKeyboardPreferences::setReturnInRowInsertsNewline(bool flag)
{
    setBoolValue(flag, ReturnInRowInsertsNewlineKey);
}

void CVKeyboardPreferences::setSplitWhenCreatingItem(bool flag)
{
    setBoolValue(flag, SplitWhenCreatingItemKey);
}

void CVKeyboardPreferences::setReturnShouldPossiblyIndent(bool flag)
{
    setBoolValue(flag, ReturnShouldPossiblyIndentKey);
}
