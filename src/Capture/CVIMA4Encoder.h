#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>

// IMA 4:1 ADPCM as QuickTime stores it ('ima4'): per channel, packets of 64
// samples in 34 bytes (a big-endian header of the predictor's upper nine bits
// and the step index, then 32 bytes of nibbles, low nibble first); the
// channels' packets of one frame follow each other.
class CVIMA4Encoder {
public:
    static constexpr int SamplesPerPacket = 64;
    static constexpr int BytesPerPacket = 34;

    explicit CVIMA4Encoder(int channels);

    // Encodes one frame of packets: 64 interleaved 16-bit frames.
    void encodeFrame(const qint16 *interleaved, QByteArray &out);

    // The decoder's step, shared with the tests' reference decoder.
    static int stepSize(int index);
    static int indexAdjust(int nibble);

private:
    struct Channel {
        int predictor = 0;
        int index = 0;
    };
    quint8 encodeSample(Channel &channel, int sample);

    int m_channels;
    std::array<Channel, 2> m_state{};
};
