#pragma once

#include "Capture/CVSoundDescription.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

// A QuickTime movie file with one sound track, written as the sound arrives.
// Each append adds a chunk to the media data box that runs to the end of the
// file; writing the movie resource closes that box, puts the movie box after
// it (the previous one becomes free space) and opens the next data box, so a
// file cut off at any moment holds a playable movie of everything up to the
// last rewrite. Flattening writes a compact copy: movie box first, then one
// data box with every chunk.
class CVMovieFile {
public:
    static constexpr quint32 MovieTimeScale = 600;

    // Writes into the (existing, empty) file at path; null with a reason on failure.
    static std::unique_ptr<CVMovieFile> create(const QString &path, const CVSoundDescription &description,
                                               QString *error = nullptr);
    ~CVMovieFile();

    // A text of the movie's user data ('©enc', '©req', ...), stored with language 0.
    void addUserDataText(quint32 type, const QByteArray &text);

    // Appends one chunk of sampleCount media samples, each lasting durationPerSample.
    bool appendSamples(const char *bytes, qint64 size, quint32 sampleCount, quint32 durationPerSample);
    qint64 mediaDuration() const { return m_mediaDuration; }
    quint32 mediaTimeScale() const { return m_timeScale; }
    qint64 bytesAppended() const { return m_bytesAppended; }
    // How many movie boxes have been written so far.
    int movieResourceCount() const { return m_resourceCount; }

    // Makes the file playable up to here (the data appended so far).
    bool writeMovieResource();

    // Writes the flattened movie to path; progress gets fractions from 0 to 1.
    bool flattenTo(const QString &path, const std::function<void(double)> &progress = {}) const;

    void close();

private:
    struct Chunk {
        qint64 offset;
        qint64 size;
        quint32 samples;
    };
    CVMovieFile(const QString &path, const CVSoundDescription &description);
    bool openDataBox();
    bool closeDataBox();
    QByteArray movieBox(qint64 chunkShift, const QList<Chunk> &chunks) const;

    QString m_path;
    QFile m_file;
    CVSoundDescription m_description;
    quint32 m_timeScale;
    QList<Chunk> m_chunks;
    QList<std::pair<quint32, quint32>> m_timeToSample; // (count, duration)
    QList<quint32> m_sampleSizes;                      // only for variable-size samples
    QList<std::pair<quint32, QByteArray>> m_userData;
    qint64 m_mediaDuration = 0;
    qint64 m_bytesAppended = 0;
    qint64 m_dataBoxStart = -1; // of the 16-byte header of the open data box
    qint64 m_lastMovieBox = -1;
    int m_resourceCount = 0;
    quint32 m_creationTime;
};
