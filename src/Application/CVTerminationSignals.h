#pragma once

#include <functional>

// SIGTERM, SIGHUP, SIGINT and SIGQUIT (logout, shutdown, a closed terminal, kill)
// reach the event loop as a call, never inside the signal handler, so edits
// can still go to their backups before the process ends.
namespace CVTerminationSignals {

// The handler gets the signal's number on the main thread. Installing again
// replaces it; null uninstalls (the signals' default action again).
void install(std::function<void(int signalNumber)> handler);

} // namespace CVTerminationSignals
