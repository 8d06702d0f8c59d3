#pragma once

#include <QtGlobal>

#include <vector>

// Changes the rate of interleaved float audio as it streams through, with a
// windowed-sinc filter that also keeps what cannot be represented at a lower
// rate out of the result. Equal rates pass the samples through unchanged.
class CVAudioResampler {
public:
    CVAudioResampler(double inputRate, double outputRate, int channels);

    // Appends the output the input makes available.
    void process(const float *interleaved, qsizetype frames, std::vector<float> &out);
    // Appends the rest, so that the whole output has the length of the input
    // at the new rate.
    void flush(std::vector<float> &out);

    int channels() const { return m_channels; }

private:
    float kernel(double x) const;
    void produce(std::vector<float> &out, qint64 availableFrames);

    double m_inputRate;
    double m_outputRate;
    double m_step;   // input frames per output frame
    double m_cutoff; // of the filter, relative to the input's Nyquist frequency
    int m_halfWidth; // input frames on each side of an output frame
    int m_channels;
    bool m_passThrough;
    std::vector<float> m_history; // interleaved, starting at input frame m_historyStart
    qint64 m_historyStart = 0;
    qint64 m_inputFrames = 0;
    qint64 m_outputFrames = 0;
};
