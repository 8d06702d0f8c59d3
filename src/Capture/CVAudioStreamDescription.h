#pragma once

#include <QtGlobal>

// The format of an audio stream, in the fields audio hardware layers have
// always used. Captured audio is always linear PCM of 32-bit floats.
struct CVAudioStreamDescription {
    double sampleRate = 0;
    quint32 formatID = 0;
    quint32 formatFlags = 0;
    quint32 bytesPerPacket = 0;
    quint32 framesPerPacket = 0;
    quint32 bytesPerFrame = 0;
    quint32 channelsPerFrame = 0;
    quint32 bitsPerChannel = 0;
    quint32 reserved = 0;

    static constexpr quint32 LinearPCMFormat = 0x6C70636D; // 'lpcm'
    static constexpr quint32 FlagIsFloat = 1;
    static constexpr quint32 FlagIsBigEndian = 2;
    static constexpr quint32 FlagIsPacked = 8;
    // Packed floats in the host's byte order: the only format we capture.
    static constexpr quint32 NativeFloatPackedFlags =
        FlagIsFloat | FlagIsPacked | (Q_BYTE_ORDER == Q_BIG_ENDIAN ? FlagIsBigEndian : 0);
};
