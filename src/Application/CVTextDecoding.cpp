#include "Application/CVTextDecoding.h"

#include "Platform/Foundation/TextEncoding.h"

#include <QCryptographicHash>
#include <QIODevice>

#include <algorithm>

#define XXH_INLINE_ALL
#include <xxhash.h>

using platform::CFStringEncoding;
using platform::TextEncoding;

namespace {

bool isWideUnicodeForm(CFStringEncoding encoding)
{
    switch (encoding) {
    case platform::CFStringEncodingUTF16:
    case platform::CFStringEncodingUTF16BE:
    case platform::CFStringEncodingUTF16LE:
    case platform::CFStringEncodingUTF32:
    case platform::CFStringEncodingUTF32BE:
    case platform::CFStringEncodingUTF32LE:
        return true;
    default:
        return false;
    }
}

bool hasNonASCIIByte(const QByteArray &data)
{
    for (const char c : data)
        if (uchar(c) >= 0x80)
            return true;
    return false;
}

// How well a decoding reads letters inside words: characters beyond ASCII
// that decode as lowercase letters after an ASCII letter count for it,
// capitals after a lowercase ASCII letter ("CafÈ") against it. One byte a
// character.
int lettersInWords(const QByteArray &data, const QString &text)
{
    int score = 0;
    for (qsizetype i = 1; i < data.size() && i < text.size(); ++i) {
        const char before = data[i - 1];
        if (uchar(data[i]) < 0x80)
            continue;
        if (text[i].isLower() && ((before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z')))
            ++score;
        else if (text[i].isUpper() && before >= 'a' && before <= 'z')
            --score;
    }
    return score;
}

// UTF-16 without a mark, as some Windows tools write it: text whose
// characters are mostly Latin has a zero byte in every other place (in at
// least half its characters, taken here), and no other text a person writes
// holds zero bytes. The side of the zeros gives the byte order.
std::optional<CFStringEncoding> unmarkedUTF16(const QByteArray &data)
{
    if (data.size() < 2 || data.size() % 2 != 0)
        return std::nullopt;
    const qsizetype length = std::min<qsizetype>(data.size(), 64 * 1024);
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < length; ++i)
        if (data[i] == 0)
            ++(i % 2 ? odd : even);
    const qsizetype characters = length / 2;
    if (odd * 2 >= characters && odd > even * 4)
        return platform::CFStringEncodingUTF16LE;
    if (even * 2 >= characters && even > odd * 4)
        return platform::CFStringEncodingUTF16BE;
    return std::nullopt;
}

} // namespace

namespace {
std::optional<QString> decodeText(const QByteArray &data, const QVariant &defaultEncodingValue, CVTextFileForm &form);
} // namespace

std::optional<QString> CVDecodeTextData(const QByteArray &data, const QVariant &defaultEncodingValue,
                                        CVTextFileForm *form)
{
    CVTextFileForm read;
    std::optional<QString> text = decodeText(data, defaultEncodingValue, read);
    if (text && form) {
        const qsizetype newline = text->indexOf(QLatin1Char('\n'));
        if (newline > 0 && text->at(newline - 1) == QLatin1Char('\r'))
            read.lineBreak = QStringLiteral("\r\n");
        else if (newline < 0 && text->contains(QLatin1Char('\r')))
            read.lineBreak = QStringLiteral("\r");
        read.finalLineBreak = text->isEmpty() || text->endsWith(QLatin1Char('\n')) || text->endsWith(QLatin1Char('\r'));
        *form = read;
    }
    return text;
}

namespace {

std::optional<QString> decodeText(const QByteArray &data, const QVariant &defaultEncodingValue, CVTextFileForm &form)
{
    const auto as = [&form](CFStringEncoding encoding, std::optional<QString> text) {
        if (text)
            form.encoding = encoding;
        return text;
    };
    // A byte-order mark names its Unicode form beyond doubt; no default outranks it.
    if (const CFStringEncoding marked = TextEncoding::encodingOfByteOrderMark(data); marked != platform::CFStringEncodingInvalidId) {
        if (auto text = TextEncoding::decodeUsingByteOrderMark(data, platform::CFStringEncodingUTF8)) {
            form.byteOrderMark = true;
            return as(marked, text);
        }
    }
    if (const std::optional<CFStringEncoding> wide = unmarkedUTF16(data)) {
        if (auto text = TextEncoding::decode(data, *wide))
            return as(*wide, text);
    }
    const CFStringEncoding preferred = TextEncoding::encodingForDefaultValue(defaultEncodingValue);
    // An 8-bit default decodes any bytes, UTF-8 into mojibake among them;
    // bytes beyond ASCII that are valid UTF-8 are almost never anything else.
    if (preferred != platform::CFStringEncodingInvalidId && !isWideUnicodeForm(preferred) && hasNonASCIIByte(data)) {
        if (auto text = TextEncoding::decode(data, platform::CFStringEncodingUTF8))
            return as(platform::CFStringEncodingUTF8, text);
    }
    if (preferred != platform::CFStringEncodingInvalidId) {
        if (auto text = TextEncoding::decode(data, preferred))
            return as(preferred, text);
    }
    if (auto text = TextEncoding::decode(data, platform::CFStringEncodingUTF8))
        return as(platform::CFStringEncodingUTF8, text);
    // Eight-bit text from a Mac (Mac Roman) or from Windows and Linux (Windows
    // Latin 1, whose letters are ISO Latin 1's): "caf\xE9" is "café" in the
    // one and "cafÈ" in the other. The one that reads letters inside words
    // wins, Mac Roman when they read as many.
    std::optional<QString> macRoman = TextEncoding::decode(data, platform::CFStringEncodingMacRoman);
    const std::optional<QString> latin = TextEncoding::decode(data, platform::CFStringEncodingWindowsLatin1);
    if (latin && (!macRoman || lettersInWords(data, *latin) > lettersInWords(data, *macRoman)))
        return as(platform::CFStringEncodingWindowsLatin1, latin);
    return as(platform::CFStringEncodingMacRoman, macRoman);
}

} // namespace

struct CVTextBytesDigest::State {
    bool sha1;
    XXH3_state_t xxh3;
    QCryptographicHash legacy{QCryptographicHash::Sha1};
};

CVTextBytesDigest::CVTextBytesDigest(const QByteArray &like)
    : m_state(std::make_unique<State>())
{
    m_state->sha1 = like.size() == QCryptographicHash::hashLength(QCryptographicHash::Sha1);
    reset();
}

CVTextBytesDigest::~CVTextBytesDigest() = default;

void CVTextBytesDigest::reset()
{
    if (m_state->sha1)
        m_state->legacy.reset();
    else
        XXH3_64bits_reset(&m_state->xxh3);
}

void CVTextBytesDigest::addData(QByteArrayView bytes)
{
    if (m_state->sha1)
        m_state->legacy.addData(bytes);
    else
        XXH3_64bits_update(&m_state->xxh3, bytes.data(), size_t(bytes.size()));
}

bool CVTextBytesDigest::addData(QIODevice &device)
{
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 read = device.read(buffer.data(), buffer.size());
        if (read < 0)
            return false;
        if (read == 0)
            return device.atEnd();
        addData(QByteArrayView(buffer.constData(), read));
    }
}

QByteArray CVTextBytesDigest::result() const
{
    if (m_state->sha1)
        return m_state->legacy.result();
    // Big-endian, as XXH3's canonical form is written.
    XXH64_canonical_t canonical;
    XXH64_canonicalFromHash(&canonical, XXH3_64bits_digest(&m_state->xxh3));
    return QByteArray(reinterpret_cast<const char *>(canonical.digest), sizeof canonical.digest);
}

QByteArray CVTextBytesDigest::of(QByteArrayView bytes, const QByteArray &like)
{
    CVTextBytesDigest digest(like);
    digest.addData(bytes);
    return digest.result();
}
