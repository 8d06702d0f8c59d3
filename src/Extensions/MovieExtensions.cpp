/*
 * Recognises movie and sound files by their first bytes and reads the picture size from the
 * container's headers. Both public functions end in infoFor, which tries the signatures in a fixed
 * order, with the loosest test, for MP3, last. The open file is used only for QuickTime, when the
 * movie atom is not whole within the header bytes. The QuickTime and Matroska scanners recurse
 * through nested elements and write into one size handed down by pointer. A known container
 * without a readable size still counts as a movie, with a size of 0 by 0.
 */
#include "Extensions/MovieExtensions.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <cstring>

namespace ext {

namespace {

// Bounds the recursion of scanAtoms and scanEBML; elements nested deeper are ignored, whatever the
// input claims.
constexpr int MaxDepth = 16;
// A movie's header atom is read whole only up to this size.
constexpr qint64 MaxMovieAtomBytes = 32 << 20;

// Each byte is widened before it is shifted, so a set top bit cannot run into the sign of an int.
// The bytes 00 00 01 F4 give 500.
quint32 be32(const uchar *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
quint64 be64(const uchar *p) { return quint64(be32(p)) << 32 | be32(p + 4); }
// The opposite byte order, as AVI stores its numbers: F4 01 00 00 gives 500.
quint32 le32(const uchar *p) { return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0]; }

// N also counts the literal's closing zero, hence N - 1 below. Data too short to hold the magic is
// simply no match.
template <size_t N>
bool startsWith(const QByteArray &data, qsizetype at, const char (&magic)[N])
{
    const qsizetype n = qsizetype(N - 1); // magic numbers may hold NULs
    return at >= 0 && data.size() >= at + n && std::memcmp(data.constData() + at, magic, size_t(n)) == 0;
}

// ---- QuickTime and its ISO descendants (mp4, m4a, 3gp)

struct Atom {
    // The four characters as one big-endian number, to be compared with fourcc().
    quint32 type = 0;
    // Just past the 8 or 16 byte header, counted from the start of the same data as the offset
    // given to readAtom.
    qsizetype contentStart = 0;
    qsizetype end = 0; // may lie beyond the bytes at hand
};

// Packs the characters in the order be32 reads them, so "moov" is 0x6D6F6F76 and matches the type
// in an atom.
constexpr quint32 fourcc(const char (&s)[5])
{
    return quint32(uchar(s[0])) << 24 | quint32(uchar(s[1])) << 16 | quint32(uchar(s[2])) << 8 | uchar(s[3]);
}

// The atom at offset within [.., limit); false when its header is not whole or not sane.
bool readAtom(const QByteArray &data, qsizetype offset, qsizetype limit, Atom *atom)
{
    if (offset < 0 || offset + 8 > std::min<qsizetype>(limit, data.size()))
        return false;
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
    quint64 size = be32(p);
    qsizetype header = 8;
    // A size of 1 means that the real size follows the type as 64 bits, which makes the header 16
    // bytes long.
    if (size == 1) {
        if (offset + 16 > data.size())
            return false;
        size = be64(p + 8);
        header = 16;
    } else if (size == 0) {
        // A size of 0 means that the atom runs to the end of what encloses it.
        size = quint64(limit - offset);
    }
    // A size below the header's own would stop a walk from advancing past the header. The upper
    // bound keeps offset + size from overflowing.
    if (size < quint64(header) || size > quint64(std::numeric_limits<qsizetype>::max() / 2))
        return false;
    atom->type = be32(p + 4);
    atom->contentStart = offset + header;
    atom->end = offset + qsizetype(size);
    return true;
}

// Almost any eight bytes parse as an atom header, so the first type must be one of these before
// the data counts as QuickTime.
bool isTopLevelAtomType(quint32 type)
{
    for (quint32 known : {fourcc("ftyp"), fourcc("moov"), fourcc("mdat"), fourcc("free"), fourcc("skip"),
                          fourcc("wide"), fourcc("pnot"), fourcc("uuid"), fourcc("pdin"), fourcc("moof")})
        if (type == known)
            return true;
    return false;
}

void trackSize(const QByteArray &data, const Atom &tkhd, QSizeF *size)
{
    if (tkhd.contentStart >= data.size())
        return;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    // The first content byte is the version. Version 1 has longer time fields, which puts width
    // and height 12 bytes further on, at 88 instead of 76.
    const qsizetype at = tkhd.contentStart + (p[tkhd.contentStart] == 1 ? 88 : 76);
    if (at + 8 > std::min(tkhd.end, data.size()))
        return;
    // Sizes are 16.16 fixed point: 0x02800000 / 65536 is 640.
    const double width = be32(p + at) / 65536.0;
    const double height = be32(p + at + 4) / 65536.0;
    // Width and height grow separately: tracks of 640 by 360 and 320 by 480 give 640 by 480, and a
    // sound track with zeros changes nothing.
    size->setWidth(std::max(size->width(), width));
    size->setHeight(std::max(size->height(), height));
}

// Looks through moov/trak for the track headers; the picture is as wide and
// high as its widest and highest track.
void scanAtoms(const QByteArray &data, qsizetype start, qsizetype end, int depth, QSizeF *size)
{
    if (depth > MaxDepth)
        return;
    Atom atom;
    for (qsizetype at = start; readAtom(data, at, end, &atom); at = atom.end) {
        // Children are held within their parent even if an atom claims to end further on.
        const qsizetype atomEnd = std::min(atom.end, end);
        if (atom.type == fourcc("trak") || atom.type == fourcc("moov"))
            scanAtoms(data, atom.contentStart, atomEnd, depth + 1, size);
        else if (atom.type == fourcc("tkhd"))
            trackSize(data, atom, size);
        if (atom.end <= at)
            break;
    }
}

// The movie atom's bytes: found in header, or read from the file when it lies further on.
QByteArray movieAtom(const QByteArray &header, QFile *file)
{
    // Works in two stages: first over the atoms in header, then over the file from the offset the
    // first stage reached. An empty result means no usable movie atom.
    Atom atom;
    qsizetype at = 0;
    while (true) {
        if (readAtom(header, at, std::numeric_limits<qsizetype>::max(), &atom)) {
            if (atom.type == fourcc("moov")) {
                // Without a file, a movie atom that is cut off is still returned as far as it
                // goes, since its track headers may come early.
                if (atom.end <= header.size() || !file)
                    return header.mid(at, std::min(atom.end, header.size()) - at);
                // The atom starts here but runs past the header bytes; at still marks its start,
                // so the file walk finds it at once.
                break;
            }
            if (atom.end <= at)
                return {};
            at = atom.end;
            continue;
        }
        // An atom header takes at most 16 bytes. If more than that is left and it still did not
        // parse, the data is malformed and not merely cut off, so the file is not tried.
        if (!file || at < header.size() - 16)
            return {};
        break;
    }
    // Walk the file's top-level atoms without reading their contents.
    if (!file)
        return {};
    const qint64 fileSize = file->size();
    qint64 offset = at;
    // The step limit bounds the number of seeks in a file made up of very many tiny atoms.
    for (int steps = 0; offset + 8 <= fileSize && steps < 4096; ++steps) {
        if (!file->seek(offset))
            return {};
        // Sixteen bytes hold either form of atom header. The read may come up short at the end of
        // the file.
        const QByteArray head = file->read(16);
        Atom next;
        if (!readAtom(head, 0, fileSize - offset, &next))
            return {};
        if (next.type == fourcc("moov")) {
            // An atom that claims more than the file holds is cut at the file's end.
            const qint64 length = std::min<qint64>(next.end, fileSize - offset);
            if (length > MaxMovieAtomBytes || !file->seek(offset))
                return {};
            return file->read(length);
        }
        // head was parsed from offset 0, so next.end is the atom's whole size and not a position
        // in the file.
        offset += next.end;
    }
    return {};
}

MovieFileInfo quickTimeInfo(const QByteArray &header, QFile *file)
{
    MovieFileInfo info;
    Atom first;
    if (!readAtom(header, 0, std::numeric_limits<qsizetype>::max(), &first) || !isTopLevelAtomType(first.type))
        return info;
    // Set before the movie atom is looked for, so a file whose movie atom is missing or too large
    // is still reported as QuickTime, with no size.
    info.isMovie = true;
    info.container = QStringLiteral("quicktime");
    const QByteArray moov = movieAtom(header, file);
    Atom atom;
    if (readAtom(moov, 0, moov.size(), &atom))
        scanAtoms(moov, atom.contentStart, std::min(atom.end, moov.size()), 0, &info.movieSize);
    return info;
}

// ---- Matroska and WebM (EBML)

// A variable-length integer at at; length 0 when it is not whole.
quint64 readVint(const QByteArray &data, qsizetype at, int *length, bool keepMarker, bool *allOnes = nullptr)
{
    *length = 0;
    if (at >= data.size())
        return 0;
    const uchar first = uchar(data[at]);
    // The count of leading zero bits in the first byte gives the length: 0x40 means 2 bytes, 0x1A
    // means 4. A zero byte takes n to 9 and fails below.
    int n = 1;
    while (n <= 8 && !(first & (0x80 >> (n - 1))))
        ++n;
    if (n > 8 || at + n > data.size())
        return 0;
    // Element IDs keep the length marker and sizes drop it: 40 02 is 0x4002 as an ID and 2 as a
    // size.
    quint64 value = keepMarker ? first : (first & (0xFF >> n));
    // A size with all its value bits set, such as the single byte FF, means that the length is
    // unknown.
    bool ones = (first & (0xFF >> n)) == (0xFF >> n);
    for (int i = 1; i < n; ++i) {
        value = (value << 8) | uchar(data[at + i]);
        ones = ones && uchar(data[at + i]) == 0xFF;
    }
    if (allOnes)
        *allOnes = ones;
    *length = n;
    return value;
}

quint64 readUnsigned(const QByteArray &data, qsizetype at, qsizetype length)
{
    quint64 value = 0;
    // Big-endian, at most 8 bytes: 02 80 gives 640, and an empty element gives 0.
    for (qsizetype i = 0; i < length && i < 8 && at + i < data.size(); ++i)
        value = (value << 8) | uchar(data[at + i]);
    return value;
}

void scanEBML(const QByteArray &data, qsizetype start, qsizetype end, int depth, QSizeF *size)
{
    if (depth > MaxDepth)
        return;
    qsizetype at = start;
    while (at < end && at < data.size()) {
        int idLength = 0;
        int sizeLength = 0;
        bool unknown = false;
        const quint64 id = readVint(data, at, &idLength, true);
        if (!idLength)
            return;
        const quint64 length = readVint(data, at + idLength, &sizeLength, false, &unknown);
        if (!sizeLength)
            return;
        const qsizetype content = at + idLength + sizeLength;
        // An unknown or overlong size is clipped to the parent's end: with content at 40, a length
        // of 1000 and a parent ending at 500, the element ends at 500.
        const qsizetype contentEnd = unknown || length > quint64(end - content) ? end : content + qsizetype(length);
        switch (id) {
        case 0x18538067: // Segment
        case 0x1654AE6B: // Tracks
        case 0xAE:       // TrackEntry
        case 0xE0:       // Video
            scanEBML(data, content, contentEnd, depth + 1, size);
            break;
        case 0xB0: // PixelWidth
            // The first value above 0 stays, so later video tracks do not change the size, unlike
            // in trackSize.
            if (size->width() <= 0)
                size->setWidth(double(readUnsigned(data, content, contentEnd - content)));
            break;
        case 0xBA: // PixelHeight
            if (size->height() <= 0)
                size->setHeight(double(readUnsigned(data, content, contentEnd - content)));
            break;
        case 0x1F43B675: // Cluster: media data, nothing more to learn
            return;
        default:
            break;
        }
        if (contentEnd <= at)
            return;
        at = contentEnd;
    }
}

// ---- The others

QSizeF mpegSequenceSize(const QByteArray &data)
{
    // The length is passed because the start code begins with zero bytes, where a plain C string
    // would end.
    const qsizetype at = data.indexOf(QByteArray::fromRawData("\x00\x00\x01\xB3", 4));
    if (at < 0 || at + 7 > data.size())
        return QSizeF(0, 0);
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + at + 4;
    // Width and height share three bytes, 12 bits each: 2D 01 E0 gives 0x2D0 = 720 and 0x1E0 =
    // 480.
    return QSizeF((p[0] << 4) | (p[1] >> 4), ((p[1] & 0x0F) << 8) | p[2]);
}

QSizeF aviSize(const QByteArray &data)
{
    // Starts after the 12 bytes of "RIFF", length and "AVI ". The fields follow the chunk's 8 byte
    // name and length.
    const qsizetype at = data.indexOf("avih", 12);
    if (at < 0 || at + 8 + 40 > data.size())
        return QSizeF(0, 0);
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + at + 8;
    const quint32 width = le32(p + 32);
    const quint32 height = le32(p + 36);
    if (width > 65535 || height > 65535)
        return QSizeF(0, 0);
    return QSizeF(width, height);
}

QSizeF theoraSize(const QByteArray &data)
{
    const qsizetype at = data.indexOf("\x80theora");
    if (at < 0 || at + 20 > data.size())
        return QSizeF(0, 0);
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + at + 14;
    // Skips the 7 byte signature, the version and the coded frame size to reach the picture's
    // width and height, 24 bits each: 00 02 80 is 640.
    return QSizeF((p[0] << 16) | (p[1] << 8) | p[2], (p[3] << 16) | (p[4] << 8) | p[5]);
}

bool isMP3(const QByteArray &data)
{
    if (startsWith(data, 0, "ID3"))
        return true;
    if (data.size() < 4)
        return false;
    // FF FB 90 passes: the layer bits are 1, the bit rate index is 9 and the sampling rate index
    // is 0.
    const uchar a = uchar(data[0]);
    const uchar b = uchar(data[1]);
    const uchar c = uchar(data[2]);
    // Frame sync, a real layer, a real bit rate and sampling rate.
    return a == 0xFF && (b & 0xE0) == 0xE0 && ((b >> 1) & 3) != 0 && (c >> 4) != 0x0F && ((c >> 2) & 3) != 3;
}

MovieFileInfo infoFor(const QByteArray &header, QFile *file)
{
    MovieFileInfo info;
    // Fills the captured info as well as returning it, which lets the Matroska branch call it and
    // then scan into info.movieSize.
    auto is = [&](const QString &container, QSizeF size = QSizeF(0, 0)) {
        info.isMovie = true;
        info.container = container;
        info.movieSize = size;
        return info;
    };
    // RIFF and FORM wrap several formats, so the type at byte 8 decides; the bytes between hold a
    // length.
    if (startsWith(header, 0, "RIFF") && startsWith(header, 8, "AVI "))
        return is(QStringLiteral("avi"), aviSize(header));
    if (startsWith(header, 0, "RIFF") && startsWith(header, 8, "WAVE"))
        return is(QStringLiteral("wave"));
    if (startsWith(header, 0, "FORM") && (startsWith(header, 8, "AIFF") || startsWith(header, 8, "AIFC")))
        return is(QStringLiteral("aiff"));
    if (startsWith(header, 0, "fLaC"))
        return is(QStringLiteral("flac"));
    if (startsWith(header, 0, "OggS"))
        return is(QStringLiteral("ogg"), theoraSize(header));
    if (startsWith(header, 0, "\x1A\x45\xDF\xA3")) {
        is(QStringLiteral("matroska"));
        scanEBML(header, 0, header.size(), 0, &info.movieSize);
        // A width without a height, or the reverse, is reported as no size at all.
        if (info.movieSize.width() <= 0 || info.movieSize.height() <= 0)
            info.movieSize = QSizeF(0, 0);
        return info;
    }
    if (startsWith(header, 0, "\x00\x00\x01\xBA") || startsWith(header, 0, "\x00\x00\x01\xB3"))
        return is(QStringLiteral("mpeg"), mpegSequenceSize(header));
    // A transport stream has packets of 188 bytes that each begin with 0x47. Three in a row are
    // asked for, as one such byte alone proves little.
    if (header.size() >= 377 && header[0] == 0x47 && header[188] == 0x47 && header[376] == 0x47)
        return is(QStringLiteral("mpeg"), mpegSequenceSize(header));
    MovieFileInfo quickTime = quickTimeInfo(header, file);
    if (quickTime.isMovie)
        return quickTime;
    if (isMP3(header))
        return is(QStringLiteral("mp3"));
    return info;
}

} // namespace

MovieFileInfo movieFileInfo(const QByteArray &header)
{
    // With no file to read on from, a QuickTime movie atom beyond these bytes is not found and the
    // size stays 0 by 0.
    return infoFor(header, nullptr);
}

MovieFileInfo movieFileInfoOfFile(const QString &path)
{
    // A pipe, a terminal or a device would block the read (or never end).
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(MovieHeaderBytes);
    // The file must still be open here, as the QuickTime path may seek in it.
    return infoFor(header, &file);
}

} // namespace ext
