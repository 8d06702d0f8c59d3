#pragma once

#include <QKeySequence>
#include <QString>

namespace platform {

// The Linux shortcut of an old-platform key equivalent: Command -> Ctrl,
// Option -> Alt, Control -> Meta; an upper-case letter adds Shift; the old
// function-key characters (arrows, Delete, Home, ...) become their keys.
QKeySequence keySequenceForKeyEquivalent(const QString &key, unsigned modifierMask);

} // namespace platform
