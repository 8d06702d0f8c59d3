/*
 * Describes how recorded sound is encoded and converts that description to and from the bytes kept
 * in the preferences. toData and fromData must handle the same fields in the same order and width.
 * fromData doubles as the validity check: only settings with a format canEncodeFormat accepts and
 * numbers in range come back from it.
 */
#include "Capture/CVAudioCompressionSettings.h"

#include "Capture/CVSoundDescription.h"
#include "Platform/Foundation/Localization.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>

const QString CVAudioCompressionSettings::DefaultsKey = QStringLiteral("AudioCaptureCompressionSettings");

namespace {
constexpr quint32 Magic = CVSoundDescription::fourCC("CVsc");
// Any change to the record's fields or their order needs a new number, since fromData takes only
// an exact match.
constexpr quint16 Version = 1;
} // namespace

// Number 0 must keep returning a value: _loadCompressionSettings dereferences it unchecked as its
// last resort.
std::optional<CVAudioCompressionSettings> CVAudioCompressionSettings::preset(int number)
{
    CVAudioCompressionSettings s;
    switch (number) {
    case 0:
        s.format = CVSoundDescription::fourCC("ulaw");
        s.channels = 1;
        s.sampleSize = 8;
        s.sampleRate = 11025;
        return s;
    case 1:
        s.format = CVSoundDescription::fourCC("ima4");
        s.channels = 1;
        s.sampleSize = 16;
        s.sampleRate = 11025;
        return s;
    case 2:
        s.format = CVSoundDescription::fourCC("ima4");
        s.channels = 2;
        s.sampleSize = 16;
        s.sampleRate = 44100;
        return s;
    default:
        return std::nullopt;
    }
}

bool CVAudioCompressionSettings::canEncodeFormat(quint32 format)
{
    for (const quint32 known : {CVSoundDescription::fourCC("ulaw"), CVSoundDescription::fourCC("alaw"),
                                CVSoundDescription::fourCC("ima4"), CVSoundDescription::fourCC("twos"),
                                CVSoundDescription::fourCC("sowt"), CVSoundDescription::fourCC("NONE"),
                                CVSoundDescription::fourCC("raw ")})
        if (format == known)
            return true;
    return false;
}

QByteArray CVAudioCompressionSettings::toData() const
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::BigEndian);
    // Makes 4 + 2 + 4 + 2 + 2 + 8 = 22 bytes, in the same byte order on every machine.
    out << Magic << Version << format << channels << sampleSize << sampleRate;
    return data;
}

std::optional<CVAudioCompressionSettings> CVAudioCompressionSettings::fromData(const QByteArray &data)
{
    QDataStream in(data);
    in.setByteOrder(QDataStream::BigEndian);
    quint32 magic = 0;
    quint16 version = 0;
    CVAudioCompressionSettings s;
    in >> magic >> version >> s.format >> s.channels >> s.sampleSize >> s.sampleRate;
    // Empty or short data fails the stream status and a 23rd byte fails atEnd, so only a record of
    // the exact length passes.
    if (in.status() != QDataStream::Ok || magic != Magic || version != Version || !in.atEnd())
        return std::nullopt;
    // NaN would slip through both rate comparisons, as each is false for it, so isfinite has to
    // catch it.
    if (!canEncodeFormat(s.format) || s.channels < 1 || s.channels > 2 || (s.sampleSize != 8 && s.sampleSize != 16)
        || !std::isfinite(s.sampleRate) || s.sampleRate < 1000 || s.sampleRate > 192000)
        return std::nullopt;
    return s;
}

QString CVAudioCompressionSettings::description() const
{
    QString name;
    if (format == CVSoundDescription::fourCC("ulaw"))
        name = platform::tr("µLaw 2:1");
    else if (format == CVSoundDescription::fourCC("alaw"))
        name = platform::tr("ALaw 2:1");
    else if (format == CVSoundDescription::fourCC("ima4"))
        name = platform::tr("IMA 4:1");
    else
        name = platform::tr("%1-bit Linear PCM").arg(sampleSize);
    const QString channelText = channels == 1 ? platform::tr("Mono") : platform::tr("Stereo");
    // Three decimals keep 11025 Hz exact as 11.025; 44100 Hz becomes 44.100.
    const QString rate = QString::number(sampleRate / 1000.0, 'f', 3);
    return platform::tr("%1, %2, %3 kHz").arg(name, channelText, rate);
}
