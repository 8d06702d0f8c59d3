/*
 * Builds a one-track sound movie as a tree of big-endian boxes, growing the file at its end.
 * create() leaves a file type box and an open data box behind; after that appendSamples() adds raw
 * bytes and records them in the chunk, duration and size lists. writeMovieResource() turns those
 * lists into a movie box through movieBox(), and flattenTo() uses the same builder with recomputed
 * offsets for a second file. Samples appended after the last writeMovieResource() are in no movie
 * box, so that call belongs before close().
 */
#include "Capture/CVMovieFile.h"

#include "Platform/Foundation/SaveFile.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

constexpr quint32 fcc(const char (&s)[5]) { return CVSoundDescription::fourCC(s); }

// Big-endian box building.
class BoxWriter {
public:
    QByteArray bytes;

    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v)
    {
        u8(quint8(v >> 8));
        u8(quint8(v));
    }
    void u32(quint32 v)
    {
        u16(quint16(v >> 16));
        u16(quint16(v));
    }
    void u64(quint64 v)
    {
        u32(quint32(v >> 32));
        u32(quint32(v));
    }
    void zeros(int n) { bytes.append(n, '\0'); }
    // Packs the version into the top byte and the flags into the low 24 bits, so (0, 0x0F) gives
    // 0x0000000F.
    void fullHeader(quint8 version = 0, quint32 flags = 0) { u32((quint32(version) << 24) | (flags & 0xFFFFFF)); }
    void matrix()
    {
        // The identity matrix: 1.0 is 0x00010000 in the 16.16 entries, but 0x40000000 in the last
        // one, which is 2.30 fixed point.
        for (quint32 v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
            u32(v);
    }
    // One length byte, then the text; cutting both at 255 keeps the length in step with the bytes
    // that follow.
    void pascal(const QByteArray &s)
    {
        u8(quint8(std::min<qsizetype>(s.size(), 255)));
        bytes.append(s.left(255));
    }
    // Writes a zero size as a placeholder and returns the box's start as an index, which stays
    // valid when the byte array reallocates.
    qsizetype begin(quint32 type)
    {
        const qsizetype at = bytes.size();
        u32(0);
        u32(type);
        return at;
    }
    // Patches the size to cover everything from the box's start, header included, to the current
    // end. Nested boxes must therefore be ended innermost first, and a box must be ended before
    // its next sibling begins.
    void end(qsizetype at)
    {
        const quint32 size = quint32(bytes.size() - at);
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(size >> (24 - 8 * i));
    }
};

quint32 fixed1616(double v)
{
    // The field cannot hold rates of 65536 Hz and more; they are clamped.
    const double clamped = std::clamp(v, 0.0, 65535.0);
    // Example: 44100.0 becomes 44100 * 65536 = 0xAC440000, the whole part in the high 16 bits.
    return quint32(std::llround(clamped * 65536.0)) & 0xFFFFFFFFu;
}

// Used to overwrite a box type in place in the file, where no BoxWriter is involved.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

} // namespace

// The file type box has to come first, and the data box is opened right behind it, so a returned
// object is ready for appendSamples(). On failure the half-made object is destroyed, which closes
// the file.
std::unique_ptr<CVMovieFile> CVMovieFile::create(const QString &path, const CVSoundDescription &description,
                                                 QString *error)
{
    std::unique_ptr<CVMovieFile> movie(new CVMovieFile(path, description));
    if (!movie->m_file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        if (error)
            *error = movie->m_file.errorString();
        return nullptr;
    }
    BoxWriter w;
    const qsizetype ftyp = w.begin(fcc("ftyp"));
    w.u32(fcc("qt  "));
    w.u32(0x20050300);
    w.u32(fcc("qt  "));
    w.end(ftyp);
    if (movie->m_file.write(w.bytes) != w.bytes.size() || !movie->openDataBox()) {
        if (error)
            *error = movie->m_file.errorString();
        return nullptr;
    }
    return movie;
}

// The media time scale is the whole part of the sample rate, and at least 1 because movieBox()
// divides by it.
CVMovieFile::CVMovieFile(const QString &path, const CVSoundDescription &description)
    : m_path(path), m_file(path), m_description(description),
      m_timeScale(quint32(std::max<qint64>(1, qint64(description.sampleRate))))
{
    // QuickTime counts seconds from 1904, so the offset moves the Unix time to that epoch.
    m_creationTime = quint32(QDateTime::currentSecsSinceEpoch() + 2082844800LL);
}

CVMovieFile::~CVMovieFile()
{
    close();
}

void CVMovieFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

// Cut to 65535 bytes because the item's length field has 16 bits. Texts accumulate, a repeated
// type included, and show up in the next movie box that is built.
void CVMovieFile::addUserDataText(quint32 type, const QByteArray &text)
{
    m_userData.append({type, text.left(0xFFFF)});
}

// The 8-byte 'wide' box is spare room: closeDataBox() can merge it with the 'mdat' header into one
// 16-byte header with a 64-bit size, without moving any sample data.
bool CVMovieFile::openDataBox()
{
    // Size 0: the box runs to the end of the file until it is closed.
    BoxWriter w;
    w.u32(8);
    w.u32(fcc("wide"));
    w.u32(0);
    w.u32(fcc("mdat"));
    m_dataBoxStart = m_file.size();
    return m_file.seek(m_dataBoxStart) && m_file.write(w.bytes) == w.bytes.size();
}

bool CVMovieFile::closeDataBox()
{
    const qint64 end = m_file.size();
    // The 'mdat' box starts 8 bytes after m_dataBoxStart. With 100 bytes of sound the file ends at
    // start + 116, giving 108: the data plus the box's own header.
    const qint64 size = end - (m_dataBoxStart + 8);
    BoxWriter w;
    if (size <= 0xFFFFFFFFLL) {
        w.u32(8);
        w.u32(fcc("wide"));
        w.u32(quint32(size));
        w.u32(fcc("mdat"));
    } else {
        // A 32-bit size of 1 says that a 64-bit size follows the type. The box now begins where
        // 'wide' did, so its size grows by those 8 bytes.
        w.u32(1);
        w.u32(fcc("mdat"));
        w.u64(quint64(size + 8));
    }
    return m_file.seek(m_dataBoxStart) && m_file.write(w.bytes) == w.bytes.size() && m_file.seek(end);
}

// Requires an open data box as the last thing in the file, since the bytes simply go to the end.
// The lists and totals change only after the whole write succeeded, so a failed append leaves the
// bookkeeping as it was.
bool CVMovieFile::appendSamples(const char *bytes, qint64 size, quint32 sampleCount, quint32 durationPerSample)
{
    if (!m_file.isOpen() || size <= 0 || sampleCount == 0)
        return false;
    const qint64 offset = m_file.size();
    if (!m_file.seek(offset) || m_file.write(bytes, size) != size) {
        // Whatever part went in is no chunk: cut it off again.
        m_file.resize(offset);
        return false;
    }
    m_chunks.append({offset, size, sampleCount});
    // Equal durations extend the last run: two appends of 512 samples with duration 1 leave a
    // single entry (1024, 1).
    if (!m_timeToSample.isEmpty() && m_timeToSample.last().second == durationPerSample)
        m_timeToSample.last().first += sampleCount;
    else
        m_timeToSample.append({sampleCount, durationPerSample});
    // Variable-size samples need a size each. The bytes are divided evenly and the last sample
    // takes the remainder: 1000 bytes in 3 samples give 333, 333 and 334.
    if (m_description.compressionID == -2) {
        const quint32 each = quint32(size / sampleCount);
        for (quint32 i = 0; i < sampleCount; ++i)
            m_sampleSizes.append(i + 1 == sampleCount ? quint32(size - qint64(each) * (sampleCount - 1)) : each);
    }
    m_mediaDuration += qint64(sampleCount) * durationPerSample;
    m_bytesAppended += size;
    return true;
}

// Chunk offsets are already positions in this file, hence the shift of 0. The data box must be
// closed first, because a size of 0 would make it swallow the movie box appended after it.
bool CVMovieFile::writeMovieResource()
{
    if (!m_file.isOpen() || !closeDataBox())
        return false;
    const qint64 at = m_file.size();
    const QByteArray moov = movieBox(0, m_chunks);
    if (!m_file.seek(at) || m_file.write(moov) != moov.size())
        return false;
    m_file.flush();
    // The new movie box stands; the old one becomes free space.
    if (m_lastMovieBox >= 0) {
        // Skips the 4-byte size and replaces only the type, so the old box keeps its length and
        // the boxes behind it are still found.
        if (!m_file.seek(m_lastMovieBox + 4) || m_file.write(be32(fcc("free"))) != 4)
            return false;
    }
    m_lastMovieBox = at;
    ++m_resourceCount;
    const bool opened = openDataBox();
    m_file.flush();
    return opened;
}

// Builds the whole movie box in memory from the recorded lists. chunkShift is added to each
// chunk's offset: 0 for this file, or the start of the sound data when flattenTo() passes offsets
// counted from there. Chunks must be in append order, because the duration and size lists are
// taken from the members and follow that order.
QByteArray CVMovieFile::movieBox(qint64 chunkShift, const QList<Chunk> &chunks) const
{
    // Converts from media units to 600ths of a second, rounding down: 88200 at 44100 Hz becomes
    // 1200.
    const qint64 trackDuration = m_mediaDuration * MovieTimeScale / m_timeScale;
    const quint32 movieDuration = quint32(std::min<qint64>(trackDuration, 0xFFFFFFFFLL));
    const quint32 mediaDuration = quint32(std::min<qint64>(m_mediaDuration, 0xFFFFFFFFLL));
    // One offset beyond 32 bits switches the entire table to 64-bit entries, since a table has a
    // single width.
    bool wideOffsets = false;
    for (const Chunk &c : chunks)
        wideOffsets = wideOffsets || c.offset + chunkShift > 0xFFFFFFFFLL;

    BoxWriter w;
    const qsizetype moov = w.begin(fcc("moov"));
    {
        const qsizetype mvhd = w.begin(fcc("mvhd"));
        w.fullHeader();
        w.u32(m_creationTime);
        w.u32(m_creationTime);
        w.u32(MovieTimeScale);
        w.u32(movieDuration);
        w.u32(0x00010000); // rate
        w.u16(0x0100);     // volume
        w.zeros(10);
        w.matrix();
        w.zeros(24); // preview, poster, selection, current time
        // The only track has ID 1, so the next free one is 2.
        w.u32(2);    // next track ID
        w.end(mvhd);
    }
    const qsizetype trak = w.begin(fcc("trak"));
    {
        const qsizetype tkhd = w.begin(fcc("tkhd"));
        w.fullHeader(0, 0x0F); // enabled, in movie, preview and poster
        w.u32(m_creationTime);
        w.u32(m_creationTime);
        w.u32(1);
        w.u32(0);
        w.u32(movieDuration);
        w.zeros(8);
        w.u16(0);      // layer
        w.u16(0);      // alternate group
        w.u16(0x0100); // volume
        w.u16(0);
        w.matrix();
        w.u32(0);
        w.u32(0);
        w.end(tkhd);

        // A single edit: the full duration, from media time 0, at rate 1.0.
        const qsizetype edts = w.begin(fcc("edts"));
        const qsizetype elst = w.begin(fcc("elst"));
        w.fullHeader();
        w.u32(1);
        w.u32(movieDuration);
        w.u32(0);
        w.u32(0x00010000);
        w.end(elst);
        w.end(edts);

        const qsizetype mdia = w.begin(fcc("mdia"));
        const qsizetype mdhd = w.begin(fcc("mdhd"));
        w.fullHeader();
        w.u32(m_creationTime);
        w.u32(m_creationTime);
        w.u32(m_timeScale);
        w.u32(mediaDuration);
        w.u16(0); // language
        w.u16(0); // quality
        w.end(mdhd);

        const qsizetype hdlr = w.begin(fcc("hdlr"));
        w.fullHeader();
        w.u32(fcc("mhlr"));
        w.u32(fcc("soun"));
        w.zeros(12);
        w.pascal("Corvel Sound Media Handler");
        w.end(hdlr);

        const qsizetype minf = w.begin(fcc("minf"));
        const qsizetype smhd = w.begin(fcc("smhd"));
        w.fullHeader();
        w.u16(0);
        w.u16(0);
        w.end(smhd);
        const qsizetype dhlr = w.begin(fcc("hdlr"));
        w.fullHeader();
        w.u32(fcc("dhlr"));
        w.u32(fcc("alis"));
        w.zeros(12);
        w.pascal("Corvel Alias Data Handler");
        w.end(dhlr);
        const qsizetype dinf = w.begin(fcc("dinf"));
        const qsizetype dref = w.begin(fcc("dref"));
        w.fullHeader();
        w.u32(1);
        const qsizetype alis = w.begin(fcc("alis"));
        w.fullHeader(0, 1); // the data is in this file
        w.end(alis);
        w.end(dref);
        w.end(dinf);

        const qsizetype stbl = w.begin(fcc("stbl"));
        const qsizetype stsd = w.begin(fcc("stsd"));
        w.fullHeader();
        w.u32(1);
        {
            const CVSoundDescription &d = m_description;
            const qsizetype entry = w.begin(d.dataFormat);
            w.zeros(6);
            w.u16(1); // data reference index
            w.u16(1); // version
            w.u16(0); // revision
            w.u32(0); // vendor
            w.u16(d.channels);
            w.u16(d.sampleSize);
            // A negative ID is stored as its 16-bit two's complement, so -2 becomes 0xFFFE.
            w.u16(quint16(d.compressionID));
            w.u16(d.packetSize);
            w.u32(fixed1616(d.sampleRate));
            // These four fields are what version 1 adds to the sound description, so they depend
            // on the version written above.
            w.u32(d.samplesPerPacket);
            w.u32(d.bytesPerPacket);
            w.u32(d.bytesPerFrame);
            w.u32(d.bytesPerSample);
            w.end(entry);
        }
        w.end(stsd);

        const qsizetype stts = w.begin(fcc("stts"));
        w.fullHeader();
        w.u32(quint32(m_timeToSample.size()));
        for (const auto &[count, duration] : m_timeToSample) {
            w.u32(count);
            w.u32(duration);
        }
        w.end(stts);

        const qsizetype stsc = w.begin(fcc("stsc"));
        w.fullHeader();
        // A run is written only where the sample count changes, with chunks numbered from 1:
        // chunks of 512, 512 and 300 samples give (1, 512) and (3, 300).
        QList<std::pair<quint32, quint32>> runs; // (first chunk, samples per chunk)
        for (qsizetype i = 0; i < chunks.size(); ++i)
            if (runs.isEmpty() || runs.last().second != chunks[i].samples)
                runs.append({quint32(i + 1), chunks[i].samples});
        w.u32(quint32(runs.size()));
        for (const auto &[first, samples] : runs) {
            w.u32(first);
            w.u32(samples);
            // Refers to the first and only entry of 'stsd'.
            w.u32(1);
        }
        w.end(stsc);

        const qsizetype stsz = w.begin(fcc("stsz"));
        w.fullHeader();
        quint64 totalSamples = 0;
        for (const Chunk &c : chunks)
            totalSamples += c.samples;
        if (m_description.compressionID == -2) {
            // A common size of 0 announces a table with one size per sample.
            w.u32(0);
            w.u32(quint32(m_sampleSizes.size()));
            for (quint32 size : m_sampleSizes)
                w.u32(size);
        } else {
            w.u32(1); // a sample is one frame; sizes follow from the description
            w.u32(quint32(std::min<quint64>(totalSamples, 0xFFFFFFFFu)));
        }
        w.end(stsz);

        const qsizetype stco = w.begin(wideOffsets ? fcc("co64") : fcc("stco"));
        w.fullHeader();
        w.u32(quint32(chunks.size()));
        for (const Chunk &c : chunks) {
            if (wideOffsets)
                w.u64(quint64(c.offset + chunkShift));
            else
                w.u32(quint32(c.offset + chunkShift));
        }
        w.end(stco);
        w.end(stbl);
        w.end(minf);
        w.end(mdia);
    }
    w.end(trak);
    if (!m_userData.isEmpty()) {
        const qsizetype udta = w.begin(fcc("udta"));
        for (const auto &[type, text] : m_userData) {
            const qsizetype item = w.begin(type);
            w.u16(quint16(text.size()));
            w.u16(0);
            w.bytes.append(text);
            w.end(item);
        }
        w.end(udta);
    }
    w.end(moov);
    return w.bytes;
}

bool CVMovieFile::flattenTo(const QString &path, const std::function<void(double)> &progress) const
{
    // Reads through a handle of its own, leaving m_file's position alone. Appended bytes must have
    // been flushed to be visible here, as writeMovieResource() does.
    QFile source(m_path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // The chunks follow each other in the new data box, in order.
    QList<Chunk> packed;
    // Offsets are counted from the first data byte: chunks of 1000 and 400 bytes land at 0 and
    // 1000.
    qint64 dataSize = 0;
    for (const Chunk &c : m_chunks) {
        packed.append({dataSize, c.size, c.samples});
        dataSize += c.size;
    }
    BoxWriter head;
    const qsizetype ftyp = head.begin(fcc("ftyp"));
    head.u32(fcc("qt  "));
    head.u32(0x20050300);
    head.u32(fcc("qt  "));
    head.end(ftyp);
    const bool wideData = dataSize + 8 > 0xFFFFFFFFLL;
    const qint64 dataHeader = wideData ? 16 : 8;
    // The movie box's size depends on the offsets' width only; settle it first.
    QByteArray moov = movieBox(head.bytes.size() + dataHeader, packed);
    // The shift depends on the movie box's size and that size on the offset width, which the shift
    // can push over 32 bits. The second build picks the width for the real shift and the third
    // writes offsets matching the settled size. With a 20-byte file type box, a 700-byte movie box
    // and an 8-byte header, the data starts at 728.
    qint64 shift = head.bytes.size() + moov.size() + dataHeader;
    moov = movieBox(shift, packed);
    shift = head.bytes.size() + moov.size() + dataHeader;
    moov = movieBox(shift, packed);

    platform::SaveFile out(path);
    if (!out.open())
        return false;
    BoxWriter mdat;
    if (wideData) {
        mdat.u32(1);
        mdat.u32(fcc("mdat"));
        mdat.u64(quint64(dataSize + 16));
    } else {
        mdat.u32(quint32(dataSize + 8));
        mdat.u32(fcc("mdat"));
    }
    if (!out.write(head.bytes) || !out.write(moov) || !out.write(mdat.bytes))
        return false;
    qint64 copied = 0;
    int lastPercent = -1;
    QByteArray buffer;
    for (const Chunk &c : m_chunks) {
        if (!source.seek(c.offset))
            return false;
        qint64 left = c.size;
        while (left > 0) {
            // Copies at most 1 MiB at a time, so memory use doesn't grow with the chunk. An empty
            // read with bytes still due counts as failure and returns before commit().
            buffer = source.read(std::min<qint64>(left, 1 << 20));
            if (buffer.isEmpty() || !out.write(buffer))
                return false;
            left -= buffer.size();
            copied += buffer.size();
            // Progress is reported only when the whole percentage changes, not for each block.
            const int percent = dataSize > 0 ? int(copied * 100 / dataSize) : 100;
            if (progress && percent != lastPercent) {
                lastPercent = percent;
                progress(double(copied) / double(dataSize));
            }
        }
    }
    // Reached without a report of 100 when there are no chunks; the caller still gets its final
    // 1.0.
    if (progress && lastPercent != 100)
        progress(1.0);
    return out.commit();
}
