#pragma once

#include "Exporting/CVPlainTextExportStyle.h"
#include "Exporting/CVStringExporter.h"

#include <QStringList>

class CVColumn;

// The outline as a fixed-width text table: each column as wide as its
// plain-text export width in characters, values word-wrapped inside it, the
// outline column carrying indentation, handle, status box and heading, and
// notes under their rows. Visible rows only. Encoding: the
// "CVPlainTextStringEncoding" default, then "CVDefaultStringEncoding".
class CVPlainTextExporter : public CVStringExporter {
public:
    CVPlainTextExporter();

    static platform::CFStringEncoding defaultStringEncoding();
    static QString externalStringRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
    {
        return externalStringRepresentation<CVPlainTextExporter>(items, includeColumnTitles);
    }
    static QByteArray externalRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
    {
        return externalRepresentation<CVPlainTextExporter>(items, includeColumnTitles);
    }

    const CVPlainTextExportStyle &exportStyle() const { return m_style; }
    void setExportStyle(const CVPlainTextExportStyle &style) { m_style = style; }

    // The text cut into lines no longer than width where spaces allow; an
    // empty text is one empty line.
    static QStringList lineFragmentsForString(const QString &string, int width);

protected:
    platform::CFStringEncoding classDefaultStringEncoding() const override { return defaultStringEncoding(); }
    void willGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void didGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void appendColumnTitles() override;
    void appendRepresentationForItem(CVItem *item) override;

private:
    void startLine() { m_firstSpaces = 0; }
    void stopLine();
    void extendPaddingBy(int count);
    void appendString(const QString &string);
    void appendOutlineColumnPrefixForItem(CVItem *item);
    int prefixLength() const;
    int outlineTextWidthForColumnWidth(int width) const;
    // Null when the cell has no value.
    std::optional<QStringList> lineFragmentsForItem(CVItem *item, CVColumn *column);

    CVPlainTextExportStyle m_style;
    QList<CVColumn *> m_outlineColumns;
    int m_firstSpaces = 0;
};
