/*
 * Pins down conversion between QString and bytes in many encodings, strict and lossy. Strict calls
 * return an optional and, on failure, fill an EncodingFailure whose index counts UTF-16 units when
 * encoding and bytes when decoding. Lossy calls put a substitute in place of what cannot be
 * converted. Further tests cover byte order marks, which can choose the encoding and are dropped
 * from the text, and the mapping between CF numbers, string-class numbers, IANA names and stored
 * default values. The tests share no state beyond one sample string.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/TextEncoding.h"

using namespace platform;

namespace {
// é at index 3 fits ISO Latin 1 but € at index 5 does not, so one string serves both the round
// trips and the failures.
const QString cafeEuro = QStringLiteral("caf\u00e9 \u20ac");
}

TEST(TextEncoding, RoundTripsWhereRepresentable)
{
    struct Case {
        CFStringEncoding encoding;
        QByteArray bytes;
    };
    // The UTF-16 and UTF-32 bytes hold zeros, so their lengths are given: six characters make 12
    // and 24 bytes. With the byte order named in the encoding, no mark is written in front.
    const Case cases[] = {
        {CFStringEncodingUTF8, "caf\xC3\xA9 \xE2\x82\xAC"},
        {CFStringEncodingMacRoman, "caf\x8E \xDB"},
        {CFStringEncodingWindowsLatin1, "caf\xE9 \x80"},
        {CFStringEncodingISOLatin9, "caf\xE9 \xA4"},
        {CFStringEncodingUTF16BE, QByteArray("\0c\0a\0f\0\xE9\0 \x20\xAC", 12)},
        {CFStringEncodingUTF32LE, QByteArray("c\0\0\0a\0\0\0f\0\0\0\xE9\0\0\0 \0\0\0\xAC\x20\0\0", 24)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(TextEncoding::nameOfEncoding(c.encoding).toStdString());
        EncodingFailure failure;
        const auto bytes = TextEncoding::encode(cafeEuro, c.encoding, &failure);
        ASSERT_TRUE(bytes.has_value()) << failure.message.toStdString();
        EXPECT_EQ(*bytes, c.bytes);
        EXPECT_EQ(TextEncoding::decode(c.bytes, c.encoding).value_or(QString()), cafeEuro);
    }
    // Characters outside the basic plane travel as surrogate pairs.
    const QString face = QStringLiteral("\U0001F600");
    // One character, two UTF-16 units. The UTF16 form without a stated order adds a mark when
    // encoding, which decoding must take off again.
    for (CFStringEncoding e : {CFStringEncodingUTF8, CFStringEncodingUTF16, CFStringEncodingUTF32BE})
        EXPECT_EQ(TextEncoding::decode(TextEncoding::encode(face, e).value(), e).value(), face);
}

TEST(TextEncoding, StrictEncodingNamesTheFirstCharacterItCannotHold)
{
    EncodingFailure failure;
    EXPECT_FALSE(TextEncoding::encode(cafeEuro, ISOLatin1StringEncoding, &failure).has_value());
    EXPECT_EQ(failure.index, 5);
    EXPECT_EQ(failure.character, U'\u20ac');
    EXPECT_TRUE(failure.message.contains(QStringLiteral("\u20ac"))) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(QLatin1String("U+20AC")));
    EXPECT_TRUE(failure.message.contains(QLatin1String("ISO Latin 1")));

    // Through iconv, and past a surrogate pair: the index counts UTF-16 units.
    EXPECT_FALSE(TextEncoding::encode(QStringLiteral("\u00e9\U0001F600x"), CFStringEncodingWindowsLatin1, &failure));
    // é is unit 0 and the emoji's pair is units 1 and 2: the index names the first half, while the
    // character is the whole code point.
    EXPECT_EQ(failure.index, 1);
    EXPECT_EQ(failure.character, U'\U0001F600');

    EXPECT_FALSE(TextEncoding::encode(QStringLiteral("ok\u00e9"), ASCIIStringEncoding, &failure));
    EXPECT_EQ(failure.index, 2);
    // A lone surrogate is not text any Unicode form can carry.
    EXPECT_FALSE(TextEncoding::encode(QString(QChar(0xDC00)), CFStringEncodingUTF8, &failure));
    EXPECT_EQ(failure.index, 0);
}

TEST(TextEncoding, UTF8AtEveryLengthAndAroundSurrogates)
{
    // The accepted rows sit on the edges of the UTF-8 lengths: U+007F is the last one-byte
    // character, U+0080 to U+07FF take two bytes, U+0800 to U+FFFF three and U+10000 to U+10FFFF
    // four. In the refused rows the index is that of the unpaired half; in x D800 D800 DC00 it is
    // 1, because the second D800 pairs with DC00.
    const struct {
        QString text;
        QByteArray bytes; // empty: refused, at `index`
        qsizetype index;
    } cases[] = {
        {QString(QChar(0)) + QStringLiteral("\u007f"), QByteArray("\0\x7F", 2), 0},
        {QStringLiteral("\u0080\u07ff"), "\xC2\x80\xDF\xBF", 0},
        {QStringLiteral("\u0800\ufffd\ufffe\uffff"), "\xE0\xA0\x80\xEF\xBF\xBD\xEF\xBF\xBE\xEF\xBF\xBF", 0},
        {QStringLiteral("a\U00010000\U0010FFFFb"), "a\xF0\x90\x80\x80\xF4\x8F\xBF\xBF" "b", 0},
        {QStringLiteral("ab") + QChar(0xD800), {}, 2},                           // a first half at the end
        {QStringLiteral("\U0001F600") + QChar(0xDE00) + QStringLiteral("x"), {}, 2}, // a second half after a pair
        {QStringLiteral("x") + QChar(0xD800) + QChar(0xD800) + QChar(0xDC00), {}, 1},
        {QString(QChar(0xDC00)) + QChar(0xD800), {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toUcs4().size());
        EncodingFailure failure;
        const auto bytes = TextEncoding::encode(c.text, CFStringEncodingUTF8, &failure);
        // Empty bytes can stand for refusal because none of the texts is empty.
        if (c.bytes.isEmpty()) {
            EXPECT_FALSE(bytes.has_value());
            EXPECT_EQ(failure.index, c.index);
            continue;
        }
        ASSERT_TRUE(bytes.has_value()) << failure.message.toStdString();
        EXPECT_EQ(*bytes, c.bytes);
    }
    // Appending, as a writer going piece by piece does: the same bytes, or nothing on failure.
    for (const auto &c : cases) {
        // The prefix shows that existing content is kept. For a refused row c.bytes is empty, so
        // the expected result is the prefix alone, with no partial output from the characters
        // before the bad one.
        QByteArray out("before ");
        EXPECT_EQ(TextEncoding::encodeAppending(c.text, CFStringEncodingUTF8, out), !c.bytes.isEmpty());
        EXPECT_EQ(out, QByteArray("before ") + c.bytes);
    }
    QByteArray latin("x");
    EXPECT_TRUE(TextEncoding::encodeAppending(cafeEuro, CFStringEncodingWindowsLatin1, latin));
    EXPECT_EQ(latin, QByteArray("xcaf\xE9 \x80"));
    EXPECT_EQ(TextEncoding::encodeLossy(QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("\u00e9"), CFStringEncodingUTF8, '_'),
              QByteArray("a_\xC3\xA9"));
}

TEST(TextEncoding, LossyConversionSubstitutes)
{
    EXPECT_EQ(TextEncoding::encodeLossy(cafeEuro, CFStringEncodingISOLatin1), QByteArray("caf\xE9 ?"));
    // The pair for U+1F600 gives one substitute, not one for each half.
    EXPECT_EQ(TextEncoding::encodeLossy(QStringLiteral("a\U0001F600b\u20ac"), CFStringEncodingWindowsLatin2, '_'),
              QByteArray("a_b\x80"));
    // A lead byte cut off at the end, C3, becomes one replacement character, just as the
    // impossible FF does. Byte 81 has no character in Windows Latin 1. The literals are split
    // because a following b would be read as part of the hex escape.
    EXPECT_EQ(TextEncoding::decodeLossy("a\xFF" "b\xC3", CFStringEncodingUTF8), QStringLiteral("a\uFFFDb\uFFFD"));
    EXPECT_EQ(TextEncoding::decodeLossy("a\x81" "b", CFStringEncodingWindowsLatin1), QStringLiteral("a\uFFFDb"));
}

// UTF-8 goes across runs of ASCII whole: what comes between and after them
// still decodes, or fails at its own byte, as a character at a time did.
TEST(TextEncoding, UTF8RunsOfASCIIDecodeWholeAndTheBadByteIsStillFound)
{
    const QByteArray run(70000, 'a');
    EXPECT_EQ(TextEncoding::decode(run + "caf\xC3\xA9\t\xF0\x9F\x98\x80" + QByteArray(1, '\0') + "z", CFStringEncodingUTF8),
              QString::fromLatin1(run) + QStringLiteral("caf\u00e9\t\U0001F600") + QChar(0) + QStringLiteral("z"));
    EXPECT_EQ(TextEncoding::decode("\xEF\xBB\xBF" + run, CFStringEncodingUTF8), QString::fromLatin1(run));
    EncodingFailure failure;
    EXPECT_FALSE(TextEncoding::decode(run + "\xC3\xA9ok\xE9 later", CFStringEncodingUTF8, &failure));
    // After the run come two bytes for é, then o and k, so the bad byte is at 70000 + 4. E9 opens
    // a three-byte sequence, but a space follows it.
    EXPECT_EQ(failure.index, run.size() + 4);
    EXPECT_EQ(failure.character, 0xE9u);
    EXPECT_EQ(TextEncoding::decodeLossy(run + "\xFF" "b", CFStringEncodingUTF8), QString::fromLatin1(run) + QStringLiteral("\uFFFDb"));
}

TEST(TextEncoding, StrictDecodingReportsTheBadByte)
{
    EncodingFailure failure;
    EXPECT_FALSE(TextEncoding::decode("ab\xC3(", CFStringEncodingUTF8, &failure));
    // The lead byte C3 is reported, not the ( that fails to continue it, so the index is 2.
    EXPECT_EQ(failure.index, 2);
    EXPECT_EQ(failure.character, 0xC3u);
    EXPECT_FALSE(TextEncoding::decode("\xED\xA0\x80", CFStringEncodingUTF8, &failure)); // encoded surrogate
    EXPECT_FALSE(TextEncoding::decode("\xC0\xAF", CFStringEncodingUTF8, &failure));     // overlong
    EXPECT_FALSE(TextEncoding::decode("x\x80", CFStringEncodingASCII, &failure));
    EXPECT_EQ(failure.index, 1);
    EXPECT_FALSE(TextEncoding::decode("ab\x81", CFStringEncodingShiftJIS, &failure)); // cut short
    EXPECT_FALSE(failure.message.isEmpty());
    EXPECT_FALSE(TextEncoding::decode(QByteArray("\xD8\x00", 2), CFStringEncodingUTF16BE, &failure));
    // Every byte is Mac OS Roman, so anything decodes.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const auto text = TextEncoding::decode(all, CFStringEncodingMacRoman);
    ASSERT_TRUE(text.has_value());
    // Getting the same 256 bytes back also shows that no two bytes share a character.
    EXPECT_EQ(TextEncoding::encode(*text, CFStringEncodingMacRoman).value(), all);
    // Empty input is a success with an empty string, not a failure.
    EXPECT_EQ(TextEncoding::decode(QByteArray(), CFStringEncodingUTF16).value(), QString());
}

TEST(TextEncoding, ByteOrderMarks)
{
    qsizetype length = -1;
    EXPECT_EQ(TextEncoding::encodingOfByteOrderMark(QByteArray("\xFE\xFF\0a", 4), &length), CFStringEncodingUTF16BE);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(TextEncoding::encodingOfByteOrderMark(QByteArray("\xFF\xFE" "a\0", 4)), CFStringEncodingUTF16LE);
    // FF FE also begins the UTF-32LE mark, so the two zero bytes after it decide; testing the
    // shorter mark first would answer UTF-16LE.
    EXPECT_EQ(TextEncoding::encodingOfByteOrderMark(QByteArray("\xFF\xFE\0\0", 4)), CFStringEncodingUTF32LE);
    EXPECT_EQ(TextEncoding::encodingOfByteOrderMark("\xEF\xBB\xBFx", &length), CFStringEncodingUTF8);
    EXPECT_EQ(length, 3);
    // Half a mark is no mark, and length is reset to 0 so that the 3 from the call before does not
    // linger.
    EXPECT_EQ(TextEncoding::encodingOfByteOrderMark("\xFE", &length), CFStringEncodingInvalidId);
    EXPECT_EQ(length, 0);

    // UTF-16 follows the mark either way and drops it; UTF-8 drops its mark too.
    EXPECT_EQ(TextEncoding::decode(QByteArray("\xFF\xFEh\0i\0", 6), CFStringEncodingUTF16).value(), QStringLiteral("hi"));
    EXPECT_EQ(TextEncoding::decode(QByteArray("\xFE\xFF\0h\0i", 6), CFStringEncodingUTF16).value(), QStringLiteral("hi"));
    // Without a mark UTF-16 is read as big-endian whatever the host's order: 00 68 00 69 is "hi".
    EXPECT_EQ(TextEncoding::decode(QByteArray("\0h\0i", 4), CFStringEncodingUTF16).value(), QStringLiteral("hi"));
    EXPECT_EQ(TextEncoding::decode("\xEF\xBB\xBFok", CFStringEncodingUTF8).value(), QStringLiteral("ok"));
    // Written UTF-16 carries a mark so any reader knows its order.
    EXPECT_EQ(TextEncoding::encodingOfByteOrderMark(TextEncoding::encode(QStringLiteral("x"), UTF16StringEncoding).value()),
              QSysInfo::ByteOrder == QSysInfo::BigEndian ? CFStringEncodingUTF16BE : CFStringEncodingUTF16LE);
}

TEST(TextEncoding, NumbersAndNames)
{
    struct Case {
        StringEncoding ns;
        CFStringEncoding cf;
        const char *iana;
    };
    const Case cases[] = {
        {ASCIIStringEncoding, CFStringEncodingASCII, "us-ascii"},
        {UTF8StringEncoding, CFStringEncodingUTF8, "utf-8"},
        {ISOLatin1StringEncoding, CFStringEncodingISOLatin1, "iso-8859-1"},
        {MacOSRomanStringEncoding, CFStringEncodingMacRoman, "macintosh"},
        {UTF16StringEncoding, CFStringEncodingUTF16, "utf-16"},
        {WindowsCP1252StringEncoding, CFStringEncodingWindowsLatin1, "windows-1252"},
        {UTF16BigEndianStringEncoding, CFStringEncodingUTF16BE, "utf-16be"},
        {UTF32LittleEndianStringEncoding, CFStringEncodingUTF32LE, "utf-32le"},
        {ShiftJISStringEncoding, CFStringEncodingDOSJapanese, "cp932"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iana);
        // Each row must map both ways, so a number may not be shared between two rows. The name is
        // looked up in upper case to show that case does not matter.
        EXPECT_EQ(TextEncoding::convertNSStringEncodingToEncoding(c.ns), c.cf);
        EXPECT_EQ(TextEncoding::convertEncodingToNSStringEncoding(c.cf), c.ns);
        EXPECT_EQ(TextEncoding::convertEncodingToIANACharSetName(c.cf), QLatin1String(c.iana));
        EXPECT_EQ(TextEncoding::convertIANACharSetNameToEncoding(QString::fromLatin1(c.iana).toUpper()), c.cf);
        EXPECT_TRUE(TextEncoding::isEncodingAvailable(c.cf));
        EXPECT_FALSE(TextEncoding::nameOfEncoding(c.cf).isEmpty());
    }
    // Encodings without a number of their own in the string class's numbering.
    EXPECT_EQ(TextEncoding::convertEncodingToNSStringEncoding(CFStringEncodingKOI8_R), StringEncoding(0x80000A02));
    EXPECT_EQ(TextEncoding::convertNSStringEncodingToEncoding(StringEncoding(0x80000A02)), CFStringEncodingKOI8_R);
    EXPECT_EQ(TextEncoding::convertIANACharSetNameToEncoding(QStringLiteral("latin1")), CFStringEncodingISOLatin1);
    EXPECT_EQ(TextEncoding::convertIANACharSetNameToEncoding(QStringLiteral("no-such-set")), CFStringEncodingInvalidId);
    EXPECT_TRUE(TextEncoding::availableEncodings().contains(CFStringEncodingMacRoman));
    EXPECT_FALSE(TextEncoding::isEncodingAvailable(CFStringEncodingMacSymbol));
}

TEST(TextEncoding, DefaultsFormRoundTripsAndUnknownValuesGiveMinusOne)
{
    for (CFStringEncoding e : TextEncoding::availableEncodings())
        EXPECT_EQ(TextEncoding::encodingForDefaultValue(TextEncoding::defaultValueForEncoding(e)), e) << quint32(e);
    EXPECT_EQ(TextEncoding::encodingForDefaultValue(QStringLiteral("30")), CFStringEncodingInvalidId); // no CF code 30
    // 134217984 is 0x08000100, the CF number of UTF-8, here passed as a number and not as a
    // string.
    EXPECT_EQ(TextEncoding::encodingForDefaultValue(134217984), CFStringEncodingUTF8);
    EXPECT_EQ(TextEncoding::encodingForDefaultValue(QVariant()), CFStringEncodingInvalidId);
    EXPECT_EQ(TextEncoding::encodingForDefaultValue(QStringLiteral("klingon")), CFStringEncodingInvalidId);
    EXPECT_EQ(quint32(TextEncoding::encodingForDefaultValue(QStringLiteral("klingon"))), quint32(-1));
}

TEST(TextEncoding, StatefulEncodingsAreFlushed)
{
    const QString text = QStringLiteral("\u65e5\u672c");
    const auto bytes = TextEncoding::encode(text, CFStringEncodingISO_2022_JP);
    ASSERT_TRUE(bytes.has_value());
    // ISO-2022-JP switches character sets with escape sequences. If the closing one were missing,
    // ASCII bytes appended later would be read as halves of Japanese characters.
    EXPECT_TRUE(bytes->endsWith("\x1B(B")); // back to ASCII at the end
    EXPECT_EQ(TextEncoding::decode(*bytes, ISO2022JPStringEncoding).value(), text);
}

TEST(TextEncoding, DecodingUsesAByteOrderMarkBeforeTheFallback)
{
    EXPECT_EQ(TextEncoding::decodeUsingByteOrderMark(QByteArray("\xFE\xFF\0h\x20\xAC", 6), CFStringEncodingMacRoman).value(),
              QStringLiteral("h\u20ac"));
    // Mac OS Roman would read C3 A9 as two characters; a single é shows that the mark won over the
    // fallback.
    EXPECT_EQ(TextEncoding::decodeUsingByteOrderMark("\xEF\xBB\xBF\xC3\xA9", CFStringEncodingMacRoman).value(),
              QStringLiteral("\u00e9"));
    EXPECT_EQ(TextEncoding::decodeUsingByteOrderMark("caf\x8E", CFStringEncodingMacRoman).value(), QStringLiteral("caf\u00e9"));
    EncodingFailure failure;
    EXPECT_FALSE(TextEncoding::decodeUsingByteOrderMark("caf\x8E", CFStringEncodingUTF8, &failure));
    // 8E can only continue a UTF-8 sequence, so it fails at its own index.
    EXPECT_EQ(failure.index, 3);
    EXPECT_TRUE(TextEncoding::isEncodingAvailable(TextEncoding::systemEncoding()));
}
