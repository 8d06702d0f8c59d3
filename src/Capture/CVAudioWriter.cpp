/*
 * Stores compressed audio in a movie file created under a unique name in the recordings folder,
 * then swaps in a flattened copy. Buffers from the compressor go through one append step, which
 * turns packet counts into sample counts and durations, hands the bytes to the movie and then
 * decides whether its resource is due for a rewrite. The byte counters and the last flush time
 * drive that decision and have no lock, so finishing must wait until the appends have stopped.
 */
#include "Capture/CVAudioWriter.h"

#include "Capture/CVAudioCaptureDefaults.h"
#include "Capture/CVAudioWriterProgress.h"
#include "Capture/CVMovieFile.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFPreference.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>

#include <unistd.h>

const QString CVAudioWriter::RecordingDirectoryKey = QStringLiteral("CVAudioCaptureTemporaryDirectory");

CVAudioWriterProgress::~CVAudioWriterProgress() = default;

namespace {

constexpr quint32 fcc(const char (&s)[5]) { return CVSoundDescription::fourCC(s); }

void reportFailure(int line, const char *step, long status)
{
    std::fprintf(stderr, "%s:%d -- %s (err = %ld)\n", __FILE__, line, step, status);
}

} // namespace

QString CVAudioWriter::recordingDirectory()
{
    CVAudioCaptureDefaults::registerOnce();
    return VFPreference::preferenceForKey(RecordingDirectoryKey)->stringValue();
}

void CVAudioWriter::setRecordingDirectory(const QString &path)
{
    CVAudioCaptureDefaults::registerOnce();
    VFPreference::preferenceForKey(RecordingDirectoryKey)->setStringValue(path);
}

QString CVAudioWriter::_createRecordingPathFileName(const QString &fileName)
{
    QString folder = recordingDirectory();
    // Only the tilde is dropped, so "~/Music" becomes the home path plus "/Music". A form such as
    // "~name" is left as it is.
    if (folder.startsWith(QLatin1String("~/")) || folder == QLatin1String("~"))
        folder = QDir::homePath() + folder.mid(1);
    folder = QDir::cleanPath(folder);
    const QString wanted = folder + u'/' + fileName + QStringLiteral(".mov");
    // The name must not lead out of the folder.
    if (folder.isEmpty() || fileName.isEmpty() || fileName.contains(u'/') || fileName == QLatin1String("..")) {
        platform::log(QStringLiteral("Cannot create temporary audio recording file '%1'").arg(wanted));
        return {};
    }
    QDir().mkpath(folder);
    // The first try uses the plain name, later ones "name 2.mov", "name 3.mov" and so on up to
    // 9999. The file stays behind empty, which reserves the name for the caller.
    for (int n = 1; n < 10000; ++n) {
        const QString path =
            n == 1 ? wanted : QStringLiteral("%1/%2 %3.mov").arg(folder, fileName, QString::number(n));
        QFile file(path);
        // Made exclusively: two recordings never share a file.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // Opening failed although nothing has this name, so the cause is not a taken name and a
        // higher number would not help.
        if (!QFileInfo::exists(path))
            break;
    }
    platform::log(QStringLiteral("Cannot create temporary audio recording file '%1'").arg(wanted));
    return {};
}

std::unique_ptr<CVAudioWriter> CVAudioWriter::createWithOwnerFileSoundDescriptionCompressionInfo(
    const QString &, const CVSoundDescription &description, const CVCompressionInfo &compressionInfo)
{
    std::unique_ptr<CVAudioWriter> writer(new CVAudioWriter(description, compressionInfo));
    if (!writer->_createMovie())
        return nullptr;
    return writer;
}

// A compression ID of -2 marks variable bit rate output, which changes how
// _appendBytesLengthFrameCount counts samples.
CVAudioWriter::CVAudioWriter(const CVSoundDescription &description, const CVCompressionInfo &compressionInfo)
    : m_soundDescription(description), m_compressionInfo(compressionInfo),
      m_outputFormatIsVBR(description.compressionID == -2)
{
}

// Defaulted here rather than in the header because unique_ptr needs the complete CVMovieFile type
// to delete it.
CVAudioWriter::~CVAudioWriter() = default;

bool CVAudioWriter::_createMovie()
{
    m_moviePath = _createRecordingPathFileName(platform::tr("Corvel Audio Recording Temporary File"));
    if (m_moviePath.isEmpty())
        return false;
    QString error;
    m_movie = CVMovieFile::create(m_moviePath, m_soundDescription, &error);
    if (!m_movie) {
        reportFailure(__LINE__, "CreateMovieFile", -1);
        // The path was already claimed with an empty file, which would otherwise remain after the
        // failure.
        QFile::remove(m_moviePath);
        return false;
    }
    m_movie->addUserDataText(0xA9656E63, "Corvel Professional"); // '©enc'
    if (m_soundDescription.dataFormat == fcc("mp4a"))
        m_movie->addUserDataText(0xA9726571, "QuickTime 6.0 or greater"); // '©req'
    // The ten second interval starts now. Left at 0, the whole clock reading would count as time
    // since the last flush.
    m_lastFlushTime = platform::Clock::shared().seconds();
    return true;
}

void CVAudioWriter::audioCompressorProducedOutputBufferBufferSizeFrameCount(CVAudioCompressor *, const char *bytes,
                                                                           quint32 bufferSize, quint32 frameCount)
{
    _appendBytesLengthFrameCount(bytes, bufferSize, frameCount);
}

bool CVAudioWriter::_appendBytesLengthFrameCount(const char *bytes, quint32 length, quint32 frameCount)
{
    if (!m_movie)
        return false;
    // With variable bit rate each packet is one sample that lasts samplesPerPacket; otherwise each
    // audio frame is a sample of duration 1. For 10 packets of 1024 that gives 10 samples of
    // duration 1024, or 10240 samples of duration 1.
    quint32 duration = 1;
    quint64 samples = frameCount;
    if (m_outputFormatIsVBR)
        duration = m_compressionInfo.samplesPerPacket;
    else
        samples = quint64(frameCount) * m_compressionInfo.samplesPerPacket;
    // The product is formed in 64 bits so that a count too large for the 32-bit argument is
    // refused instead of wrapping. On failure the byte counters stay unchanged.
    if (samples == 0 || samples > 0xFFFFFFFFu || !m_movie->appendSamples(bytes, length, quint32(samples), duration))
        return false;
    m_bytesWritten += length;
    _flushWriting(false);
    return true;
}

void CVAudioWriter::_flushWriting(bool force)
{
    const double now = platform::Clock::shared().seconds();
    // Both limits are strict: exactly 65536 unflushed bytes do not trigger a rewrite. Time is
    // checked only when an append arrives, as no timer runs here.
    if (!force && !(m_bytesWritten - m_bytesFlushed > 65536 || now - m_lastFlushTime > 10.0))
        return;
    if (m_movie)
        m_movie->writeMovieResource();
    m_lastFlushTime = now;
    m_bytesFlushed = m_bytesWritten;
}

bool CVAudioWriter::finishWriting(CVAudioWriterProgress *progress)
{
    _flushWriting(true);
    if (!m_movie)
        return true;
    const QString flatPath = _createRecordingPathFileName(QStringLiteral("CVFlatRec"));
    if (flatPath.isEmpty())
        return false;
    const bool flattened = m_movie->flattenTo(flatPath, [this, progress](double fraction) {
        if (progress)
            progress->audioWriterProgressChanged(
                this, platform::tr("Flattening movie... %1%").arg(int(std::lround(fraction * 100.0))));
    });
    // Closed on success and failure alike, but only after flattenTo has finished with the open
    // movie.
    m_movie->close();
    if (!flattened) {
        // The unflattened recording is complete and playable; keep it.
        QFile::remove(flatPath);
        return false;
    }
    // rename replaces an existing target in one step, so m_moviePath names either the old
    // recording or the flattened one, never a partial file.
    if (::rename(QFile::encodeName(flatPath).constData(), QFile::encodeName(m_moviePath).constData()) != 0) {
        platform::log(QStringLiteral("CVAudioWriter file manager error: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        QFile::remove(flatPath);
        return false;
    }
    return true;
}
