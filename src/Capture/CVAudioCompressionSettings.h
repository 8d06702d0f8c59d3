#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The settings of recorded sound: format code, channels, sample size and
// rate. We encode the formats we can write ourselves: µ-law and A-law (2:1),
// IMA 4:1 ADPCM ('ima4'), and linear PCM ('twos', 'sowt', 'NONE').
struct CVAudioCompressionSettings {
    quint32 format = 0;
    quint16 channels = 1;
    quint16 sampleSize = 8;
    double sampleRate = 11025;

    static const QString DefaultsKey; // "AudioCaptureCompressionSettings"

    // 0 µ-law mono 8-bit 11,025 Hz; 1 IMA 4:1 mono 11,025 Hz (in place of
    // MACE 6:1); 2 IMA 4:1 stereo 44,100 Hz (in place of AAC). Null for others.
    static std::optional<CVAudioCompressionSettings> preset(int number);
    static bool canEncodeFormat(quint32 format);

    // The stored form (a small tagged record); null for anything unreadable
    // or out of range.
    QByteArray toData() const;
    static std::optional<CVAudioCompressionSettings> fromData(const QByteArray &data);

    // "µLaw 2:1, Mono, 11.025 kHz".
    QString description() const;
    bool operator==(const CVAudioCompressionSettings &other) const = default;
};
