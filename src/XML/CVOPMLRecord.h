#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class CVItem;
class CVOutline;

// What an opened OPML file held that the outline does not hold as it was
// read, so that saving it back changes nothing but what was edited: the
// opml element's version and other attributes, the head's title and the
// head elements the reader does not use, the attribute name each column was
// read from, and the values a row's cells show differently from the file
// (an address becomes a link, an empty attribute no value at all).
// A value is written as it was read while its cell still shows what it
// showed after reading.
class CVOPMLRecord {
public:
    struct Attribute {
        QString name;
        QString value;
    };
    // A head element as read: its name as written, its attributes (namespace
    // declarations included) and either its character data or its elements.
    // A comment or processing instruction there has only its markup.
    struct HeadElement {
        QString markup;
        QString name;
        QList<Attribute> attributes;
        QString text;
        QList<HeadElement> children;
    };
    struct KeptValue {
        QString attribute;
        QString value; // as the file had it
        QString shown; // what the cell showed after reading
    };

    QString version;
    // The encoding the file declared (an ASCII-compatible one the exporter can
    // write), so a save keeps it; empty otherwise.
    QString encoding;
    // Comments and processing instructions (a style sheet for browsers)
    // before and after the opml element, as written.
    QStringList prologue;
    QStringList epilogue;
    // What the file held that a save cannot write back, in the user's words.
    QStringList losses;
    QList<Attribute> opmlAttributes; // besides version
    bool hasTitle = false;
    QString title;
    QList<HeadElement> headElements; // besides title, expansionState and Corvel's column list

    // The attribute a column was read from, while it keeps its title.
    void setColumnAttribute(const QString &columnIdentifier, const QString &attribute, const QString &title);
    QString attributeForColumn(const QString &columnIdentifier, const QString &title) const;

    void keepValue(CVItem *row, const KeptValue &value);
    // The value to write for the row's attribute: as read while the cell
    // shows what it showed then; nullptr otherwise.
    const QString *keptValue(const CVItem *row, const QString &attribute, const QString &shown) const;

    // The record of the outline's file; nullptr for an outline not read from OPML.
    static std::shared_ptr<CVOPMLRecord> recordForOutline(const CVOutline *outline);
    static void setRecordForOutline(CVOutline *outline, std::shared_ptr<CVOPMLRecord> record);

private:
    struct Row {
        platform::WeakRef<CVItem> row; // a row freed since leaves its address to others
        QList<KeptValue> values;
    };
    QHash<const CVItem *, Row> m_rows;
    QHash<QString, std::pair<QString, QString>> m_columnAttributes; // identifier: attribute, title
};
