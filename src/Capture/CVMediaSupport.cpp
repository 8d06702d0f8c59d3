#include "Capture/CVMediaSupport.h"

#include <QByteArray>
#include <QtGlobal>

#include <dlfcn.h>
#include <optional>

namespace {

// What Qt's GStreamer player builds for every source: the decoder, audio
// output and video output chains.
const char *const PlaybackElements[] = {
    "uridecodebin", "input-selector", "queue",         "identity", "capsfilter", "audioconvert",
    "audioresample", "volume",        "autoaudiosink", "videoconvert", "videoscale",
};

// GStreamer is loaded by name, as Qt's plug-in loads it: asking its registry
// needs no headers and no link of our own.
class GStreamerRegistry {
public:
    GStreamerRegistry()
    {
        m_library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
            return;
        using InitCheck = int (*)(int *, char ***, void **);
        auto initCheck = reinterpret_cast<InitCheck>(dlsym(m_library, "gst_init_check"));
        m_find = reinterpret_cast<Find>(dlsym(m_library, "gst_element_factory_find"));
        m_unref = reinterpret_cast<Unref>(dlsym(m_library, "gst_object_unref"));
        m_ready = initCheck && m_find && m_unref && initCheck(nullptr, nullptr, nullptr);
    }

    bool loaded() const { return m_ready; }

    bool hasElement(const char *name) const
    {
        void *factory = m_find(name);
        if (!factory)
            return false;
        m_unref(factory);
        return true;
    }

private:
    using Find = void *(*)(const char *);
    using Unref = void (*)(void *);
    void *m_library = nullptr;
    Find m_find = nullptr;
    Unref m_unref = nullptr;
    bool m_ready = false;
};

bool usesGStreamer()
{
    const QByteArray backend = qgetenv("QT_MEDIA_BACKEND");
    return backend.isEmpty() || backend == "gstreamer";
}

QStringList findMissingPlaybackElements()
{
    if (!usesGStreamer())
        return {};
    static const GStreamerRegistry registry;
    if (!registry.loaded())
        return {QStringLiteral("gstreamer")};
    QStringList missing;
    for (const char *name : PlaybackElements) {
        if (!registry.hasElement(name))
            missing.append(QString::fromLatin1(name));
    }
    return missing;
}

std::function<bool()> &playbackCheck()
{
    static std::function<bool()> check;
    return check;
}

std::function<bool()> &recordingCheck()
{
    static std::function<bool()> check;
    return check;
}

} // namespace

QStringList CVMediaSupport::missingPlaybackElements()
{
    // The registry does not change while we run; scanning it once is enough.
    static const QStringList missing = findMissingPlaybackElements();
    return missing;
}

bool CVMediaSupport::canPlayMovies()
{
    if (playbackCheck())
        return playbackCheck()();
    return missingPlaybackElements().isEmpty();
}

bool CVMediaSupport::canRecordSound()
{
    // Recording reads Qt's own audio input (PulseAudio), which needs no
    // GStreamer element; without a sound server the input list is empty.
    if (recordingCheck())
        return recordingCheck()();
    return true;
}

void CVMediaSupport::setPlaybackCheck(std::function<bool()> check)
{
    playbackCheck() = std::move(check);
}

void CVMediaSupport::setRecordingCheck(std::function<bool()> check)
{
    recordingCheck() = std::move(check);
}
