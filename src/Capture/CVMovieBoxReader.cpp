/*
 * Parses a QuickTime movie held in memory into its tracks, tables and user texts, and can then
 * gather a track's sound bytes. Each box header yields a range, and nested boxes are read only
 * within their parent's range. Leaf boxes fill the current track, while the chunk offsets and the
 * chunk runs are joined once both have been seen. A malformed box that matters ends the parse, and
 * the first error message is the one reported. Sound extraction relies on the joined table and
 * checks every chunk against the file again.
 */
#include "Capture/CVMovieBoxReader.h"

#include <QFile>

namespace {

constexpr quint32 fcc(const char (&s)[5]) { return CVSoundDescription::fourCC(s); }

// A big-endian cursor over one range of the data. A failed read leaves the output value alone but
// may already have advanced past some bytes, so callers give up on failure. It holds a reference,
// so the data must outlive it.
class Reader {
public:
    Reader(const QByteArray &data, qsizetype begin, qsizetype end) : m_data(data), m_pos(begin), m_end(end) {}

    // Compares with the remaining length rather than adding n to the position, so a huge n cannot
    // overflow.
    bool has(qsizetype n) const { return n >= 0 && m_end - m_pos >= n; }
    qsizetype pos() const { return m_pos; }
    qsizetype end() const { return m_end; }
    bool skip(qsizetype n)
    {
        if (!has(n))
            return false;
        m_pos += n;
        return true;
    }
    bool u8(quint8 *v)
    {
        if (!has(1))
            return false;
        *v = quint8(m_data[m_pos++]);
        return true;
    }
    bool u16(quint16 *v)
    {
        quint8 a, b;
        if (!u8(&a) || !u8(&b))
            return false;
        *v = quint16((a << 8) | b);
        return true;
    }
    bool u32(quint32 *v)
    {
        quint16 a, b;
        if (!u16(&a) || !u16(&b))
            return false;
        *v = (quint32(a) << 16) | b;
        return true;
    }
    bool u64(quint64 *v)
    {
        quint32 a, b;
        if (!u32(&a) || !u32(&b))
            return false;
        *v = (quint64(a) << 32) | b;
        return true;
    }
    // Empty both for a length of 0 and when too few bytes remain; a caller that must tell them
    // apart checks has() first.
    QByteArray bytes(qsizetype n)
    {
        if (!has(n))
            return {};
        const QByteArray b = m_data.mid(m_pos, n);
        m_pos += n;
        return b;
    }

private:
    const QByteArray &m_data;
    qsizetype m_pos;
    qsizetype m_end;
};

// Both offsets count from the start of the file, not of the parent; end is one past the last byte.
struct Box {
    quint32 type = 0;
    qsizetype contentStart = 0;
    qsizetype end = 0;
};

// The next box inside [pos, end); false on a malformed header.
bool nextBox(Reader &r, Box *box, QString *error)
{
    const qsizetype start = r.pos();
    quint32 size32 = 0;
    if (!r.u32(&size32) || !r.u32(&box->type)) {
        *error = QStringLiteral("truncated box header at %1").arg(start);
        return false;
    }
    // A 32-bit size of 1 means that the real size follows the type in 64 bits, and 0 means that
    // the box runs to the end of the enclosing range.
    quint64 size = size32;
    if (size32 == 1) {
        if (!r.u64(&size)) {
            *error = QStringLiteral("truncated box size at %1").arg(start);
            return false;
        }
    } else if (size32 == 0) {
        size = quint64(r.end() - start);
    }
    // The header takes 8 bytes, or 16 with a 64-bit size, and the size includes it. Refusing
    // smaller sizes makes every box advance the cursor, so the loops over boxes end; the upper
    // bound keeps a child inside its parent.
    const qsizetype header = r.pos() - start;
    if (size < quint64(header) || size > quint64(r.end() - start)) {
        *error = QStringLiteral("box size %1 out of range at %2").arg(size).arg(start);
        return false;
    }
    box->contentStart = r.pos();
    box->end = start + qsizetype(size);
    return true;
}

// Walks the boxes recursively with a depth limit. The run list and the two flags belong to the
// track being read and are reset for each one.
class MovieParser {
public:
    MovieParser(const QByteArray &data, QString *error) : m_data(data), m_error(error) {}

    bool parseTop(CVMovieBoxReader::Movie &movie)
    {
        Reader r(m_data, 0, m_data.size());
        bool sawMovie = false;
        while (r.pos() < r.end()) {
            Box box;
            if (!nextBox(r, &box, m_error))
                return false;
            movie.topLevelTypes.append(box.type);
            // Boxes can be as small as 8 bytes, so this bounds the list of types a large file can
            // build up.
            if (movie.topLevelTypes.size() > 100000)
                return fail(QStringLiteral("too many boxes"));
            // Only the first movie box is parsed; later ones are just listed among the top-level
            // types.
            if (box.type == fcc("moov") && !sawMovie) {
                sawMovie = true;
                if (!parseMovie(box, movie, 1))
                    return false;
            }
            // The contents were read through separate readers, so this cursor still stands at the
            // start of the content.
            r.skip(box.end - r.pos());
        }
        if (!sawMovie)
            return fail(QStringLiteral("no movie box"));
        return true;
    }

private:
    bool fail(const QString &why)
    {
        // Keeps the earliest message, which is the closest to the cause.
        if (m_error->isEmpty())
            *m_error = why;
        return false;
    }

    // Calls visit for each direct child. A false from it stops the walk and is passed up, so one
    // bad leaf fails the whole parse.
    template <class F>
    bool children(const Box &parent, int depth, F &&visit)
    {
        if (depth > CVMovieBoxReader::MaximumDepth)
            return fail(QStringLiteral("boxes nested too deeply"));
        Reader r(m_data, parent.contentStart, parent.end);
        while (r.pos() < r.end()) {
            Box box;
            if (!nextBox(r, &box, m_error))
                return false;
            if (!visit(box))
                return false;
            r.skip(box.end - r.pos());
        }
        return true;
    }

    bool parseMovie(const Box &moov, CVMovieBoxReader::Movie &movie, int depth)
    {
        return children(moov, depth, [&](const Box &box) {
            if (box.type == fcc("mvhd")) {
                Reader r(m_data, box.contentStart, box.end);
                quint32 versionFlags = 0;
                if (!r.u32(&versionFlags))
                    return fail(QStringLiteral("short mvhd"));
                // The top byte is the version. Version 1 stores the two leading times and the
                // duration in 64 bits; the times are read only to step over them, and the duration
                // is capped to fit the 32-bit field.
                if ((versionFlags >> 24) == 1) {
                    quint64 skip64, duration64;
                    if (!r.u64(&skip64) || !r.u64(&skip64) || !r.u32(&movie.timeScale) || !r.u64(&duration64))
                        return fail(QStringLiteral("short mvhd"));
                    movie.duration = quint32(std::min<quint64>(duration64, 0xFFFFFFFFu));
                } else if (!r.skip(8) || !r.u32(&movie.timeScale) || !r.u32(&movie.duration)) {
                    return fail(QStringLiteral("short mvhd"));
                }
                return true;
            }
            if (box.type == fcc("trak")) {
                if (movie.tracks.size() >= 64)
                    return fail(QStringLiteral("too many tracks"));
                CVMovieBoxReader::Track track;
                // Chunk tables are joined per track. Leftover runs or flags would pair the
                // previous track's runs with this track's offsets.
                m_runs.clear();
                m_sawOffsets = m_sawRuns = false;
                if (!parseContainer(box, track, depth + 1))
                    return false;
                movie.tracks.append(track);
                return true;
            }
            if (box.type == fcc("udta"))
                return children(box, depth + 1, [&](const Box &item) {
                    // Text items have a type starting with byte 0xA9 and hold a length, a language
                    // and the text. Items that do not fit this shape are passed over without
                    // failing the movie, and only the first text of an item is read.
                    Reader r(m_data, item.contentStart, item.end);
                    quint16 length = 0, language = 0;
                    if (quint8(item.type >> 24) == 0xA9 && r.u16(&length) && r.u16(&language) && r.has(length))
                        movie.userData.insert(item.type, r.bytes(length));
                    return true;
                });
            return true;
        });
    }

    // trak, mdia, minf, stbl: containers whose leaves fill the track.
    bool parseContainer(const Box &parent, CVMovieBoxReader::Track &track, int depth)
    {
        // Container boxes recurse with the same track, so leaves at different levels fill one
        // structure. Unknown types are ignored.
        return children(parent, depth, [&](const Box &box) {
            const quint32 t = box.type;
            if (t == fcc("mdia") || t == fcc("minf") || t == fcc("stbl"))
                return parseContainer(box, track, depth + 1);
            Reader r(m_data, box.contentStart, box.end);
            quint32 versionFlags = 0;
            if (t == fcc("tkhd")) {
                if (!r.u32(&versionFlags))
                    return fail(QStringLiteral("short tkhd"));
                // Version 1 skips two 64-bit times, the track ID and a reserved field, 24 bytes in
                // all; version 0 has 32-bit times and skips 16.
                if ((versionFlags >> 24) == 1) {
                    quint64 duration64;
                    if (!r.skip(16 + 8) || !r.u64(&duration64))
                        return fail(QStringLiteral("short tkhd"));
                    track.trackDuration = quint32(std::min<quint64>(duration64, 0xFFFFFFFFu));
                } else if (!r.skip(16) || !r.u32(&track.trackDuration)) {
                    return fail(QStringLiteral("short tkhd"));
                }
                return true;
            }
            if (t == fcc("mdhd")) {
                if (!r.u32(&versionFlags))
                    return fail(QStringLiteral("short mdhd"));
                if ((versionFlags >> 24) == 1) {
                    if (!r.skip(16) || !r.u32(&track.mediaTimeScale) || !r.u64(&track.mediaDuration))
                        return fail(QStringLiteral("short mdhd"));
                } else {
                    quint32 d = 0;
                    if (!r.skip(8) || !r.u32(&track.mediaTimeScale) || !r.u32(&d))
                        return fail(QStringLiteral("short mdhd"));
                    track.mediaDuration = d;
                }
                return true;
            }
            if (t == fcc("hdlr")) {
                quint32 componentType = 0, subtype = 0;
                // The sample description parser looks at handlerType, so the media handler has to
                // come before stsd for the sound fields to be filled.
                if (!r.u32(&versionFlags) || !r.u32(&componentType) || !r.u32(&subtype))
                    return fail(QStringLiteral("short hdlr"));
                // The media handler names the track's kind; data handlers do not.
                if (componentType != fcc("dhlr"))
                    track.handlerType = subtype;
                return true;
            }
            if (t == fcc("stsd"))
                return parseSampleDescriptions(r, track);
            if (t == fcc("stts")) {
                quint32 count = 0;
                // Checking the whole table first means that the reads in the loop cannot run
                // short, which is why their results are not tested.
                if (!r.u32(&versionFlags) || !r.u32(&count) || !tableFits(r, count, 8))
                    return fail(QStringLiteral("bad stts"));
                for (quint32 i = 0; i < count; ++i) {
                    quint32 n = 0, d = 0;
                    r.u32(&n);
                    r.u32(&d);
                    // An entry of 100 samples lasting 1024 each adds 100 to the count and 102400
                    // to the duration. The product is formed in 64 bits.
                    track.timeToSampleCount += n;
                    track.timeToSampleDuration += quint64(n) * d;
                }
                return true;
            }
            if (t == fcc("stco") || t == fcc("co64")) {
                const bool wide = t == fcc("co64");
                quint32 count = 0;
                if (!r.u32(&versionFlags) || !r.u32(&count) || !tableFits(r, count, wide ? 8 : 4))
                    return fail(QStringLiteral("bad chunk offsets"));
                track.chunkOffsets.clear();
                track.chunkOffsets.reserve(count);
                for (quint32 i = 0; i < count; ++i) {
                    quint64 offset = 0;
                    quint32 offset32 = 0;
                    if (wide)
                        r.u64(&offset);
                    else if (r.u32(&offset32))
                        offset = offset32;
                    track.chunkOffsets.append(offset);
                }
                m_sawOffsets = true;
                // Offsets and runs may come in either order, so both branches call this and the
                // later one does the work.
                return expandChunkRuns(track);
            }
            if (t == fcc("stsc")) {
                quint32 count = 0;
                if (!r.u32(&versionFlags) || !r.u32(&count) || !tableFits(r, count, 12))
                    return fail(QStringLiteral("bad stsc"));
                m_runs.clear();
                for (quint32 i = 0; i < count; ++i) {
                    quint32 first = 0, samples = 0, description = 0;
                    r.u32(&first);
                    r.u32(&samples);
                    r.u32(&description);
                    // Chunk numbers start at 1 and must rise strictly, because expandChunkRuns
                    // ends each run where the next begins.
                    if (first == 0 || (!m_runs.isEmpty() && first <= m_runs.last().first))
                        return fail(QStringLiteral("stsc runs out of order"));
                    m_runs.append({first, samples});
                }
                m_sawRuns = true;
                return expandChunkRuns(track);
            }
            if (t == fcc("stsz")) {
                if (!r.u32(&versionFlags) || !r.u32(&track.constantSampleSize) || !r.u32(&track.sampleCount))
                    return fail(QStringLiteral("bad stsz"));
                // A size table follows only when the constant size is 0. Otherwise the sample
                // count stands alone and is not limited by the box length.
                if (track.constantSampleSize == 0 && !tableFits(r, track.sampleCount, 4))
                    return fail(QStringLiteral("bad stsz"));
                return true;
            }
            return true;
        });
    }

    bool tableFits(const Reader &r, quint32 count, qsizetype entrySize)
    {
        // The entry limit is tested before the multiplication, which keeps the product small.
        // Callers reserve memory only after this check.
        return qsizetype(count) <= CVMovieBoxReader::MaximumTableEntries && r.has(qsizetype(count) * entrySize);
    }

    // Turns runs into one sample count per chunk. With 4 chunks and the runs (1, 10) and (3, 4),
    // chunks 1 and 2 get 10 samples and chunks 3 and 4 get 4, giving 10, 10, 4, 4. Until both
    // tables are present it succeeds without doing anything.
    bool expandChunkRuns(CVMovieBoxReader::Track &track)
    {
        if (!m_sawOffsets || !m_sawRuns)
            return true;
        const qsizetype chunks = track.chunkOffsets.size();
        track.samplesPerChunk.clear();
        track.samplesPerChunk.reserve(chunks);
        for (qsizetype i = 0; i < m_runs.size(); ++i) {
            const qsizetype first = qsizetype(m_runs[i].first) - 1;
            // The last run has no successor and extends to the final chunk.
            const qsizetype last = i + 1 < m_runs.size() ? qsizetype(m_runs[i + 1].first) - 1 : chunks;
            // A run that starts directly after the last chunk is accepted and adds nothing; one
            // further out is an error.
            if (first > chunks)
                return fail(QStringLiteral("stsc names a chunk that does not exist"));
            for (qsizetype c = std::max(first, track.samplesPerChunk.size()); c < std::min(last, chunks); ++c)
                track.samplesPerChunk.append(m_runs[i].second);
        }
        // Catches a first run that starts too late: with 4 chunks and the single run (3, 4), only
        // two counts are added.
        if (track.samplesPerChunk.size() != chunks)
            return fail(QStringLiteral("stsc does not cover every chunk"));
        return true;
    }

    // Reads the first description only, and only for sound tracks. An empty list or another kind
    // of track succeeds and leaves soundDescription unset.
    bool parseSampleDescriptions(Reader &r, CVMovieBoxReader::Track &track)
    {
        quint32 versionFlags = 0, count = 0;
        if (!r.u32(&versionFlags) || !r.u32(&count))
            return fail(QStringLiteral("short stsd"));
        if (count == 0)
            return true;
        Box entry;
        if (!nextBox(r, &entry, m_error))
            return false;
        if (track.handlerType != fcc("soun"))
            return true;
        Reader e(m_data, entry.contentStart, entry.end);
        CVSoundDescription d;
        d.dataFormat = entry.type;
        quint16 dataRef = 0, revision = 0, compression = 0;
        quint32 vendor = 0, rate = 0;
        if (!e.skip(6) || !e.u16(&dataRef) || !e.u16(&d.version) || !e.u16(&revision) || !e.u32(&vendor)
            || !e.u16(&d.channels) || !e.u16(&d.sampleSize) || !e.u16(&compression) || !e.u16(&d.packetSize)
            || !e.u32(&rate))
            return fail(QStringLiteral("short sound description"));
        // Read as unsigned and then reinterpreted, so that 0xFFFE becomes -2, the variable bit
        // rate mark.
        d.compressionID = qint16(compression);
        // The rate is 16.16 fixed point: 0xAC440000 divided by 65536 gives 44100.
        d.sampleRate = double(rate) / 65536.0;
        // Version 1 appends four packet fields; for other versions they keep the defaults of
        // CVSoundDescription.
        if (d.version == 1
            && (!e.u32(&d.samplesPerPacket) || !e.u32(&d.bytesPerPacket) || !e.u32(&d.bytesPerFrame)
                || !e.u32(&d.bytesPerSample)))
            return fail(QStringLiteral("short version 1 sound description"));
        track.soundDescription = d;
        return true;
    }

    const QByteArray &m_data;
    QString *m_error;
    // Pairs of a run's first chunk, counted from 1, and its samples per chunk.
    QList<std::pair<quint32, quint32>> m_runs;
    bool m_sawOffsets = false;
    bool m_sawRuns = false;
};

} // namespace

// The parser writes to a local message, so the caller may pass a null error. On failure the partly
// filled movie is dropped.
std::optional<CVMovieBoxReader::Movie> CVMovieBoxReader::read(const QByteArray &file, QString *error)
{
    QString why;
    Movie movie;
    MovieParser parser(file, &why);
    if (!parser.parseTop(movie)) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    return movie;
}

// Loads the whole file into memory before parsing.
std::optional<CVMovieBoxReader::Movie> CVMovieBoxReader::readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return read(file.readAll(), error);
}

// Joins the track's chunks in table order. Nothing is returned without a sound description, when
// the chunk tables differ in length, or when a chunk lies outside the file.
std::optional<QByteArray> CVMovieBoxReader::soundData(const QByteArray &file, const Track &track)
{
    if (!track.soundDescription || track.samplesPerChunk.size() != track.chunkOffsets.size())
        return std::nullopt;
    const CVSoundDescription &d = *track.soundDescription;
    const quint64 samplesPerPacket = d.samplesPerPacket ? d.samplesPerPacket : 1;
    // Without a stored frame size it is derived from the sample format: 2 channels of 16 bits give
    // 4 bytes.
    const quint64 bytesPerFrame = d.bytesPerFrame ? d.bytesPerFrame : quint64(d.channels) * (d.sampleSize / 8);
    if (bytesPerFrame == 0)
        return std::nullopt;
    QByteArray out;
    for (qsizetype i = 0; i < track.chunkOffsets.size(); ++i) {
        // Whole packets are counted first, then turned into bytes: 640 samples at 64 per packet
        // and 68 bytes per frame give 680 bytes. A remainder smaller than a packet is dropped.
        const quint64 size = quint64(track.samplesPerChunk[i]) / samplesPerPacket * bytesPerFrame;
        const quint64 offset = track.chunkOffsets[i];
        // The offset is tested first so that the subtraction cannot wrap. The last test caps the
        // total, since chunks may overlap and add up to more than the file holds.
        if (offset > quint64(file.size()) || size > quint64(file.size()) - offset
            || quint64(out.size()) + size > quint64(MaximumSoundData))
            return std::nullopt;
        out.append(file.constData() + offset, qsizetype(size));
    }
    return out;
}
