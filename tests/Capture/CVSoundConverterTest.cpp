/*
 * These tests check the path from device samples to stored sound: the resampler, the IMA 4:1
 * encoder, the converter that turns device audio into packets, and the settings that choose the
 * format. Known sine waves go in, and the output is measured by level, length, zero crossings or
 * by decoding it again, since lossy formats cannot be compared byte for byte. Resampler and
 * converter both need a closing call, flush or endConversion, before their output is complete.
 */
#include "Capture/CVAudioCompressionSettings.h"
#include "Capture/CVAudioResampler.h"
#include "Capture/CVIMA4Encoder.h"
#include "Capture/CVSoundConverter.h"
#include "Capture/SoundDecoding.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sound_decoding;

namespace {

constexpr quint32 fcc(const char (&s)[5]) { return CVSoundDescription::fourCC(s); }

// The level of a tone after the resampler, fed in uneven pieces as a device would.
double resampledAmplitude(double frequency, double inRate, double outRate, std::vector<float> *all = nullptr)
{
    CVAudioResampler resampler(inRate, outRate, 1);
    const qsizetype frames = qsizetype(inRate); // one second
    // The tone has an amplitude of 0.5, so a peak near 0.5 means it passed unchanged and a peak
    // near 0 means it was filtered out.
    const std::vector<float> in = sine(frequency, inRate, frames, 1, 0.5);
    std::vector<float> out;
    qsizetype at = 0;
    for (qsizetype piece : {1, 7, 512, 333, 4096}) {
        for (; at + piece <= frames; at += piece)
            resampler.process(in.data() + at, piece, out);
    }
    resampler.process(in.data() + at, frames - at, out);
    // The filter may still hold the tail of the signal. The output is copied for the caller only
    // after this call, so the lengths checked later are complete.
    resampler.flush(out);
    if (all)
        *all = out;
    // Only the middle half is measured: for 11025 output samples, those from 2756 to 8267.
    double peak = 0;
    // Away from the edges, where the filter sees silence.
    for (size_t i = out.size() / 4; i < out.size() * 3 / 4; ++i)
        peak = std::max(peak, std::fabs(double(out[i])));
    return peak;
}

} // namespace

TEST(CVAudioResampler, KeepsLengthAndPassbandAndRemovesWhatTheLowerRateCannotHold)
{
    // Both directions are covered. At 11,025 Hz nothing above 5512.5 Hz can be kept, and an 8 kHz
    // tone that was not filtered out would come back as 11025 - 8000 = 3025 Hz at full level.
    std::vector<float> out;
    EXPECT_NEAR(resampledAmplitude(1000, 48000, 11025, &out), 0.5, 0.02);
    EXPECT_EQ(out.size(), size_t(11025)); // one second at the new rate, exactly
    // 1 kHz stays 1 kHz: count rising zero crossings of the second half.
    int crossings = 0;
    // Each cycle crosses zero upwards once, so half a second of 1 kHz gives about 500. The level
    // alone would not show a tone moved to another pitch. The loop starts one past the middle
    // because it looks back at i - 1.
    for (size_t i = out.size() / 2 + 1; i < out.size(); ++i)
        crossings += out[i - 1] < 0 && out[i] >= 0;
    EXPECT_NEAR(crossings, 500, 2);
    // 8 kHz is above 11,025 Hz's limit: it must not fold back as a tone.
    EXPECT_LT(resampledAmplitude(8000, 48000, 11025), 0.02);
    // Going up keeps a tone too.
    EXPECT_NEAR(resampledAmplitude(440, 22050, 44100, &out), 0.5, 0.02);
    EXPECT_EQ(out.size(), size_t(44100));
}

TEST(CVAudioResampler, EqualRatesPassThrough)
{
    CVAudioResampler resampler(44100, 44100, 2);
    const std::vector<float> in = sine(440, 44100, 100, 2);
    std::vector<float> out;
    resampler.process(in.data(), 100, out);
    resampler.flush(out);
    // The floats must match exactly, so equal rates may not go through the filter or lose frames
    // at the ends.
    EXPECT_EQ(out, in);
}

TEST(CVIMA4Encoder, PacketsDecodeBackToTheSignal)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        // A new encoder for each channel count, so no predictor state carries over from mono to
        // stereo.
        CVIMA4Encoder encoder(channels);
        // 40 packets for each channel. The channels carry different tones, 300 and 500 Hz, so
        // mixing them up would ruin the comparison in stereo.
        const int frames = 64 * 40;
        std::vector<qint16> pcm(size_t(frames) * channels);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                pcm[size_t(f * channels + c)] = qint16(12000 * std::sin(2 * 3.14159265 * (300 + 200 * c) * f / 11025.0));
        QByteArray bytes;
        for (int f = 0; f < frames; f += 64)
            encoder.encodeFrame(pcm.data() + f * channels, bytes);
        // Each call takes 64 interleaved frames and appends 34 bytes for each channel: 1360 bytes
        // in mono, 2720 in stereo.
        ASSERT_EQ(bytes.size(), qsizetype(frames / 64) * 34 * channels);
        const std::vector<qint16> back = decodeIMA4(bytes, channels);
        std::vector<double> a(pcm.begin(), pcm.end()), b(back.begin(), back.end());
        EXPECT_GT(snr(a, b), 20.0);
    }
}

TEST(CVSoundConverter, ULawEncodesTheG711Table)
{
    CVAudioCompressionSettings settings = *CVAudioCompressionSettings::preset(0);
    // With the device also at 8000 Hz and mono, there is no resampling or mixing, so six samples
    // give exactly six bytes.
    settings.sampleRate = 8000;
    auto converter = CVSoundConverter::create(8000, 1, settings);
    ASSERT_TRUE(converter);
    const float in[] = {0.0f, 1.0f, -1.0f, 0.25f, 2.0f, -3.0f};
    QByteArray out;
    EXPECT_EQ(converter->convert(in, 6, out), 6u);
    ASSERT_EQ(out.size(), 6);
    // Mu-law stores its bits inverted: silence is 0xFF, the positive peak 0x80 and the negative
    // peak 0x00. Samples beyond full scale must clip to these peaks and not wrap round.
    EXPECT_EQ(quint8(out[0]), 0xFF);
    EXPECT_EQ(quint8(out[1]), 0x80);
    EXPECT_EQ(quint8(out[2]), 0x00);
    // 0.25 of full scale is 8192. The code steps are 512 wide there, so rounding can be off by up
    // to 256, within the 300 allowed.
    EXPECT_NEAR(uLawToLinear(quint8(out[3])), 8192, 300);
    EXPECT_EQ(out[4], out[1]); // clipped
    EXPECT_EQ(out[5], out[2]);
}

TEST(CVSoundConverter, ConvertsDeviceAudioIntoWholePacketsOfTheSettings)
{
    struct Case {
        const char *name;
        int preset;
        quint32 format;
        CVCompressionInfo info;
    };
    const Case cases[] = {
        {"mu-law", 0, fcc("ulaw"), {-1, 1, 1, 1, 2}},
        {"IMA mono", 1, fcc("ima4"), {-1, 64, 34, 34, 2}},
        {"IMA stereo", 2, fcc("ima4"), {-1, 64, 34, 68, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CVAudioCompressionSettings settings = *CVAudioCompressionSettings::preset(c.preset);
        auto converter = CVSoundConverter::create(48000, 2, settings);
        ASSERT_TRUE(converter);
        EXPECT_EQ(converter->outputFormat(), c.format);
        const CVCompressionInfo info = converter->compressionFactor();
        EXPECT_EQ(info.compressionID, c.info.compressionID);
        EXPECT_EQ(info.samplesPerPacket, c.info.samplesPerPacket);
        EXPECT_EQ(info.bytesPerPacket, c.info.bytesPerPacket);
        EXPECT_EQ(info.bytesPerFrame, c.info.bytesPerFrame);
        // Half a second of stereo input in device-sized pieces.
        QByteArray out;
        quint64 packets = 0;
        // 24 pieces of 1000 frames make 24000, half a second at 48 kHz. Passing piece * 1000 to
        // sine continues the tone from one piece to the next.
        for (int piece = 0; piece < 24; ++piece) {
            const std::vector<float> in = sine(440, 48000, 1000, 2, 0.5, piece * 1000);
            packets += converter->convert(in.data(), 1000, out);
        }
        // Input left over from an unfinished packet comes out here, filled up to a whole packet,
        // and has to be added to the count.
        packets += converter->endConversion(out);
        EXPECT_EQ(quint64(out.size()), packets * info.bytesPerFrame);
        const quint64 frames = packets * info.samplesPerPacket;
        // For stereo IMA this is 24000 * 44100 / 48000 = 22050 frames. That needs 345 packets, or
        // 22080 frames, less than one packet too many. Mu-law has one-sample packets and so must
        // give exactly 5512.
        const quint64 expected = quint64(24000 * settings.sampleRate / 48000);
        EXPECT_GE(frames, expected);
        EXPECT_LT(frames, expected + info.samplesPerPacket);
    }
}

TEST(CVSoundConverter, RawIsWrittenAsNoneAndUnknownFormatsAreRefused)
{
    // The code needs its trailing space to fill four characters.
    CVAudioCompressionSettings settings{fcc("raw "), 1, 8, 22050};
    auto converter = CVSoundConverter::create(44100, 1, settings);
    ASSERT_TRUE(converter);
    EXPECT_EQ(converter->outputFormat(), fcc("NONE"));
    settings.format = fcc("MAC6");
    EXPECT_FALSE(CVSoundConverter::create(44100, 1, settings));
    settings.format = fcc("ulaw");
    // The format is valid again here, so the refusal can only come from the device rate of 0.
    EXPECT_FALSE(CVSoundConverter::create(0, 1, settings));
}

TEST(CVAudioCompressionSettings, PresetsStoredFormAndDescription)
{
    const CVAudioCompressionSettings ulaw = *CVAudioCompressionSettings::preset(0);
    EXPECT_EQ(ulaw.format, fcc("ulaw"));
    EXPECT_EQ(ulaw.channels, 1);
    EXPECT_EQ(ulaw.sampleSize, 8);
    EXPECT_EQ(ulaw.sampleRate, 11025);
    EXPECT_EQ(CVAudioCompressionSettings::preset(2)->channels, 2);
    EXPECT_EQ(CVAudioCompressionSettings::preset(2)->sampleRate, 44100);
    // Presets run from 0 to 2, and an index past them gives an empty result.
    EXPECT_FALSE(CVAudioCompressionSettings::preset(3));
    EXPECT_EQ(ulaw.description(), QStringLiteral("µLaw 2:1, Mono, 11.025 kHz"));

    const QByteArray data = ulaw.toData();
    EXPECT_EQ(CVAudioCompressionSettings::fromData(data), ulaw);
    // Anything else read from the defaults is refused, not trusted.
    EXPECT_FALSE(CVAudioCompressionSettings::fromData(QByteArray()));
    // One byte too few and one too many are both refused, so the stored form must have its exact
    // length.
    EXPECT_FALSE(CVAudioCompressionSettings::fromData(data.left(data.size() - 1)));
    EXPECT_FALSE(CVAudioCompressionSettings::fromData(data + "x"));
    CVAudioCompressionSettings bad = ulaw;
    // toData writes out-of-range values without complaint, so the check has to be made when the
    // data is read back.
    bad.channels = 7;
    EXPECT_FALSE(CVAudioCompressionSettings::fromData(bad.toData()));
    bad = ulaw;
    // Every ordered comparison with NaN is false, so a test such as rate <= 0 would let it
    // through. It needs a check that fails for NaN as well.
    bad.sampleRate = std::nan("");
    EXPECT_FALSE(CVAudioCompressionSettings::fromData(bad.toData()));
}
