/*
 * Converts interleaved float audio from one sample rate to another with a Hann-windowed sinc
 * filter. Input is appended to a history addressed by absolute input frame number, and output
 * frames are made as soon as the filter's whole span is there, so buffers may be cut anywhere.
 * Call process for each buffer in order, then flush once for the frames held back.
 */
#include "Capture/CVAudioResampler.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
constexpr int ZeroCrossings = 8;
} // namespace

CVAudioResampler::CVAudioResampler(double inputRate, double outputRate, int channels)
    : m_inputRate(inputRate), m_outputRate(outputRate), m_step(inputRate / outputRate), m_cutoff(std::min(1.0, outputRate / inputRate)), m_channels(std::max(1, channels)),
      m_passThrough(inputRate == outputRate)
{
    // Lowering the rate widens the filter: 96000 to 48000 gives a cutoff of 0.5 and a half width
    // of 16 input frames.
    m_halfWidth = int(std::ceil(ZeroCrossings / m_cutoff));
    // The filter sees silence before the first frame.
    m_history.assign(size_t(m_halfWidth) * m_channels, 0.0f);
    m_historyStart = -m_halfWidth;
}

float CVAudioResampler::kernel(double x) const
{
    const double w = x / m_halfWidth;
    if (w <= -1.0 || w >= 1.0)
        return 0.0f;
    const double window = 0.5 * (1.0 + std::cos(Pi * w)); // Hann
    const double t = x * m_cutoff;
    // The centre is set apart to avoid 0/0; the cutoff factor below keeps the gain near 1 when the
    // filter is wider.
    const double sinc = t == 0.0 ? 1.0 : std::sin(Pi * t) / (Pi * t);
    return float(m_cutoff * sinc * window);
}

void CVAudioResampler::produce(std::vector<float> &out, qint64 availableFrames)
{
    const qint64 historyFrames = qint64(m_history.size()) / m_channels;
    for (;;) {
        const double center = double(m_outputFrames) * m_step;
        const qint64 first = qint64(std::floor(center)) - m_halfWidth + 1;
        const qint64 last = qint64(std::floor(center)) + m_halfWidth;
        // With a step of 2, a half width of 16 and 20 input frames, output frames 0 and 1 reach
        // input 16 and 18; frame 2 needs input 20 and waits for the next buffer.
        if (last >= m_historyStart + availableFrames || last >= m_historyStart + historyFrames)
            break;
        for (int c = 0; c < m_channels; ++c) {
            double sum = 0;
            for (qint64 k = std::max(first, m_historyStart); k <= last; ++k)
                sum += double(m_history[size_t((k - m_historyStart) * m_channels + c)]) * kernel(center - double(k));
            out.push_back(float(sum));
        }
        ++m_outputFrames;
    }
    // Keep only what the next output frame still needs.
    const double nextCenter = double(m_outputFrames) * m_step;
    const qint64 keepFrom = qint64(std::floor(nextCenter)) - m_halfWidth + 1;
    if (keepFrom > m_historyStart) {
        const qint64 drop = std::min(keepFrom - m_historyStart, historyFrames);
        m_history.erase(m_history.begin(), m_history.begin() + drop * m_channels);
        m_historyStart += drop;
    }
}

void CVAudioResampler::process(const float *interleaved, qsizetype frames, std::vector<float> &out)
{
    if (frames <= 0)
        return;
    if (m_passThrough) {
        out.insert(out.end(), interleaved, interleaved + frames * m_channels);
        m_inputFrames += frames;
        m_outputFrames += frames;
        return;
    }
    m_history.insert(m_history.end(), interleaved, interleaved + frames * m_channels);
    m_inputFrames += frames;
    produce(out, m_inputFrames - m_historyStart);
}

void CVAudioResampler::flush(std::vector<float> &out)
{
    if (m_passThrough)
        return;
    // The small addend keeps a whole quotient that rounds to just below from losing a frame.
    const qint64 total = qint64(std::floor(double(m_inputFrames) * m_outputRate / m_inputRate + 1e-9));
    if (m_outputFrames >= total)
        return;
    // Silence after the last frame lets the filter reach the end.
    m_history.insert(m_history.end(), size_t(m_halfWidth + 2) * m_channels, 0.0f);
    const qint64 available = qint64(m_history.size()) / m_channels;
    const qint64 before = m_outputFrames;
    std::vector<float> tail;
    produce(tail, available);
    const qint64 wanted = (total - before) * m_channels;
    // The padding can yield frames past the total, so the excess is cut: in the example above, 9
    // are made and 8 wanted.
    out.insert(out.end(), tail.begin(), tail.begin() + std::min<qint64>(wanted, qint64(tail.size())));
    m_outputFrames = total;
    m_history.clear();
}
