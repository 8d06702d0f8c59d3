// The long-operation indicator as the window controller offers it.
#include "Interface/CVWindowController.h"

#include "Interface/CVLongOperationIndicator.h"
#include "Platform/Foundation/LongOperation.h"

#include <QMainWindow>

namespace {

// Passes the platform layer's long-operation calls on to the shared indicator, so that layer needs
// no knowledge of the interface classes.
class IndicatorReporter : public platform::LongOperationReporter {
public:
    void start(const QString &title, QObject *window) override
    {
        // A null window or an object that is not a widget shows nothing. Otherwise the indicator
        // goes to the top-level window that contains the widget.
        if (auto *widget = qobject_cast<QWidget *>(window))
            CVLongOperationIndicator::shared().start(title, 1, widget->window());
    }
    void progress() override { CVLongOperationIndicator::shared().tick(); }
};

} // namespace

void CVWindowController::installLongOperationReporter()
{
    // Static because only its address is handed over: it must outlive every long operation.
    // Installing again passes the same object.
    static IndicatorReporter reporter;
    platform::setLongOperationReporter(&reporter);
}

void CVWindowController::startingLongOperation(const QString &title)
{
    // Before the window is loaded there is nowhere to show the indicator, so the call does
    // nothing.
    if (isWindowLoaded())
        startingLongOperationControlSizeInWindow(title, 1, window());
}

void CVWindowController::startingLongOperationControlSizeInWindow(const QString &title, int controlSize,
                                                                  QWidget *window)
{
    CVLongOperationIndicator::shared().start(title, controlSize, window);
}

// For callers without a window to name: they get back the widget from the indicator.
QWidget *CVWindowController::startingLongOperationControlSize(const QString &title, int controlSize)
{
    return CVLongOperationIndicator::shared().startWithoutWindow(title, controlSize);
}

void CVWindowController::continuingLongOperation(const QString &title)
{
    CVLongOperationIndicator::shared().continuing(title);
}

void CVWindowController::longOperationTick()
{
    CVLongOperationIndicator::shared().tick();
}

void CVWindowController::finishedLongOperation()
{
    CVLongOperationIndicator::shared().finish();
}

void CVWindowController::finishedLongOperationForWindow(QWidget *window)
{
    CVLongOperationIndicator::shared().finishForWindow(window);
}
