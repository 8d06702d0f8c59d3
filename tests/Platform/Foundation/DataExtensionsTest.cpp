/*
 * Packs sample text as gzip and zlib, unpacks it and compares, and does the same for Base64 text.
 * The one-shot compressor is the yardstick for the streaming one, and the system's gzip tool
 * judges both directions from outside. Unpacking has two forms: given a place for the reason it
 * reports failure in its result, without one it throws. The size limit is shared by the whole
 * process, so the test that lowers it goes through a guard.
 */
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

using namespace platform;

namespace {

// Rows differ only in their number, so the text packs far below the quarter of its size that the
// round trip test demands. Each row is 28 bytes plus its digits, 62890 bytes in all.
QByteArray sampleText()
{
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "<item id=\"" + QByteArray::number(i) + "\">row text</item>\n";
    return text;
}

// Runs a tool with input on stdin; nullopt when it is not installed or fails.
std::optional<QByteArray> runTool(const QString &program, const QStringList &args, const QByteArray &input)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return std::nullopt;
    p.write(input);
    // End of input is what lets a filter such as gzip finish; without it waitForFinished() would
    // sit out its 60 seconds.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// Saves the limit before the constructor body changes it and puts it back on scope exit, also when
// an ASSERT leaves the test early.
class LimitGuard {
public:
    explicit LimitGuard(qint64 limit) : m_saved(decompressedSizeLimit()) { setDecompressedSizeLimit(limit); }
    ~LimitGuard() { setDecompressedSizeLimit(m_saved); }

private:
    qint64 m_saved;
};

} // namespace

TEST(DataExtensions, CompressedDataRoundTripsAndIsDeterministic)
{
    const QByteArray text = sampleText();
    const QByteArray gz = compressedDataWithGzipHeaderCompressionLevel(text, true, -1);
    ASSERT_FALSE(gz.isEmpty());
    EXPECT_LT(gz.size(), text.size() / 4);
    EXPECT_TRUE(mightBeCompressed(gz));
    EXPECT_FALSE(mightBeCompressed(text));
    // Zero modification time: bytes 4..7 of the header.
    EXPECT_EQ(gz.mid(4, 4), QByteArray(4, '\0'));
    EXPECT_EQ(gz, compressedDataWithGzipHeaderCompressionLevel(text, true, -1));
    EXPECT_EQ(decompressedData(gz), text);

    const QByteArray zlib = compressedDataWithGzipHeaderCompressionLevel(text, false, 9);
    // A no from mightBeCompressed() does not mean the data cannot be unpacked: zlib data lacks the
    // gzip signature and still unpacks.
    EXPECT_FALSE(mightBeCompressed(zlib));
    EXPECT_EQ(decompressedData(zlib), text);

    const QByteArray empty = compressedDataWithGzipHeaderCompressionLevel(QByteArray(), true, -1);
    EXPECT_TRUE(mightBeCompressed(empty));
    EXPECT_EQ(decompressedData(empty), QByteArray());
}

TEST(DataExtensions, CompressingInPiecesGivesTheSameBytes)
{
    // 2515600 bytes, so even the largest piece, 1048576 bytes, takes three writes.
    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += sampleText();
    for (const bool gzip : {true, false}) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), qsizetype(1 << 20)}) {
            SCOPED_TRACE(piece);
            QByteArray out;
            int outputs = 0;
            CompressingByteStream stream([&](const char *bytes, qsizetype size) {
                out.append(bytes, size);
                ++outputs;
                return true;
            }, gzip, -1);
            const qsizetype whole = piece == 1 ? 5000 : text.size(); // a byte at a time for a stretch only
            // The last piece is cut to what remains: in steps of 7 the final write carries 3
            // bytes.
            for (qsizetype at = 0; at < whole; at += piece)
                ASSERT_TRUE(stream.write(text.constData() + at, std::min(piece, whole - at)));
            ASSERT_TRUE(stream.finish());
            EXPECT_EQ(out, compressedDataWithGzipHeaderCompressionLevel(text.left(whole), gzip, -1));
            EXPECT_GT(outputs, 0);
        }
    }

    // Where the bytes go gives up: so does the stream.
    CompressingByteStream refused([](const char *, qsizetype) { return false; }, true, -1);
    // Output may be held back until finish(), so either call may be the one to report the refusal.
    EXPECT_FALSE(refused.write(text.constData(), text.size()) && refused.finish());
}

TEST(DataExtensions, GzipToolReadsWhatWeWriteAndWeReadWhatItWrites)
{
    const QByteArray text = sampleText();
    auto unpacked = runTool(QStringLiteral("gzip"), {QStringLiteral("-dc")},
                            compressedDataWithGzipHeaderCompressionLevel(text, true, -1));
    if (!unpacked)
        FAIL() << "gzip is not installed";
    EXPECT_EQ(*unpacked, text);

    auto packed = runTool(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-9")}, text);
    ASSERT_TRUE(packed);
    EXPECT_TRUE(mightBeCompressed(*packed));
    EXPECT_EQ(decompressedData(*packed), text);

    // Two members back to back, as `cat a.gz b.gz` makes them.
    EXPECT_EQ(decompressedData(*packed + compressedDataWithGzipHeaderCompressionLevel("tail", true, 1)), text + "tail");
}

TEST(DataExtensions, DamagedAndTruncatedDataRaises)
{
    const QByteArray gz = compressedDataWithGzipHeaderCompressionLevel(sampleText(), true, -1);
    // Bytes 20 and 21 lie past the ten header bytes, so the data still looks like gzip and has to
    // fail while unpacking.
    QByteArray damaged = gz;
    damaged[20] = char(damaged[20] ^ 0x55);
    damaged[21] = char(damaged[21] ^ 0x55);
    const struct {
        const char *what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", gz.left(10)},
        {"truncated", gz.left(gz.size() / 2)},
        {"damaged", damaged},
        {"not compressed", QByteArray("plain text, no header")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        EXPECT_FALSE(decompressedData(c.data, &why));
        EXPECT_FALSE(why.isEmpty());
        try {
            decompressedData(c.data);
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            EXPECT_EQ(e.name(), DataDecompressionException);
        }
    }
}

TEST(DataExtensions, BombPastTheLimitIsRefused)
{
    const QByteArray zeros(4 * 1024 * 1024, '\0');
    const QByteArray bomb = compressedDataWithGzipHeaderCompressionLevel(zeros, true, 9);
    ASSERT_LT(bomb.size(), 8 * 1024); // small input, large output
    // A quarter of what the data unpacks to. The limit is raised to the exact size further down,
    // and the guard still restores the value from before the test.
    LimitGuard limit(1024 * 1024);
    QString why;
    EXPECT_FALSE(decompressedData(bomb, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("limit"))) << why.toStdString();
    // Exactly at the limit is fine.
    setDecompressedSizeLimit(zeros.size());
    EXPECT_EQ(decompressedData(bomb).size(), zeros.size());
}

TEST(DataExtensions, RandomDataRoundTrips)
{
    const quint32 seed = 20261212;
    std::cout << "seed " << seed << std::endl;
    QRandomGenerator rng(seed);
    for (int round = 0; round < 20; ++round) {
        QByteArray data(int(rng.bounded(200000)), Qt::Uninitialized);
        for (char &c : data)
            c = char(rng.bounded(round % 2 ? 256 : 4)); // noise, then compressible
        // Gives -1, zlib's default level, up to 9.
        const int level = int(rng.bounded(11)) - 1;
        EXPECT_EQ(decompressedData(compressedDataWithGzipHeaderCompressionLevel(data, round % 3 != 0, level)), data)
            << "round " << round << " level " << level;
    }
}

TEST(DataExtensions, Base64)
{
    // The literal is split so that the \xff escape does not swallow the "a" that follows, itself a
    // hex digit. The length is given because the first byte is NUL.
    const QByteArray bytes("\x00\x01\xfe\xff" "alias record", 16);
    const QString text = base64EncodedString(bytes);
    EXPECT_EQ(dataFromBase64String(text), bytes);
    // Wrapped text as XML writers leave it.
    QString wrapped = text;
    wrapped.insert(8, QStringLiteral("\n  "));
    EXPECT_EQ(dataFromBase64String(wrapped), bytes);
    EXPECT_EQ(dataFromBase64String(QString()), QByteArray());
    // Refused in turn: a character outside the alphabet, one outside ASCII, and a fifth character
    // alone in its group, whose six bits make no byte.
    EXPECT_FALSE(dataFromBase64String(QStringLiteral("AAEC*AAA")));
    EXPECT_FALSE(dataFromBase64String(QStringLiteral("AAE\u00e9")));
    EXPECT_FALSE(dataFromBase64String(QStringLiteral("AAECA")));
}
