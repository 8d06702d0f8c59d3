/*
 * Turns interleaved float audio into encoded packets. convert() maps the input to one or two
 * channels in m_mixed and resamples them into m_resampled, and encode() quantises each sample to
 * 16 bits and writes it as µ-law, A-law, IMA or plain PCM. The resampler and m_pendingFrames carry
 * state from one call to the next, so the blocks of a stream must arrive in order, and
 * endConversion() must come last to flush both. Objects come only from create(), whose checks keep
 * the divisions and buffer sizes below valid.
 */
#include "Capture/CVSoundConverter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr quint32 ULaw = CVSoundDescription::fourCC("ulaw");
constexpr quint32 ALaw = CVSoundDescription::fourCC("alaw");
constexpr quint32 IMA4 = CVSoundDescription::fourCC("ima4");
constexpr quint32 Sowt = CVSoundDescription::fourCC("sowt");
constexpr quint32 None = CVSoundDescription::fourCC("NONE");
constexpr quint32 Raw = CVSoundDescription::fourCC("raw ");

qint16 toInt16(float sample)
{
    if (!(sample == sample)) // NaN from a broken device is silence
        return 0;
    // Scaling by 32767 on both sides keeps the result symmetric: -1.0 becomes -32767, and -32768
    // is never produced. Clamping first keeps loud or infinite samples from wrapping.
    const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
    return qint16(std::lround(scaled));
}

// G.711 µ-law.
quint8 linearToULaw(qint16 pcm)
{
    // The bias guarantees a set bit at position 7 or higher, which ends the exponent search, and
    // the clip keeps the biased value within 15 bits (32635 + 132 = 32767). For 1000 the sum is
    // 1132, whose top bit is 10, so the exponent is 3, the mantissa 1 and the byte ~0x31 = 0xCE.
    constexpr int Bias = 0x84;
    constexpr int Clip = 32635;
    // Widened to int so that negating -32768 cannot overflow.
    int sample = pcm;
    const int sign = (sample >> 8) & 0x80;
    if (sign)
        sample = -sample;
    sample = std::min(sample, Clip) + Bias;
    int exponent = 7;
    for (int mask = 0x4000; (sample & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (sample >> (exponent + 3)) & 0x0F;
    return quint8(~(sign | (exponent << 4) | mantissa));
}

// G.711 A-law.
quint8 linearToALaw(qint16 pcm)
{
    // For 1000 this gives 125, which falls in segment 2 (up to 0x7F). The value is 0x20 | 0x0F =
    // 0x2F, and the mask turns it into 0xFA.
    int sample = pcm >> 3; // 13 bits
    int mask;
    if (sample >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        // Maps -1..-4096 onto 0..4095, so the lowest input still fits the segment table.
        sample = -sample - 1;
    }
    constexpr int SegmentEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int segment = 0;
    while (segment < 8 && sample > SegmentEnds[segment])
        ++segment;
    if (segment >= 8)
        return quint8(0x7F ^ mask);
    int value = segment << 4;
    // Segments 0 and 1 share the same step size, hence the common shift by one; from segment 2 on
    // the step doubles each time.
    value |= segment < 2 ? (sample >> 1) & 0x0F : (sample >> segment) & 0x0F;
    return quint8(value ^ mask);
}

} // namespace

std::unique_ptr<CVSoundConverter> CVSoundConverter::create(double inputRate, int inputChannels,
                                                           const CVAudioCompressionSettings &output)
{
    // The rates are tested with a negated >= so that NaN is refused as well.
    if (!CVAudioCompressionSettings::canEncodeFormat(output.format) || output.channels < 1 || output.channels > 2
        || !(inputRate >= 1.0) || !(output.sampleRate >= 1.0) || inputChannels < 1)
        return nullptr;
    // Only plain PCM depends on the sample size, and encode() can write it in one or two bytes
    // only.
    if (output.format != ULaw && output.format != ALaw && output.format != IMA4 && output.sampleSize != 8
        && output.sampleSize != 16)
        return nullptr;
    return std::unique_ptr<CVSoundConverter>(new CVSoundConverter(inputRate, inputChannels, output));
}

CVSoundConverter::CVSoundConverter(double inputRate, int inputChannels, const CVAudioCompressionSettings &output)
    : m_settings(output), m_format(output.format == Raw ? None : output.format), m_inputChannels(inputChannels),
      m_resampler(inputRate, output.sampleRate, output.channels)
{
    const quint32 ch = output.channels;
    if (m_format == ULaw || m_format == ALaw) {
        m_info = {-1, 1, 1, ch, 2};
    } else if (m_format == IMA4) {
        m_info = {-1, CVIMA4Encoder::SamplesPerPacket, CVIMA4Encoder::BytesPerPacket,
                  CVIMA4Encoder::BytesPerPacket * ch, 2};
        m_ima.emplace(int(ch));
    } else {
        const quint32 bytes = output.sampleSize / 8;
        // For 16-bit stereo this is {0, 1, 2, 4, 2}: one sample per packet, two bytes per channel,
        // four per frame.
        m_info = {0, 1, bytes, bytes * ch, bytes};
    }
}

CVSoundConverter::~CVSoundConverter() = default;

quint32 CVSoundConverter::convert(const float *interleaved, qsizetype frames, QByteArray &out)
{
    if (frames <= 0)
        return 0;
    const int outChannels = m_settings.channels;
    m_mixed.resize(size_t(frames) * outChannels);
    for (qsizetype f = 0; f < frames; ++f) {
        const float *in = interleaved + f * m_inputChannels;
        // Mono output is the average of all input channels, so mixing cannot exceed the input's
        // range. Stereo output takes the first two channels and ignores further ones, or doubles a
        // single one.
        if (outChannels == 1) {
            float sum = 0;
            for (int c = 0; c < m_inputChannels; ++c)
                sum += in[c];
            m_mixed[size_t(f)] = sum / float(m_inputChannels);
        } else {
            m_mixed[size_t(f) * 2] = in[0];
            m_mixed[size_t(f) * 2 + 1] = m_inputChannels > 1 ? in[1] : in[0];
        }
    }
    m_resampled.clear();
    m_resampler.process(m_mixed.data(), frames, m_resampled);
    return encode(m_resampled, out);
}

quint32 CVSoundConverter::endConversion(QByteArray &out)
{
    m_resampled.clear();
    m_resampler.flush(m_resampled);
    // The resampler's tail is encoded before the padding below; otherwise silence would land ahead
    // of real samples.
    quint32 packets = encode(m_resampled, out);
    if (m_ima && !m_pendingFrames.empty()) {
        const size_t whole = size_t(CVIMA4Encoder::SamplesPerPacket) * m_settings.channels;
        m_pendingFrames.resize(whole, 0);
        m_ima->encodeFrame(m_pendingFrames.data(), out);
        m_pendingFrames.clear();
        ++packets;
    }
    return packets;
}

quint32 CVSoundConverter::encode(const std::vector<float> &samples, QByteArray &out)
{
    const int channels = m_settings.channels;
    const size_t frames = samples.size() / size_t(channels);
    if (m_ima) {
        // The samples are interleaved, so a packet is due after SamplesPerPacket values for each
        // channel. With 64 samples per packet, 100 mono frames give one packet and leave 36
        // samples waiting for the next call.
        const size_t whole = size_t(CVIMA4Encoder::SamplesPerPacket) * channels;
        quint32 packets = 0;
        for (float s : samples) {
            m_pendingFrames.push_back(toInt16(s));
            if (m_pendingFrames.size() == whole) {
                m_ima->encodeFrame(m_pendingFrames.data(), out);
                m_pendingFrames.clear();
                ++packets;
            }
        }
        return packets;
    }
    out.reserve(out.size() + qsizetype(samples.size()) * qsizetype(m_info.bytesPerPacket));
    for (float s : samples) {
        const qint16 pcm = toInt16(s);
        if (m_format == ULaw) {
            out.append(char(linearToULaw(pcm)));
        } else if (m_format == ALaw) {
            out.append(char(linearToALaw(pcm)));
        } else if (m_settings.sampleSize == 8) {
            out.append(char(qint8(pcm >> 8)));
        } else if (m_format == Sowt) {
            out.append(char(pcm & 0xFF));
            out.append(char((pcm >> 8) & 0xFF));
        } else { // 'twos' and 'NONE': big-endian two's complement
            out.append(char((pcm >> 8) & 0xFF));
            out.append(char(pcm & 0xFF));
        }
    }
    // Outside IMA every frame is a packet of its own, so the frame count is also the packet count.
    return quint32(frames);
}
