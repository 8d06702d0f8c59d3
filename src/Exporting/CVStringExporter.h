#pragma once

#include "Exporting/CVExporter.h"
#include "Platform/Foundation/TextEncoding.h"

#include <QByteArray>
#include <QString>

#include <functional>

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
    // What each line feed of the text becomes in its bytes ("\r\n" for a
    // file that had Windows line breaks); a line feed by default.
    void setLineBreak(const QString &lineBreak) { m_lineBreak = lineBreak; }
    const QString &lineBreak() const { return m_lineBreak; }
    int spacesPerLevel() const { return m_spacesPerLevel; }
    void setSpacesPerLevel(int spaces) { m_spacesPerLevel = spaces; }

    QString stringRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles);
    // The text in the exporter's encoding; raises NSGenericException naming
    // the encoding when a character does not fit.
    QByteArray representationForItems(const QList<CVItem *> &items, bool includeColumnTitles);
    // The same bytes handed to `sink` in pieces as the rows are walked, so
    // the whole text never stands in memory; false once the sink refuses a
    // piece. Raises as representationForItems does, possibly after pieces.
    using ByteSink = std::function<bool(const char *bytes, qsizetype size)>;
    bool writeRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles, const ByteSink &sink);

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
    static bool writeExternalRepresentation(const QList<CVItem *> &items, bool includeColumnTitles,
                                            const ByteSink &sink)
    {
        Exporter exporter;
        return exporter.writeRepresentationForItems(items, includeColumnTitles, sink);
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

    // Only ever appended to: written pieces leave it while rows are walked.
    QString &resultString() { return m_resultString; }
    void indentToLevel(int level);
    void didAppendItem() override;

private:
    mutable platform::CFStringEncoding m_encoding = platform::CFStringEncodingInvalidId;
    void writePendingText(bool all);
    // The text with its line feeds made the line break.
    QString withLineBreaks(QStringView text) const;

    QString m_resultString;
    QByteArray m_pieceBytes; // reused for every piece
    const ByteSink *m_sink = nullptr;
    bool m_sinkRefused = false;
    int m_spacesPerLevel = 2;
    QString m_lineBreak = QStringLiteral("\n");
};
