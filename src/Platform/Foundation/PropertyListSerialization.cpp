/*
 * Chooses the reader or writer for a property list and passes data, limits and errors through to
 * it. Input is tested in a fixed order: size, binary signature, XML opening, and whatever remains
 * is taken as OpenStep text. Most failures come back as an empty result with a message in an
 * optional error string; propertyListFromString raises an exception instead. Files are read under
 * the same size limit and written only after the whole output has been produced in memory.
 */
#include "Platform/Foundation/PropertyListSerialization.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyListBinaryReader.h"
#include "Platform/Foundation/PropertyListBinaryWriter.h"
#include "Platform/Foundation/PropertyListOpenStepReader.h"
#include "Platform/Foundation/PropertyListOpenStepWriter.h"
#include "Platform/Foundation/PropertyListXMLReader.h"
#include "Platform/Foundation/PropertyListXMLWriter.h"
#include "Platform/Foundation/SaveFile.h"
#include "Platform/Foundation/TextEncoding.h"

#include <QFile>

namespace platform {

const QString PropertyListSerialization::ParseErrorException = QStringLiteral("NSParseErrorException");

namespace {

// Callers may pass a null pointer when they do not want the message.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Text of the OpenStep form: the Unicode form a byte-order mark names; without
// one UTF-16 when the first character has a zero byte (strings files are often
// written so), else UTF-8.
bool decodeText(const QByteArray &data, QString *text, QString *error)
{
    qsizetype markLength = 0;
    CFStringEncoding encoding = TextEncoding::encodingOfByteOrderMark(data, &markLength);
    if (encoding == CFStringEncodingInvalidId) {
        encoding = CFStringEncodingUTF8;
        // Exactly one of the first two bytes must be zero: 00 22 is taken as big-endian and 22 00
        // as little-endian. An odd length cannot be whole UTF-16 units, so it stays with UTF-8.
        if (data.size() >= 2 && data.size() % 2 == 0 && (data.at(0) == 0) != (data.at(1) == 0))
            encoding = data.at(0) == 0 ? CFStringEncodingUTF16BE : CFStringEncodingUTF16LE;
    }
    EncodingFailure failure;
    const auto decoded = TextEncoding::decode(data.sliced(markLength), encoding, &failure);
    if (!decoded) {
        setError(error, QStringLiteral("property list: %1").arg(failure.message));
        return false;
    }
    *text = *decoded;
    return true;
}

// Each prefix has a character after '<' that is not a hex digit, so OpenStep data such as "<0fa1>"
// is not mistaken for XML. Leading white space is ignored.
bool looksLikeXML(QStringView text)
{
    text = text.trimmed();
    return text.startsWith(QLatin1String("<?xml")) || text.startsWith(QLatin1String("<!DOCTYPE"))
        || text.startsWith(QLatin1String("<plist")) || text.startsWith(QLatin1String("<!--"));
}

} // namespace

// The format is stored as soon as the form is recognised, before parsing, so it can be set even
// when the result is a failure. If the size check or the decoding ends the call, it is left
// untouched.
QVariant PropertyListSerialization::propertyListWithData(const QByteArray &data, PropertyListFormat *format,
                                                         QString *error, const PropertyListLimits &limits)
{
    if (data.size() > limits.maxBytes) {
        setError(error, QStringLiteral("property list: larger than %1 bytes").arg(limits.maxBytes));
        return {};
    }
    // Must come before decodeText, because the binary form is not text.
    if (PropertyListBinaryReader::hasSignature(data)) {
        if (format)
            *format = PropertyListBinaryFormat_v1_0;
        return PropertyListBinaryReader::read(data, error, limits);
    }
    QString text;
    if (!decodeText(data, &text, error)) {
        // An XML declaration may name another encoding; let the XML reader judge.
        if (!data.startsWith("<?xml"))
            return {};
        // Latin-1 maps every byte to a character, so this cannot fail. The text serves only the
        // looksLikeXML test that follows.
        text = QString::fromLatin1(data.left(64));
    }
    if (looksLikeXML(text)) {
        if (format)
            *format = PropertyListXMLFormat_v1_0;
        // The reader gets the original bytes, not the decoded text, so an encoding named in the
        // XML declaration can still count.
        return PropertyListXMLReader::read(data, error, limits);
    }
    if (format)
        *format = PropertyListOpenStepFormat;
    return PropertyListOpenStepReader::read(text, error, limits);
}

QVariant PropertyListSerialization::propertyListWithContentsOfFile(const QString &path, PropertyListFormat *format,
                                                                   QString *error, const PropertyListLimits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open \"%1\": %2").arg(path, file.errorString()));
        return {};
    }
    if (file.size() > limits.maxBytes) {
        setError(error, QStringLiteral("\"%1\" is larger than %2 bytes").arg(path).arg(limits.maxBytes));
        return {};
    }
    // The size check above can miss a file that grows or does not report its size. Reading one
    // byte past the limit bounds the memory used and still lets propertyListWithData see the
    // excess: with a limit of 10, up to 11 bytes are read and 11 is refused.
    const QByteArray data = file.read(limits.maxBytes + 1);
    // An empty result alone could also be an empty file, so the file's error state decides.
    if (file.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString()));
        return {};
    }
    return propertyListWithData(data, format, error, limits);
}

QByteArray PropertyListSerialization::dataWithPropertyList(const QVariant &plist, PropertyListFormat format,
                                                           QString *error)
{
    // The same default depth that the reading functions use when no limits are given.
    const int maxDepth = PropertyListLimits().maxDepth;
    switch (format) {
    case PropertyListXMLFormat_v1_0:
        return PropertyListXMLWriter::write(plist, error, maxDepth);
    case PropertyListBinaryFormat_v1_0:
        return PropertyListBinaryWriter::write(plist, error, maxDepth);
    case PropertyListOpenStepFormat:
        break;
    }
    // Reached for the OpenStep form and for any number outside the enumeration.
    setError(error, QStringLiteral("property lists are not written in the OpenStep form"));
    return {};
}

// Does a complete trial write and discards the output, so it costs as much as writing the list.
// Empty data is the sign of failure.
bool PropertyListSerialization::propertyListIsValidForFormat(const QVariant &plist, PropertyListFormat format)
{
    if (format == PropertyListOpenStepFormat)
        return false;
    return !dataWithPropertyList(plist, format).isEmpty();
}

bool PropertyListSerialization::writePropertyListToFile(const QVariant &plist, const QString &path,
                                                        PropertyListFormat format, QString *error)
{
    const QByteArray data = dataWithPropertyList(plist, format, error);
    // Returning here keeps a list that cannot be written from touching the file at path.
    if (data.isEmpty())
        return false;
    return SaveFile::writeFile(path, data, error);
}

QString PropertyListSerialization::descriptionOfPropertyList(const QVariant &plist)
{
    return PropertyListOpenStepWriter::description(plist);
}

QVariant PropertyListSerialization::propertyListFromString(const QString &text, const PropertyListLimits &limits)
{
    QString error;
    QVariant result;
    if (looksLikeXML(text))
        result = PropertyListXMLReader::read(text, &error, limits);
    else
        result = PropertyListOpenStepReader::read(text, &error, limits);
    // The message, not the result, decides whether parsing failed, so both readers must leave the
    // string empty on success and fill it on failure.
    if (!error.isEmpty())
        Exception::raise(ParseErrorException, error);
    return result;
}

// Makes no test for XML: the text goes directly to the strings-file parser.
QVariant PropertyListSerialization::propertyListFromStringsFileFormat(const QString &text, QString *error,
                                                                      const PropertyListLimits &limits)
{
    return PropertyListOpenStepReader::readStringsFile(text, error, limits);
}

} // namespace platform
