#pragma once

class QWidget;

namespace platform {

// A tool window (inspectors, the Find panel) stays above the document window
// it serves: the window manager keeps a transient window over its parent.
void keepToolWindowAboveMainWindow(QWidget *window);

} // namespace platform
