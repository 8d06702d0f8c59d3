#pragma once

#include "Exporting/CVStringExporter.h"

#include <QHash>
#include <QSet>

class CVColumn;

// OPML 1.0: a head with the document's name, the expansion state and the
// columns (attribute name, title, checkbox kind; in an element of Corvel's
// own namespace), an "outline" element per row (collapsed rows' children
// too) whose attributes carry the topic ("text"), the status box
// ("_status"), the note ("_note") and every further column under a valid,
// unique XML name made from its title.
// Encoding: the "CVOPMLStringEncoding" default, then "CVDefaultStringEncoding".
class CVOPMLExporter : public CVStringExporter {
public:
    CVOPMLExporter() = default;

    static platform::CFStringEncoding defaultStringEncoding();
    // Column titles are never written.
    static QByteArray OPMLRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles,
                                                 const QString &exportedDocumentName);

    void setExportedDocumentName(const QString &name) { m_exportedDocumentName = name; }
    const QString &exportedDocumentName() const { return m_exportedDocumentName; }

    // The depth-first numbers (collapsed rows' children counted) of the
    // expanded rows, joined by commas.
    static QString expansionStringForItems(const QList<CVItem *> &items);
    // The attribute name of a column: its identifier's mapping after a walk started.
    QString attributeNameForColumn(const CVColumn *column) const;

protected:
    platform::CFStringEncoding classDefaultStringEncoding() const override { return defaultStringEncoding(); }
    void willGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void didGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void startItem(CVItem *item) override;
    void appendRepresentationForItem(CVItem *item) override;
    void endItem(CVItem *item) override;

private:
    void createAttributeMapping();
    void appendColumnList();
    QString uniqueAttributeNameFromString(const QString &title);
    QString escaped(const QString &text) const;
    void appendAttribute(const QString &name, const QString &value);

    QString m_exportedDocumentName;
    QList<CVColumn *> m_extraColumnsToExport;
    QHash<QString, QString> m_attributeNamesByColumnIdentifier;
    QSet<QString> m_usedAttributeNames;
};
