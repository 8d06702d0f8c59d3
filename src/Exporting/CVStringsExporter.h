#pragma once

#include "Exporting/CVStringExporter.h"

class CVColumn;

// A localisation strings file: per row the note as a comment and the
// columns titled "Key" and "Value" as an entry, every row included.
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
