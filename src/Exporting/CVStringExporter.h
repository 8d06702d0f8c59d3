#pragma once

#include "Exporting/CVExporter.h"
#include "Platform/Foundation/TextEncoding.h"

#include <QByteArray>
#include <QString>

// The base of the text exporters: the text being built, the encoding of its
// bytes (from a user default of the exporter's class, UTF-8 when none names
// one) and indentation with spaces.
class CVStringExporter : public CVExporter {
public:
    static const QString DefaultStringEncodingKey; // "CVDefaultStringEncoding"

    CVStringExporter() = default;

    // The encoding the class's own key names, else the base class's answer;
    // InvalidId when no key of the chain names one.
    static platform::CFStringEncoding defaultStringEncoding();

    platform::CFStringEncoding encoding() const;
    // InvalidId is ignored.
    void setEncoding(platform::CFStringEncoding encoding);
    int spacesPerLevel() const { return m_spacesPerLevel; }
    void setSpacesPerLevel(int spaces) { m_spacesPerLevel = spaces; }

    QString stringRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles);
    // The text in the exporter's encoding; raises NSGenericException naming
    // the encoding when a character does not fit.
    QByteArray representationForItems(const QList<CVItem *> &items, bool includeColumnTitles);

    // Strict conversion of text the way exports convert it.
    static QByteArray encodeOrRaise(const QString &text, platform::CFStringEncoding encoding);

    // One-shot exports with a new exporter of the given class.
    template <class Exporter>
    static QByteArray externalRepresentation(const QList<CVItem *> &items, bool includeColumnTitles)
    {
        Exporter exporter;
        return exporter.representationForItems(items, includeColumnTitles);
    }
    template <class Exporter>
    static QString externalStringRepresentation(const QList<CVItem *> &items, bool includeColumnTitles)
    {
        Exporter exporter;
        return exporter.stringRepresentationForItems(items, includeColumnTitles);
    }

protected:
    // The class's defaultStringEncoding(); each exporter answers its own.
    virtual platform::CFStringEncoding classDefaultStringEncoding() const { return defaultStringEncoding(); }
    // The encoding stored under key, InvalidId when it names none.
    static platform::CFStringEncoding encodingForDefaultsKey(const QString &key);

    QString &resultString() { return m_resultString; }
    void indentToLevel(int level);

private:
    mutable platform::CFStringEncoding m_encoding = platform::CFStringEncodingInvalidId;
    QString m_resultString;
    int m_spacesPerLevel = 2;
};
