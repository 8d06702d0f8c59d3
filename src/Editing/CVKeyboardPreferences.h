#pragma once

class QInputEvent;

// What Tab and Return do while a row is edited, read from the user's defaults
// at every key (nothing is cached, so a change applies at the next key). The
// event is the one being handled and may be null (no modifiers). Option is Alt
// and Control is Meta here.
class CVKeyboardPreferences {
public:
    // "CVTabShouldNavigateCells": true moves between cells, false indents.
    static bool tabShouldNavigateCellsWithEvent(const QInputEvent *event);
    // "CVReturnInRowInsertsNewline", inverted while Option is held.
    static bool returnInRowInsertsNewlineWithEvent(const QInputEvent *event);
    // True unless Option is held.
    static bool returnInNoteInsertsNewlineWithEvent(const QInputEvent *event);
    // "CVSplitWhenCreatingItem", inverted while Control is held, except for a
    // Control-d key press.
    static bool splitWhenCreatingItemWithEvent(const QInputEvent *event);
    // "CVReturnShouldPossiblyIndent": a row added from an expanded row becomes its first child.
    static bool returnShouldPossiblyIndent();

    static void setTabShouldNavigateCells(bool flag);
    static void setReturnInRowInsertsNewline(bool flag);
    static void setSplitWhenCreatingItem(bool flag);
    static void setReturnShouldPossiblyIndent(bool flag);
};
