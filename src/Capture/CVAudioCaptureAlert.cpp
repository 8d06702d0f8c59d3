/*
 * Hands an alert to the installed presenter and returns its answer, or logs it and answers 1 when
 * none is installed.
 */
#include "Capture/CVAudioCaptureAlert.h"

#include "Platform/Foundation/Log.h"

namespace {
// Never deleted, so alerts still work while statics are being destroyed.
CVAudioCaptureAlert::Presenter &presenter()
{
    static CVAudioCaptureAlert::Presenter *p = new CVAudioCaptureAlert::Presenter;
    return *p;
}
} // namespace

int CVAudioCaptureAlert::run() const
{
    if (presenter())
        return presenter()(*this);
    platform::log(QStringLiteral("%1 %2").arg(title, message));
    return 1;
}

CVAudioCaptureAlert::Presenter CVAudioCaptureAlert::setPresenter(Presenter p)
{
    return std::exchange(presenter(), std::move(p));
}
