/*
 * Runs a rest-then-open wait as a small state machine on one timer. beginSpringLoad arms a single
 * shot that ends in waited, which either opens at once or turns the same timer into a repeating
 * one that drives flashStep. Both ways out set m_fired and clear m_begun before the delegate is
 * told to open, so updateSpringLoad then does nothing until the next begin.
 */
#include "Varn/AppKit/VASpringLoadHelper.h"

#include "Platform/Foundation/Timer.h"

VASpringLoadHelperDelegate::~VASpringLoadHelperDelegate() = default;

std::unique_ptr<VASpringLoadHelper> VASpringLoadHelper::springLoadHelperWithDelegate(VASpringLoadHelperDelegate *delegate)
{
    return std::make_unique<VASpringLoadHelper>(delegate);
}

VASpringLoadHelper::VASpringLoadHelper(VASpringLoadHelperDelegate *delegate)
    : m_delegate(delegate), m_timer(platform::TimerSource::shared().createTimer())
{
}

VASpringLoadHelper::~VASpringLoadHelper()
{
    if (m_timer)
        m_timer->stop();
}

bool VASpringLoadHelper::isRunning() const { return m_timer && m_timer->isActive(); }

void VASpringLoadHelper::beginSpringLoad()
{
    m_begun = true;
    m_fired = false;
    m_phase = 0;
    m_timer->start(Delay, false, [this] { waited(); });
}

void VASpringLoadHelper::updateSpringLoad()
{
    if (!m_begun || m_fired)
        return;
    // A move in mid-blink must not leave the target lit while the new wait runs.
    if (m_flashOn && m_delegate)
        m_delegate->springLoadHelperWantsFlash(this, false);
    m_flashOn = false;
    m_phase = 0;
    m_timer->start(Delay, false, [this] { waited(); });
}

void VASpringLoadHelper::cancelSpringLoad()
{
    m_timer->stop();
    m_begun = false;
    if (m_flashOn && m_delegate)
        m_delegate->springLoadHelperWantsFlash(this, false);
    m_flashOn = false;
}

void VASpringLoadHelper::waited()
{
    if (m_delegate && m_delegate->springLoadHelperShouldFlash(this)) {
        m_phase = 0;
        m_timer->start(FlashInterval, true, [this] { flashStep(); });
        // The first step runs now, so the target lights without waiting for an interval.
        flashStep();
        return;
    }
    m_timer->stop();
    m_fired = true;
    m_begun = false;
    if (m_delegate)
        m_delegate->springLoadHelperWantsSpringLoad(this);
}

void VASpringLoadHelper::flashStep()
{
    // Phases 0 to 5 give on, off, on, off, on, off; the seventh call opens the target.
    if (m_phase < FlashPhases) {
        m_flashOn = m_phase % 2 == 0;
        ++m_phase;
        if (m_delegate)
            m_delegate->springLoadHelperWantsFlash(this, m_flashOn);
        return;
    }
    m_timer->stop();
    m_flashOn = false;
    m_fired = true;
    m_begun = false;
    if (m_delegate)
        m_delegate->springLoadHelperWantsSpringLoad(this);
}
