#pragma once

#include "Exporting/CVStringExporter.h"

class CVColumn;

// A localisation strings file: per row the note as a comment and the
// columns titled "Key" and "Value" as a `"key" = "value";` entry, quotes,
// backslashes and line breaks escaped, every row included. Without a "Key"
// column the topic is the key; without a "Value" column the first other
// column (else the key again) is the value.
// Encoding: the "CVStringsStringEncoding" default, then "CVDefaultStringEncoding".
class CVStringsExporter : public CVStringExporter {
public:
    CVStringsExporter() = default;

    static platform::CFStringEncoding defaultStringEncoding();
    static QByteArray externalRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
    {
        return externalRepresentation<CVStringsExporter>(items, includeColumnTitles);
    }

    void appendString(const QString &string) { resultString().append(string); }

protected:
    platform::CFStringEncoding classDefaultStringEncoding() const override { return defaultStringEncoding(); }
    void willGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void didGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void appendRepresentationForItem(CVItem *item) override;

private:
    CVColumn *m_keyColumn = nullptr;
    CVColumn *m_valueColumn = nullptr;
    CVColumn *m_noteColumn = nullptr;
};
