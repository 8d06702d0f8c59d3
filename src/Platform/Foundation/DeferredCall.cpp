/*
 * Folds repeated schedule() calls into a single run of the stored function. The timer is created
 * on first use, and both its timeout and performNow() end in fire().
 */
#include "Platform/Foundation/DeferredCall.h"

#include <QTimer>

namespace platform {

DeferredCall::DeferredCall(std::function<void()> fn) : m_fn(std::move(fn)) {}

// Defined here because the header only forward-declares QTimer, which unique_ptr must see complete
// to delete.
DeferredCall::~DeferredCall() = default;

void DeferredCall::setFunction(std::function<void()> fn)
{
    m_fn = std::move(fn);
}

void DeferredCall::schedule()
{
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        m_timer->setInterval(0);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { fire(); });
    }
    if (!m_timer->isActive())
        m_timer->start();
}

void DeferredCall::cancel()
{
    if (m_timer)
        m_timer->stop();
}

bool DeferredCall::isScheduled() const
{
    return m_timer && m_timer->isActive();
}

void DeferredCall::performNow()
{
    if (!isScheduled())
        return;
    // Stopped before firing, so the function can schedule a further run that stays pending.
    m_timer->stop();
    fire();
}

void DeferredCall::fire()
{
    // A copy: the function may replace itself or destroy its owner's state.
    if (auto fn = m_fn)
        fn();
}

} // namespace platform
