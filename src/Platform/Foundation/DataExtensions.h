#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// gzip and Base64 helpers on raw data. zlib underneath.
namespace platform {

// Name of the exception decompressedData() raises on damaged or oversized input.
extern const QString DataDecompressionException; // "VFDataDecompressionException"

// True when the data starts like a gzip stream (magic bytes and deflate method).
bool mightBeCompressed(const QByteArray &data);

// Inflates a gzip stream (several members are read one after the other) or a
// zlib stream. Raises DataDecompressionException when the data is damaged,
// truncated, or would grow past decompressedSizeLimit().
QByteArray decompressedData(const QByteArray &data);
// The same without raising: nullopt and a reason on failure.
std::optional<QByteArray> decompressedData(const QByteArray &data, QString *error);
// The same with a limit of the caller's (a format with its own bound).
std::optional<QByteArray> decompressedData(const QByteArray &data, qint64 limit, QString *error);

// Deflates at `level` (-1 = zlib's default, 0..9). With a gzip header the
// result is a gzip member with no file name and a zero modification time, so
// the same input always gives the same bytes; without it, a zlib stream.
QByteArray compressedDataWithGzipHeaderCompressionLevel(const QByteArray &data, bool gzipHeader, int level);

// The same deflating for data handed over piece by piece, the compressed bytes
// handed on to `out` as they come: the same bytes as the whole data would
// give. write() and finish() answer false once `out` or zlib has failed.
class CompressingByteStream {
public:
    CompressingByteStream(std::function<bool(const char *, qsizetype)> out, bool gzipHeader, int level);
    ~CompressingByteStream();
    CompressingByteStream(const CompressingByteStream &) = delete;
    CompressingByteStream &operator=(const CompressingByteStream &) = delete;
    bool write(const char *bytes, qsizetype size);
    bool finish();

private:
    struct State;
    bool deflateSome(int flush);
    std::unique_ptr<State> m_state;
};

// Upper bound on what decompressedData() produces. Guards against small
// inputs that inflate to gigabytes; tests lower it.
qint64 decompressedSizeLimit();
void setDecompressedSizeLimit(qint64 bytes);
constexpr qint64 DefaultDecompressedSizeLimit = qint64(1) << 30;

// Standard Base64 without line breaks.
QString base64EncodedString(const QByteArray &data);
// Decodes standard Base64; whitespace (line breaks of wrapped text) is
// ignored, anything else that is not Base64 makes it fail with nullopt.
std::optional<QByteArray> dataFromBase64String(const QString &text);

} // namespace platform
