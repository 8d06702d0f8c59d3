#pragma once

#include "Capture/CVAudioCompressorTarget.h"
#include "Capture/CVSoundDescription.h"

#include <QString>

#include <memory>

class CVAudioWriterProgress;
class CVMovieFile;

// Writes one recording: a movie file with one sound track in the recordings
// folder, appended to on the compression thread, its movie resource
// rewritten every 64 KiB or 10 seconds so that an interrupted recording
// stays playable, and flattened into a compact file at the end.
class CVAudioWriter : public CVAudioCompressorTarget {
public:
    static const QString RecordingDirectoryKey; // "CVAudioCaptureTemporaryDirectory"

    static QString recordingDirectory();
    static void setRecordingDirectory(const QString &path);

    // The owner's file is not consulted. Null when no movie file can be made.
    static std::unique_ptr<CVAudioWriter> createWithOwnerFileSoundDescriptionCompressionInfo(
        const QString &ownerFile, const CVSoundDescription &description, const CVCompressionInfo &compressionInfo);
    ~CVAudioWriter() override;

    void audioCompressorProducedOutputBufferBufferSizeFrameCount(CVAudioCompressor *compressor, const char *bytes,
                                                                quint32 bufferSize, quint32 frameCount) override;
    // Main thread, after the compression thread ended: the last rewrite, then
    // the flattened copy replaces the recording. False leaves the playable
    // unflattened recording in place.
    bool finishWriting(CVAudioWriterProgress *progress);
    QString moviePath() const { return m_moviePath; }

    // A new empty file "<name>.mov" (or "<name> 2.mov", ...) in the recordings folder; empty on failure.
    static QString _createRecordingPathFileName(const QString &fileName);
    bool _appendBytesLengthFrameCount(const char *bytes, quint32 length, quint32 frameCount);
    void _flushWriting(bool force);
    quint64 bytesWritten() const { return m_bytesWritten; }
    quint64 bytesFlushed() const { return m_bytesFlushed; }
    const CVMovieFile *movie() const { return m_movie.get(); }

private:
    CVAudioWriter(const CVSoundDescription &description, const CVCompressionInfo &compressionInfo);
    bool _createMovie();

    QString m_moviePath;
    std::unique_ptr<CVMovieFile> m_movie;
    CVSoundDescription m_soundDescription;
    CVCompressionInfo m_compressionInfo;
    bool m_outputFormatIsVBR;
    quint64 m_bytesWritten = 0;
    quint64 m_bytesFlushed = 0;
    double m_lastFlushTime = 0;
};
