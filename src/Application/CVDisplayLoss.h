#pragma once

#include <functional>

// The X display going away (the server killed, the connection cut) ends the
// process from inside Xlib or Qt's X connection, by exit(), where nothing of
// the application can still run safely. The ending given here runs first,
// on the main thread; it must not return (the process cannot go on).
namespace CVDisplayLoss {

// Installs the ending; null uninstalls it.
void install(std::function<void()> ending);

} // namespace CVDisplayLoss
