#pragma once

#include <QtGlobal>

class CVAudioCompressor;

// Receives the compressed buffers, on the compression thread.
class CVAudioCompressorTarget {
public:
    virtual ~CVAudioCompressorTarget();
    // The bytes are valid during the call only; frameCount counts packets.
    virtual void audioCompressorProducedOutputBufferBufferSizeFrameCount(CVAudioCompressor *compressor,
                                                                        const char *bytes, quint32 bufferSize,
                                                                        quint32 frameCount) = 0;
};
