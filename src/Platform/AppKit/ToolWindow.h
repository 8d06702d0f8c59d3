#pragma once

#include <QtCore/qnamespace.h>

class QWidget;

namespace platform {

// A window of its own for a panel (Preferences, the inspectors, the Find
// panel): a plain widget window, which a screen reader is told is a window
// (a frame it names when it comes up), not a filler inside one.
QWidget *makePanelWindow(Qt::WindowFlags flags);
// Whether the window is one made by makePanelWindow.
bool isPanelWindow(const QWidget *window);

// A tool window (inspectors, the Find panel) stays above the document window
// it serves: the window manager keeps a transient window over its parent.
void keepToolWindowAboveMainWindow(QWidget *window);

// Closes a panel that has the focus (Escape, Ctrl+W), handing the keys on to
// the document window behind it.
void closePanelToMainWindow(QWidget *panel);

// Shrinks and moves a window so that it and its frame lie on the screen it
// mostly covers; what no longer fits inside it must scroll.
void keepWindowOnScreen(QWidget *window);

} // namespace platform
