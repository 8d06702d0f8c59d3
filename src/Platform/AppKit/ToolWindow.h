#pragma once

class QWidget;

namespace platform {

// A tool window (inspectors, the Find panel) stays above the document window
// it serves: the window manager keeps a transient window over its parent.
void keepToolWindowAboveMainWindow(QWidget *window);

// Shrinks and moves a window so that it and its frame lie on the screen it
// mostly covers; what no longer fits inside it must scroll.
void keepWindowOnScreen(QWidget *window);

} // namespace platform
