#pragma once

class QObject;

// The system's additions to the platform's text view.
namespace ext {

// Ends the typing step of a text view, so what is typed next is a new undo
// step (before a save); does nothing for any other object.
void safeStopCoalescing(QObject *view);

} // namespace ext
