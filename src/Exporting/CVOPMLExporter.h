#pragma once

#include "Exporting/CVStringExporter.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

class CVColumn;
class CVOPMLRecord;
class CVOutline;

// OPML 1.0: a head with the document's name, the expansion state and the
// columns (attribute name, title, checkbox kind; in an element of Corvel's
// own namespace), an "outline" element per row (collapsed rows' children
// too) whose attributes carry the topic ("text"), the status box
// ("_status"), the note ("_note") and every further column under a valid,
// unique ASCII name made from its title. An outline read from OPML is
// written back as it was read wherever it was not edited (CVOPMLRecord):
// version, title, head, attribute names and values, and the way the file
// wrote them (declaration, byte order mark, line breaks, indents, attribute
// order, tags spelled its own way).
// Encoding: the "CVOPMLStringEncoding" default, then "CVDefaultStringEncoding".
class CVOPMLExporter : public CVStringExporter {
public:
    CVOPMLExporter() = default;

    static platform::CFStringEncoding defaultStringEncoding();
    // Column titles are never written.
    static QByteArray OPMLRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles,
                                                 const QString &exportedDocumentName);
    // `outline`, the rows' own: an outline without rows still writes its head and an empty body.
    static bool writeOPMLForItems(const QList<CVItem *> &items, const QString &exportedDocumentName,
                                  const ByteSink &sink, CVOutline *outline = nullptr);

    void setExportedDocumentName(const QString &name) { m_exportedDocumentName = name; }
    const QString &exportedDocumentName() const { return m_exportedDocumentName; }

    // The depth-first numbers (collapsed rows' children counted) of the
    // expanded rows, joined by commas.
    static QString expansionStringForItems(const QList<CVItem *> &items);
    // What the outline holds that an OPML file cannot keep, in the user's
    // words; empty when it keeps everything but styles.
    static QStringList lossesForOutline(CVOutline *outline);
    // The attribute name of a column: its identifier's mapping after a walk started.
    QString attributeNameForColumn(const CVColumn *column) const;

protected:
    platform::CFStringEncoding classDefaultStringEncoding() const override { return defaultStringEncoding(); }
    void willGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void didGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void startItem(CVItem *item) override;
    void appendRepresentationForItem(CVItem *item) override;
    void endItem(CVItem *item) override;
    void didAppendItem() override;

private:
    void createAttributeMapping();
    void appendColumnList();
    // Whether the columns differ from what a reader makes of the rows alone.
    bool columnListSaysMore() const;
    QString uniqueAttributeNameFromString(const QString &title);
    QString escaped(const QString &text) const;
    // An element's text: its line breaks and tabs as themselves, which only an attribute would lose.
    QString escapedText(const QString &text) const;
    void appendEscaped(QString &out, const QString &text) const;
    // Whether the file's encoding holds a character beyond ASCII, so that it
    // goes as itself rather than as a character reference.
    bool encodingHolds(char32_t c) const;
    void appendAttribute(const QString &name, const QString &value);
    // The value as the file had it, while the cell shows what it showed then.
    void appendAttribute(CVItem *item, const QString &name, const QString &shown);
    // The record's head elements from `from` up to `to`.
    void appendHeadElements(qsizetype from, qsizetype to);
    // Whether what is written as the file had it (comments, instructions,
    // names) fits the encoding.
    bool verbatimFits(platform::CFStringEncoding encoding) const;
    // Indentation and line ends as the file read had them, else Corvel's.
    void indent(int level);
    QLatin1String lineEnd() const;
    bool headOnOneLine() const;
    // The row's attributes written since start, put in the order the file
    // had, or the tag as the file wrote it while they are what it held.
    // Whether the row's tag went as the file wrote it.
    bool putAttributesInFileOrder(const CVItem *item, qsizetype start);
    void trackNamespaces(const CVItem *item, qsizetype start, bool asWritten);
    // A row is written with an end tag when it has children or comments of its own inside.
    bool opensElement(const CVItem *item) const;
    // Comments and instructions kept as written, each on a line at the level.
    void appendMarkup(const QStringList &markup, int level);

    QString m_exportedDocumentName;
    QList<CVColumn *> m_extraColumnsToExport;
    QHash<QString, QString> m_attributeNamesByColumnIdentifier;
    QSet<QString> m_usedAttributeNames;
    std::shared_ptr<CVOPMLRecord> m_record; // during a walk
    QHash<QString, int> m_attributeRanks; // the file's attribute order
    struct RowAttribute {
        QString name;
        QString value;
        qsizetype start;
        qsizetype end;
    };
    std::vector<RowAttribute> m_rowAttributes; // of the row being written
    bool m_inHead = false;
    // Where the body's start tag begins and ends in the text being made.
    qsizetype m_bodyStart = -1;
    qsizetype m_bodyContent = -1;
    // Namespaces rows declared: where the opml element's attributes end, the
    // prefixes the rows being written declare (by level), and those a save
    // writes outside any of them, which the opml element then declares.
    qsizetype m_opmlAttributesEnd = -1;
    std::vector<std::pair<int, QStringList>> m_namespaceScopes;
    QSet<QString> m_namespacesNeeded;
    // encodingHolds' answers for the characters of the first plane in this
    // encoding: 0 not asked yet, 1 held, 2 not.
    mutable std::vector<quint8> m_held;
    mutable platform::CFStringEncoding m_heldEncoding = platform::CFStringEncodingInvalidId;
};
