/*
 * Checks reading of property lists from XML, binary and OpenStep text, and writing them as XML,
 * binary and description text. Input goes through read() or the serializer's string and file
 * calls, and the resulting tree is compared by difference(), which is stricter than variant
 * equality. sampleTree() is the common reference for the fixtures, the writers and the comparison
 * with Python's plistlib. For malformed binary input, binary() assembles objects byte by byte.
 * Refusals are judged by an invalid result together with a fragment of the error message.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QDateTime>
#include <QPointF>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace platform;

namespace {

QString fixturePath(const QString &name)
{
    // The variable takes precedence, so the executable can find the fixtures when the compiled-in
    // source path does not hold; without it, the directory of this source file is used.
    const QString root = qEnvironmentVariable("CORVEL_SOURCE_DIR");
    const QString dir = root.isEmpty() ? QFileInfo(QStringLiteral(__FILE__)).absolutePath()
                                       : root + QStringLiteral("/tests/Platform/Foundation");
    return dir + QStringLiteral("/fixtures/plist/") + name;
}

QByteArray fixture(const QString &name)
{
    QFile file(fixturePath(name));
    // A failed expectation does not stop the test, so a missing fixture is reported here and then
    // shows up again as an empty input.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// Type-strict comparison, dictionary order included; answers where they differ.
QString difference(const QVariant &a, const QVariant &b, const QString &path = QStringLiteral("root"))
{
    // The type is settled before the value, so an integer 3 and a string "3" count as different
    // even where QVariant could convert one to the other.
    const PropertyListType ta = propertyListType(a), tb = propertyListType(b);
    if (ta != tb)
        return path + QStringLiteral(": types differ (%1 / %2)").arg(a.typeName(), b.typeName());
    switch (ta) {
    case PropertyListType::Dictionary: {
        const auto da = PropertyListDictionary::fromVariant(a), db = PropertyListDictionary::fromVariant(b);
        // Compares the key lists with their order, because operator== on these dictionaries
        // ignores it. The loop below can then look up values by key.
        if (da.keys() != db.keys())
            return path + QStringLiteral(": keys differ (%1 / %2)").arg(da.keys().join(u','), db.keys().join(u','));
        // Stops at the first difference and extends the path on the way down, giving for instance
        // root["Numbers"][3] in the message.
        for (const auto &e : da) {
            const QString d = difference(e.second, db.value(e.first), path + QStringLiteral("[\"%1\"]").arg(e.first));
            if (!d.isEmpty())
                return d;
        }
        return {};
    }
    case PropertyListType::Array: {
        const auto la = propertyListArray(a), lb = propertyListArray(b);
        if (la.size() != lb.size())
            return path + QStringLiteral(": lengths differ (%1 / %2)").arg(la.size()).arg(lb.size());
        for (qsizetype i = 0; i < la.size(); ++i) {
            const QString d = difference(la[i], lb[i], path + QStringLiteral("[%1]").arg(i));
            if (!d.isEmpty())
                return d;
        }
        return {};
    }
    case PropertyListType::Real:
        // NaN is unequal to itself, so two NaN values need a case of their own to count as the
        // same.
        if (a.toDouble() == b.toDouble() || (std::isnan(a.toDouble()) && std::isnan(b.toDouble())))
            return {};
        break;
    case PropertyListType::Date:
        // Compared in UTC, so the same instant written in two time zones is equal.
        if (a.toDateTime().toUTC() == b.toDateTime().toUTC())
            return {};
        break;
    default:
        if (a == b)
            return {};
        break;
    }
    return path + QStringLiteral(": values differ (%1 / %2)").arg(a.toString(), b.toString());
}

// An empty text means that the trees match. Otherwise the failure message shows the path and both
// values.
#define EXPECT_SAME_TREE(a, b) EXPECT_EQ(difference((a), (b)).toStdString(), "")

// Keeps the entries in the order written, which the order-sensitive comparison depends on.
QVariant dict(std::initializer_list<PropertyListDictionary::Entry> entries)
{
    return PropertyListDictionary(entries).toVariant();
}

// The tree that the fixture generator gives plistlib.
QVariant sampleTree()
{
    // Takes every fifth byte value from 0 to 255, 52 bytes in all, so zero bytes and bytes above
    // 127 are both included.
    QByteArray data;
    for (int i = 0; i < 256; i += 5)
        data.append(char(i));
    QVariantList numbers;
    // The values sit at the edges of the 8, 16, 32 and 64 bit widths in which a binary list stores
    // integers, for example 255 and 256.
    for (qint64 n : {qint64(0), qint64(1), qint64(-1), qint64(255), qint64(256), qint64(65535), qint64(65536),
                     qint64(1) << 31, qint64(1) << 40, std::numeric_limits<qint64>::min(),
                     std::numeric_limits<qint64>::max()})
        numbers.append(n);
    // Lies above the largest qint64, so it must stay unsigned on the way through.
    numbers.append(std::numeric_limits<quint64>::max());
    QVariantList many;
    // The 300 different integers push the number of objects past 255, so binary references can no
    // longer be one byte wide. The array's count does not fit into one byte either.
    for (qint64 i = 1000; i < 1300; ++i)
        many.append(i);
    PropertyListDictionary manyKeys;
    // Inserted from key19 down to key00, so a reader or writer that sorts its keys would be
    // caught. Twenty entries are also too many for the four count bits in a binary marker.
    for (int i = 0; i < 20; ++i)
        manyKeys.insert(QStringLiteral("key%1").arg(19 - i, 2, 10, QLatin1Char('0')), qint64(i));
    // Changes here must be matched in the fixtures. Zebra stands before Apple to expose sorting,
    // and the emoji lies outside the 16 bit range and so needs a surrogate pair.
    return dict({
        {"Version", qint64(6)},
        {"Title", QStringLiteral("Caf\u00e9 \u20ac <&> \"quoted\"")},
        {"Emoji", QStringLiteral("\U0001F600 face")},
        {"Empty", QString()},
        {"Multiline", QStringLiteral("one\ntwo\tthree")},
        {"Zebra", true},
        {"Apple", false},
        {"Numbers", numbers},
        {"Reals", QVariantList{1.5, -0.25, 1e300, 3.0}},
        {"Date", QDateTime(QDate(2004, 2, 29), QTime(13, 45, 30), Qt::UTC)},
        {"Data", data},
        {"EmptyData", QByteArray()},
        {"Nested",
         dict({{"z", dict({{"deep", QVariantList{QVariantList(), dict({}), QVariantList{dict({{"x", QStringLiteral("y")}})}}}})},
               {"a", QVariantList{QStringLiteral("Caf\u00e9"), qint64(42), dict({{"k", QStringLiteral("v")}})}}})},
        {"EmptyArray", QVariantList()},
        {"EmptyDict", dict({})},
        {"Many", many},
        {"LongText", QStringLiteral("long ").repeated(60)},
        {"ManyKeys", manyKeys.toVariant()},
    });
}

QVariant read(const QByteArray &data, QString *error = nullptr, PropertyListFormat *format = nullptr,
              const PropertyListLimits &limits = {})
{
    // Format and error change places here: the tests mostly want the error, and can leave out the
    // rest.
    return PropertyListSerialization::propertyListWithData(data, format, error, limits);
}

} // namespace

TEST(PropertyList, ReadsWhatPlistlibWrites)
{
    for (const auto &[name, expectedFormat] : {std::pair{QStringLiteral("sample.xml"), PropertyListXMLFormat_v1_0},
                                               std::pair{QStringLiteral("sample.bplist"), PropertyListBinaryFormat_v1_0}}) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        // Starts with a format that neither fixture has, so the check below proves that the reader
        // filled it in.
        PropertyListFormat format = PropertyListOpenStepFormat;
        const QVariant tree = read(fixture(name), &error, &format);
        EXPECT_EQ(error.toStdString(), "");
        EXPECT_EQ(format, expectedFormat);
        EXPECT_SAME_TREE(tree, sampleTree());
    }
}

TEST(PropertyList, ReadsOpenStepText)
{
    QString error;
    PropertyListFormat format = PropertyListXMLFormat_v1_0;
    const QVariant tree = read(fixture(QStringLiteral("openstep.plist")), &error, &format);
    EXPECT_EQ(error.toStdString(), "");
    EXPECT_EQ(format, PropertyListOpenStepFormat);
    // OpenStep text has no number type, so Version is expected as the string "3" and not as an
    // integer.
    const QVariant expected = dict({
        {"Version", QStringLiteral("3")},
        {"Title", QStringLiteral("Caf\u00e9 \u20ac \"q\" back\\slash\ttab\nline")},
        {"unquoted", QStringLiteral("some_word.with-dots/and:colons$")},
        {"Data", QByteArray("\x0f\xa1\xb2\xc3\xff", 5)},
        {"List", QVariantList{QStringLiteral("one"), QStringLiteral("two"),
                              QVariantList{QStringLiteral("nested"), QString()}, dict({{"inner", QStringLiteral("value")}})}},
        {"Octal", QStringLiteral("AB")},
        {"single", QStringLiteral("single quoted")},
        {"Empty", dict({})},
        {"EmptyList", QVariantList()},
    });
    EXPECT_SAME_TREE(tree, expected);
}

TEST(PropertyList, ReadsStringsFilesInUTF16AndUTF8)
{
    const QVariant expected = dict({
        {"Open", QStringLiteral("\u00d6ffnen")},
        {"Save", QStringLiteral("Sichern \u20ac")},
        {"Quote", QStringLiteral("He said \"hi\"")},
        {"Same", QStringLiteral("Same")},
        {"Unquoted", QStringLiteral("value")},
    });
    for (const QString &name : {QStringLiteral("Localizable-utf16.strings"), QStringLiteral("Localizable-utf8.strings")}) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        const QVariant tree = PropertyListSerialization::propertyListWithContentsOfFile(fixturePath(name), nullptr, &error);
        EXPECT_EQ(error.toStdString(), "");
        EXPECT_SAME_TREE(tree, expected);
    }
    // The same decoded text goes through both string entry points, which must agree with the
    // result of reading the file.
    const QString text = QString::fromUtf8(fixture(QStringLiteral("Localizable-utf8.strings")));
    EXPECT_SAME_TREE(PropertyListSerialization::propertyListFromStringsFileFormat(text), expected);
    EXPECT_SAME_TREE(PropertyListSerialization::propertyListFromString(text), expected);
    // A strings file with nothing but a comment is an empty dictionary. Blank input to the general
    // reader is an error instead, as a later test shows.
    EXPECT_SAME_TREE(PropertyListSerialization::propertyListFromStringsFileFormat(QStringLiteral(" /* nothing */ ")),
                     dict({}));

    // UTF-16 without a byte-order mark, either order, and UTF-32 with one.
    QByteArray le, be, utf32("\xFF\xFE\0\0", 4);
    // Writes each 16 bit unit in three layouts: the euro sign U+20AC becomes AC 20, then 20 AC,
    // then AC 20 00 00. Padding units to four bytes is valid UTF-32 as long as the text contains
    // no surrogate pairs.
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        utf32.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8)).append(2, '\0');
    }
    // The first two arrays carry no mark, so their byte order has to be worked out from the
    // contents.
    for (const QByteArray &data : {le, be, utf32})
        EXPECT_SAME_TREE(read(data), expected);
}

TEST(PropertyList, DictionariesKeepFileOrderAndLastValueOfARepeatedKey)
{
    const QVariant tree = read("{ b = 1; a = (x, y); c = 2; b = 3; }");
    const auto d = PropertyListDictionary::fromVariant(tree);
    // The repeated key b keeps its first position but takes its last value, 3.
    EXPECT_EQ(d.keys(), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(d.value("b").toString(), "3");
    // Order does not count for equality.
    EXPECT_EQ(d, PropertyListDictionary({{"c", "2"}, {"a", QVariantList{"x", "y"}}, {"b", "3"}}));
}

TEST(PropertyList, WritesXMLThatReadsBackToTheSameTree)
{
    QString error;
    const QByteArray xml = PropertyListSerialization::dataWithPropertyList(sampleTree(), PropertyListXMLFormat_v1_0, &error);
    ASSERT_FALSE(xml.isEmpty()) << error.toStdString();
    // Pins down the exact start of the output, including the line break between the declaration
    // and the document type.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC"));
    EXPECT_SAME_TREE(read(xml), sampleTree());

    const QByteArray binary =
        PropertyListSerialization::dataWithPropertyList(sampleTree(), PropertyListBinaryFormat_v1_0, &error);
    ASSERT_FALSE(binary.isEmpty()) << error.toStdString();
    EXPECT_SAME_TREE(read(binary), sampleTree());

    // Carriage returns survive (a parser turns a literal one into a line feed).
    const QVariant cr = QVariantList{QStringLiteral("a\r\nb\rc")};
    EXPECT_SAME_TREE(read(PropertyListSerialization::dataWithPropertyList(cr, PropertyListXMLFormat_v1_0)), cr);
    // QVariantMap and QStringList are accepted on the way out.
    const QVariant map = QVariantMap{{"k", QStringList{"a", "b"}}, {"n", 3}};
    // The types narrow on the way through: the int returns as qint64 and the QStringList as a list
    // of variants.
    EXPECT_SAME_TREE(read(PropertyListSerialization::dataWithPropertyList(map, PropertyListXMLFormat_v1_0)),
                     dict({{"k", QVariantList{"a", "b"}}, {"n", qint64(3)}}));
}

TEST(PropertyList, WritingRefusesWhatTheFormatCannotHold)
{
    struct Case {
        const char *what;
        QVariant value;
        const char *mentions;
    };
    // Each value fails for its own reason. XML 1.0 has no way to write the bell character, half a
    // surrogate pair is not a character, a point is no property list type, and null has no
    // representation.
    const Case cases[] = {
        {"control character", dict({{"Key", QVariantList{QStringLiteral("bell\x07")}}}), "U+0007"},
        {"lone surrogate", QVariantList{QString(QChar(0xD800))}, "surrogate"},
        {"unknown type", dict({{"Point", QVariant::fromValue(QPointF(1, 2))}}), "QPointF"},
        {"null", QVariantList{QVariant()}, "null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_TRUE(PropertyListSerialization::dataWithPropertyList(c.value, PropertyListXMLFormat_v1_0, &error).isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << error.toStdString();
        // The validity check must agree with the writer, or callers that test first would still
        // run into a failed write.
        EXPECT_FALSE(PropertyListSerialization::propertyListIsValidForFormat(c.value, PropertyListXMLFormat_v1_0));
    }
    QString error;
    PropertyListSerialization::dataWithPropertyList(dict({{"Key", QVariantList{QStringLiteral("\x01")}}}),
                                                    PropertyListXMLFormat_v1_0, &error);
    // The message also says where the bad value sits: under the key "Key", at index 0.
    EXPECT_TRUE(error.contains(QLatin1String("[\"Key\"][0]"))) << error.toStdString();
}

TEST(PropertyList, PlistlibReadsWhatWeWrite)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // A missing interpreter is a failure rather than a skip, so that the comparison cannot
    // silently drop out.
    if (python.isEmpty())
        FAIL() << "python3 is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto format : {PropertyListXMLFormat_v1_0, PropertyListBinaryFormat_v1_0}) {
        const QString ours = dir.filePath(QStringLiteral("ours-%1").arg(int(format)));
        QFile file(ours);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PropertyListSerialization::dataWithPropertyList(sampleTree(), format));
        // Closing flushes the data to disk, which has to happen before the other process opens the
        // file.
        file.close();
        // Equal trees, and the same key order at every level.
        const QString script = QStringLiteral(
            "import plistlib, sys\n"
            "def order(v):\n"
            "    if isinstance(v, dict): return [(k, order(x)) for k, x in v.items()]\n"
            "    if isinstance(v, list): return [order(x) for x in v]\n"
            "    return v\n"
            "a = plistlib.load(open(sys.argv[1], 'rb'))\n"
            "b = plistlib.load(open(sys.argv[2], 'rb'))\n"
            "sys.exit(0 if a == b and order(a) == order(b) else 1)\n");
        // Python's own dictionary comparison ignores order, so the script also turns dictionaries
        // into lists of pairs and compares those. An exception inside it also ends with a non-zero
        // code, and its text appears in the message below.
        QProcess process;
        // Both formats are compared with the XML fixture, so they must carry the same tree and not
        // merely be readable.
        process.start(python, {QStringLiteral("-c"), script, ours, fixturePath(QStringLiteral("sample.xml"))});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << "format " << int(format) << ": "
                                         << process.readAllStandardError().toStdString();
    }
}

TEST(PropertyList, TruncatedBinaryGivesAnErrorAtEveryLength)
{
    // The trailer that locates all objects occupies the last 32 bytes of a binary list, so any
    // shortened copy has other bytes in its place and must be refused.
    const QByteArray whole = fixture(QStringLiteral("sample.bplist"));
    // Shorter than the signature, "bplist" is a fine unquoted OpenStep string.
    for (qsizetype length = 7; length < whole.size(); ++length) {
        QString error;
        const QVariant v = read(whole.left(length), &error);
        EXPECT_FALSE(v.isValid()) << "length " << length;
        EXPECT_FALSE(error.isEmpty()) << "length " << length;
    }
}

namespace {

// A binary property list from hand-made objects (each given as its bytes,
// references one byte wide).
QByteArray binary(const QList<QByteArray> &objects, quint64 top = 0, int refSize = 1, quint64 numObjects = 0,
                  quint64 tableOffset = 0)
{
    // The signature takes eight bytes, so the first object lies at offset 8.
    QByteArray out("bplist00");
    QList<int> offsets;
    for (const QByteArray &o : objects) {
        offsets.append(int(out.size()));
        out += o;
    }
    const quint64 table = out.size();
    // Offsets are written one byte wide, so the signature and all objects together must stay below
    // 256 bytes.
    for (int off : offsets)
        out.append(char(off));
    // The 32 byte trailer begins here: six zero bytes, the offset width, the reference width, then
    // three 64 bit numbers.
    out += QByteArray(6, '\0');
    out.append(char(1));
    out.append(char(refSize));
    // Writes the highest byte first, as the format requires; 1 becomes seven zero bytes followed
    // by 01.
    auto be64 = [&](quint64 v) {
        for (int i = 7; i >= 0; --i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    // A zero argument stands for the true value, and anything else overrides it. That is how the
    // tests build trailers that contradict the contents.
    be64(numObjects ? numObjects : quint64(objects.size()));
    be64(top);
    be64(tableOffset ? tableOffset : table);
    return out;
}

} // namespace

TEST(PropertyList, HostileBinaryInputGivesErrors)
{
    struct Case {
        const char *what;
        QByteArray data;
        const char *mentions;
    };
    // The high half of a marker gives the kind and the low half the count. A1 00 is thus an array
    // with one reference to object 0, which is itself. AF 13 announces a count held in the next
    // eight bytes, here so large that multiplying or adding it carelessly would overflow. D1 01 01
    // is a dictionary whose key and value are both object 1, the integer 5, and so not a string.
    const Case cases[] = {
        {"array containing itself", binary({QByteArray("\xA1\x00", 2)}), "cyclic"},
        {"two arrays containing each other", binary({QByteArray("\xA1\x01", 2), QByteArray("\xA1\x00", 2)}), "cyclic"},
        {"reference out of range", binary({QByteArray("\xA1\x07", 2)}), "out of range"},
        {"huge count", binary({QByteArray("\xAF\x13\x7f\xff\xff\xff\xff\xff\xff\xff", 10)}), "past the end"},
        {"huge string", binary({QByteArray("\x5F\x13\x7f\xff\xff\xff\xff\xff\xff\xff", 10)}), "past the end"},
        {"huge object count", binary({QByteArray("\x09", 1)}, 0, 1, 0x7fffffffffffffffULL), "does not fit"},
        {"top object out of range", binary({QByteArray("\x09", 1)}, 5), "out of range"},
        {"offset table outside", binary({QByteArray("\x09", 1)}, 0, 1, 0, 0xffffffffULL), "outside"},
        {"dictionary key not a string", binary({QByteArray("\xD1\x01\x01", 3), QByteArray("\x10\x05", 2)}),
         "not a string"},
        {"invalid reference size", binary({QByteArray("\x09", 1)}, 0, 0), "reference size"},
        {"unknown marker", binary({QByteArray("\x70", 1)}), "marker"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(read(c.data, &error).isValid());
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << error.toStdString();
    }
}

TEST(PropertyList, SharedObjectsThatWouldExpandPastTheLimitAreRefused)
{
    // Each array holds its successor twice: 2^40 values once expanded.
    QList<QByteArray> objects;
    // Object i refers twice to object i + 1. All references are in range and there is no cycle, so
    // neither of those checks can stop it; the values have to be counted as they are expanded, not
    // as they are stored.
    for (int i = 0; i < 40; ++i)
        objects.append(QByteArray("\xA2", 1) + char(i + 1) + char(i + 1));
    // Object 40 is the boolean true and ends the chain.
    objects.append(QByteArray("\x09", 1));
    QString error;
    EXPECT_FALSE(read(binary(objects), &error).isValid());
    EXPECT_TRUE(error.contains(QLatin1String("expanded"))) << error.toStdString();

    // Shared, but small: fine.
    objects = {QByteArray("\xA2\x01\x01", 3), QByteArray("\x51x", 2)};
    // One stored string used twice gives two elements, so sharing as such must not be mistaken for
    // a cycle.
    EXPECT_SAME_TREE(read(binary(objects)), (QVariantList{QStringLiteral("x"), QStringLiteral("x")}));
}

TEST(PropertyList, DeepNestingIsRefusedInEveryForm)
{
    // This depth is for the text forms. The binary chain below needs just 600 levels to pass the
    // limit.
    const int depth = 100000;
    QList<QByteArray> chain;
    for (int i = 0; i < 600; ++i)
        chain.append(QByteArray("\xA1", 1) + char(0)); // refs fixed below
    // Binary: a chain of 600 one-element arrays, references two bytes wide.
    QByteArray bin("bplist00");
    QList<int> offsets;
    // Indexes go beyond 255, so references take two bytes, high byte first: the last array refers
    // to object 600, written as 02 58.
    for (int i = 0; i < 600; ++i) {
        offsets.append(int(bin.size()));
        bin.append(char(0xA1));
        const int next = i + 1;
        bin.append(char(next >> 8));
        bin.append(char(next & 0xFF));
    }
    // The innermost object, a boolean, lies at offset 8 + 600 * 3 = 1808.
    offsets.append(int(bin.size()));
    bin.append(char(0x09));
    const quint64 table = bin.size();
    // Offsets of this size need two bytes as well, so binary() with its one byte table cannot be
    // used here.
    for (int off : offsets) {
        bin.append(char(off >> 8));
        bin.append(char(off & 0xFF));
    }
    bin += QByteArray(6, '\0');
    // The two equal bytes are the width of the offsets and the width of the references.
    bin.append(char(2));
    bin.append(char(2));
    // The numbers are 601 objects, top object 0, and the offset table at 1809.
    for (quint64 v : {quint64(offsets.size()), quint64(0), table})
        for (int i = 7; i >= 0; --i)
            bin.append(char((v >> (8 * i)) & 0xFF));

    const QByteArray xml = "<plist>" + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth)
        + "</plist>";
    const QByteArray openStep = QByteArray("(").repeated(depth) + QByteArray(")").repeated(depth);
    // These braces are not closed. The depth limit therefore has to act while descending, before
    // the reader can notice that the input ends too early.
    const QByteArray openStepDicts = QByteArray("{a=").repeated(depth);
    for (const auto &[what, data] : {std::pair{"binary", bin}, std::pair{"xml", xml}, std::pair{"openstep", openStep},
                                     std::pair{"openstep dictionaries", openStepDicts}}) {
        SCOPED_TRACE(what);
        QString error;
        EXPECT_FALSE(read(data, &error).isValid());
        // Asks for the depth message in particular, since the unclosed dictionaries would be
        // refused for another reason anyway.
        EXPECT_TRUE(error.contains(QLatin1String("deeper"))) << error.toStdString();
    }
}

TEST(PropertyList, BadTextNamesWhatAndWhere)
{
    struct Case {
        const char *what;
        QByteArray data;
        const char *mentions;
    };
    const Case cases[] = {
        {"unknown element", "<plist><dict><key>a</key><bogus/></dict></plist>", "line 1"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>", "has no value"},
        {"bad integer", "<plist><integer>12x</integer></plist>", "invalid integer"},
        {"integer too large", "<plist><integer>99999999999999999999</integer></plist>", "out of range"},
        {"bad date", "<plist><date>2004-13-01T00:00:00Z</date></plist>", "invalid date"},
        {"bad base64", "<plist><data>@@@@</data></plist>", "base64"},
        {"entity declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>", "entit"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><plist><string>&e;</string></plist>",
         "entit"},
        {"unclosed xml", "<plist><array><string>x</string>", "line 1"},
        {"unclosed quote", "{ a = \"never closed; }", "line 1, column 7"},
        {"missing semicolon", "{\n a = b\n c = d; }", "line 3"},
        {"odd hex digits", "<0fa>", "odd number"},
        {"unclosed comment", "( a, /* b )", "comment not closed"},
        {"junk after value", "(a) b", "after the property list"},
        {"invalid utf-8", "{ a = \"\xff\xfe\xfd\"; }", "UTF-8"},
        {"empty", "   ", "no property list"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(read(c.data, &error).isValid());
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << error.toStdString();
    }
}

TEST(PropertyList, StringParsingRaisesTheParseException)
{
    // The string entry point has no error argument, so a syntax error arrives as an exception that
    // carries a name and a reason.
    try {
        PropertyListSerialization::propertyListFromString(QStringLiteral("{ a = ; }"));
        // Reached if nothing was thrown, as an accepted bad text must not pass.
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSParseErrorException"));
        EXPECT_TRUE(e.reason().contains(QLatin1String("line 1"))) << e.reason().toStdString();
    }
    const QString xml = QString::fromUtf8(fixture(QStringLiteral("sample.xml")));
    // Despite the OpenStep input above, the same call also recognises XML in a string.
    EXPECT_SAME_TREE(PropertyListSerialization::propertyListFromString(xml), sampleTree());
}

TEST(PropertyList, LimitsAreConfigurable)
{
    PropertyListLimits limits;
    // The size is checked against the whole input, so even a well-formed list is refused.
    limits.maxBytes = 10;
    QString error;
    EXPECT_FALSE(read(fixture(QStringLiteral("sample.xml")), &error, nullptr, limits).isValid());
    EXPECT_TRUE(error.contains(QLatin1String("larger"))) << error.toStdString();
    // Back to the defaults, so that the size limit cannot be what stops the next input.
    limits = {};
    limits.maxObjects = 5;
    // The six strings alone exceed five objects. The same error string is reused, so the new
    // message has to replace the old one.
    EXPECT_FALSE(read("(a, b, c, d, e, f)", &error, nullptr, limits).isValid());
    EXPECT_TRUE(error.contains(QLatin1String("more than 5"))) << error.toStdString();
}

TEST(PropertyList, MissingFileIsAnError)
{
    QString error;
    EXPECT_FALSE(PropertyListSerialization::propertyListWithContentsOfFile(QStringLiteral("/nonexistent/x.plist"),
                                                                          nullptr, &error)
                     .isValid());
    // The path in the message lets a user see which file was meant.
    EXPECT_TRUE(error.contains(QLatin1String("/nonexistent/x.plist")));
}

TEST(PropertyList, DictionariesConvertToAndFromVariantMaps)
{
    const QVariant tree = read("{ b = { y = 1; }; a = 2; }");
    const QVariantMap map = tree.toMap();
    // QVariantMap sorts its keys, so the file order b, a is lost in the conversion.
    EXPECT_EQ(map.keys(), (QStringList{"a", "b"}));
    // The conversion also has to work for a dictionary inside the converted one.
    EXPECT_EQ(map.value("b").toMap().value("y").toString(), "1");
    const QVariant fromMap = QVariantMap{{"k", "v"}};
    EXPECT_EQ(fromMap.value<PropertyListDictionary>().value("k").toString(), "v");
    // Nested dictionaries compare through QVariant, order aside.
    EXPECT_EQ(tree, read("{ a = 2; b = { y = 1; }; }"));
    // Differs in a nested value alone, which shows that the equality above really compares the
    // inner dictionaries.
    EXPECT_NE(tree, read("{ a = 2; b = { y = 2; }; }"));
}

TEST(PropertyList, DescriptionIsOpenStepTextThatReadsBack)
{
    // Holds just strings, data, arrays and dictionaries. Numbers, booleans and dates become plain
    // text in a description and would return as strings.
    const QVariant tree = dict({
        {"plain", QStringLiteral("word")},
        {"needs quotes", QStringLiteral("two words \"and\" \\ a\nline \u20ac")},
        {"list", QVariantList{QString(), QStringLiteral("x"), QVariantList()}},
        {"data", QByteArray("\x0f\xa1\xb2\xc3\xff", 5)},
        {"empty", dict({})},
    });
    const QString text = PropertyListSerialization::descriptionOfPropertyList(tree);
    EXPECT_SAME_TREE(PropertyListSerialization::propertyListFromString(text), tree);
    // Data is written in groups of four bytes, so five bytes give one full group and a single byte
    // after the space.
    EXPECT_TRUE(text.contains(QLatin1String("<0fa1b2c3 ff>"))) << text.toStdString();

    // A string on its own is described as it stands, without quotes or escapes, unlike a string
    // inside a container.
    EXPECT_EQ(PropertyListSerialization::descriptionOfPropertyList(QStringLiteral("a \"b\"")), QStringLiteral("a \"b\""));
    EXPECT_EQ(PropertyListSerialization::descriptionOfPropertyList(qint64(-12)), QStringLiteral("-12"));
    EXPECT_EQ(PropertyListSerialization::descriptionOfPropertyList(true), QStringLiteral("1"));
    EXPECT_EQ(PropertyListSerialization::descriptionOfPropertyList(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(PropertyListSerialization::descriptionOfPropertyList(
                  QDateTime(QDate(2004, 2, 29), QTime(13, 45, 30), Qt::UTC)),
              QStringLiteral("2004-02-29 13:45:30 +0000"));
}

TEST(PropertyList, WritingAFileReplacesItOnlyOnSuccess)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("state.plist"));
    QString error;
    ASSERT_TRUE(PropertyListSerialization::writePropertyListToFile(sampleTree(), path, PropertyListXMLFormat_v1_0, &error))
        << error.toStdString();
    EXPECT_SAME_TREE(PropertyListSerialization::propertyListWithContentsOfFile(path), sampleTree());
    // The control character cannot be written as XML, so this write fails after a good file
    // already exists at the path.
    EXPECT_FALSE(PropertyListSerialization::writePropertyListToFile(QVariantList{QStringLiteral("\x01")}, path,
                                                                    PropertyListXMLFormat_v1_0, &error));
    // The earlier contents must still be there in full, neither emptied nor half overwritten.
    EXPECT_SAME_TREE(PropertyListSerialization::propertyListWithContentsOfFile(path), sampleTree());
    // Here the value is fine and the directory is missing, so the error must come from the file
    // system and name the path.
    EXPECT_FALSE(PropertyListSerialization::writePropertyListToFile(sampleTree(), dir.filePath("no/such/dir/x.plist"),
                                                                    PropertyListBinaryFormat_v1_0, &error));
    EXPECT_TRUE(error.contains(QLatin1String("no/such/dir"))) << error.toStdString();
}

TEST(PropertyList, XMLInOtherEncodingsFollowsItsDeclaration)
{
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"%1\"?>\n<plist version=\"1.0\"><array><string>caf\u00e9</string></array></plist>\n");
    const QVariant expected = QVariantList{QStringLiteral("caf\u00e9")};
    // The mark FF FE announces low byte first, the order in which the loop below writes each unit.
    QByteArray utf16("\xFF\xFE");
    const QString u16 = text.arg(QStringLiteral("UTF-16"));
    for (QChar c : u16) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    PropertyListFormat format = PropertyListOpenStepFormat;
    EXPECT_SAME_TREE(read(utf16, nullptr, &format), expected);
    EXPECT_EQ(format, PropertyListXMLFormat_v1_0);
    // In Latin-1 the accented letter is the single byte E9, which is not valid UTF-8 here. The
    // text can be read correctly only if the declared encoding is followed.
    EXPECT_SAME_TREE(read(text.arg(QStringLiteral("ISO-8859-1")).toLatin1()), expected);
}

TEST(PropertyList, XMLValueSpellings)
{
    struct Case {
        const char *xml;
        QVariant expected;
    };
    // Numbers may have spaces around them, a sign or a hexadecimal prefix, so -0x10 is -16.
    // 18446744073709551615 is the largest unsigned 64 bit value and must not become negative. Data
    // may be broken by white space: AAEC gives 00 01 02 and /w== gives FF. Comments are skipped
    // and a CDATA section joins the text after it.
    const Case cases[] = {
        {"<integer> 42 </integer>", qint64(42)},
        {"<integer>-0x10</integer>", qint64(-16)},
        {"<integer>+7</integer>", qint64(7)},
        {"<integer>-9223372036854775808</integer>", std::numeric_limits<qint64>::min()},
        {"<integer>18446744073709551615</integer>", std::numeric_limits<quint64>::max()},
        {"<real>1e3</real>", 1000.0},
        {"<real>.5</real>", 0.5},
        {"<real>-inf</real>", -std::numeric_limits<double>::infinity()},
        {"<real>nan</real>", std::numeric_limits<double>::quiet_NaN()},
        {"<date>2001-01-01T00:00:00.250Z</date>", QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 250), Qt::UTC)},
        {"<string><![CDATA[<raw> & ]]>x&#x20AC;</string>", QStringLiteral("<raw> & x\u20ac")},
        {"<string/>", QString()},
        {"<data>AAEC\n  /w==</data>", QByteArray("\x00\x01\x02\xff", 4)},
        {"<!-- before --><array><true/><!-- inside --><false/></array>", QVariantList{true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        QString error;
        // Wraps each fragment in a complete document, so the table can hold bare elements.
        const QVariant v = read(QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\">") + c.xml + "</plist>", &error);
        EXPECT_EQ(error.toStdString(), "");
        EXPECT_SAME_TREE(v, c.expected);
    }
    // A bare value without the <plist> element is read too.
    EXPECT_SAME_TREE(read("<?xml version=\"1.0\"?><string>x</string>"), QStringLiteral("x"));
    QString error;
    // A plist element holds one value. Taking the first and dropping the second would hide a
    // damaged file.
    EXPECT_FALSE(read("<plist><string>a</string><string>b</string></plist>", &error).isValid());
    EXPECT_TRUE(error.contains(QLatin1String("more than one value"))) << error.toStdString();
    // The element name is the whole value, so text inside it is an error.
    EXPECT_FALSE(read("<plist><true>x</true></plist>", &error).isValid());
}

TEST(PropertyList, BinaryObjectKinds)
{
    struct Case {
        const char *what;
        QList<QByteArray> objects;
        QVariant expected;
    };
    // For reals, integers and dates the low half of the marker is a power of two: 22 is a real of
    // 4 bytes, 14 an integer of 16 bytes, 33 a date of 8 bytes. The date counts seconds from the
    // start of 2001, here 99755130. For a UID it is the byte count less one, so 81 01 02 reads as
    // 0x102. 52 is two ASCII characters, and 61 one 16 bit unit, high byte first.
    const Case cases[] = {
        {"float32 real", {QByteArray("\x22\x3f\xc0\x00\x00", 5)}, 1.5},
        {"negative 16-byte integer",
         {QByteArray("\x14\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe", 17)}, qint64(-2)},
        {"uid", {QByteArray("\x81\x01\x02", 3)}, QVariant::fromValue(PropertyListUID{0x102})},
        {"set read as array", {QByteArray("\xC1\x01", 2), QByteArray("\x09", 1)}, QVariantList{true}},
        {"ASCII and UTF-16 strings",
         {QByteArray("\xA2\x01\x02", 3), QByteArray("\x52hi", 3), QByteArray("\x61\x20\xac", 3)},
         QVariantList{QStringLiteral("hi"), QStringLiteral("\u20ac")}},
        {"date", {QByteArray("\x33\x41\x97\xc8\x91\xe8\x00\x00\x00", 9)},
         QDateTime(QDate(2004, 2, 29), QTime(13, 45, 30), Qt::UTC)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_SAME_TREE(read(binary(c.objects), &error), c.expected);
        EXPECT_EQ(error.toStdString(), "");
    }
    // The writer stores equal strings and numbers once.
    QVariantList repeated;
    // The text has 27 characters, so a hundred separate copies would need at least 2700 bytes.
    for (int i = 0; i < 100; ++i)
        repeated.append(QStringLiteral("the same rather long string"));
    const QByteArray data = PropertyListSerialization::dataWithPropertyList(repeated, PropertyListBinaryFormat_v1_0);
    // Stored once, the string costs about 30 bytes, to which come 100 one byte references, the
    // signature and the 32 byte trailer. That stays well below 250.
    EXPECT_LT(data.size(), 250);
    // Sharing must not show in the result, which has a hundred elements again.
    EXPECT_SAME_TREE(read(data), repeated);
}
