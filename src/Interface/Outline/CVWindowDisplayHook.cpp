/*
 * Filters the application's events to announce a top-level window's repaint just before it
 * happens, or to hold it back while the exception panel is visible. Held windows collect in
 * m_waiting and are replayed when the panel hides, or at the next update request that finds no
 * visible panel.
 */
#include "Interface/Outline/CVWindowDisplayHook.h"

#include "Interface/Outline/CVOutlineView.h"
#include "Platform/AppKit/ExceptionPanel.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

CVWindowDisplayHook *CVWindowDisplayHook::install()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QPointer<CVWindowDisplayHook> &hook = *new QPointer<CVWindowDisplayHook>;
    // The QPointer clears itself when the application deletes its child, so a call without a live
    // hook makes a new one, or answers null when there is no qApp.
    if (!hook && qApp) {
        hook = new CVWindowDisplayHook();
        hook->setParent(qApp);
        qApp->installEventFilter(hook);
    }
    return hook.data();
}

CVWindowDisplayHook::CVWindowDisplayHook() = default;
CVWindowDisplayHook::~CVWindowDisplayHook() = default;

bool CVWindowDisplayHook::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched == m_panel.data()) {
        m_panel = nullptr;
        replayWaiting();
        return false;
    }
    if (event->type() != QEvent::UpdateRequest)
        return false;
    auto *window = qobject_cast<QWidget *>(watched);
    if (!window || !window->isWindow())
        return false;
    platform::ExceptionPanel *panel = platform::ExceptionPanel::currentRunExceptionPanel();
    if (panel && panel->isVisible() && window != panel) {
        // Held while the panel is up; a window listed once is enough.
        m_panel = panel;
        if (std::none_of(m_waiting.begin(), m_waiting.end(), [&](const auto &w) { return w.data() == window; }))
            m_waiting.emplace_back(window);
        // Consumes the request, so the window neither paints nor gets its notification until the
        // replay.
        return true;
    }
    if (!m_waiting.empty() && !(panel && panel->isVisible()))
        replayWaiting();
    platform::NotificationCenter::defaultCenter().postNotificationName(CVWindowWillDisplayIfNeededNotification,
                                                                       static_cast<const void *>(window));
    return false;
}

void CVWindowDisplayHook::replayWaiting()
{
    // Emptied before posting, so a window held again starts a new list. Entries whose window has
    // died meanwhile read as null and are skipped.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &window : waiting)
        if (window) {
            // The held request still owns the dirty region: send it again.
            QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
            window->update();
        }
}
