#pragma once

#include <QString>

class QAccessibleInterface;
using QAccessibleId = unsigned int; // QAccessible::Id

namespace platform {

// A state change sent to AT-SPI readers directly. Qt 6.4's bridge carries only
// a few states' changes (checked, focused, enabled, active) and drops the
// rest, so a row expanded or collapsed by keys was never heard. The signal goes
// out on the bridge's own bus connection, so the reader takes it as this
// application's, about the element it already knows.
void announceStateChange(QAccessibleInterface *element, const QString &state, bool on);
// A new name, carried in the event itself: Qt's bridge sends only the element's
// path, which a reader must then ask about, and a busy main thread cannot answer.
void announceNameChange(QAccessibleInterface *element, const QString &name);
// Likewise a new value (a slider's) and description.
void announceValueChange(QAccessibleInterface *element, double value);
void announceDescriptionChange(QAccessibleInterface *element, const QString &description);
// A message for the reader to say now, from the element that shows it (a
// panel's status line): a label's new text is heard only when asked for.
void announceMessage(QAccessibleInterface *element, const QString &message);
// A child come or gone from an element the reader walks. Qt's bridge tells of a
// gone child only while that child still reads valid, which an element standing
// for something deleted no longer does; `index` is where the child was.
void announceChildAdded(QAccessibleInterface *parent, QAccessibleInterface *child);
void announceChildRemoved(QAccessibleInterface *parent, QAccessibleId child, int index);
// The table's columns or rows took another order (a column dragged, rows sorted): Qt's bridge has no
// event for it, and a reader that is told says so and reads the table afresh.
void announceColumnsReordered(QAccessibleInterface *table);
void announceRowsReordered(QAccessibleInterface *table);
// Whether a reader on the bus listens for children changes (Orca does): the
// signals above go out whoever listens, so work for them waits on this.
bool childrenChangesHeard();

} // namespace platform
