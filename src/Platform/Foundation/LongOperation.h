#pragma once

#include <QString>

class QObject;

namespace platform {

// Long operations on the main thread, shown by whatever the interface above
// installs (the document window's indicator). Layers below the interface
// start one and mark their progress without knowing how it shows; with
// nothing installed both do nothing.
class LongOperationReporter {
public:
    virtual ~LongOperationReporter();
    // The operation's window (a QWidget), titled; it ends by itself when the event loop runs again.
    virtual void start(const QString &title, QObject *window) = 0;
    // A point where the operation may show how it goes.
    virtual void progress() = 0;
};

// The caller keeps ownership; nullptr removes it.
void setLongOperationReporter(LongOperationReporter *reporter);
void startLongOperation(const QString &title, QObject *window);
// Cheap enough for every row of a loop: the reporter hears one call in 256.
void longOperationProgress();

} // namespace platform
