#pragma once

class CVAudioInputDevice;

// Told when an input device stopped delivering (stopped, or gone from the system).
class CVAudioInputDeviceTarget {
public:
    virtual ~CVAudioInputDeviceTarget();
    virtual void audioInputDeviceDidStop(CVAudioInputDevice *device, bool invalidated) = 0;
};
