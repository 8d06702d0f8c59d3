#pragma once

#include "Capture/CVSoundDescription.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Reads the box structure of a QuickTime (ISO base media) file and what a
// sound movie needs from it: the movie and media time scales and durations,
// each track's handler, first sound description and sample table, and the
// movie's user-data texts. Every size, count and offset is checked against
// the bytes present; nesting is bounded. Used to check what we write.
class CVMovieBoxReader {
public:
    struct Track {
        quint32 handlerType = 0;
        quint32 trackDuration = 0;
        quint32 mediaTimeScale = 0;
        quint64 mediaDuration = 0;
        std::optional<CVSoundDescription> soundDescription;
        QList<quint64> chunkOffsets;
        QList<quint32> samplesPerChunk; // one per chunk, expanded from the runs
        quint32 constantSampleSize = 0;
        quint32 sampleCount = 0;
        quint64 timeToSampleDuration = 0;
        quint64 timeToSampleCount = 0;
    };
    struct Movie {
        QList<quint32> topLevelTypes;
        quint32 timeScale = 0;
        quint32 duration = 0;
        QList<Track> tracks;
        QMap<quint32, QByteArray> userData;
    };

    static constexpr int MaximumDepth = 16;
    static constexpr qsizetype MaximumTableEntries = 1 << 22;
    static constexpr qsizetype MaximumSoundData = qsizetype(1) << 28;

    // Null with a reason when the file is not a movie we can read.
    static std::optional<Movie> read(const QByteArray &file, QString *error = nullptr);
    static std::optional<Movie> readFile(const QString &path, QString *error = nullptr);

    // The bytes of a sound track's chunks in order, sized from the sound
    // description (fixed-size frames); null when a chunk lies outside the file.
    static std::optional<QByteArray> soundData(const QByteArray &file, const Track &track);
};
