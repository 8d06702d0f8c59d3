/*
 * Compresses 16-bit samples to four bits each by coding the difference from a running prediction.
 * Every sample updates its channel's predictor and step index just as a decoder would, and both
 * carry over from one packet to the next, so frames must be encoded in stream order.
 */
#include "Capture/CVIMA4Encoder.h"

#include <algorithm>

namespace {
constexpr int StepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,    31,
    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,   130,   143,
    157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,   544,   598,   658,
    724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,
    3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// The sign bit does not matter, as both halves are equal. Magnitudes 0 to 3 shrink the step, 4 to
// 7 enlarge it.
constexpr int IndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
} // namespace

int CVIMA4Encoder::stepSize(int index)
{
    return StepTable[std::clamp(index, 0, 88)];
}

int CVIMA4Encoder::indexAdjust(int nibble)
{
    return IndexTable[nibble & 15];
}

// Clamped because m_state has room for two channels.
CVIMA4Encoder::CVIMA4Encoder(int channels) : m_channels(std::clamp(channels, 1, 2)) {}

quint8 CVIMA4Encoder::encodeSample(Channel &c, int sample)
{
    const int step = StepTable[c.index];
    int diff = sample - c.predictor;
    int nibble = 0;
    if (diff < 0) {
        nibble = 8;
        diff = -diff;
    }
    // Reconstructed exactly as the decoder will: step/8 plus the set bits' parts.
    int delta = step >> 3;
    // With predictor 0, index 0 (step 7) and sample 100, all three bits are set: delta becomes 0 +
    // 7 + 3 + 1 = 11, the predictor 11 and the index 8.
    if (diff >= step) {
        nibble |= 4;
        diff -= step;
        delta += step;
    }
    if (diff >= (step >> 1)) {
        nibble |= 2;
        diff -= step >> 1;
        delta += step >> 1;
    }
    if (diff >= (step >> 2)) {
        nibble |= 1;
        delta += step >> 2;
    }
    c.predictor = std::clamp(nibble & 8 ? c.predictor - delta : c.predictor + delta, -32768, 32767);
    c.index = std::clamp(c.index + IndexTable[nibble], 0, 88);
    return quint8(nibble);
}

void CVIMA4Encoder::encodeFrame(const qint16 *interleaved, QByteArray &out)
{
    for (int ch = 0; ch < m_channels; ++ch) {
        Channel &c = m_state[size_t(ch)];
        // The header keeps only the predictor's upper nine bits: start from what the decoder sees.
        const int header = (c.predictor & 0xFF80) | c.index;
        // The cast through 16 bits restores the sign: -1 is masked to 0xFF80 and becomes -128.
        // Without this step the encoder would predict from a value the header does not carry.
        c.predictor = qint16(quint16(c.predictor & 0xFF80));
        out.append(char((header >> 8) & 0xFF));
        out.append(char(header & 0xFF));
        for (int i = 0; i < SamplesPerPacket; i += 2) {
            const quint8 low = encodeSample(c, interleaved[i * m_channels + ch]);
            const quint8 high = encodeSample(c, interleaved[(i + 1) * m_channels + ch]);
            out.append(char(low | (high << 4)));
        }
    }
}
