/*
 * Inflates and deflates data through zlib and turns bytes into Base64 text and back. The inflating
 * overloads all end in the one that takes a limit: the raising form calls the form with a reason,
 * which passes on the shared s_sizeLimit. Compression comes as a single call for data held whole,
 * and as a stream object whose write() calls are followed by a finish(). The zlib loops hand over
 * input in pieces of at most MaxFeed bytes and collect output through a buffer of Chunk bytes.
 */
#include "Platform/Foundation/DataExtensions.h"

#include "Platform/Foundation/Exception.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace platform {

const QString DataDecompressionException = QStringLiteral("VFDataDecompressionException");

namespace {

qint64 s_sizeLimit = DefaultDecompressedSizeLimit;
constexpr qsizetype Chunk = 64 * 1024;
constexpr uInt MaxFeed = 1u << 30; // zlib counts in uInt

bool startsWithGzipMagic(const char *p, qsizetype n)
{
    // The length test comes first so that shorter data is not read past its end. The casts matter
    // where char is signed: 0x8b would be negative there and never match.
    return n >= 3 && uchar(p[0]) == 0x1f && uchar(p[1]) == 0x8b && uchar(p[2]) == 8;
}

} // namespace

bool mightBeCompressed(const QByteArray &data)
{
    return startsWithGzipMagic(data.constData(), data.size());
}

qint64 decompressedSizeLimit()
{
    return s_sizeLimit;
}

void setDecompressedSizeLimit(qint64 bytes)
{
    // A negative limit becomes 0, which still lets a stream that inflates to nothing through.
    s_sizeLimit = std::max<qint64>(0, bytes);
}

std::optional<QByteArray> decompressedData(const QByteArray &data, QString *error)
{
    return decompressedData(data, s_sizeLimit, error);
}

// The reason is written only on failure, and error may be null. Empty input counts as a failure,
// not as an empty result.
std::optional<QByteArray> decompressedData(const QByteArray &data, qint64 limit, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (data.isEmpty())
        return fail(QStringLiteral("no data to decompress"));

    z_stream zs {};
    // 15 + 32: a gzip or a zlib header, detected from the first bytes.
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        return fail(QStringLiteral("cannot start decompression"));
    // Releases zlib's state on every way out below, early failures included. It is declared only
    // after inflateInit2 has succeeded.
    struct Guard {
        z_stream *s;
        ~Guard() { inflateEnd(s); }
    } guard { &zs };

    const char *in = data.constData();
    qsizetype inLeft = data.size();
    QByteArray out;
    char buffer[Chunk];

    for (;;) {
        // New input is handed over only once zlib has used up the last piece. Since the pieces lie
        // back to back, next_in always points into data.
        if (zs.avail_in == 0 && inLeft > 0) {
            uInt feed = uInt(std::min<qsizetype>(inLeft, MaxFeed));
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
            zs.avail_in = feed;
            in += feed;
            inLeft -= feed;
        }
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = uInt(Chunk);
        int rc = inflate(&zs, Z_NO_FLUSH);
        qsizetype produced = Chunk - qsizetype(zs.avail_out);
        if (produced > 0) {
            // Tested before appending, so out never holds more than the limit, and it counts the
            // output of all members together. With a limit of 100000, a first full chunk of 65536
            // bytes is kept and a second one, making 131072, fails.
            if (qint64(out.size()) + produced > limit)
                return fail(QStringLiteral("decompressed data exceeds the limit of %1 bytes").arg(limit));
            out.append(buffer, produced);
        }
        if (rc == Z_STREAM_END) {
            // gzip allows several members back to back; anything else after
            // the end is ignored, as gzip itself does. The input is one block,
            // so what follows next_in runs to the end of it.
            const char *next = reinterpret_cast<const char *>(zs.next_in);
            const qsizetype rest = data.constData() + data.size() - next;
            if (startsWithGzipMagic(next, rest)) {
                // Starts a new member but leaves next_in and avail_in alone, so reading goes on
                // right behind the last member.
                inflateReset(&zs);
                continue;
            }
            return out;
        }
        // Z_BUF_ERROR means that the call could make no progress. With no input left the end of
        // the stream can never come; with input left, the next round supplies more.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0)
            return fail(QStringLiteral("compressed data is truncated"));
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return fail(QStringLiteral("compressed data is damaged (%1)").arg(QString::fromLatin1(zs.msg ? zs.msg : "zlib error")));
    }
}

QByteArray decompressedData(const QByteArray &data)
{
    QString why;
    auto result = decompressedData(data, &why);
    // raise() has to leave by throwing, because the line after it reads the result.
    if (!result)
        Exception::raise(DataDecompressionException, why);
    return *result;
}

// Answers an empty array when zlib fails. Empty input is no failure: it still yields a header and
// a trailer.
QByteArray compressedDataWithGzipHeaderCompressionLevel(const QByteArray &data, bool gzipHeader, int level)
{
    if (level < -1 || level > 9)
        level = Z_DEFAULT_COMPRESSION;
    z_stream zs {};
    if (deflateInit2(&zs, level, Z_DEFLATED, gzipHeader ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // zlib keeps a pointer to this header and reads it during deflate(), so it has to live as long
    // as the loop below.
    gz_header header {};
    if (gzipHeader) {
        header.time = 0;
        header.os = 3; // Unix
        deflateSetHeader(&zs, &header);
    }

    QByteArray out;
    const char *in = data.constData();
    qsizetype inLeft = data.size();
    char buffer[Chunk];
    int rc = Z_OK;
    do {
        if (zs.avail_in == 0 && inLeft > 0) {
            uInt feed = uInt(std::min<qsizetype>(inLeft, MaxFeed));
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
            zs.avail_in = feed;
            in += feed;
            inLeft -= feed;
        }
        // inLeft is already reduced by the piece just handed over, so Z_FINISH goes with the last
        // piece and stays set in later rounds, as zlib requires once finishing has begun.
        const int flush = inLeft == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = uInt(Chunk);
        rc = deflate(&zs, flush);
        out.append(buffer, Chunk - qsizetype(zs.avail_out));
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Lives on the heap at a fixed address, because zlib keeps pointers to both the z_stream and the
// header.
struct CompressingByteStream::State {
    z_stream zs {};
    gz_header header {};
    std::function<bool(const char *, qsizetype)> out;
    // Tells the destructor whether there is zlib state to release. It stays true after a later
    // failure, unlike failed, which once set is never cleared.
    bool ready = false;
    bool failed = false;
    char buffer[Chunk];
};

// Uses the same deflate settings as the one-call function, on which the equality of their bytes
// rests. A failed start does not throw; it shows as false from write() and finish().
CompressingByteStream::CompressingByteStream(std::function<bool(const char *, qsizetype)> out, bool gzipHeader, int level)
    : m_state(std::make_unique<State>())
{
    if (level < -1 || level > 9)
        level = Z_DEFAULT_COMPRESSION;
    m_state->out = std::move(out);
    m_state->ready = deflateInit2(&m_state->zs, level, Z_DEFLATED, gzipHeader ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    m_state->failed = !m_state->ready;
    if (m_state->ready && gzipHeader) {
        m_state->header.time = 0;
        m_state->header.os = 3; // Unix
        deflateSetHeader(&m_state->zs, &m_state->header);
    }
}

CompressingByteStream::~CompressingByteStream()
{
    if (m_state->ready)
        deflateEnd(&m_state->zs);
}

bool CompressingByteStream::deflateSome(int flush)
{
    State &st = *m_state;
    int rc = Z_OK;
    // Without Z_FINISH, a completely filled buffer may mean that more output is pending, so the
    // loop repeats until there is room left over; by then the input is used up too. With Z_FINISH
    // it runs until zlib reports the end of the stream.
    do {
        st.zs.next_out = reinterpret_cast<Bytef *>(st.buffer);
        st.zs.avail_out = uInt(Chunk);
        rc = deflate(&st.zs, flush);
        const qsizetype made = Chunk - qsizetype(st.zs.avail_out);
        if (rc == Z_STREAM_ERROR || (made > 0 && !st.out(st.buffer, made)))
            return !(st.failed = true);
    } while (flush == Z_FINISH ? rc == Z_OK || rc == Z_BUF_ERROR : st.zs.avail_out == 0);
    if (flush == Z_FINISH && rc != Z_STREAM_END)
        st.failed = true;
    return !st.failed;
}

bool CompressingByteStream::write(const char *bytes, qsizetype size)
{
    while (!m_state->failed && size > 0) {
        const uInt feed = uInt(std::min<qsizetype>(size, MaxFeed));
        m_state->zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes));
        m_state->zs.avail_in = feed;
        bytes += feed;
        size -= feed;
        // The whole piece is consumed before this returns, so the caller's bytes are not needed
        // after write(). The answer can be ignored since the loop condition looks at failed.
        deflateSome(Z_NO_FLUSH);
    }
    return !m_state->failed;
}

bool CompressingByteStream::finish()
{
    if (m_state->failed)
        return false;
    // No new input, only what zlib still holds and the trailer. This belongs after the last
    // write(); without it the stream has no end.
    m_state->zs.next_in = nullptr;
    m_state->zs.avail_in = 0;
    return deflateSome(Z_FINISH);
}

QString base64EncodedString(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

std::optional<QByteArray> dataFromBase64String(const QString &text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        // Must come before the narrowing to char: U+0141 would otherwise be cut to 0x41 and pass
        // for the letter A.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        compact.append(char(c.unicode()));
    }
    // Four characters carry three bytes, so two or three left over still hold whole bytes, while
    // one holds just six bits.
    if (compact.size() % 4 == 1)
        return std::nullopt; // a lone sixth of a byte: cut off or damaged
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace platform
