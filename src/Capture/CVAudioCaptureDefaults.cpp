/*
 * Registers the recording preferences' default values on the first call and does nothing on later
 * ones.
 */
#include "Capture/CVAudioCaptureDefaults.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QByteArray>
#include <QStandardPaths>

void CVAudioCaptureDefaults::registerOnce()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before registering, so a call that comes back in while the defaults are being registered
    // returns at once.
    registered = true;
    platform::UserDefaults::standardUserDefaults().registerDefaults({
        {QStringLiteral("CVAudioCapturerInputPowerScale"), 1.0},
        {QStringLiteral("CVAudioInputDefaultDeviceUID"), QString()},
        {QStringLiteral("AudioCaptureCompressionSettings"), QByteArray()},
        {QStringLiteral("CVAudioCaptureTemporaryDirectory"),
         QStandardPaths::writableLocation(QStandardPaths::TempLocation)},
        {QStringLiteral("CVAudioInputDeviceVerboseLogging"), false},
    });
}
