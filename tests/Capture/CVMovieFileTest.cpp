/*
 * These tests write QuickTime movies with known bytes, read them back with the box reader, and
 * compare structure, durations and sound data. The first group covers the movie file itself:
 * chunks are appended, a movie resource is written to make them reachable, and the result can be
 * flattened into a new file. The reader is also given damaged input that it must refuse. The
 * second group covers the recording writer on top, which decides when to rewrite the movie
 * resource and flattens the file when finished; a manual clock and a temporary folder keep it
 * repeatable.
 */
#include "Capture/CVAudioWriter.h"
#include "Capture/CVAudioWriterProgress.h"
#include "Capture/CVMovieBoxReader.h"
#include "Capture/CVMovieFile.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The array reference accepts only literals of four characters plus the terminating null, so a
// code of the wrong length does not compile.
constexpr quint32 fcc(const char (&s)[5]) { return CVSoundDescription::fourCC(s); }

// One byte holds one frame here, so the tests can pass the same number as byte count and as frame
// count.
CVSoundDescription ulawDescription()
{
    CVSoundDescription d;
    d.dataFormat = fcc("ulaw");
    d.channels = 1;
    d.sampleSize = 8;
    d.compressionID = -1;
    d.sampleRate = 11025;
    d.samplesPerPacket = 1;
    d.bytesPerPacket = 1;
    d.bytesPerFrame = 1;
    d.bytesPerSample = 2;
    return d;
}

// A packet holds 64 samples of one channel in 34 bytes, so a stereo packet frame takes 2 * 34 = 68
// bytes. The tests turn bytes into PCM frames with size / 68 * 64.
CVSoundDescription imaStereoDescription()
{
    CVSoundDescription d;
    d.dataFormat = fcc("ima4");
    d.channels = 2;
    d.sampleSize = 16;
    d.compressionID = -1;
    d.sampleRate = 44100;
    d.samplesPerPacket = 64;
    d.bytesPerPacket = 34;
    d.bytesPerFrame = 68;
    d.bytesPerSample = 2;
    return d;
}

// A file that cannot be opened gives an empty array, which the box reader refuses, so the failure
// still shows in the calling test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Byte i is (i * 31 + seed * 7) modulo 256: seed 1 starts 7, 38, 69 and seed 2 starts 14, 45, 76.
// Different seeds make chunks that are swapped, lost or read from the wrong offset show up in a
// comparison.
QByteArray pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed * 7) & 0xFF);
    return b;
}

class MovieFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(MovieFileTest, GrowingFileIsPlayableUpToTheLastMovieResource)
{
    const QString file = path(QStringLiteral("grow.mov"));
    // The temporary QFile creates an empty file and closes it at the end of the statement, before
    // the movie opens the same path.
    QFile(file).open(QIODevice::WriteOnly);
    auto movie = CVMovieFile::create(file, ulawDescription());
    ASSERT_TRUE(movie);
    movie->addUserDataText(0xA9656E63, "Corvel Professional");
    const QByteArray a = pattern(1000, 1), b = pattern(500, 2), c = pattern(300, 3);
    ASSERT_TRUE(movie->appendSamples(a.constData(), a.size(), 1000, 1));
    ASSERT_TRUE(movie->appendSamples(b.constData(), b.size(), 500, 1));
    ASSERT_TRUE(movie->writeMovieResource());
    // This chunk comes after the movie resource, so nothing in the file refers to it yet. The
    // checks below expect 1000 + 500 frames and the bytes a + b, without c.
    ASSERT_TRUE(movie->appendSamples(c.constData(), c.size(), 300, 1));

    // Cut off here: the movie of the first rewrite, with both first chunks.
    QString error;
    // The movie is still open and has not been closed or finished. Reading the file now shows what
    // would be left if recording broke off at this moment.
    const QByteArray bytes = readAll(file);
    auto read = CVMovieBoxReader::read(bytes, &error);
    ASSERT_TRUE(read) << error.toStdString();
    ASSERT_EQ(read->tracks.size(), 1);
    const CVMovieBoxReader::Track &track = read->tracks[0];
    EXPECT_EQ(track.handlerType, fcc("soun"));
    EXPECT_EQ(track.mediaTimeScale, 11025u);
    EXPECT_EQ(track.mediaDuration, 1500u);
    EXPECT_EQ(track.timeToSampleDuration, 1500u);
    EXPECT_EQ(read->timeScale, 600u);
    // The movie counts in 600ths of a second and the media in 11025ths. 1500 * 600 / 11025 is
    // 81.6, and integer division cuts it to 81.
    EXPECT_EQ(read->duration, 1500u * 600 / 11025);
    EXPECT_EQ(read->userData.value(0xA9656E63), QByteArray("Corvel Professional"));
    ASSERT_TRUE(track.soundDescription);
    EXPECT_EQ(track.soundDescription->dataFormat, fcc("ulaw"));
    EXPECT_EQ(track.soundDescription->version, 1);
    EXPECT_EQ(track.soundDescription->sampleRate, 11025.0);
    EXPECT_EQ(CVMovieBoxReader::soundData(bytes, track), a + b);
    // The data box still open runs to the end of the file.
    EXPECT_EQ(read->topLevelTypes, (QList<quint32>{fcc("ftyp"), fcc("wide"), fcc("mdat"), fcc("moov"), fcc("wide"),
                                                   fcc("mdat")}));

    // The second rewrite replaces the first movie box, which becomes free space.
    ASSERT_TRUE(movie->writeMovieResource());
    // The count is of rewrites, not of boxes in the file: it reads 2, while only one "moov"
    // remains beside one "free" box.
    EXPECT_EQ(movie->movieResourceCount(), 2);
    const QByteArray later = readAll(file);
    read = CVMovieBoxReader::read(later, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->topLevelTypes.count(fcc("moov")), 1);
    EXPECT_EQ(read->topLevelTypes.count(fcc("free")), 1);
    EXPECT_EQ(CVMovieBoxReader::soundData(later, read->tracks[0]), a + b + c);

    // Flattened: the movie first, then one data box with every chunk.
    const QString flat = path(QStringLiteral("flat.mov"));
    QList<double> progress;
    // Flattening writes to a second path and leaves the growing file as the source of the chunks.
    ASSERT_TRUE(movie->flattenTo(flat, [&](double f) { progress.append(f); }));
    const QByteArray flatBytes = readAll(flat);
    read = CVMovieBoxReader::read(flatBytes, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->topLevelTypes, (QList<quint32>{fcc("ftyp"), fcc("moov"), fcc("mdat")}));
    EXPECT_EQ(CVMovieBoxReader::soundData(flatBytes, read->tracks[0]), a + b + c);
    // All three chunks are now counted: 1000 + 500 + 300 = 1800 frames.
    EXPECT_EQ(read->tracks[0].mediaDuration, 1800u);
    // This has to be an assertion that ends the test, because last() must not be called on an
    // empty list.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    // Progress may repeat a value but must not go backwards.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(MovieFileTest, CompressedFramesCountPcmFramesAndChunkRunsMerge)
{
    const QString file = path(QStringLiteral("ima.mov"));
    QFile(file).open(QIODevice::WriteOnly);
    auto movie = CVMovieFile::create(file, imaStereoDescription());
    ASSERT_TRUE(movie);
    QByteArray all;
    for (int i = 0; i < 5; ++i) {
        // The first three chunks hold 10 packet frames, 680 bytes, and the last two hold 4, 272
        // bytes. In PCM frames that is 10 * 64 = 640 and 4 * 64 = 256.
        const QByteArray packetFrames = pattern(68 * (i < 3 ? 10 : 4), i);
        all += packetFrames;
        ASSERT_TRUE(movie->appendSamples(packetFrames.constData(), packetFrames.size(), quint32(packetFrames.size() / 68 * 64), 1));
    }
    ASSERT_TRUE(movie->writeMovieResource());
    const QByteArray bytes = readAll(file);
    auto read = CVMovieBoxReader::read(bytes);
    ASSERT_TRUE(read);
    const CVMovieBoxReader::Track &track = read->tracks[0];
    // The reader gives one entry for each chunk, so runs of equal chunks must expand again to
    // three times 640 and twice 256. The total is 1920 + 512 = 2432 frames.
    EXPECT_EQ(track.samplesPerChunk, (QList<quint32>{640, 640, 640, 256, 256}));
    EXPECT_EQ(track.sampleCount, 640u * 3 + 256 * 2);
    // The movie counts each PCM frame as a sample of size 1, although the data is packed. The true
    // byte count of a chunk follows from the sound description, 68 bytes for every 64 frames.
    EXPECT_EQ(track.constantSampleSize, 1u);
    EXPECT_EQ(CVMovieBoxReader::soundData(bytes, track), all);
}

TEST(CVMovieBoxReader, RefusesDamagedFiles)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.mov"));
    QFile(file).open(QIODevice::WriteOnly);
    auto movie = CVMovieFile::create(file, ulawDescription());
    const QByteArray a = pattern(100, 1);
    movie->appendSamples(a.constData(), a.size(), 100, 1);
    movie->writeMovieResource();
    movie->close();
    const QByteArray good = readAll(file);
    // The intact file must be accepted first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(CVMovieBoxReader::read(good));

    QString error;
    EXPECT_FALSE(CVMovieBoxReader::read(QByteArray(), &error));
    EXPECT_FALSE(CVMovieBoxReader::read(good.left(20), &error)); // no movie box
    // A box claiming more bytes than the file holds.
    QByteArray bad = good;
    // Box sizes are big-endian, so byte 0 is the top byte of the first box's size. 0x7F there
    // claims more than two billion bytes.
    bad[0] = char(0x7F);
    EXPECT_FALSE(CVMovieBoxReader::read(bad, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("out of range")));
    // A chunk offset beyond the end reads as a movie whose sound cannot be taken.
    const qsizetype stco = good.indexOf("stco");
    ASSERT_GT(stco, 0);
    bad = good;
    // The match points at the box type. Four bytes of type, four of version and flags and four of
    // entry count follow, so offset 12 is the top byte of the first chunk offset.
    bad[stco + 12] = char(0x7F);
    auto read = CVMovieBoxReader::read(bad);
    // Reading the structure does not check chunk offsets against the file size; that happens when
    // the sound data is fetched.
    ASSERT_TRUE(read);
    EXPECT_FALSE(CVMovieBoxReader::soundData(bad, read->tracks[0]));
    // Boxes nested past the limit.
    QByteArray deep;
    // Each pass puts another "mdia" header in front of what is already there, so the result is 40
    // boxes one inside the other. The size fields start as zero and are filled in below.
    for (int i = 0; i < 40; ++i)
        deep = QByteArray::fromHex("00000000") + "mdia" + deep;
    QByteArray moov = QByteArray::fromHex("00000000") + "moov" + QByteArray::fromHex("00000000") + "trak" + deep;
    // Each box holds only its header and the next box, so the sizes fall by 8 from one header to
    // the next. The 42 headers make 336 bytes: "moov" gets 336, "trak" 328, and the innermost box
    // 8. With correct sizes, only the depth is left as a reason to refuse.
    for (qsizetype at = 0, size = moov.size(); at + 8 <= moov.size(); at += 8, size -= 8) {
        moov[at] = char(size >> 24);
        moov[at + 1] = char(size >> 16);
        moov[at + 2] = char(size >> 8);
        moov[at + 3] = char(size);
    }
    EXPECT_FALSE(CVMovieBoxReader::read(moov, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("deeply")));
}

// ---- The writer of a recording

namespace {

// Keeps the progress texts in the order they arrive, so a test can check the last one.
class Progress : public CVAudioWriterProgress {
public:
    void audioWriterProgressChanged(CVAudioWriter *, const QString &text) override { texts.append(text); }
    QStringList texts;
};

class AudioWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CVAudioWriter::setRecordingDirectory(dir.path());
        // The rewrite rule depends on elapsed time, so the writer has to see the manual clock
        // before it is created.
        platform::Clock::setShared(&clock);
    }
    void TearDown() override
    {
        // The shared clock points into this fixture and must be reset before the member is
        // destroyed.
        platform::Clock::setShared(nullptr);
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVAudioWriter::RecordingDirectoryKey);
    }
    // The compression info repeats the packet numbers of the sound description, so the two cannot
    // disagree within a test. The result is null when no recording file can be made.
    std::unique_ptr<CVAudioWriter> makeWriter(const CVSoundDescription &d = ulawDescription())
    {
        CVCompressionInfo info{d.compressionID, d.samplesPerPacket, d.bytesPerPacket, d.bytesPerFrame, d.bytesPerSample};
        return CVAudioWriter::createWithOwnerFileSoundDescriptionCompressionInfo(QString(), d, info);
    }
    QTemporaryDir dir;
    platform::ManualClock clock;
};

} // namespace

TEST_F(AudioWriterTest, RewritesTheMovieAfterMoreThan64KiBOrTenSeconds)
{
    auto writer = makeWriter();
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->moviePath().endsWith(QStringLiteral("Corvel Audio Recording Temporary File.mov")));
    const QByteArray block = pattern(65536, 1);
    // The sound is mu-law, so byte count and frame count are equal.
    ASSERT_TRUE(writer->_appendBytesLengthFrameCount(block.constData(), 65536, 65536));
    EXPECT_EQ(writer->movie()->movieResourceCount(), 0); // exactly 65536 is not more
    // One more byte makes 65537, which is over the limit of 65536, and the resource is written
    // with this byte included.
    ASSERT_TRUE(writer->_appendBytesLengthFrameCount(block.constData(), 1, 1));
    EXPECT_EQ(writer->movie()->movieResourceCount(), 1);
    EXPECT_EQ(writer->bytesFlushed(), 65537u);

    // Only 30 bytes are added from here on, far below the size limit, so the second rewrite can
    // come from the clock alone. At 10.0 seconds nothing happens, and at 10.5 it does.
    ASSERT_TRUE(writer->_appendBytesLengthFrameCount(block.constData(), 10, 10));
    clock.advance(10.0);
    ASSERT_TRUE(writer->_appendBytesLengthFrameCount(block.constData(), 10, 10));
    EXPECT_EQ(writer->movie()->movieResourceCount(), 1); // exactly ten seconds is not more
    clock.advance(0.5);
    ASSERT_TRUE(writer->_appendBytesLengthFrameCount(block.constData(), 10, 10));
    EXPECT_EQ(writer->movie()->movieResourceCount(), 2);
}

TEST_F(AudioWriterTest, FinishingFlattensInPlaceWithProgressTexts)
{
    auto writer = makeWriter(imaStereoDescription());
    ASSERT_TRUE(writer);
    const QByteArray frames = pattern(68 * 3, 5);
    // The writer takes packet frames, here 3 of 68 bytes, and converts them itself: the duration
    // read back is 3 * 64 = 192. CVMovieFile::appendSamples is given PCM frames instead.
    ASSERT_TRUE(writer->_appendBytesLengthFrameCount(frames.constData(), quint32(frames.size()), 3));
    Progress progress;
    ASSERT_TRUE(writer->finishWriting(&progress));
    ASSERT_FALSE(progress.texts.isEmpty());
    EXPECT_EQ(progress.texts.last(), QStringLiteral("Flattening movie... 100%"));
    // The flattened copy replaced the recording; nothing else is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("Corvel Audio Recording Temporary File.mov")});
    const QByteArray bytes = readAll(writer->moviePath());
    auto read = CVMovieBoxReader::read(bytes);
    ASSERT_TRUE(read);
    // The movie box stands before a single data box, the layout of a flattened file and not of a
    // growing one.
    EXPECT_EQ(read->topLevelTypes, (QList<quint32>{fcc("ftyp"), fcc("moov"), fcc("mdat")}));
    EXPECT_EQ(read->tracks[0].mediaDuration, 3u * 64);
    EXPECT_EQ(CVMovieBoxReader::soundData(bytes, read->tracks[0]), frames);
    EXPECT_EQ(read->userData.value(0xA9656E63), QByteArray("Corvel Professional"));
    EXPECT_FALSE(read->userData.contains(0xA9726571)); // only AAC carries '©req'
}

TEST_F(AudioWriterTest, EmptyRecordingStillFinishesAndNamesAreUnique)
{
    auto first = makeWriter();
    // The second writer is made while the first one's file exists, so it has to choose another
    // name, ending in "File 2.mov".
    auto second = makeWriter();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->moviePath(), second->moviePath());
    EXPECT_TRUE(second->moviePath().endsWith(QStringLiteral("File 2.mov")));
    Progress progress;
    // No sound was appended, yet finishing must still give a readable movie with one track of
    // duration 0.
    EXPECT_TRUE(first->finishWriting(&progress));
    auto read = CVMovieBoxReader::readFile(first->moviePath());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->tracks[0].mediaDuration, 0u);

    CVSoundDescription aac = ulawDescription();
    // Only the format code is changed. The mu-law packet numbers do no harm, because nothing is
    // appended to this recording.
    aac.dataFormat = fcc("mp4a");
    auto third = makeWriter(aac);
    ASSERT_TRUE(third);
    third->finishWriting(&progress);
    read = CVMovieBoxReader::readFile(third->moviePath());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userData.value(0xA9726571), QByteArray("QuickTime 6.0 or greater"));
}

TEST_F(AudioWriterTest, NoWriterWithoutAFolderToWriteIn)
{
    // A folder below a regular file can never be made, even as root.
    QFile(dir.filePath(QStringLiteral("plain"))).open(QIODevice::WriteOnly);
    CVAudioWriter::setRecordingDirectory(dir.filePath(QStringLiteral("plain/recordings")));
    EXPECT_FALSE(makeWriter());
}
