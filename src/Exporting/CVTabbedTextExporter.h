#pragma once

#include "Exporting/CVPlainTextExportStyle.h"
#include "Exporting/CVStringExporter.h"

class CVColumn;

// The outline as tab-separated text: a line per row (more when a value has
// several lines), leading tabs for the level, every row line opening with
// its handle, a tab between columns, each line of the note on a line of its
// own one level deeper and without handle. Visible rows only. Encoding:
// the "CVPlainTextStringEncoding" default, then "CVDefaultStringEncoding".
class CVTabbedTextExporter : public CVStringExporter {
public:
    CVTabbedTextExporter();

    static platform::CFStringEncoding defaultStringEncoding();
    static QByteArray externalRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
    {
        return externalRepresentation<CVTabbedTextExporter>(items, includeColumnTitles);
    }
    static QString externalStringRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
    {
        return externalStringRepresentation<CVTabbedTextExporter>(items, includeColumnTitles);
    }
    // Rows as other programs take plain text: a line per row (and per
    // further line of a value), a tab per level and between columns, every
    // row (collapsed rows' children too), no handles, boxes, notes or padding.
    static QString plainStringForItems(const QList<CVItem *> &items);
    // A one-shot export ending lines with carriage returns.
    static QByteArray MORETabbedStringRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles);

    const QString &EOLString() const { return m_eolString; }
    void setEOLString(const QString &string) { m_eolString = string; }
    const CVPlainTextExportStyle &exportStyle() const { return m_style; }
    void setExportStyle(const CVPlainTextExportStyle &style) { m_style = style; }

    // Writes the waiting tabs, then the text (an empty text too).
    void appendString(const QString &string);

protected:
    platform::CFStringEncoding classDefaultStringEncoding() const override { return defaultStringEncoding(); }
    void willGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void didGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void appendColumnTitles() override;
    void appendRepresentationForItem(CVItem *item) override;

    virtual void appendHandleForItem(CVItem *item);
    virtual void appendCheckboxForItem(CVItem *item);
    // A numbered row's heading and a space, after its handle and box.
    virtual void appendHeadingForItem(CVItem *item);
    // Whether the row's children follow it in the export.
    bool handleShowsExpanded(const CVItem *item) const;

private:
    void startLine() { m_firstTabs = 0; }
    void stopLine();
    void extendPaddingByTabs(int count);
    void appendNoteForItem(CVItem *item);
    static QString withoutLeadingTabs(const QString &line);

    CVPlainTextExportStyle m_style;
    bool m_writesRowMarks = true; // handles, boxes and continuation dashes
    QList<CVColumn *> m_outlineColumns;
    QString m_eolString = QStringLiteral("\n");
    int m_firstTabs = 0;
};
