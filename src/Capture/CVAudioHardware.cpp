#include "Capture/CVAudioHardware.h"

#include "Capture/CVQtAudioHardware.h"

namespace {
CVAudioHardware *installed = nullptr;
}

CVAudioHardware::~CVAudioHardware() = default;

CVAudioHardware &CVAudioHardware::shared()
{
    if (installed)
        return *installed;
    // Made on first use and kept: its device monitor lives as long as the process.
    static CVQtAudioHardware *qt = new CVQtAudioHardware;
    return *qt;
}

void CVAudioHardware::setShared(CVAudioHardware *hardware)
{
    installed = hardware;
}

QString CVFormatFCC(qint32 status)
{
    const quint32 code = quint32(status);
    char chars[4];
    for (int i = 0; i < 4; ++i) {
        chars[i] = char((code >> (24 - 8 * i)) & 0xFF);
        if (chars[i] < 0x20 || chars[i] > 0x7E)
            return QString::number(status);
    }
    return QString::fromLatin1(chars, 4);
}
