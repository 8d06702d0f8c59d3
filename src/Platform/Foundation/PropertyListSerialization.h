#pragma once

#include "Platform/Foundation/PropertyListDictionary.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform {

enum PropertyListFormat {
    PropertyListOpenStepFormat = 1,
    PropertyListXMLFormat_v1_0 = 100,
    PropertyListBinaryFormat_v1_0 = 200,
};

// Bounds on what a reader of outside data accepts.
struct PropertyListLimits {
    int maxDepth = 512;                   // nesting of arrays and dictionaries
    qsizetype maxBytes = 256 * 1024 * 1024; // input size
    qsizetype maxObjects = 8 * 1024 * 1024; // values in the tree, shared ones counted at every use
};

// Property lists as a QVariant tree:
//   dictionary  PropertyListDictionary (file order kept; QVariantMap/QVariantHash accepted for writing)
//   array       QVariantList (QStringList accepted for writing)
//   string      QString
//   data        QByteArray
//   date        QDateTime in UTC
//   integer     qint64; quint64 only above the signed range
//   real        double
//   boolean     bool
//   uid         PropertyListUID (binary form only)
// Readers never crash on bad input: they answer a null QVariant and an error
// saying what is wrong and where.
class PropertyListSerialization {
public:
    // Reads any of the three forms (binary, XML, OpenStep including strings files);
    // UTF-16 and UTF-8 with a byte-order mark are recognised.
    static QVariant propertyListWithData(const QByteArray &data, PropertyListFormat *format = nullptr,
                                         QString *error = nullptr, const PropertyListLimits &limits = {});
    static QVariant propertyListWithContentsOfFile(const QString &path, PropertyListFormat *format = nullptr,
                                                   QString *error = nullptr,
                                                   const PropertyListLimits &limits = {});

    // Writes the XML form (PropertyListXMLFormat_v1_0) or the binary form. Values that the
    // format cannot hold (a string with characters XML cannot carry, a type outside the
    // list above) give empty data and an error naming the value's path.
    static QByteArray dataWithPropertyList(const QVariant &plist, PropertyListFormat format,
                                           QString *error = nullptr);
    static bool propertyListIsValidForFormat(const QVariant &plist, PropertyListFormat format);

    // The text forms: XML or OpenStep text, where a top-level "key" = "value"; list
    // without braces is a strings file. Raises platform::Exception
    // "NSParseErrorException" with the reader's message.
    static QVariant propertyListFromString(const QString &text, const PropertyListLimits &limits = {});
    // A strings file (or an OpenStep dictionary); a null QVariant when the text is not one.
    static QVariant propertyListFromStringsFileFormat(const QString &text, QString *error = nullptr,
                                                      const PropertyListLimits &limits = {});

    // Writes through SaveFile: a failed or killed write leaves the previous file as it was, and nothing beside it.
    static bool writePropertyListToFile(const QVariant &plist, const QString &path, PropertyListFormat format,
                                        QString *error = nullptr);

    // The value as a description shows it (OpenStep text; a plain string as it is).
    static QString descriptionOfPropertyList(const QVariant &plist);

    static const QString ParseErrorException; // "NSParseErrorException"
};

} // namespace platform
