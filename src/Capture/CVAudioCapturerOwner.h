#pragma once

#include <QString>

class CVAudioCapturer;

// The object a recording is made for (an audio note). Told the status texts
// and the finished movie's path, on the main thread.
class CVAudioCapturerOwner {
public:
    virtual ~CVAudioCapturerOwner();
    virtual void audioCapturerHasCompleted(CVAudioCapturer *capturer, const QString &moviePath) = 0;
    virtual void audioCapturerStatusChanged(CVAudioCapturer *capturer, const QString &text) = 0;
    // Identifies the data store (outline) the recording belongs to; compared by identity only.
    virtual const void *applicationUniqueDataStoreIdentifier() const = 0;
    // The document the recording is made for, when the owner knows one.
    virtual const void *document() const { return nullptr; }
};
