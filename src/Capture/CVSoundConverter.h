#pragma once

#include "Capture/CVAudioCompressionSettings.h"
#include "Capture/CVAudioResampler.h"
#include "Capture/CVIMA4Encoder.h"
#include "Capture/CVSoundDescription.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

// Turns captured float audio (any rate, any channel count) into the packets
// of the chosen settings: channels mixed or duplicated, the rate changed,
// then encoded. Packets are whole: an IMA frame waits for its 64 samples,
// and the end of the conversion pads the last one with silence.
class CVSoundConverter {
public:
    // Null when the settings name a format we cannot encode or the input is unusable.
    static std::unique_ptr<CVSoundConverter> create(double inputRate, int inputChannels,
                                                    const CVAudioCompressionSettings &output);
    ~CVSoundConverter();

    // The output format as written: 'raw ' is stored as 'NONE'.
    quint32 outputFormat() const { return m_format; }
    const CVAudioCompressionSettings &outputSettings() const { return m_settings; }
    CVCompressionInfo compressionFactor() const { return m_info; }
    quint32 maxPacketSize() const { return m_info.bytesPerFrame; }

    // Appends the packets the frames complete; answers how many packets.
    quint32 convert(const float *interleaved, qsizetype frames, QByteArray &out);
    quint32 endConversion(QByteArray &out);

private:
    CVSoundConverter(double inputRate, int inputChannels, const CVAudioCompressionSettings &output);
    quint32 encode(const std::vector<float> &samples, QByteArray &out);

    CVAudioCompressionSettings m_settings;
    quint32 m_format;
    int m_inputChannels;
    CVCompressionInfo m_info;
    CVAudioResampler m_resampler;
    std::optional<CVIMA4Encoder> m_ima;
    std::vector<qint16> m_pendingFrames; // IMA samples waiting for a whole packet
    std::vector<float> m_mixed;
    std::vector<float> m_resampled;
};
