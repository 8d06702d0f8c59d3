#pragma once

#include <QtGlobal>

// How the compressed samples of a recording are laid out: the converter's
// compression factor and the sound sample description (version 1) written
// into the movie's sample table.
struct CVCompressionInfo {
    qint16 compressionID = 0; // 0 not compressed, -1 fixed ratio, -2 variable
    quint32 samplesPerPacket = 1;
    quint32 bytesPerPacket = 0; // per channel
    quint32 bytesPerFrame = 0;  // all channels
    quint32 bytesPerSample = 0; // of the uncompressed samples
};

struct CVSoundDescription {
    quint32 dataFormat = 0;
    quint16 version = 1;
    quint16 channels = 0;
    quint16 sampleSize = 0;
    qint16 compressionID = 0;
    quint16 packetSize = 0;
    double sampleRate = 0; // stored as 16.16 fixed point
    quint32 samplesPerPacket = 0;
    quint32 bytesPerPacket = 0;
    quint32 bytesPerFrame = 0;
    quint32 bytesPerSample = 0;

    static constexpr quint32 fourCC(const char (&s)[5])
    {
        return (quint32(quint8(s[0])) << 24) | (quint32(quint8(s[1])) << 16) | (quint32(quint8(s[2])) << 8)
               | quint32(quint8(s[3]));
    }
};
