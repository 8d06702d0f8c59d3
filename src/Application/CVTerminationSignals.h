#pragma once

#include <functional>

// SIGTERM, SIGHUP, SIGINT, SIGQUIT and the like (logout, shutdown, a closed terminal, kill)
// reach the event loop as a call, never inside the signal handler, so edits
// can still go to their backups before the process ends.
namespace CVTerminationSignals {

// The handler gets the signal's number on the main thread. Installing again
// replaces it; null uninstalls (each signal's action at start again). A
// signal ignored when Corvel started (nohup) is left ignored.
void install(std::function<void(int signalNumber)> handler);

// From the first moment of a start: a signal before install() waits for the
// handler it installs rather than ending the process by its default action.
// leaveToDefaults() is for a start that will not get that far (another Corvel
// opens the files): the actions at start again, and a signal that came ends
// the process as it would have.
void catchFromTheStart();
void leaveToDefaults();

// For work that keeps the event loop waiting (a long read): a signal that
// came meanwhile is answered now rather than after the work. The handler
// then runs with answeringOutsideTheEventLoop() true: the work it interrupts
// cannot be left half done to return to the loop.
void answerPendingSignal();
bool answeringOutsideTheEventLoop();

// A signal came that nothing has answered yet: a long command can stop and
// put back what it changed, so its ending keeps the outline as it was before.
bool signalWaiting();

// Output whose reader has gone (`corvel | head -1`, a closed terminal's pipe)
// and a file grown past the user's size limit (ulimit -f) fail the write
// instead of ending the process with every edit unsaved: the save says so.
void keepRunningWhenWritesFail();

} // namespace CVTerminationSignals
