#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Platform/Foundation/TextEncoding.h"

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
        QString rawText; // the text as written, when that is not as a save writes it
        QString rawTag; // what followed its name in its tag, when that is not as a save writes it
        bool endTag = false; // empty, but written with an end tag ("<a></a>")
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
    // The XML declaration as written (quotes, case, standalone), which a
    // save writes back while it writes the encoding the declaration names;
    // empty when the file had none.
    QString declaration;
    bool hasDeclaration = true;
    // A UTF-8 file that began with a byte order mark, and the line break the
    // file's markup used ("\r\n" from Windows programs).
    bool byteOrderMark = false;
    // A UTF-16 or UTF-32 file: the form it was in (byte order included),
    // which a save writes again; invalid for the others.
    platform::CFStringEncoding wideEncoding = platform::CFStringEncodingInvalidId;
    QString lineBreak = QStringLiteral("\n");
    // Comments, processing instructions (a style sheet for browsers) and
    // the document type before and after the opml element, as written.
    QStringList prologue;
    QStringList epilogue;
    // What the file held that a save cannot write back, in the user's words.
    QStringList losses;
    QList<Attribute> opmlAttributes; // besides version
    // The opml, head and body start tags as written after their names
    // (quotes, spaces, a namespace declared there), when a save would spell
    // them otherwise; empty when not. The opml tag stands for the first
    // `opmlTagAttributes` of opmlAttributes and its version.
    QString opmlTag;
    qsizetype opmlTagAttributes = 0;
    QString headTag;
    QString bodyTag;
    // Prefixes the body's kept tag declares: in scope for every row.
    QList<Attribute> bodyNamespaces;
    // Namespaces rows declared that the opml element did not: each stays in
    // its row's tag as written, and goes on the opml element only when a
    // save writes its prefix outside such a tag.
    QList<Attribute> rowNamespaces;
    bool hasTitle = false;
    QString title;
    QString titleAsWritten; // references and all, when a save would write it otherwise
    // What follows "<title" and "<expansionState" in their start tags: their attributes go nowhere else.
    QString titleTag;
    QString expansionTag;
    bool titleEndTag = true; // false for "<title/>"
    QList<HeadElement> headElements; // besides title, expansionState and Corvel's column list
    qsizetype headElementsBeforeTitle = 0; // the first of them stood before the title
    // Whether the head had an expansion state and Corvel's column list: a
    // file without them gets them only when they say something.
    // The rows' attribute names in the order the file first gave them.
    QStringList attributeOrder;
    // How the file laid out its markup: the indent of a top row and the
    // step of each level below, or nothing between elements at all.
    struct Layout {
        bool known = false;
        bool compact = false;
        QString indent;
        QString unit;
        QString headIndent; // of the head's elements
        QString outerIndent; // of the head and body tags
        bool headOnOneLine = false; // the head's elements on the line of its tags
    };
    Layout layout;
    bool finalLineBreak = true;
    // The file's bytes (a wide file's in UTF-8) and their encoding, kept when
    // its white space goes where the layout does not put it (spaces ending a
    // line, rows sharing a line, blank lines in the head): a save takes the
    // white space between what it writes as the file had it from these.
    QByteArray source;
    platform::CFStringEncoding sourceEncoding = platform::CFStringEncodingInvalidId;
    // A head with nothing in it as the file wrote it ("<head/>"), written so
    // again while a save puts nothing in it.
    QString emptyHead;
    // The same of a body with no rows ("<body/>"), while a save writes none.
    QString emptyBody;
    bool hasExpansionState = true;
    bool hasColumnList = true;
    // The expansion state as the file wrote it (its text between the tags,
    // or none at all for "<expansionState/>") and the rows it opened, as a
    // save numbers them: while the same rows are open it is written so again.
    QString expansionAsWritten;
    bool expansionEndTag = true;
    QString expansionRead;
    // How many of the head's other elements stood before it: a save writes it there again
    // (Radio and the OPML Editor put it among their window fields). Past the title's place only.
    qsizetype headElementsBeforeExpansion = -1;

    // The attribute a column was read from, while it keeps its title.
    void setColumnAttribute(const QString &columnIdentifier, const QString &attribute, const QString &title);
    QString attributeForColumn(const QString &columnIdentifier, const QString &title) const;

    void keepValue(CVItem *row, const KeptValue &value);
    // What a row's cell shows once the whole file is read (a parent's box
    // shows its children's, known only then).
    void settleShown(CVItem *row, const QString &attribute, const QString &shown);
    // A row whose attributes came in an order of their own (not the order
    // the file first gave the names in): its names in that order.
    void keepAttributeOrder(CVItem *row, const QStringList &names);
    // A row whose tag the file spelled otherwise than a save writes it
    // (single quotes, references, white space): what followed "<outline" up
    // to its end, and the attributes read from it. While the row would write
    // just those, the tag is written as it was.
    struct RawTag {
        QString text;
        QList<std::pair<QString, QString>> attributes;
        QList<std::pair<QString, QString>> declarations; // namespaces it declares, as "xmlns:p" and the name
    };
    void keepRawTag(CVItem *row, const QString &text, const QList<std::pair<QString, QString>> &attributes,
                    const QList<std::pair<QString, QString>> &declarations = {});
    const RawTag *rawTag(const CVItem *row) const;
    // A row without children the file wrote with an end tag: on its tag's
    // line ("<outline ...></outline>") or on a line of its own.
    enum class EndTag : char { None, OwnLine, SameLine };
    void keepEndTag(CVItem *row, EndTag endTag);
    EndTag endTag(const CVItem *row) const;
    const QStringList *rowAttributeOrder(const CVItem *row) const;
    // A row whose tag stood otherwise than the layout puts it (after blank
    // lines, at an indent of its own): what goes before it after the line
    // break ending the line before.
    void keepLeading(CVItem *row, QString leading);
    const QString *leading(const CVItem *row) const;
    // The value to write for the row's attribute: as read while the cell
    // shows what it showed then; nullptr otherwise.
    const QString *keptValue(const CVItem *row, const QString &attribute, const QString &shown) const;
    // Comments, processing instructions, text and other elements among the
    // rows, as written: those before a row go with it wherever it moves, and
    // those after a row's last child (or inside a row without any) stay
    // inside it. Those after the
    // body's last row are in bodyEnd; every one is in bodyMarkup as well.
    void keepMarkupBefore(CVItem *row, const QString &markup);
    void keepMarkupAtEnd(CVItem *row, const QString &markup);
    const QStringList *markupBefore(const CVItem *row) const;
    const QStringList *markupAtEnd(const CVItem *row) const;
    QStringList bodyEnd;
    QStringList bodyMarkup;
    // Comments and processing instructions inside the opml element but
    // outside its head and body: before the head, between head and body,
    // after the body.
    QStringList beforeHead;
    QStringList beforeBody;
    QStringList afterBody;
    // Markup kept at an indent of its own rather than the one the file's
    // layout gives its place: that indent goes before it, after a form feed
    // (which no XML text holds), and a save writes it as it was.
    static QString markupAtOwnIndent(const QString &indent, const QString &markup);
    // The indent a kept markup has of its own, and the markup itself; false
    // when it stands at its place's indent.
    static bool splitOwnIndent(const QString &kept, QStringView *indent, QStringView *markup);

    // The record of the outline's file; nullptr for an outline not read from OPML.
    static std::shared_ptr<CVOPMLRecord> recordForOutline(const CVOutline *outline);
    static void setRecordForOutline(CVOutline *outline, std::shared_ptr<CVOPMLRecord> record);

private:
    struct Row {
        platform::WeakRef<CVItem> row; // a row freed since leaves its address to others
        QList<KeptValue> values;
        QStringList order;
        std::shared_ptr<RawTag> raw;
        EndTag endTag = EndTag::None;
        QString leading;
    };
    Row &entryForRow(CVItem *row);
    struct RowMarkup {
        platform::WeakRef<CVItem> row;
        QStringList before;
        QStringList end;
    };
    RowMarkup &markupForRow(CVItem *row);
    const RowMarkup *markupOf(const CVItem *row) const;
    QHash<const CVItem *, RowMarkup> m_markup; // few rows have any: apart from the rows' entries
    QHash<QStringList, QStringList> m_orders; // one list for the rows of one order
    QHash<const CVItem *, Row> m_rows;
    QHash<QString, std::pair<QString, QString>> m_columnAttributes; // identifier: attribute, title
};
