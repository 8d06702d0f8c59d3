#pragma once

#include "Platform/Foundation/Range.h"

#include <QAccessible>
#include <QString>

namespace platform {

class TextView;

// What screen readers see of a text view: an editable text with its owner's
// name (accessibleName), its text, caret and selection, character extents,
// and edits that land as one undoable user change.
namespace TextViewAccessible {

// Installs the factory (once per process); every text view calls it.
void installFactory();
// Tells a reader that the caret or the selection moved (from `old`), or that
// text at position was replaced.
void caretMoved(TextView *view, Range old);
void textChanged(TextView *view, int position, const QString &removed, const QString &inserted);

// A reader's selection from start to end (either way round, -1 the end) within count characters.
Range selectionOfOffsets(int start, int end, int count);

// The range [*start, *end) of the unit around offset in text (lines count as paragraphs).
void boundaryOfText(const QString &text, int offset, QAccessible::TextBoundaryType type, int *start, int *end);

} // namespace TextViewAccessible
} // namespace platform
