#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

class CVLongOperationIndicatorView;
class QWidget;

// The one long-operation indicator of the process. Qt widgets live on the
// main thread, which is the busy one, so there is no indicator thread: the
// operation's start is remembered on the shared clock, the panel is painted
// at the operation's progress points once half a second has passed (fading in
// over a quarter second), and a zero-interval timer ends it as soon as any
// event loop (a modal one too) runs again.
class CVLongOperationIndicator {
public:
    static CVLongOperationIndicator &shared();

    void start(const QString &title, int controlSize, QWidget *window);
    // A frameless 200 x 100 window centred on the screen, for an operation
    // without a document window; it goes when the operation ends.
    QWidget *startWithoutWindow(const QString &title, int controlSize);
    void continuing(const QString &title);
    // A progress point: paints the panel when it is due.
    void tick();
    void finish();
    void finishForWindow(QWidget *window);

    bool isArmed() const { return m_armed; }
    QWidget *documentWindow() const { return m_window; }
    CVLongOperationIndicatorView *view() const;
    double alpha() const;
    bool isShown() const;

private:
    CVLongOperationIndicator();
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_standaloneWindow;
    QPointer<CVLongOperationIndicatorView> m_view;
    QTimer m_finishTimer;
    int m_controlSize = -1; // the first operation's, kept
    double m_started = 0;
    bool m_armed = false;
    bool m_needsPaint = false; // a new title shows at the next progress point
};
