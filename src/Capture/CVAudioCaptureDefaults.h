#pragma once

// Registers the recording classes' defaults once: gain 1.0, the system's
// default input, no saved compression settings, the temporary folder for
// recordings, no verbose device log.
class CVAudioCaptureDefaults {
public:
    static void registerOnce();
};
