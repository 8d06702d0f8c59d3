/*
 * Turns encoded sound back into 16-bit samples and measures how close the result is to the source.
 * A test makes a tone with sine, encodes it, decodes it with decodeULaw or decodeIMA4 and compares
 * the two with snr. The functions keep no state between calls; the IMA decoder shares its step and
 * index tables with CVIMA4Encoder, so an error in those tables would not show up here.
 */
#pragma once

#include "Capture/CVIMA4Encoder.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <vector>

// Reference decoders, written from the formats' descriptions, to read back
// what the encoders wrote.
namespace sound_decoding {

inline qint16 uLawToLinear(quint8 u)
{
    // The bits are stored inverted: 0xFF becomes 0 and decodes to 0, while 0x80 becomes 0x7F and
    // gives ((15 << 3) + 132) << 7 = 32256, less 132 = 32124.
    u = ~u;
    const int sign = u & 0x80;
    const int exponent = (u >> 4) & 7;
    const int mantissa = u & 0x0F;
    int sample = ((mantissa << 3) + 0x84) << exponent;
    sample -= 0x84;
    return qint16(sign ? -sample : sample);
}

inline std::vector<qint16> decodeULaw(const QByteArray &bytes)
{
    std::vector<qint16> out;
    for (char c : bytes)
        out.push_back(uLawToLinear(quint8(c)));
    return out;
}

// Interleaved samples of 'ima4' frames.
inline std::vector<qint16> decodeIMA4(const QByteArray &bytes, int channels)
{
    const int packet = CVIMA4Encoder::BytesPerPacket;
    // Whole frames only: a frame is one packet per channel, and leftover bytes at the end are
    // ignored.
    const int frames = int(bytes.size()) / (packet * channels);
    std::vector<qint16> out(size_t(frames) * 64 * channels);
    for (int f = 0; f < frames; ++f) {
        for (int ch = 0; ch < channels; ++ch) {
            const auto *p = reinterpret_cast<const quint8 *>(bytes.constData()) + (f * channels + ch) * packet;
            // Big-endian header: the top 9 bits are the starting predictor, the low 7 the step
            // index. 0x1234 gives predictor 0x1200 and index 52.
            const int header = (p[0] << 8) | p[1];
            int predictor = qint16(quint16(header & 0xFF80));
            int index = std::min(header & 0x7F, 88);
            for (int i = 0; i < 64; ++i) {
                // The low nibble of each byte comes first, so samples 0 and 1 both come from p[2].
                const int nibble = (p[2 + i / 2] >> ((i & 1) * 4)) & 0x0F;
                const int step = CVIMA4Encoder::stepSize(index);
                // With a step of 16, nibble 5 adds 2 + 16 + 4 = 22; bit 8 would subtract it
                // instead.
                int diff = step >> 3;
                if (nibble & 4)
                    diff += step;
                if (nibble & 2)
                    diff += step >> 1;
                if (nibble & 1)
                    diff += step >> 2;
                predictor = std::clamp(nibble & 8 ? predictor - diff : predictor + diff, -32768, 32767);
                index = std::clamp(index + CVIMA4Encoder::indexAdjust(nibble), 0, 88);
                out[size_t((f * 64 + i) * channels + ch)] = qint16(predictor);
            }
        }
    }
    return out;
}

// To build one tone in pieces, pass the number of frames already made as startFrame, and the phase
// runs on without a jump.
inline std::vector<float> sine(double frequency, double rate, qsizetype frames, int channels, double amplitude = 0.5,
                               qsizetype startFrame = 0)
{
    std::vector<float> out(size_t(frames) * channels);
    for (qsizetype f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[size_t(f * channels + c)] =
                float(amplitude * std::sin(2 * 3.14159265358979 * frequency * double(f + startFrame) / rate));
    return out;
}

// Signal to noise ratio in dB of b against a.
inline double snr(const std::vector<double> &a, const std::vector<double> &b)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        signal += a[i] * a[i];
        noise += (a[i] - b[i]) * (a[i] - b[i]);
    }
    // The floor on the noise keeps identical inputs from dividing by zero.
    return 10 * std::log10(signal / std::max(noise, 1e-12));
}

} // namespace sound_decoding
