/*
 * Tracks one operation at a time and reuses a single panel view for it. Calling start arms the
 * indicator and notes the time, later calls to tick or continuing paint the panel once it is due,
 * and finish disarms it, either called directly or from the timer. The windows and the view are
 * held through QPointer, so destroying a window leaves null pointers, which the methods test
 * before use.
 */
#include "Interface/CVLongOperationIndicator.h"

#include "Interface/CVLongOperationIndicatorView.h"
#include "Platform/Foundation/Clock.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
constexpr double ShowAfter = 0.5;
constexpr double FullAlpha = 0.85;
} // namespace

CVLongOperationIndicator &CVLongOperationIndicator::shared()
{
    static CVLongOperationIndicator *indicator = new CVLongOperationIndicator; // kept until exit
    return *indicator;
}

CVLongOperationIndicator::CVLongOperationIndicator()
{
    m_finishTimer.setSingleShot(true);
    m_finishTimer.setInterval(0);
    QObject::connect(&m_finishTimer, &QTimer::timeout, [this] { finish(); });
}

// Ignores a null or hidden window. A second start on the same window only changes the title and
// keeps the original start time, so nested operations do not postpone the panel; a start on
// another window ends the current operation first.
void CVLongOperationIndicator::start(const QString &title, int controlSize, QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    if (m_armed && m_window == window) {
        continuing(title);
        return;
    }
    if (m_armed)
        finish();
    if (m_controlSize < 0)
        m_controlSize = controlSize;
    // The view is a child of the window it covers and is destroyed with it, so it may have to be
    // built again here. The size kept from the first operation is then used, not the argument of
    // this call.
    if (!m_view)
        m_view = new CVLongOperationIndicatorView(m_controlSize, window);
    m_window = window;
    m_view->setAlpha(0);
    m_view->setTitle(title, window);
    m_view->hide();
    m_started = platform::Clock::shared().seconds();
    m_armed = true;
    m_finishTimer.start();
}

QWidget *CVLongOperationIndicator::startWithoutWindow(const QString &title, int controlSize)
{
    auto *window = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    window->setObjectName(QStringLiteral("longOperationWindow"));
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->resize(200, 100);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(100, 50));
    }
    // The window must be visible before start is called, since start ignores hidden windows.
    window->show();
    start(title, controlSize, window);
    // Recorded only after start returns: start may call finish for an earlier operation, and that
    // must close the earlier standalone window, not this one.
    if (m_window == window) {
        m_standaloneWindow = window;
    } else {
        window->deleteLater();
        return nullptr;
    }
    return window;
}

void CVLongOperationIndicator::continuing(const QString &title)
{
    if (!m_armed || !m_view)
        return;
    m_view->setTitle(title, m_window);
    // Before the delay has passed tick returns early, and the flag stays set until a later tick
    // paints.
    m_needsPaint = true;
    tick();
}

double CVLongOperationIndicator::alpha() const
{
    if (!m_armed)
        return 0;
    const double elapsed = platform::Clock::shared().seconds() - m_started;
    if (elapsed < ShowAfter)
        return 0;
    // The ramp starts at zero and is capped: at 0.6 s it gives 4 * 0.85 * 0.1 = 0.34, and from
    // 0.75 s on it stays at 0.85. Once capped the value is constant, so the exact comparison in
    // tick sees no change.
    return std::min(FullAlpha, 4 * FullAlpha * (elapsed - ShowAfter));
}

bool CVLongOperationIndicator::isShown() const
{
    return m_armed && m_view && m_view->isVisible();
}

void CVLongOperationIndicator::tick()
{
    if (!m_armed || !m_view || !m_window)
        return;
    const double elapsed = platform::Clock::shared().seconds() - m_started;
    if (elapsed < ShowAfter)
        return;
    const double shade = alpha();
    // The spinner moves one eighth every tenth of a second: 1.27 s gives floor(12.7) = 12, and 12
    // % 8 is phase 4.
    const int phase = int(std::floor(elapsed / 0.1)) % 8;
    const bool changed = m_needsPaint || !m_view->isVisible() || shade != m_view->alpha() || phase != m_view->phase();
    if (!changed)
        return;
    // Progress points come every few hundred rows: painting at each one
    // flushed the window beneath too (a million-row Select All drew the
    // outline thousands of times), so only a turn or a shade is painted.
    m_needsPaint = false;
    m_view->setAlpha(shade);
    m_view->setPhase(phase);
    if (!m_view->isVisible()) {
        m_view->show();
        m_view->raise();
    }
    // The event loop is not running: paint now.
    m_view->repaint();
}

void CVLongOperationIndicator::finish()
{
    m_finishTimer.stop();
    if (!m_armed)
        return;
    m_armed = false;
    if (m_view) {
        m_view->hide();
        m_view->setAlpha(0);
    }
    m_window = nullptr;
    if (m_standaloneWindow) {
        // A parent widget deletes its children, so the view is detached first and survives for the
        // next operation.
        if (m_view && m_view->parentWidget() == m_standaloneWindow)
            m_view->setParent(nullptr);
        m_standaloneWindow->hide();
        m_standaloneWindow->deleteLater();
    }
}

void CVLongOperationIndicator::finishForWindow(QWidget *window)
{
    // The null test matters because m_window becomes null when its window is destroyed, and a null
    // argument would then match it.
    if (m_armed && window && m_window == window)
        finish();
}

CVLongOperationIndicatorView *CVLongOperationIndicator::view() const
{
    return m_view;
}
