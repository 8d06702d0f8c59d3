#pragma once

#include <QDialog>

class QLabel;

namespace platform {

class Exception;

// Shows a caught exception's name and reason with one button, Continue.
// Window-modal over the given window (application-modal without one), opened
// with open(): it never runs a nested loop. While one is up, windows that
// redisplay through the outline's display hook hold their drawing.
class ExceptionPanel : public QDialog {
    Q_OBJECT
public:
    static ExceptionPanel *showException(const Exception &exception, QWidget *window);
    // The panel on screen, or null.
    static ExceptionPanel *currentRunExceptionPanel();

    QString exceptionName() const;
    QString exceptionReason() const;

private:
    ExceptionPanel(const Exception &exception, QWidget *window);
    QLabel *m_name;
    QLabel *m_reason;
};

} // namespace platform
