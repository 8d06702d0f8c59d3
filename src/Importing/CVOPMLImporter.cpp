#include "Importing/CVOPMLImporter.h"

#include "Importing/CVImportLimits.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEditorState.h"
#include "Importing/CVImportedRows.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/Summaries/CVStateSummary.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/HeapReservation.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Varn/Foundation/VFXMLByteScan.h"
#include "Varn/Foundation/VFXMLString.h"
#include "XML/CVOPMLRecord.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStringConverter>
#include <QCoreApplication>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#ifdef __linux__
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

using platform::Ref;

namespace {

// Attribute names as numbers, as NameTable (below) numbers them, from the bytes.
class ByteNames {
public:
    explicit ByteNames(QStringList &names) : m_names(names) {}
    int number(qsizetype position, QByteArrayView name)
    {
        if (position < qsizetype(m_previous.size()) && m_bytes[size_t(m_previous[size_t(position)])] == name)
            return m_previous[size_t(position)];
        const QByteArray key = QByteArray::fromRawData(name.data(), name.size());
        auto it = m_numbers.constFind(key);
        if (it == m_numbers.constEnd()) {
            m_bytes.push_back(name.toByteArray());
            it = m_numbers.insert(m_bytes.back(), int(m_names.size()));
            m_names.append(QString::fromLatin1(name));
        }
        if (position >= qsizetype(m_previous.size()))
            m_previous.resize(size_t(position) + 1);
        m_previous[size_t(position)] = *it;
        return *it;
    }

private:
    QStringList &m_names;
    std::deque<QByteArray> m_bytes;
    QHash<QByteArray, int> m_numbers;
    std::vector<int> m_previous;
};

} // namespace

// The parsed document: elements with their attributes (in file order),
// element children and character data. The rows of a body of the root are
// not elements but one list (OutlineRows): a node, an attribute list and
// name strings for every row were made only to be walked once.
struct CVOPMLImporter::Element {
    QString markup; // a comment or processing instruction, as written; nothing else then
    QString name;
    QString qualifiedName;
    QString namespaceUri;
    QList<std::pair<QString, QString>> attributes;
    std::vector<std::unique_ptr<Element>> children;
    QString text;
    // Its character data as written, when that differs from the text
    // (references, CDATA), and where it starts in the decoded file.
    QString rawText;
    QString rawTag; // what follows its name in its start tag, when a save would spell it otherwise
    qint64 contentStart = -1;
    bool endTag = false; // empty, but written with an end tag
    std::unique_ptr<OutlineRows> rows; // a body of the root: its outline elements
};

// The outline elements of a body, depth first, each with its depth below the
// body and its attributes in file order; attribute names are numbers into
// one table.
struct CVOPMLImporter::OutlineRows {
    struct Row {
        int depth;
        // Into rawTags: the row's tag as written, when a save would spell it otherwise; -1 when not.
        int rawTag = -1;
        qsizetype firstAttribute;
        qsizetype attributeCount;
        // A row scanned from the bytes: its attributes, just past the tag's name (none in the list).
        const uchar *tag = nullptr;
        // Without children, but written with an end tag.
        CVOPMLRecord::EndTag endTag = CVOPMLRecord::EndTag::None;
    };
    struct Attribute {
        int name;
        QString value;
    };
    QStringList names;
    std::deque<Row> rows; // taken from the front as the rows are made
    // In blocks: a vector of half a million values would be copied as it grows, twice its size at once.
    std::deque<Attribute> attributes;
    // Other elements inside the rows: read as before only so that the
    // outline elements within them count against the column bound.
    std::vector<std::unique_ptr<Element>> others;
    // Namespace declarations made on the rows, in file order.
    QList<std::pair<QString, QString>> declarations;
    // Rows scanned from the bytes: the file, held until their rows are made
    // (their values are made then, not all of them before the first row),
    // and their names' numbers.
    QByteArray bytes;
    mutable std::optional<ByteNames> byteNames;
    // The whole pages of the bytes before `p`, which no row still to be made
    // reads, go back to the system, when nobody else holds the bytes.
    void releaseBytesBefore(const uchar *p);
    qsizetype bytesReleased = 0;

    // Each attribute of a row as its name's number and its value; `value`
    // is where a scanned row's values are made, in turn.
    template <typename Take>
    void forEachAttribute(const Row &row, qsizetype taken, QString &value, Take take) const;
    // What follows "<outline" in tags a save would spell otherwise (quotes,
    // references, white space), up to its ">" or "/>".
    std::deque<QString> rawTags;
    // The namespaces a kept tag declares, by its index into rawTags.
    QHash<int, QList<std::pair<QString, QString>>> rawTagDeclarations;
    // Comments and processing instructions between the rows, in file order:
    // after `rowsBefore` rows, before the next row or (`endOf` its depth,
    // -1 the body) before the end tag of the row open at that depth.
    static constexpr int BeforeNextRow = -2;
    // Where a markup stood on its line: alone (at this indent), or with no
    // white space either side.
    struct Place {
        bool ownLine = false;
        bool tight = false;
        QString indent;
    };
    struct Markup {
        qsizetype rowsBefore;
        int endOf;
        QString text;
        Place place;
    };
    std::vector<Markup> markups;
    std::vector<std::pair<QString, Place>> pendingMarkup; // read, its place not known yet
    // Rows (by their number in file order) whose tag stood otherwise than the
    // layout puts it, with the blank lines and indent before it.
    std::vector<std::pair<qsizetype, QString>> leadings;
    void placeMarkup(int endOf)
    {
        for (auto &[text, place] : pendingMarkup)
            markups.push_back({qsizetype(rows.size()), endOf, std::move(text), std::move(place)});
        pendingMarkup.clear();
    }
};

namespace {

// Where the markup from `start` to `end` stands between `begin` and `last`.
template <typename Ch>
CVOPMLImporter::OutlineRows::Place placeOf(const Ch *begin, const Ch *start, const Ch *end, const Ch *last)
{
    const auto isSpace = [](Ch c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    CVOPMLImporter::OutlineRows::Place place;
    const Ch *from = start;
    while (from > begin && (from[-1] == ' ' || from[-1] == '\t'))
        --from;
    const Ch *to = end;
    while (to < last && (*to == ' ' || *to == '\t'))
        ++to;
    const bool lineStart = from == begin || from[-1] == '\n' || from[-1] == '\r';
    place.ownLine = lineStart && (to == last || *to == '\n' || *to == '\r');
    place.tight = (start == begin || !isSpace(start[-1])) && (end == last || !isSpace(*end));
    if (place.ownLine)
        for (const Ch *c = from; c < start; ++c)
            place.indent.append(QChar(char16_t(*c)));
    return place;
}

CVOPMLImporter::OutlineRows::Place placeIn(const QString &text, qsizetype start, qsizetype end)
{
    if (start < 0 || end > text.size() || start > end)
        return {};
    const QChar *begin = text.constData();
    return placeOf(reinterpret_cast<const char16_t *>(begin), reinterpret_cast<const char16_t *>(begin + start),
                   reinterpret_cast<const char16_t *>(begin + end), reinterpret_cast<const char16_t *>(begin + text.size()));
}

QString notReadLoss()
{
    return QCoreApplication::translate("CVOPMLImporter", "comments, text and elements of its file that Corvel does not read");
}

// A markup as a save writes it back at `indent` (its place's, as the layout
// writes it): at its own indent when it stood at another; nullopt when a
// save would put it where it did not stand (on a line of its own in a file
// written without line breaks, or the other way about).
std::optional<QString> keptMarkup(const CVOPMLRecord::Layout &layout, const QString &text,
                                  const CVOPMLImporter::OutlineRows::Place &place, const QString &indent)
{
    if (!layout.known)
        return text; // a save lays the whole file out its own way
    if (layout.compact)
        return place.tight ? std::optional<QString>(text) : std::nullopt;
    if (!place.ownLine)
        return std::nullopt;
    return place.indent == indent ? text : CVOPMLRecord::markupAtOwnIndent(place.indent, text);
}

QString indentOfDepth(const CVOPMLRecord::Layout &layout, int depth)
{
    QString indent = layout.indent;
    for (int i = 0; i < depth; ++i)
        indent += layout.unit;
    return indent;
}

// The white space from `from` to a row's tag at `depth`, as a save writes
// it after the line break ending the line before (blank lines, the indent),
// when the layout would write other; nullopt when the layout writes it so,
// or a save cannot (no line break in it, spaces ending the line before).
// `indents` keeps each depth's indent, made once for the file.
template <typename Ch>
std::optional<QString> ownLeading(const Ch *from, const Ch *to, const CVOPMLRecord::Layout &layout, int depth,
                                  std::vector<QString> &indents)
{
    if (!layout.known || layout.compact || from >= to || (*from != '\n' && *from != '\r'))
        return std::nullopt;
    const Ch *p = from + (*from == '\r' && from + 1 < to && from[1] == '\n' ? 2 : 1);
    while (indents.size() <= size_t(depth))
        indents.push_back(indentOfDepth(layout, int(indents.size())));
    // Most rows stand as the layout puts them: checked without making a string.
    const QString &expected = indents[size_t(depth)];
    if (to - p == expected.size()
        && std::equal(p, to, expected.cbegin(), [](Ch c, QChar e) { return char16_t(c) == e.unicode(); }))
        return std::nullopt;
    QString rest;
    rest.reserve(to - p + 1); // not null, even when empty: a row at the margin
    for (; p < to; ++p) {
        if (*p == '\r') {
            p += p + 1 < to && p[1] == '\n' ? 1 : 0;
            rest.append(QLatin1Char('\n'));
        } else {
            rest.append(QChar(char16_t(*p)));
        }
    }
    if (rest == indentOfDepth(layout, depth))
        return std::nullopt;
    return rest;
}

// A wide file's markup may hold half a surrogate pair, which no encoding
// writes: it is kept as the replacement character, as an undefined byte is.
QString withLoneSurrogatesReplaced(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(c))
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

// A markup among the rows as a save writes it back at its depth; nullopt
// (and a loss noted) where a save would not write it where it stood.
std::optional<QString> keptMarkupAt(CVOPMLRecord &record, const CVOPMLImporter::OutlineRows::Markup &markup, int depth)
{
    std::optional<QString> kept = keptMarkup(record.layout, markup.text, markup.place, indentOfDepth(record.layout, depth));
    if (!kept && !record.losses.contains(notReadLoss()))
        record.losses.append(notReadLoss());
    return kept;
}

} // namespace

// The making of a body's rows, resumable: what each attribute name is
// (worked out once for the file, not per row), the rows being joined, and
// which rows show so far.
struct CVOPMLImporter::RowWalk {
    enum Kind { Topic, Status, Note, Column, Ignored };
    struct Target {
        Kind kind;
        CVColumn *column;
    };
    OutlineRows *rows = nullptr;
    std::vector<Target> targets;
    // parents[d] is the row that rows of depth d join.
    std::vector<CVItem *> parents;
    qsizetype taken = 0; // attributes already dropped from the front of the list
    // Rows made, the next entry of the head's expansion state (numbered as
    // applyExpansionState numbers them), whether the row last made at each
    // depth shows its children, and the rows shown.
    qsizetype number = 0;
    qsizetype nextExpanded = 0;
    std::vector<char> opens;
    qsizetype shown = 0;
    // The status each depth's last row was given, while the file gives rows
    // one: a row's box shows its children's once it has them.
    struct GivenStatus {
        bool given = false;
        bool kept = false; // as read, in the record already
        QString value;
    };
    bool readsStatus = false;
    std::vector<GivenStatus> statuses;
    size_t nextMarkup = 0; // into the rows' markups
    size_t nextLeading = 0; // into the rows' leadings
};

namespace {

using Element = CVOPMLImporter::Element;
using OutlineRows = CVOPMLImporter::OutlineRows;

// Where the OPML exporter lists the columns (attribute name, title, kind).
const QString ColumnsNamespace = QStringLiteral("http://www.varngroup.com/namespace/Corvel/opml-columns");

// Stands for an entity no one declared: the value holding it is left out.
// Two noncharacters, which no honest text holds side by side.
const QString UnresolvedMark = QString::fromUtf16(u"\uFDD0\uFDD1");

// Resolves the HTML names that OPML files from the web use; any other name
// marks its value as one to leave out.
class EntityResolver : public QXmlStreamEntityResolver {
public:
    QString resolveUndeclaredEntity(const QString &name) override
    {
        const QString known = VFStringForEntityName(name);
        resolved += known.isEmpty() ? 0 : 1;
        return known.isEmpty() ? UnresolvedMark : known;
    }
    qsizetype resolved = 0;
};

// The entities the file's document type declares, for reading a piece of
// the file again on its own.
class DeclaredEntities : public QXmlStreamEntityResolver {
public:
    QString resolveUndeclaredEntity(const QString &name) override { return values.value(name, UnresolvedMark); }
    QHash<QString, QString> values; // as declared: the reader reads a value it is given as markup
};

struct Parsed {
    std::unique_ptr<Element> document;
    QString failureReason;
    qsizetype outlines = 0; // outline elements read, anywhere
    QString encoding; // as declared
    // Comments and processing instructions around the root element.
    QStringList prologue;
    QStringList epilogue;
    // Comments, text or elements other than rows in a body, which no row
    // holds, or comments inside head elements.
    bool holdsMore = false;
    // A letter written by its HTML name ("&eacute;"), which no other XML
    // reader knows: a save writes the letter itself.
    bool namesCharacters = false;
    QString declaredVersion; // empty without an XML declaration
    // Comments and processing instructions in the opml element around its head and body.
    QStringList beforeHead, beforeBody, afterBody;
};

QString declarationName(const QXmlStreamNamespaceDeclaration &declaration)
{
    return declaration.prefix().isEmpty() ? QStringLiteral("xmlns")
                                          : QStringLiteral("xmlns:") + declaration.prefix().toString();
}

// Attribute names as numbers: rows mostly repeat the row before's names in
// the same order, so that is tried before the table.
class NameTable {
public:
    explicit NameTable(QStringList &names) : m_names(names) {}
    int number(qsizetype position, QStringView name)
    {
        if (position < qsizetype(m_previous.size()) && m_names.at(m_previous[position]) == name)
            return m_previous[position];
        const QString key = name.toString();
        auto it = m_numbers.constFind(key);
        if (it == m_numbers.constEnd()) {
            it = m_numbers.insert(key, int(m_names.size()));
            m_names.append(key);
        }
        if (position >= qsizetype(m_previous.size()))
            m_previous.resize(position + 1);
        m_previous[position] = *it;
        return *it;
    }

private:
    QStringList &m_names;
    QHash<QString, int> m_numbers;
    std::vector<int> m_previous;
};

// Qt's reader hands a name written with white space before its equals sign
// over with a NUL on its end ("ur =" reads as "ur\0"), and lets control
// characters into a name: the first is cut off, the second is no XML.
std::optional<QStringView> attributeName(const QXmlStreamAttribute &attribute)
{
    QStringView name = attribute.qualifiedName();
    if (const qsizetype nul = name.indexOf(QChar(0)); nul >= 0) {
        // A NUL the name goes on past is the file's own, which no XML holds: cut there, two
        // names of one element ("t\0a", "t\0b") would be one.
        for (const QChar c : name.sliced(nul))
            if (c != QChar(0))
                return std::nullopt;
        name = name.left(nul);
    }
    if (name.isEmpty())
        return std::nullopt;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'=' || c.isSpace())
            return std::nullopt;
    return name;
}

// Why a file the stream reader stopped in is not read, and where. Bytes that
// are not UTF-8 in a file that is (Windows text in a file declared UTF-8,
// the usual case) are found here: the reader decodes ahead in pieces, so its
// own position is where the piece began.
QString whereItBreaksOff(const QByteArray &data, const QString &declaredEncoding, const QXmlStreamReader &reader)
{
    const bool utf8 = declaredEncoding.isEmpty() || declaredEncoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
    platform::EncodingFailure failure;
    if (utf8 && !data.startsWith("\xFE\xFF") && !data.startsWith("\xFF\xFE")
        && !platform::TextEncoding::decode(data, platform::CFStringEncodingUTF8, &failure) && failure.index >= 0
        && failure.index < data.size()) {
        const qsizetype lineStart = data.lastIndexOf('\n', failure.index - 1) + 1;
        qsizetype column = 1;
        for (qsizetype i = lineStart; i < failure.index; ++i)
            column += (uchar(data[i]) & 0xC0) != 0x80; // a character, not a continuation byte
        return QCoreApplication::translate("CVOPMLImporter",
                                           "It is not well-formed XML at line %1, column %2: the byte 0x%3 there is not UTF-8 text.")
            .arg(data.left(lineStart).count('\n') + 1)
            .arg(column)
            .arg(QString::number(uchar(data[failure.index]), 16).toUpper().rightJustified(2, QLatin1Char('0')));
    }
    return QCoreApplication::translate("CVOPMLImporter", "It is not well-formed XML at line %1, column %2: %3")
        .arg(reader.lineNumber())
        .arg(reader.columnNumber())
        .arg(reader.errorString());
}

// Whether the attributes of a row's tag, from just past "<outline" to its
// ">" or "/>", stand as a save writes them: one space before each, none
// around "=", double quotes, only the references a save writes.
bool spelledAsSaved(QStringView tag)
{
    static const char16_t *const written[] = {u"&amp;", u"&lt;", u"&quot;", u"&#10;", u"&#9;", u"&#13;"};
    qsizetype at = 0;
    while (at < tag.size()) {
        if (tag[at] != u' ' || ++at == tag.size())
            return false;
        const qsizetype equals = tag.indexOf(u'=', at);
        if (equals <= at || equals + 1 >= tag.size() || tag[equals + 1] != u'"')
            return false;
        for (const QChar c : tag.sliced(at, equals - at))
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
                return false;
        const qsizetype close = tag.indexOf(u'"', equals + 2);
        if (close < 0)
            return false;
        for (qsizetype i = equals + 2; i < close; ++i) {
            const QChar c = tag[i];
            if (c == u'\t' || c == u'\r' || c == u'\n')
                return false;
            if (c == u'&' && std::none_of(std::begin(written), std::end(written), [&](const char16_t *reference) {
                    return tag.sliced(i).startsWith(QStringView(reference));
                }))
                return false;
        }
        at = close + 1;
    }
    return true;
}

// The text of a file the stream reader reads, decoded as the reader decodes
// it, for its rows' tags as written; empty when it does not decode.
QString textForTags(const QByteArray &data, const QString &declaredEncoding)
{
    const platform::CFStringEncoding encoding = declaredEncoding.isEmpty()
        ? platform::CFStringEncodingUTF8
        : platform::TextEncoding::convertIANACharSetNameToEncoding(declaredEncoding);
    if (encoding == platform::CFStringEncodingInvalidId)
        return QString();
    const bool mark = encoding == platform::CFStringEncodingUTF8 && data.startsWith("\xEF\xBB\xBF");
    return platform::TextEncoding::decode(mark ? data.sliced(3) : data, encoding).value_or(QString());
}

// What follows "<outline" (or the element's `tag`) in the tag the reader has
// just read, ending at `end` of the decoded text, when a save would spell it
// otherwise. Read again alone, it must give just the reader's attributes: a
// tag whose text does not stand for them is written as a save spells it.
std::optional<QString> rawTagEndingAt(const QString &text, qint64 end, const QXmlStreamAttributes &attributes,
                                      bool keepAsWritten = false, QStringView tag = u"outline",
                                      QXmlStreamEntityResolver *entities = nullptr)
{
    if (end <= tag.size() + 1 || end > text.size() || text.at(end - 1) != u'>')
        return std::nullopt;
    const qsizetype open = text.lastIndexOf(u'<', end - 1);
    const qsizetype nameEnd = open + 1 + tag.size();
    if (open < 0 || nameEnd >= end || QStringView(text).sliced(open + 1, tag.size()) != tag
        || !(text.at(nameEnd).isSpace() || text.at(nameEnd) == u'/' || text.at(nameEnd) == u'>'))
        return std::nullopt;
    const qsizetype close = text.at(end - 2) == u'/' ? end - 2 : end - 1;
    if (close < nameEnd)
        return std::nullopt;
    const QStringView raw = QStringView(text).sliced(nameEnd, close - nameEnd);
    // A tag declaring a namespace is kept however it is spelled (a save would move the declaration), and
    // so is one whose attributes a save has nowhere else.
    if (!keepAsWritten && spelledAsSaved(raw))
        return std::nullopt;
    QXmlStreamReader alone(QLatin1Char('<') + tag.toString() + raw.toString() + QLatin1String("/>"));
    alone.setNamespaceProcessing(false);
    alone.setEntityResolver(entities);
    while (!alone.atEnd() && alone.readNext() != QXmlStreamReader::StartElement) {
    }
    if (alone.hasError() || !alone.isStartElement())
        return std::nullopt;
    QXmlStreamAttributes again = alone.attributes();
    again.removeIf([](const QXmlStreamAttribute &a) {
        return a.qualifiedName() == QLatin1String("xmlns") || a.qualifiedName().startsWith(QLatin1String("xmlns:"));
    });
    if (again.size() != attributes.size())
        return std::nullopt;
    for (qsizetype i = 0; i < again.size(); ++i)
        if (again[i].qualifiedName() != attributes[i].qualifiedName() || again[i].value() != attributes[i].value())
            return std::nullopt;
    return raw.toString();
}

// The character data of an element, from `start` to the end tag that ends
// at `end`, as written, when that is not its text as read (references,
// CDATA) and reads back as it; empty otherwise.
QString rawTextBefore(const QString &text, qint64 start, qint64 end, const QString &read, DeclaredEntities &declared)
{
    if (end > text.size() || start > end)
        return QString();
    const qsizetype close = text.lastIndexOf(QLatin1String("</"), end - 1);
    if (close < start)
        return QString();
    const QString written = text.mid(start, close - start);
    if (written == read)
        return QString();
    QXmlStreamReader alone(QStringLiteral("<a>") + written + QStringLiteral("</a>"));
    alone.setNamespaceProcessing(false);
    // An entity the file declares ("&owner;") stays as written.
    alone.setEntityResolver(&declared);
    QString again;
    while (!alone.atEnd()) {
        const QXmlStreamReader::TokenType token = alone.readNext();
        if (token == QXmlStreamReader::Characters && !alone.isWhitespace())
            again.append(alone.text());
        else if (token != QXmlStreamReader::Characters && token != QXmlStreamReader::StartElement
                 && token != QXmlStreamReader::EndElement && token != QXmlStreamReader::StartDocument
                 && token != QXmlStreamReader::EndDocument)
            return QString();
    }
    return !alone.hasError() && again == read ? written : QString();
}

// Text or an element among the rows, from `start` to `end` of the decoded
// text, as a save writes it back: where it stands as the file's layout
// writes markup there (on a line of its own; in a file without white space
// between its elements, with none around it), and reading alone as it does
// in place, the opml element's namespaces in scope (a save keeps those). A
// reference only this reader resolves, a prefix a row declares: not kept.
std::optional<QString> keptAmongRows(const QString &text, qsizetype start, qsizetype end, bool compact,
                                     const QList<std::pair<QString, QString>> &scope)
{
    if (start < 0 || end > text.size() || start >= end)
        return std::nullopt;
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    qsizetype before = start, after = end;
    bool breakBefore = false, breakAfter = false;
    while (before > 0 && isSpace(text.at(before - 1)))
        breakBefore = text.at(--before) == u'\n' || breakBefore;
    while (after < text.size() && isSpace(text.at(after)))
        breakAfter = text.at(after++) == u'\n' || breakAfter;
    if (compact ? before != start || after != end : !breakBefore || !breakAfter)
        return std::nullopt;
    QString written = text.mid(start, end - start);
    // Without a prefix or a reference other than XML's own it cannot read otherwise alone: no reader needed.
    const auto ownReferencesOnly = [&] {
        static const char16_t *const own[] = {u"&amp;", u"&lt;", u"&gt;", u"&quot;", u"&apos;", u"&#"};
        for (qsizetype at = written.indexOf(u'&'); at >= 0; at = written.indexOf(u'&', at + 1))
            if (std::none_of(std::begin(own), std::end(own), [&](const char16_t *reference) {
                    return QStringView(written).sliced(at).startsWith(QStringView(reference));
                }))
                return false;
        return true;
    };
    if (written.contains(u':') || !ownReferencesOnly()) {
        QString wrapper = QStringLiteral("<a");
        for (const auto &[name, value] : scope)
            wrapper += QLatin1Char(' ') + name + QStringLiteral("=\"")
                + QString(value).replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"))
                      .replace(QLatin1Char('"'), QLatin1String("&quot;"))
                + QLatin1Char('"');
        QXmlStreamReader alone(wrapper + QLatin1Char('>') + written + QStringLiteral("</a>"));
        while (!alone.atEnd())
            alone.readNext();
        if (alone.hasError())
            return std::nullopt;
    }
    // Its line breaks as a reader gives them: the writer makes them the file's again.
    written.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return written;
}

// Rows the byte scan does not take on keep their tags as written (`keepTags`)
// all the same, so that a file saves back alike whichever read it.
// Text and elements among the rows are kept as written where the layout
// (`compact`: no white space between elements) writes them back so.
Parsed parse(const QByteArray &data, const CVOPMLRecord::Layout &layout, bool keepTags = false)
{
    const bool compact = layout.known && layout.compact;
    // Through a device: handed the bytes, the reader first decodes all of them into one string.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    EntityResolver resolver;
    reader.setEntityResolver(&resolver);
    reader.setEntityExpansionLimit(4096);
    DeclaredEntities fileEntities;
    auto document = std::make_unique<Element>();
    // An open element: a tree element, or (element null) a row of the body's list at rowDepth.
    struct Frame {
        Element *element;
        int rowDepth;
        // A row's: where its content starts, and its index in the list.
        qint64 contentStart = -1;
        size_t row = 0;
    };
    std::vector<Frame> stack{{document.get(), -1}};
    OutlineRows *rows = nullptr; // of the root's body being read
    std::optional<NameTable> names;
    qsizetype outlines = 0;
    int outlineDepth = 0;
    QString encoding;
    QString declaredVersion;
    QStringList prologue, epilogue;
    bool holdsMore = false;
    std::optional<QString> textOfTags; // decoded when the first row is read
    std::vector<QString> indents; // of each depth, as the layout writes them
    const auto decodedText = [&]() -> const QString & {
        if (!textOfTags)
            textOfTags = textForTags(data, encoding);
        return *textOfTags;
    };
    // Among the rows: an element other than a row being read (the elements
    // open in it) from where it starts, a run of character data, and where
    // the last token ended.
    int foreignDepth = 0;
    qint64 foreignStart = -1;
    qint64 textStart = -1;
    bool textHolds = false;
    qint64 lastEnd = 0;
    std::optional<QList<std::pair<QString, QString>>> opmlScope;
    // Kept as written where it stands alone, else a save says it goes.
    const auto keepAmongRows = [&](qint64 start, qint64 end) {
        const QString &text = decodedText();
        const auto isSpace = [&](qint64 at) {
            const QChar c = text.at(at);
            return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
        };
        end = std::min(end, qint64(text.size()));
        while (start >= 0 && start < end && isSpace(start))
            ++start;
        while (end > start && start >= 0 && isSpace(end - 1))
            --end;
        // The opml element's namespaces, which a save keeps where they are.
        if (!opmlScope) {
            opmlScope.emplace();
            if (stack.size() > 1 && stack[1].element)
                for (const auto &attribute : stack[1].element->attributes)
                    if (attribute.first == QLatin1String("xmlns") || attribute.first.startsWith(QLatin1String("xmlns:")))
                        opmlScope->append(attribute);
        }
        if (std::optional<QString> kept = keptAmongRows(text, start, end, compact, *opmlScope))
            rows->pendingMarkup.emplace_back(withLoneSurrogatesReplaced(std::move(*kept)), placeIn(text, start, end));
        else
            holdsMore = true;
    };
    // Comments and instructions in the opml element outside its head and
    // body, until the element after them (or the opml element's end) says
    // where a save writes them.
    std::vector<std::pair<QString, OutlineRows::Place>> pendingInOPML;
    QStringList beforeHead, beforeBody, afterBody;
    const auto placeInOPML = [&](QStringList *into) {
        for (auto &[markup, place] : pendingInOPML) {
            std::optional<QString> kept = into ? keptMarkup(layout, markup, place, layout.outerIndent) : std::nullopt;
            if (kept)
                into->append(std::move(*kept));
            else
                holdsMore = true;
        }
        pendingInOPML.clear();
    };
    // Where the markup just read, ending at the reader's offset and starting
    // with `opening`, stands in the decoded text.
    const auto placeOfToken = [&](QLatin1String opening) {
        const QString &text = decodedText();
        const qint64 end = reader.characterOffset();
        const qsizetype start = end <= text.size() ? text.lastIndexOf(opening, end - 1) : -1;
        return start < 0 ? OutlineRows::Place() : placeIn(text, start, end);
    };
    // Where a comment or instruction goes: around the root, into the head as
    // a markup child, among the rows, or nowhere, which a save says.
    auto keepMarkup = [&](QString markup, QLatin1String opening) {
        if (foreignDepth > 0)
            return; // written with the element it is in
        markup = withLoneSurrogatesReplaced(std::move(markup));
        if (stack.size() == 1) {
            (document->children.empty() ? prologue : epilogue).append(std::move(markup));
        } else if (rows && (!stack.back().element || stack.back().element->rows)) {
            rows->pendingMarkup.emplace_back(std::move(markup), placeOfToken(opening)); // between rows
        } else if (stack.size() == 2 && !rows) {
            pendingInOPML.emplace_back(std::move(markup), placeOfToken(opening));
        } else if (rows || stack.size() != 3 || stack.back().element->name != QLatin1String("head")) {
            holdsMore = true;
        } else {
            auto element = std::make_unique<Element>();
            element->markup = std::move(markup);
            stack.back().element->children.push_back(std::move(element));
        }
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (textStart >= 0 && token != QXmlStreamReader::Characters && token != QXmlStreamReader::Invalid) {
            if (textHolds) {
                // Up to the markup that ends it: the reader's offset after text has read past that.
                const QString &text = decodedText();
                qsizetype end = textStart;
                for (;;) {
                    end = text.indexOf(u'<', end);
                    if (end < 0 || !QStringView(text).sliced(end).startsWith(QLatin1String("<![CDATA[")))
                        break;
                    end = text.indexOf(QLatin1String("]]>"), end);
                    if (end >= 0)
                        end += 3;
                }
                keepAmongRows(textStart, end < 0 ? text.size() : end);
            }
            textStart = -1;
            textHolds = false;
        }
        switch (token) {
        case QXmlStreamReader::StartDocument:
            encoding = reader.documentEncoding().toString();
            declaredVersion = reader.documentVersion().toString();
            break;
        case QXmlStreamReader::DTD: {
            // Only before the root: the reader refuses one anywhere else. Kept as written: the
            // reader's text has the references in its entities' values resolved.
            const QString &text = decodedText();
            const qsizetype end = reader.characterOffset();
            const qsizetype start = end <= text.size() ? text.lastIndexOf(QLatin1String("<!DOCTYPE"), end - 1) : -1;
            QString written = start >= 0 && text.at(end - 1) == u'>'
                ? text.mid(start, end - start)
                : reader.text().trimmed().toString(); // the reader's text takes the white space before it
            written.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            keepMarkup(std::move(written), QLatin1String("<!"));
            for (const QXmlStreamEntityDeclaration &entity : reader.entityDeclarations())
                if (entity.systemId().isEmpty() && entity.publicId().isEmpty())
                    fileEntities.values.insert(entity.name().toString(), entity.value().toString());
            break;
        }
        case QXmlStreamReader::Comment:
            keepMarkup(QStringLiteral("<!--") + reader.text().toString() + QStringLiteral("-->"), QLatin1String("<!--"));
            break;
        case QXmlStreamReader::ProcessingInstruction: {
            const QString data = reader.processingInstructionData().toString();
            keepMarkup(QStringLiteral("<?") + reader.processingInstructionTarget().toString()
                       + (data.isEmpty() ? QString() : QLatin1Char(' ') + data) + QStringLiteral("?>"),
                       QLatin1String("<?"));
            break;
        }
        case QXmlStreamReader::StartElement: {
            const bool isOutline = reader.name() == QLatin1String("outline");
            if (isOutline && ++outlineDepth > CVImportLimits::MaxDepth)
                return {nullptr, CVImportLimits::tooDeepReason(), 0, {}, {}, {}, false, false, {}, {}, {}, {}};
            if (isOutline && ++outlines > CVImportLimits::MaxRows)
                return {nullptr, CVImportLimits::tooManyRowsReason(), 0, {}, {}, {}, false, false, {}, {}, {}, {}};
            // Other elements nest only a few levels in any OPML.
            if (int(stack.size()) - outlineDepth > 64)
                return {};
            const Frame parent = stack.back();
            const bool parentIsRow = !parent.element;
            if (stack.size() == 2) {
                // Only the head and the body are written back; markup before either stays before it.
                const auto &children = parent.element->children;
                const bool head = reader.name() == QLatin1String("head");
                const bool body = reader.name() == QLatin1String("body");
                const bool first = children.empty();
                const bool afterHead = children.size() == 1 && children.front()->name == QLatin1String("head");
                placeInOPML(head && first ? &beforeHead : body && (first || afterHead) ? &beforeBody : nullptr);
                holdsMore = holdsMore || (!head && !body);
            }
            const bool atRows = rows && foreignDepth == 0 && (parentIsRow || parent.element->rows);
            if (atRows && isOutline)
                rows->placeMarkup(OutlineRows::BeforeNextRow);
            if (foreignDepth > 0) {
                ++foreignDepth;
            } else if (atRows && !isOutline) {
                foreignDepth = 1;
                foreignStart = decodedText().lastIndexOf(u'<', reader.characterOffset() - 1);
            }
            if (isOutline && atRows) {
                const int depth = parentIsRow ? parent.rowDepth + 1 : 0;
                const qsizetype first = qsizetype(rows->attributes.size());
                const QXmlStreamAttributes attributes = reader.attributes();
                qsizetype position = 0;
                bool whole = true; // every value read
                for (const QXmlStreamAttribute &attribute : attributes) {
                    const QStringView value = attribute.value();
                    const std::optional<QStringView> name = attributeName(attribute);
                    if (!name)
                        return {};
                    if (value.contains(UnresolvedMark)) {
                        whole = false;
                        continue;
                    }
                    rows->attributes.push_back({names->number(position++, *name), value.toString()});
                }
                for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations()) {
                    const std::pair<QString, QString> made{declarationName(declaration),
                                                           declaration.namespaceUri().toString()};
                    if (!rows->declarations.contains(made))
                        rows->declarations.append(made);
                }
                if (keepTags) {
                    const QString &text = decodedText();
                    const qsizetype open = reader.characterOffset() <= text.size()
                        ? text.lastIndexOf(u'<', reader.characterOffset() - 1) : -1;
                    qsizetype from = open;
                    while (from > 0 && (text.at(from - 1) == u' ' || text.at(from - 1) == u'\t' || text.at(from - 1) == u'\r'
                                        || text.at(from - 1) == u'\n'))
                        --from;
                    const auto *chars = reinterpret_cast<const char16_t *>(text.constData());
                    if (open > 0)
                        if (std::optional<QString> own = ownLeading(chars + from, chars + open, layout, depth, indents))
                            rows->leadings.emplace_back(qsizetype(rows->rows.size()), std::move(*own));
                }
                rows->rows.push_back({.depth = depth, .firstAttribute = first,
                                      .attributeCount = qsizetype(rows->attributes.size()) - first});
                // A row declaring a default namespace is written as a save spells it.
                const QXmlStreamNamespaceDeclarations declared = reader.namespaceDeclarations();
                const bool declaresDefault = std::any_of(declared.cbegin(), declared.cend(), [](const auto &d) {
                    return d.prefix().isEmpty();
                });
                if (keepTags && whole && !declaresDefault
                    && reader.qualifiedName() == QLatin1String("outline") && rows->rawTags.size() < size_t(INT_MAX)) {
                    if (std::optional<QString> raw = rawTagEndingAt(decodedText(), reader.characterOffset(), attributes,
                                                                    !declared.isEmpty(), u"outline", &fileEntities)) {
                        rows->rows.back().rawTag = int(rows->rawTags.size());
                        if (!declared.isEmpty()) {
                            QList<std::pair<QString, QString>> &kept = rows->rawTagDeclarations[int(rows->rawTags.size())];
                            for (const QXmlStreamNamespaceDeclaration &declaration : declared)
                                kept.append({declarationName(declaration), declaration.namespaceUri().toString()});
                        }
                        rows->rawTags.push_back(std::move(*raw));
                    }
                }
                stack.push_back({nullptr, depth, reader.characterOffset(), rows->rows.size() - 1});
                break;
            }
            auto element = std::make_unique<Element>();
            element->name = reader.name().toString();
            element->namespaceUri = reader.namespaceUri().toString();
            element->qualifiedName = reader.qualifiedName().toString();
            // Head elements are written back as read, prefixes and all.
            if (!isOutline)
                for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations())
                    element->attributes.append({declarationName(declaration), declaration.namespaceUri().toString()});
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &attribute : attributes) {
                const std::optional<QStringView> name = attributeName(attribute);
                if (!name)
                    return {};
                const QString value = attribute.value().toString();
                if (!value.contains(UnresolvedMark))
                    element->attributes.append({name->toString(), value});
            }
            // A head element's tag as written (quotes, spaces, an entity the file declares), when a
            // save would spell it otherwise; not one holding an entity no one declared, which a save leaves out.
            // The opml, head and body tags too; the head's and body's however spelled, as their tags
            // are all a save has of their attributes ("<body xml:lang='fr'>" had come back bare), and
            // so are the title's and the expansion state's.
            const bool headOrBody = (stack.size() == 2
                                     && (reader.qualifiedName() == QLatin1String("head")
                                         || reader.qualifiedName() == QLatin1String("body")))
                || (stack.size() == 3 && parent.element && parent.element->qualifiedName == QLatin1String("head")
                    && (reader.qualifiedName() == QLatin1String("title")
                        || reader.qualifiedName() == QLatin1String("expansionState")));
            if (!isOutline && !rows
                && std::none_of(attributes.cbegin(), attributes.cend(),
                                [](const QXmlStreamAttribute &a) { return a.value().contains(UnresolvedMark); }))
                if (std::optional<QString> tag = rawTagEndingAt(decodedText(), reader.characterOffset(), attributes,
                                                                headOrBody || !reader.namespaceDeclarations().isEmpty(),
                                                                reader.qualifiedName(), &fileEntities))
                    element->rawTag = std::move(*tag);
            Element *raw = element.get();
            if (!isOutline)
                raw->contentStart = reader.characterOffset();
            if (stack.size() == 2 && raw->name == QLatin1String("body")) {
                raw->rows = std::make_unique<OutlineRows>();
                rows = raw->rows.get();
                names.emplace(rows->names);
            }
            if (parentIsRow)
                rows->others.push_back(std::move(element));
            else
                parent.element->children.push_back(std::move(element));
            stack.push_back({raw, -1});
            break;
        }
        case QXmlStreamReader::EndElement: {
            Element *element = stack.back().element;
            if (stack.size() == 2) {
                const auto &children = element->children;
                const QString last = children.empty() ? QString() : children.back()->name;
                placeInOPML(children.empty() ? &beforeHead : last == QLatin1String("body") ? &afterBody
                                : last == QLatin1String("head") ? &beforeBody : nullptr);
            }
            if (foreignDepth > 0 && --foreignDepth == 0)
                keepAmongRows(foreignStart, reader.characterOffset());
            else if (rows && (!element || element->rows))
                rows->placeMarkup(element ? -1 : stack.back().rowDepth);
            if (!element) {
                const Frame &row = stack.back();
                // A row without children closed by an end tag of its own, not as "/>".
                if (row.row + 1 == rows->rows.size() && reader.characterOffset() != row.contentStart) {
                    const qsizetype close = decodedText().lastIndexOf(QLatin1String("</"), reader.characterOffset() - 1);
                    rows->rows.back().endTag = close == row.contentStart ? CVOPMLRecord::EndTag::SameLine
                                                                         : CVOPMLRecord::EndTag::OwnLine;
                }
                --outlineDepth;
                stack.pop_back();
                break;
            }
            element->endTag = element->contentStart >= 0 && reader.characterOffset() != element->contentStart;
            if (element->name == QLatin1String("outline"))
                --outlineDepth;
            if (element->text.contains(UnresolvedMark))
                element->text.clear();
            else if (element->children.empty() && !element->rows && element->contentStart >= 0 && stack.size() > 2 && !rows) {
                decodedText();
                element->rawText = rawTextBefore(*textOfTags, element->contentStart, reader.characterOffset(), element->text, fileEntities);
                if (data.indexOf('\n') > 0 && data.at(data.indexOf('\n') - 1) == '\r')
                    element->rawText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            }
            if (element->rows) {
                rows = nullptr;
                names.reset();
            }
            stack.pop_back();
            break;
        }
        case QXmlStreamReader::Characters:
            // Text among the rows is not read, only kept.
            if (foreignDepth > 0)
                break;
            if (rows && (!stack.back().element || stack.back().element->rows)) {
                if (textStart < 0)
                    textStart = lastEnd;
                textHolds = textHolds || !reader.isWhitespace() || reader.isCDATA();
            } else if (!reader.isWhitespace() && (rows || stack.size() == 2))
                holdsMore = true; // text among rows where no row holds it, or in the opml element
            else if (!reader.isWhitespace() && stack.size() > 1 && stack.back().element)
                stack.back().element->text.append(reader.text());
            break;
        case QXmlStreamReader::EntityReference:
            return {}; // an entity no one resolved
        default:
            break;
        }
        lastEnd = reader.characterOffset();
    }
    if (reader.hasError())
        return {nullptr, whereItBreaksOff(data, encoding, reader), 0, {}, {}, {}, false, false, {}, {}, {}, {}};
    return {std::move(document), QString(), outlines, encoding, prologue, epilogue, holdsMore, resolver.resolved > 0,
            declaredVersion, beforeHead, beforeBody, afterBody};
}

// The rows of the root's body read straight from the bytes. The stream
// reader decodes the file into pieces of string and hands over every tag
// with its attributes in a form of its own, which was most of what opening a
// large OPML file took. The scan takes on what programs write (UTF-8, no
// document type, a body of "outline" elements with ASCII attribute names,
// white space and comments between them) and cuts the rows out; the stream
// reader then reads what is left (prologue, head, the rest), so all of that
// reads as before. On anything else, malformed or past a bound, it gives up
// and the stream reader reads the whole file, which also gives each refusal
// its reason.
CVOPMLRecord::Layout layoutOf(const QByteArray &data);

namespace scan {

using namespace VFXMLByteScan;

struct Body {
    QByteArray rest; // the file without the rows
    std::unique_ptr<OutlineRows> rows;
    qsizetype count = 0;
};

struct Cursor {
    const uchar *p;
    const uchar *end;
    uchar at(const uchar *q) const { return q < end ? *q : 0; }
    bool skipSpace()
    {
        const uchar *from = p;
        while (p < end && hasClass(*p, Space))
            ++p;
        return p != from;
    }
    // Up to and past the next occurrence of the marker; false without one.
    bool skipPast(const char *marker)
    {
        const size_t n = std::strlen(marker);
        const void *found = memmem(p, size_t(end - p), marker, n);
        if (!found)
            return false;
        p = static_cast<const uchar *>(found) + n;
        return true;
    }
    // At '=': past it and the quoted value after it, answered without its quotes.
    std::optional<QByteArrayView> quotedValue()
    {
        if (at(p) != '=')
            return std::nullopt;
        ++p;
        skipSpace();
        const uchar quote = at(p);
        if (quote != '"' && quote != '\'')
            return std::nullopt;
        const uchar *const from = ++p;
        const void *close = std::memchr(from, quote, size_t(end - from));
        if (!close)
            return std::nullopt;
        p = static_cast<const uchar *>(close) + 1;
        return QByteArrayView(from, p - 1 - from);
    }
    // A name of ASCII letters, digits, '_', '-' and '.'; empty for anything
    // else, prefixed names included.
    QByteArrayView name()
    {
        const uchar *from = p;
        if (!hasClass(at(p), NameStart))
            return {};
        while (p < end && hasClass(*p, NameByte))
            ++p;
        if (at(p) >= 0x80 || at(p) == ':')
            return {};
        return QByteArrayView(from, p - from);
    }
};

// Whether the declaration names no encoding but UTF-8.
bool declaresUTF8(Cursor c)
{
    c.p += 5;
    for (;;) {
        c.skipSpace();
        if (c.at(c.p) == '?')
            return true;
        const QByteArrayView name = c.name();
        c.skipSpace();
        const std::optional<QByteArrayView> value = c.quotedValue();
        if (name.isEmpty() || !value)
            return false;
        if (name == "encoding" && QLatin1StringView(*value).compare(QLatin1StringView("UTF-8"), Qt::CaseInsensitive) != 0)
            return false;
    }
}

// Past the attributes of a start tag outside the rows (the stream reader
// checks them); false when the tag does not end as a tag ends.
bool skipAttributes(Cursor &c, bool *empty)
{
    for (;;) {
        c.skipSpace();
        if (c.at(c.p) == '>') {
            ++c.p;
            *empty = false;
            return true;
        }
        if (c.at(c.p) == '/' && c.at(c.p + 1) == '>') {
            c.p += 2;
            *empty = true;
            return true;
        }
        while (c.p < c.end && *c.p != '=' && *c.p != '>' && *c.p != '<')
            ++c.p;
        if (!c.quotedValue())
            return false;
    }
}

// A tag name outside the rows, prefix and all.
QByteArrayView tagName(Cursor &c)
{
    const uchar *from = c.p;
    while (c.p < c.end && !hasClass(*c.p, Space) && *c.p != '>' && *c.p != '/' && *c.p != '<')
        ++c.p;
    return QByteArrayView(from, c.p - from);
}

bool isLocalName(QByteArrayView name, QByteArrayView local)
{
    return name == local || (name.endsWith(local) && name.at(name.size() - local.size() - 1) == ':');
}

// Where the content of the root's first body starts: just after its start tag.
const uchar *findBodyContent(Cursor &c)
{
    if (c.end - c.p >= 3 && std::memcmp(c.p, "\xEF\xBB\xBF", 3) == 0)
        c.p += 3;
    else if (c.p < c.end && (*c.p == 0 || *c.p == 0xFE || *c.p == 0xFF))
        return nullptr; // UTF-16 or UTF-32
    const uchar *const prologue = c.p;
    if (startsWith(c.p, c.end, "<?xml") && hasClass(c.at(c.p + 5), Space) && !declaresUTF8(c))
        return nullptr;
    int depth = 0; // elements open
    while (c.p < c.end) {
        if (*c.p != '<') {
            const void *next = std::memchr(c.p, '<', size_t(c.end - c.p));
            if (!next)
                return nullptr;
            c.p = static_cast<const uchar *>(next);
            continue;
        }
        if (startsWith(c.p, c.end, "<!--")) {
            c.p += 4;
            if (!c.skipPast("-->"))
                return nullptr;
        } else if (startsWith(c.p, c.end, "<?")) {
            // A declaration anywhere else may name an encoding the reader would honour.
            if (c.p != prologue && c.end - c.p >= 6
                && QLatin1StringView(reinterpret_cast<const char *>(c.p) + 2, 3)
                           .compare(QLatin1StringView("xml"), Qt::CaseInsensitive) == 0
                && (hasClass(c.p[5], Space) || c.p[5] == '?'))
                return nullptr;
            if (!c.skipPast("?>"))
                return nullptr;
        } else if (c.at(c.p + 1) == '!') {
            return nullptr; // a document type, CDATA
        } else if (c.at(c.p + 1) == '/') {
            c.p += 2;
            tagName(c);
            c.skipSpace();
            if (c.at(c.p) != '>' || --depth <= 0)
                return nullptr;
            ++c.p;
        } else {
            ++c.p;
            const QByteArrayView name = tagName(c);
            bool empty = false;
            if (name.isEmpty() || !skipAttributes(c, &empty))
                return nullptr;
            // A root named "outline" would count as a row above the body's.
            if (depth == 0 && isLocalName(name, "outline"))
                return nullptr;
            if (depth == 1 && isLocalName(name, "body")) {
                if (name != "body" || empty)
                    return nullptr;
                return c.p;
            }
            if (!empty)
                ++depth;
        }
    }
    return nullptr;
}

// An attribute value between its quotes as the stream reader hands it over,
// written into `into` (its room kept) when given; false when it holds what
// the scan leaves to the reader (an entity other than the five predefined
// ones, a character the reader refuses, or the noncharacters that mark a
// value to leave out). Without `into` it only checks: the scan checks every
// value of the file, and a value is made only when its row is.
bool takeValue(const uchar *p, const uchar *end, QString *into)
{
    const uchar *q = p;
    while (q < end && (hasClass(*q, PlainValue) || *q == '"' || *q == '\''))
        ++q;
    if (q == end && into && (into->capacity() < end - p || p == end)) {
        *into = QString::fromLatin1(reinterpret_cast<const char *>(p), end - p);
        return true;
    }
    char16_t scratch[4];
    char16_t *first = scratch;
    if (into) {
        into->resize(end - p);
        first = reinterpret_cast<char16_t *>(into->data());
    }
    char16_t *out = first;
    if (into)
        for (const uchar *c = p; c < q; ++c)
            *out++ = *c;
    while (q < end) {
        if (!into)
            out = scratch;
        const uchar b = *q;
        if (hasClass(b, PlainValue) || b == '"' || b == '\'') {
            *out++ = b;
            ++q;
            continue;
        }
        if (b == '&') {
            if (!takeReference(q, end, out))
                return false;
        } else if (b >= 0x80) {
            if (!takeUTF8(q, end, out))
                return false;
        } else if (b == '\t' || b == '\n' || b == '\r') {
            // A value's line breaks and tabs read as spaces, a CR LF pair as one.
            *out++ = u' ';
            q += b == '\r' && q + 1 < end && q[1] == '\n' ? 2 : 1;
            continue;
        } else {
            return false; // '<', control characters
        }
        if (out[-1] >= 0xFDD0 && out[-1] <= 0xFDEF)
            return false;
    }
    if (into)
        into->truncate(out - first);
    return true;
}

// The attributes of an outline start tag from just past its name, each
// name with its value's bytes between the quotes, up to and past the tag's
// end; false when the tag is not one the scan takes on.
template <typename Take>
bool takeAttributes(Cursor &c, bool *empty, Take take)
{
    for (;;) {
        const bool spaced = c.skipSpace();
        if (c.at(c.p) == '>') {
            ++c.p;
            *empty = false;
            return true;
        }
        if (c.at(c.p) == '/' && c.at(c.p + 1) == '>') {
            c.p += 2;
            *empty = true;
            return true;
        }
        if (!spaced)
            return false;
        const QByteArrayView name = c.name();
        if (name.isEmpty() || name == "xmlns")
            return false;
        c.skipSpace();
        const std::optional<QByteArrayView> quoted = c.quotedValue();
        if (!quoted)
            return false;
        const uchar *const from = reinterpret_cast<const uchar *>(quoted->data());
        if (!take(name, from, from + quoted->size()))
            return false;
    }
}

// Whether a save writes the value between these quotes as it stands: no
// tab or line break (written as references) and only the references a save
// writes (other entities and characters go as themselves).
bool writtenAsIs(const uchar *p, const uchar *end)
{
    for (; p < end; ++p) {
        if (*p == '\t' || *p == '\n' || *p == '\r')
            return false;
        if (*p != '&')
            continue;
        static const char *const written[] = {"&amp;", "&lt;", "&quot;", "&#10;", "&#9;", "&#13;"};
        bool known = false;
        for (const char *reference : written)
            known = known || startsWith(p, end, reference);
        if (!known)
            return false;
    }
    return true;
}

// Whether a tag's attributes, from just past its name to its ">" or "/>",
// stand as a save writes them: one space before each, none around "=",
// double quotes, only the references a save writes, nothing before its end.
// The scan has checked the tag already.
bool spelledAsSaved(const uchar *p, const uchar *end)
{
    while (p < end) {
        if (*p != ' ' || ++p == end)
            return false;
        const auto *const equals = static_cast<const uchar *>(std::memchr(p, '=', size_t(end - p)));
        if (!equals || equals == p || equals + 1 >= end || equals[1] != '"')
            return false;
        for (const uchar *q = p; q < equals; ++q)
            if (*q == ' ' || *q == '\t' || *q == '\r' || *q == '\n')
                return false;
        const uchar *const from = equals + 2;
        const auto *const close = static_cast<const uchar *>(std::memchr(from, '"', size_t(end - from)));
        if (!close || !writtenAsIs(from, close))
            return false;
        p = close + 1;
    }
    return true;
}

std::optional<Body> scanBody(const QByteArray &data)
{
    const CVOPMLRecord::Layout layout = layoutOf(data);
    std::vector<QString> indents; // of each depth, as the layout writes them
    const uchar *const begin = reinterpret_cast<const uchar *>(data.constData());
    Cursor c{begin, begin + data.size()};
    const uchar *const content = findBodyContent(c);
    if (!content)
        return std::nullopt;
    Body body;
    body.rows = std::make_unique<OutlineRows>();
    OutlineRows &rows = *body.rows;
    rows.bytes = data;
    ByteNames &names = rows.byteNames.emplace(rows.names);
    std::vector<int> numbers; // of the row's attributes so far
    int depth = 0; // outline elements open
    for (;;) {
        const uchar *const space = c.p;
        c.skipSpace();
        if (c.p >= c.end || *c.p != '<')
            return std::nullopt; // text in the body
        if (startsWith(c.p, c.end, "<!--")) {
            const uchar *const from = c.p;
            // Checked as the stream reader checks a comment.
            for (c.p += 4;; ++c.p) {
                if (c.p >= c.end || (!hasClass(*c.p, PlainText) && *c.p != ']'))
                    return std::nullopt;
                if (*c.p == '-' && c.at(c.p + 1) == '-') {
                    if (c.at(c.p + 2) != '>')
                        return std::nullopt;
                    c.p += 3;
                    break;
                }
            }
            // Its line breaks as a reader gives them: the writer makes them the file's again.
            QString text = QString::fromUtf8(reinterpret_cast<const char *>(from), c.p - from);
            text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            rows.pendingMarkup.emplace_back(std::move(text), placeOf(begin, from, c.p, c.end));
            continue;
        }
        if (c.at(c.p + 1) == '/') {
            rows.placeMarkup(depth - 1);
            const uchar *tag = c.p;
            // A row without children closed by an end tag of its own, not as "/>".
            if (depth > 0 && !rows.rows.empty() && rows.rows.back().depth == depth - 1)
                rows.rows.back().endTag = tag[-1] == '>' ? CVOPMLRecord::EndTag::SameLine : CVOPMLRecord::EndTag::OwnLine;
            c.p += 2;
            if (c.name() != (depth == 0 ? "body" : "outline"))
                return std::nullopt;
            c.skipSpace();
            if (c.at(c.p) != '>')
                return std::nullopt;
            ++c.p;
            if (depth-- > 0)
                continue;
            body.rest.reserve((content - begin) + (c.end - tag));
            body.rest.append(data.constData(), content - begin);
            body.rest.append(reinterpret_cast<const char *>(tag), c.end - tag);
            return body;
        }
        if (std::optional<QString> own = ownLeading(space, c.p, layout, depth, indents))
            rows.leadings.emplace_back(qsizetype(rows.rows.size()), std::move(*own));
        ++c.p;
        if (c.name() != "outline")
            return std::nullopt;
        rows.placeMarkup(OutlineRows::BeforeNextRow);
        if (++body.count > CVImportLimits::MaxRows || depth + 1 > CVImportLimits::MaxDepth)
            return std::nullopt;
        const uchar *const tag = c.p;
        qsizetype position = 0;
        bool empty = false;
        numbers.clear();
        const bool read = takeAttributes(c, &empty, [&](QByteArrayView name, const uchar *from, const uchar *to) {
            if (!takeValue(from, to, nullptr))
                return false;
            const int number = names.number(position++, name);
            if (std::find(numbers.cbegin(), numbers.cend(), number) != numbers.cend())
                return false; // given twice
            numbers.push_back(number);
            return true;
        });
        if (!read)
            return std::nullopt;
        int rawTag = -1;
        const uchar *const tagEnd = c.p - (empty ? 2 : 1);
        if (!spelledAsSaved(tag, tagEnd) && rows.rawTags.size() < size_t(INT_MAX)) {
            rawTag = int(rows.rawTags.size());
            rows.rawTags.push_back(QString::fromUtf8(reinterpret_cast<const char *>(tag), tagEnd - tag));
        }
        rows.rows.push_back({.depth = depth, .rawTag = rawTag, .firstAttribute = 0, .attributeCount = 0, .tag = tag});
        if (!empty)
            ++depth;
    }
}

} // namespace scan

// A file the stream reader read whole that the scan takes on too (scanning
// turned off): its rows get the tags as written that the scan notes, so a
// save is the same whichever read it.
void takeRawTagsOfScan(Element &document, const QByteArray &data)
{
    if (document.children.empty())
        return;
    for (const auto &child : document.children.front()->children) {
        if (!child->rows)
            continue;
        std::optional<scan::Body> body = scan::scanBody(data);
        if (body && body->rows->rows.size() == child->rows->rows.size()) {
            for (size_t i = 0; i < child->rows->rows.size(); ++i)
                child->rows->rows[i].rawTag = body->rows->rows[i].rawTag;
            child->rows->rawTags = std::move(body->rows->rawTags);
            child->rows->rawTagDeclarations.clear();
        }
        return;
    }
}

// Whether the root element is named opml: a launch reads ahead every large
// file, and only OPML files are scanned.
bool rootIsOPML(const QByteArray &data)
{
    const uchar *const begin = reinterpret_cast<const uchar *>(data.constData());
    scan::Cursor c{begin, begin + data.size()};
    if (c.end - c.p >= 3 && std::memcmp(c.p, "\xEF\xBB\xBF", 3) == 0)
        c.p += 3;
    for (;;) {
        const void *next = std::memchr(c.p, '<', size_t(c.end - c.p));
        if (!next)
            return false;
        c.p = static_cast<const uchar *>(next);
        if (scan::startsWith(c.p, c.end, "<?")) {
            if (!c.skipPast("?>"))
                return false;
        } else if (scan::startsWith(c.p, c.end, "<!--")) {
            if (!c.skipPast("-->"))
                return false;
        } else {
            ++c.p;
            const QByteArrayView name = scan::tagName(c);
            return name == "opml";
        }
    }
}

// Scans of files read ahead at launch, until their import takes them.
struct PreparedScan {
    QByteArray data; // only to be found by
    scan::Body body;
};

std::mutex &preparedLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::unique_ptr<PreparedScan>> &preparedScans()
{
    static auto *scans = new std::vector<std::unique_ptr<PreparedScan>>;
    return *scans;
}

std::unique_ptr<PreparedScan> takePreparedScan(const QByteArray &data)
{
    const std::lock_guard guard(preparedLock());
    auto &scans = preparedScans();
    const auto it = std::find_if(scans.begin(), scans.end(), [&](const std::unique_ptr<PreparedScan> &scan) {
        return scan->data.constData() == data.constData() && scan->data.size() == data.size();
    });
    if (it == scans.end())
        return nullptr;
    std::unique_ptr<PreparedScan> taken = std::move(*it);
    scans.erase(it);
    return taken;
}

// The file with the rows of its root's body scanned, when the scan takes it on.
std::optional<Parsed> parseScanned(const QByteArray &data, const CVOPMLRecord::Layout &layout, std::optional<scan::Body> body)
{
    if (!body)
        body = scan::scanBody(data);
    if (!body)
        return std::nullopt;
    Parsed parsed = parse(body->rest, layout);
    if (!parsed.document || parsed.outlines + body->count > CVImportLimits::MaxRows
        || parsed.document->children.empty())
        return std::nullopt;
    for (const auto &child : parsed.document->children.front()->children) {
        if (child->rows) {
            child->rows = std::move(body->rows);
            return parsed;
        }
    }
    return std::nullopt;
}

const Element *firstChildNamed(const Element &element, QLatin1String name, const QString &namespaceUri = QString())
{
    for (const auto &child : element.children)
        if (child->name == name && child->namespaceUri == namespaceUri)
            return child.get();
    return nullptr;
}

QString attributeValue(const Element &element, QLatin1String name)
{
    for (const auto &[attribute, value] : element.attributes)
        if (attribute == name)
            return value;
    return QString();
}

CVOPMLRecord::HeadElement headElementFrom(const Element &element, bool crlf)
{
    CVOPMLRecord::HeadElement kept;
    kept.markup = element.markup;
    kept.name = element.qualifiedName.isEmpty() ? element.name : element.qualifiedName;
    for (const auto &[name, value] : element.attributes)
        kept.attributes.append({name, value});
    kept.text = element.text;
    kept.rawText = element.rawText;
    kept.rawTag = element.rawTag;
    // The writer turns its line feeds into the file's line break.
    if (crlf)
        kept.rawTag.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    kept.endTag = element.endTag;
    for (const auto &child : element.children)
        kept.children.append(headElementFrom(*child, crlf));
    return kept;
}

// The encoding a save writes the file back in: the one it declared, when the
// exporter can write it (every character it cannot hold then goes as a
// reference), else UTF-8, which XML readers take without a declaration.
QString keptEncoding(const QString &declared)
{
    const QString utf8 = QStringLiteral("UTF-8");
    if (declared.isEmpty())
        return utf8;
    const platform::CFStringEncoding encoding = platform::TextEncoding::convertIANACharSetNameToEncoding(declared);
    if (encoding == platform::CFStringEncodingInvalidId || !platform::TextEncoding::isEncodingAvailable(encoding))
        return utf8;
    // Only encodings that keep ASCII as ASCII: the markup is written in it.
    static const QString markup = QStringLiteral("<?xml version=\"1.0\"?><a b='&#9;'>c</a><!-- -->");
    const std::optional<QByteArray> ascii = platform::TextEncoding::encode(markup, encoding);
    if (!ascii || *ascii != markup.toLatin1())
        return utf8;
    return declared;
}

// A file in UTF-16 or UTF-32 (by its byte order mark, or its first
// character): its text in UTF-8, the declaration naming UTF-8 so the
// reader takes it as such, and what a save needs to write it as it was.
struct WideText {
    platform::CFStringEncoding encoding;
    bool byteOrderMark;
    QString declaration; // as written, empty without one
    QByteArray narrowed;
};

// The file's characters in UTF-8, straight from its units: decoded into a
// string first, the file stood in memory three times over. Empty when a
// unit does not decode (a lone surrogate, a unit cut short), as the strict
// decoder answers: the reader then reads the bytes and says where.
QByteArray wideToUTF8(const QByteArray &data, int unit, bool bigEndian)
{
    const uchar *const p = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    if (size % unit != 0)
        return QByteArray();
    const auto read = [&](qsizetype at) {
        quint32 v = 0;
        for (int k = 0; k < unit; ++k)
            v |= quint32(p[at + k]) << (bigEndian ? 8 * (unit - 1 - k) : 8 * k);
        return v;
    };
    qsizetype first = size >= unit && read(0) == 0xFEFF ? unit : 0;
    // The code point at `at` and the bytes it takes; 0 taken when it does not decode.
    const auto next = [&](qsizetype at, char32_t *c) -> int {
        quint32 v = read(at);
        if (unit == 2 && QChar::isHighSurrogate(v)) {
            if (size - at < 4 || !QChar::isLowSurrogate(read(at + 2)))
                return 0;
            *c = QChar::surrogateToUcs4(char16_t(v), char16_t(read(at + 2)));
            return 4;
        }
        if (QChar::isSurrogate(v) || v > 0x10FFFF)
            return 0;
        *c = v;
        return unit;
    };
    // Measured first, so the copy is made once at its size.
    qsizetype length = 0;
    for (qsizetype at = first; at < size;) {
        char32_t c;
        const int used = next(at, &c);
        if (used == 0)
            return QByteArray();
        length += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        at += used;
    }
    QByteArray out(length, Qt::Uninitialized);
    char *o = out.data();
    for (qsizetype at = first; at < size;) {
        char32_t c;
        at += next(at, &c);
        if (c < 0x80) {
            *o++ = char(c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<WideText> narrowedWideText(const QByteArray &data)
{
    const std::optional<QStringConverter::Encoding> found = QStringConverter::encodingForData(data, u'<');
    if (!found)
        return std::nullopt;
    WideText wide;
    int unit = 2;
    bool bigEndian = false;
    switch (*found) {
    case QStringConverter::Utf16LE:
        wide.encoding = platform::CFStringEncodingUTF16LE;
        wide.byteOrderMark = data.startsWith("\xFF\xFE");
        break;
    case QStringConverter::Utf16BE:
        wide.encoding = platform::CFStringEncodingUTF16BE;
        wide.byteOrderMark = data.startsWith("\xFE\xFF");
        bigEndian = true;
        break;
    case QStringConverter::Utf32LE:
        wide.encoding = platform::CFStringEncodingUTF32LE;
        wide.byteOrderMark = data.startsWith(QByteArrayView("\xFF\xFE\0\0", 4));
        unit = 4;
        break;
    case QStringConverter::Utf32BE:
        wide.encoding = platform::CFStringEncodingUTF32BE;
        wide.byteOrderMark = data.startsWith(QByteArrayView("\0\0\xFE\xFF", 4));
        unit = 4;
        bigEndian = true;
        break;
    default:
        return std::nullopt;
    }
    QByteArray text = wideToUTF8(data, unit, bigEndian);
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith("<?xml") && text.size() > 5 && QChar::isSpace(uchar(text.at(5)))) {
        const qsizetype end = text.indexOf("?>");
        if (end > 0 && end < 1024) {
            wide.declaration = QString::fromUtf8(text.constData(), end + 2);
            QString declaration = wide.declaration;
            static const QRegularExpression encoding(QStringLiteral("(encoding\\s*=\\s*)([\"'])([^\"']*)\\2"));
            // Written back as it was only while it names a form XML readers read the file in: a
            // name none knows ("UTF-12") would have every other reader refuse what a save writes.
            if (const QRegularExpressionMatch named = encoding.match(declaration); named.hasMatch()) {
                const std::optional<QStringConverter::Encoding> form =
                    QStringConverter::encodingForName(named.captured(3).toLatin1().constData());
                if (!form || (*form != QStringConverter::Utf16 && *form != QStringConverter::Utf16LE
                              && *form != QStringConverter::Utf16BE && *form != QStringConverter::Utf32
                              && *form != QStringConverter::Utf32LE && *form != QStringConverter::Utf32BE))
                    wide.declaration.clear();
            }
            declaration.replace(encoding, QStringLiteral("\\1\\2UTF-8\\2"));
            text.replace(0, end + 2, declaration.toUtf8());
        }
    }
    wide.narrowed = std::move(text);
    return wide;
}

// The head as the file wrote it when it held nothing: "<head/>" or
// "<head></head>"; empty otherwise.
QString emptyHeadOf(const QByteArray &data)
{
    const qsizetype body = data.indexOf("<body");
    const qsizetype head = data.indexOf("<head");
    if (head < 0 || (body >= 0 && head > body) || head + 5 >= data.size()
        || !QByteArrayView(" \t\r\n/>").contains(data.at(head + 5)))
        return QString();
    const qsizetype end = data.indexOf('>', head);
    if (end < 0)
        return QString();
    QByteArray tag = data.mid(head, end + 1 - head);
    if (!tag.endsWith("/>")) {
        if (tag != "<head>" || data.mid(end + 1, 7) != "</head>")
            return QString();
        tag += "</head>";
    }
    for (const char c : tag)
        if (uchar(c) >= 0x80)
            return QString();
    return QString::fromLatin1(tag);
}

// The body as the file wrote it when it held nothing: "<body/>" or
// "<body></body>", its attributes as written; empty otherwise.
QString emptyBodyOf(const QByteArray &data)
{
    qsizetype body = data.indexOf("<body");
    while (body >= 0 && (body + 5 >= data.size() || !QByteArrayView(" \t\r\n/>").contains(data.at(body + 5))))
        body = data.indexOf("<body", body + 5);
    if (body < 0)
        return QString();
    const qsizetype end = data.indexOf('>', body);
    if (end < 0)
        return QString();
    QByteArray tag = data.mid(body, end + 1 - body);
    if (!tag.endsWith("/>")) {
        if (data.mid(end + 1, 7) != "</body>")
            return QString();
        tag += "</body>";
    }
    for (const char c : tag)
        if (uchar(c) >= 0x80 || c == '\n' || c == '\r')
            return QString();
    return QString::fromLatin1(tag);
}

// The XML declaration at the start of the bytes (after a UTF-8 byte order
// mark), as written; empty when there is none or it is not in ASCII.
QString declarationOf(const QByteArray &data)
{
    const qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (data.mid(start, 6) != "<?xml " && data.mid(start, 6) != "<?xml\t" && data.mid(start, 6) != "<?xml\r"
        && data.mid(start, 6) != "<?xml\n")
        return QString();
    const qsizetype end = data.indexOf("?>", start);
    if (end < 0 || end - start > 1024)
        return QString();
    const QByteArray declaration = data.mid(start, end + 2 - start);
    for (const char c : declaration)
        if (uchar(c) >= 0x80 || (uchar(c) < 0x20 && c != '\t' && c != '\r' && c != '\n'))
            return QString();
    return QString::fromLatin1(declaration);
}

// A file without rows lays them out as it lays out its head: the body's
// rows a step in from the body tag, the step the head's elements take from
// the head tag, or the body tag's own indent (the opml tag at the margin).
// Unknown when neither shows a step.
CVOPMLRecord::Layout layoutWithoutRows(CVOPMLRecord::Layout layout, const QByteArray &beforeBody, bool headChild)
{
    if (!beforeBody.contains('\n')) {
        layout.known = beforeBody.isEmpty() && (!headChild || layout.headOnOneLine);
        layout.compact = layout.known;
        return layout;
    }
    layout.outerIndent = QString::fromLatin1(beforeBody.mid(beforeBody.lastIndexOf('\n') + 1));
    if (headChild && !layout.headOnOneLine && layout.headIndent.startsWith(layout.outerIndent)
        && layout.headIndent.size() > layout.outerIndent.size())
        layout.unit = layout.headIndent.mid(layout.outerIndent.size());
    else if (!layout.outerIndent.isEmpty())
        layout.unit = layout.outerIndent;
    else
        return CVOPMLRecord::Layout();
    layout.indent = layout.outerIndent + layout.unit;
    if (!headChild)
        layout.headIndent = layout.indent;
    layout.known = true;
    return layout;
}

// How the file lays out its rows, from the white space before the first
// row and before the first row one level down; unknown when the rows are
// not in ASCII-compatible bytes.
CVOPMLRecord::Layout layoutOf(const QByteArray &data)
{
    CVOPMLRecord::Layout layout;
    const qsizetype body = data.indexOf("<body");
    if (body < 0)
        return layout;
    // The end of the tag opening at `at`, past quoted values; -1 at the end.
    const auto tagEnd = [&](qsizetype at) -> qsizetype {
        for (char quote = 0; at < data.size(); ++at) {
            const char c = data.at(at);
            if (quote)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                return at;
        }
        return -1;
    };
    // The white space before the tag at `at`, back to the markup before it.
    const auto spaceBefore = [&](qsizetype at) {
        qsizetype from = at;
        while (from > 0 && (data.at(from - 1) == ' ' || data.at(from - 1) == '\t' || data.at(from - 1) == '\r'
                            || data.at(from - 1) == '\n'))
            --from;
        return data.mid(from, at - from);
    };
    const auto nextRow = [&](qsizetype from) {
        for (qsizetype at = data.indexOf("<outline", from); at >= 0; at = data.indexOf("<outline", at + 8)) {
            const char after = at + 8 < data.size() ? data.at(at + 8) : 0;
            if (after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '/' || after == '>')
                return at;
        }
        return qsizetype(-1);
    };
    const qsizetype first = nextRow(body);
    bool headChild = false;
    if (const qsizetype head = data.indexOf("<head"); head >= 0 && head < body) {
        const qsizetype end = tagEnd(head);
        const qsizetype child = end < 0 ? -1 : data.indexOf('<', end);
        if (child > 0 && data.at(end - 1) != '/') {
            const QByteArray space = spaceBefore(child);
            layout.headIndent = QString::fromLatin1(space.mid(space.lastIndexOf('\n') + 1));
            layout.headOnOneLine = !space.contains('\n');
            headChild = true;
        }
    }
    if (first < 0)
        return layoutWithoutRows(layout, spaceBefore(body), headChild);
    const QByteArray top = spaceBefore(first);
    if (!top.contains('\n')) {
        layout.known = top.isEmpty();
        layout.compact = true;
        return layout;
    }
    layout.indent = QString::fromLatin1(top.mid(top.lastIndexOf('\n') + 1));
    const QByteArray outer = spaceBefore(body);
    layout.outerIndent = QString::fromLatin1(outer.mid(outer.lastIndexOf('\n') + 1));
    // A row's step down, until a child row shows it: as the body's rows stand from the body.
    if (layout.indent.startsWith(layout.outerIndent) && layout.indent.size() > layout.outerIndent.size())
        layout.unit = layout.indent.mid(layout.outerIndent.size());
    else
        layout.unit = layout.indent.startsWith(QLatin1Char('\t')) ? QStringLiteral("\t") : QStringLiteral("  ");
    // The first row with children: the row after it is its first child.
    for (qsizetype at = first; at >= 0; at = nextRow(at + 8)) {
        const qsizetype end = tagEnd(at);
        if (end < 0)
            break;
        if (data.at(end - 1) == '/')
            continue;
        // Closed by its end tag with no child: "<outline ...></outline>".
        qsizetype after = end + 1;
        while (after < data.size() && (data.at(after) == ' ' || data.at(after) == '\t' || data.at(after) == '\r'
                                       || data.at(after) == '\n'))
            ++after;
        if (QByteArrayView(data).sliced(after).startsWith("</outline"))
            continue;
        const qsizetype child = nextRow(end);
        if (child < 0)
            break;
        const QByteArray space = spaceBefore(child);
        const QString indent = QString::fromLatin1(space.mid(space.lastIndexOf('\n') + 1));
        // Children written at their parent's indent: no step at all.
        if (space.contains('\n') && indent.startsWith(layout.indent))
            layout.unit = indent.mid(layout.indent.size());
        break;
    }
    if (!headChild)
        layout.headIndent = layout.indent;
    layout.known = true;
    return layout;
}

// Whether white space in the file stands where a save following the layout
// would not put it: spaces or tabs ending a line, a blank line, two tags on
// one line (but an empty element's end tag), a line break in a file written
// without them, white space after the last tag other than a line break,
// white space inside an end tag.
// Saying so of a file that has none only keeps its bytes for nothing.
bool whiteSpaceOutsideLayout(const QByteArray &data, const CVOPMLRecord::Layout &layout)
{
    if (!layout.known)
        return true;
    const char *begin = data.constData();
    const char *end = begin + data.size();
    const char *last = end;
    while (last > begin && last[-1] != '>')
        --last;
    const QByteArrayView tail(last, end - last);
    if (!tail.isEmpty() && tail != "\n" && tail != "\r\n")
        return true;
    // Line breaks of more than one kind.
    const qsizetype crlf = data.count("\r\n");
    if (crlf != data.count('\r') || (crlf > 0 && crlf != data.count('\n')))
        return true;
    // The opml element's tags at the margin, the head's and body's at the layout's indent.
    if (!layout.compact) {
        const auto standsAt = [&](QByteArrayView tag, QByteArrayView indent) {
            const qsizetype at = QByteArrayView(data).indexOf(tag);
            if (at < 0)
                return true;
            const qsizetype from = at - indent.size();
            return from >= 0 && QByteArrayView(data).sliced(from, indent.size()) == indent
                   && (from == 0 || data.at(from - 1) == '\n' || (data.at(from - 1) == '\xBF' && from == 3));
        };
        const QByteArray outer = layout.outerIndent.toLatin1();
        if (!standsAt("<opml", "") || !standsAt("</opml", "") || !standsAt("<head", outer) || !standsAt("</head>", outer)
            || !standsAt("<body", outer) || !standsAt("</body>", outer))
            return true;
    }
    // Outside the opml element a save puts each markup on a line of its own.
    const char *opml = begin + std::max<qsizetype>(0, data.indexOf("<opml"));
    const qsizetype opmlEnd = data.lastIndexOf("</opml");
    const char *afterOpml = opmlEnd < 0 ? end : begin + opmlEnd;
    for (const char *p = begin; p < last; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r') {
            if (layout.compact && p > opml && p < afterOpml)
                return true;
            if (p > begin && (p[-1] == ' ' || p[-1] == '\t'))
                return true;
            // A line with nothing on it.
            if (c == '\n' && p > begin && (p[-1] == '\n' || (p[-1] == '\r' && p - 1 > begin && p[-2] == '\n')))
                return true;
            if (c == '\r' && p > begin && p[-1] == '\r')
                return true;
        } else if (c == '>' && p > begin && (p[-1] == ' ' || p[-1] == '\t' || p[-1] == '\n' || p[-1] == '\r')) {
            // White space inside an end tag ("</outline >"), which a save spells without.
            const char *open = p;
            while (open > begin && *open != '<')
                --open;
            if (open + 1 < p && open[1] == '/')
                return true;
        }
        // Markup outside the opml element sharing a line in a file laid out without line breaks.
        if (c == '>' && layout.compact && (p < opml || p >= afterOpml) && p + 1 < last && p[1] == '<')
            return true;
        if (c == '>' && !layout.compact) {
            const char *q = p + 1;
            while (q < last && (*q == ' ' || *q == '\t'))
                ++q;
            if (q == last || *q != '<')
                continue;
            if (q > p + 1 || q + 1 == last || q[1] != '/')
                return true;
            // An end tag right after a start tag closes it; after any other it stands on the same line.
            const char *open = p;
            while (open > begin && *open != '<')
                --open;
            if ((p > begin && p[-1] == '/') || (open + 1 < p && open[1] == '/'))
                return true;
        }
    }
    return false;
}

bool isRowAttribute(const QString &name)
{
    return name == QLatin1String("text") || name == QLatin1String("_status") || name == QLatin1String("_note");
}

QString rowNamespaceLoss()
{
    return QCoreApplication::translate("CVOPMLImporter", "the namespaces its rows declare for themselves");
}

int itemStateForString(const QString &name)
{
    if (name == QLatin1String("unchecked"))
        return 0;
    if (name == QLatin1String("indeterminate"))
        return 1;
    if (name == QLatin1String("checked"))
        return 2;
    return 3;
}

} // namespace

template <typename Take>
void CVOPMLImporter::OutlineRows::forEachAttribute(const Row &row, qsizetype taken, QString &value, Take take) const
{
    if (!row.tag) {
        for (qsizetype i = row.firstAttribute; i < row.firstAttribute + row.attributeCount; ++i) {
            const Attribute &attribute = attributes[size_t(i - taken)];
            take(attribute.name, attribute.value);
        }
        return;
    }
    // Read as the scan read it: the tag cannot fail now.
    scan::Cursor c{row.tag, reinterpret_cast<const uchar *>(bytes.constData()) + bytes.size()};
    qsizetype position = 0;
    bool empty = false;
    scan::takeAttributes(c, &empty, [&](QByteArrayView name, const uchar *from, const uchar *to) {
        const int number = byteNames->number(position++, name);
        scan::takeValue(from, to, &value);
        take(number, value);
        return true;
    });
}

void CVOPMLImporter::OutlineRows::releaseBytesBefore(const uchar *p)
{
    // Bytes someone else holds (the file wrapper that read them, a caller) stay as they are.
    if (!bytes.isDetached())
        return;
#ifdef __linux__
    static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    // In large steps: a call per page would cost more than the pages.
    platform::HeapReservation::giveBackBytes(bytes.constData(), &bytesReleased,
                                             reinterpret_cast<const char *>(p) - bytes.constData(), page, 64 * page);
#else
    Q_UNUSED(p);
#endif
}

CVOPMLImporter::CVOPMLImporter(CVOutline *outline) : m_outline(outline) {}

CVOPMLImporter::~CVOPMLImporter() = default;

bool CVOPMLImporter::importFile(platform::FileWrapper *wrapper)
{
    if (!wrapper || !wrapper->isRegularFile())
        return false;
    if (wrapper->regularFileSize() > CVImportLimits::MaxFileBytes) {
        m_failureReason = CVImportLimits::tooLargeReason();
        return false;
    }
    // Not kept by the wrapper: the rows give the bytes they have passed back.
    return importBytes(wrapper->takeRegularFileContents());
}

bool CVOPMLImporter::importData(const QByteArray &data)
{
    return importBytes(data);
}

bool CVOPMLImporter::importBytes(QByteArray fileData)
{
    m_failureReason.clear();
    m_scannedBytes = false;
    m_madeTextsAsRead = true;
    if (fileData.size() > CVImportLimits::MaxFileBytes) {
        m_failureReason = CVImportLimits::tooLargeReason();
        platform::log(QStringLiteral("CVOPMLImporter: ") + m_failureReason);
        return false;
    }
    // A UTF-16 or UTF-32 file is read as its text in UTF-8 (every byte
    // position below is of ASCII markup) and saved back in its own form.
    std::optional<WideText> wide = narrowedWideText(fileData);
    const QByteArray data = wide ? std::move(wide->narrowed) : std::move(fileData);
    fileData = QByteArray(); // a wide file's own bytes go once read, unless the caller holds them
    m_walk = nullptr;
    m_document = nullptr;
    // The rows of a compact OPML file hold about twelve times its bytes
    // (five texts of a row from one line of attributes): the heap grows for
    // them at once, in huge pages, as it does for a native file's rows.
    m_reservation = std::make_unique<platform::HeapReservation>(qint64(data.size()) * 12);
    // Scanned rows read their values from the bytes when they are made: bytes
    // the array does not own (raw data, without a capacity) are copied to be held.
    const QByteArray held = !m_scansBytes || data.capacity() >= data.size() ? data : QByteArray(data.constData(), data.size());
    std::unique_ptr<PreparedScan> prepared = takePreparedScan(held);
    if (prepared)
        prepared->data = QByteArray(); // only to find it by
    const CVOPMLRecord::Layout layout = layoutOf(data);
    std::optional<Parsed> scanned;
    if (m_scansBytes)
        scanned = parseScanned(held, layout, prepared ? std::optional<scan::Body>(std::move(prepared->body)) : std::nullopt);
    prepared = nullptr;
    m_scannedBytes = scanned.has_value();
    Parsed parsed = scanned ? std::move(*scanned) : parse(data, layout, true);
    m_document = std::move(parsed.document);
    const std::unique_ptr<Element> &document = m_document;
    if (!document) {
        m_failureReason = parsed.failureReason;
        platform::log(QStringLiteral("CVOPMLImporter: The file is not well-formed OPML. ") + m_failureReason);
        m_reservation = nullptr;
        return false;
    }
    if (!m_scannedBytes)
        takeRawTagsOfScan(*document, data);
    if (const QString reason = checkColumns(*document); !reason.isEmpty()) {
        m_failureReason = reason;
        platform::log(QStringLiteral("CVOPMLImporter: ") + reason);
        m_document = nullptr;
        m_reservation = nullptr;
        return false;
    }
    // Only the rows of a root with one body, its last child read, can wait:
    // nothing read after them then changes the outline before they are all made.
    m_pausableRows = nullptr;
    if (m_pauseAfterShownRows > 0 && document->children.size() == 1) {
        const Element &opml = *document->children.front();
        const Element *last = nullptr;
        int bodies = 0;
        for (const auto &child : opml.children) {
            if (child->name == QLatin1String("head") || child->name == QLatin1String("body"))
                last = child.get();
            bodies += child->name == QLatin1String("body") ? 1 : 0;
        }
        if (bodies == 1 && last && last->name == QLatin1String("body") && last->rows)
            m_pausableRows = last->rows.get();
    }
    m_record = std::make_shared<CVOPMLRecord>();
    m_record->encoding = keptEncoding(parsed.encoding);
    m_record->hasExpansionState = false;
    m_record->hasColumnList = false;
    // Written back as the file had them, where the encoding stays.
    if (m_record->encoding == parsed.encoding || parsed.encoding.isEmpty())
        m_record->declaration = declarationOf(data);
    m_record->hasDeclaration = !parsed.declaredVersion.isEmpty();
    m_record->layout = layout;
    m_record->finalLineBreak = !m_record->layout.known || data.endsWith('\n');
    m_record->byteOrderMark = data.startsWith("\xEF\xBB\xBF");
    if (const qsizetype newline = data.indexOf('\n'); newline > 0 && data.at(newline - 1) == '\r')
        m_record->lineBreak = QStringLiteral("\r\n");
    if (wide) {
        m_record->wideEncoding = wide->encoding;
        m_record->encoding = platform::TextEncoding::convertEncodingToIANACharSetName(wide->encoding);
        m_record->declaration = wide->declaration;
        m_record->byteOrderMark = wide->byteOrderMark;
    }
    m_record->emptyHead = emptyHeadOf(data);
    m_record->emptyBody = emptyBodyOf(data);
    if (whiteSpaceOutsideLayout(data, layout)) {
        const platform::CFStringEncoding sourceEncoding =
            wide || parsed.encoding.isEmpty() ? platform::CFStringEncodingUTF8
                                              : platform::TextEncoding::convertIANACharSetNameToEncoding(parsed.encoding);
        if (sourceEncoding != platform::CFStringEncodingInvalidId) {
            // Bytes the array does not own may go once read: held as a copy.
            m_record->source = data.capacity() >= data.size() ? data : QByteArray(data.constData(), data.size());
            m_record->sourceEncoding = sourceEncoding;
        }
    }
    m_record->prologue = parsed.prologue;
    m_record->epilogue = parsed.epilogue;
    m_record->beforeHead = parsed.beforeHead;
    m_record->beforeBody = parsed.beforeBody;
    m_record->afterBody = parsed.afterBody;
    if (parsed.holdsMore)
        m_record->losses.append(notReadLoss());
    if (parsed.namesCharacters)
        m_record->losses.append(QCoreApplication::translate(
            "CVOPMLImporter", "letters its file writes by their HTML names (such as &eacute;), which are written as themselves"));
    m_outline->startQueuingNotifications();
    if (CVColumn *topic = m_outline->outlineColumn()) {
        topic->setTypeCode(CVRichTextColumnType);
        topic->setTitle(QStringLiteral("text"));
    }
    for (const auto &child : document->children) {
        processOPMLElement(*child);
        if (m_walk) {
            // The first rows show as the whole outline will: the status
            // column if any row has a status (every name is some row's).
            if (m_walk->rows->names.contains(QStringLiteral("_status")))
                m_outline->editorState()->setIsStatusVisible(true);
            applyExpansionState();
            return true;
        }
        m_outline->editorState()->setIsStatusVisible(m_usesStatus);
        applyExpansionState();
    }
    finishImport();
    return true;
}

void CVOPMLImporter::readRemainingRows()
{
    if (!m_walk)
        return;
    makeOutlineRows(0);
    m_walk = nullptr;
    m_outline->editorState()->setIsStatusVisible(m_usesStatus);
    applyExpansionState();
    finishImport();
}

void CVOPMLImporter::forEachRemainingText(const std::function<void(CVColumn *, const QString &, int)> &sink) const
{
    if (!m_walk)
        return;
    const RowWalk &walk = *m_walk;
    const OutlineRows &rows = *walk.rows;
    QString value; // made in turn, its room kept
    for (const OutlineRows::Row &row : rows.rows)
        rows.forEachAttribute(row, walk.taken, value, [&](int number, const QString &text) {
            const RowWalk::Target &target = walk.targets[size_t(number)];
            if (target.kind == RowWalk::Topic || (target.kind == RowWalk::Column && target.column->typeCode() != CVCheckboxColumnType))
                sink(target.column, text, row.depth);
        });
}

bool CVOPMLImporter::prepareRead(const QByteArray &bytes)
{
    if (bytes.size() > CVImportLimits::MaxFileBytes || bytes.capacity() < bytes.size() || !rootIsOPML(bytes))
        return false;
    std::optional<scan::Body> body = scan::scanBody(bytes);
    if (!body)
        return true; // OPML all the same: the import reads it
    auto prepared = std::make_unique<PreparedScan>();
    prepared->data = bytes;
    prepared->body = std::move(*body);
    const std::lock_guard guard(preparedLock());
    preparedScans().push_back(std::move(prepared));
    return true;
}

void CVOPMLImporter::discardPreparedReads()
{
    std::vector<std::unique_ptr<PreparedScan>> ending;
    {
        const std::lock_guard guard(preparedLock());
        ending.swap(preparedScans());
    }
}

void CVOPMLImporter::finishImport()
{
    // A parent's box shows its children's once the first flush of
    // notifications works the summaries out: that state, worked out here
    // (deepest parents first: the list is in file order) without changing it.
    if (CVColumn *status = m_outline->statusColumn(); m_record && status) {
        QHash<const CVItem *, int> shows;
        for (auto it = m_statusParents.crbegin(); it != m_statusParents.crend(); ++it) {
            CVItem *row = it->get();
            if (!row)
                continue;
            std::vector<int> children;
            for (const auto &child : row->children())
                children.push_back(shows.value(child.get(), -2) != -2 ? shows.value(child.get()) : child->stateInColumn(status));
            const int state = CVStateSummary::combinedState(row->stateInColumn(status), children);
            shows.insert(row, state);
            m_record->settleShown(row, QStringLiteral("_status"), QString::number(state));
        }
    }
    m_statusParents.clear();
    CVOPMLRecord::setRecordForOutline(m_outline, std::move(m_record));
    m_pausableRows = nullptr;
    m_document = nullptr;
    m_reservation = nullptr;
}

QString CVOPMLImporter::checkColumns(const Element &document) const
{
    // Every name of every body's outlines becomes a column: count them
    // before the outline changes.
    QSet<QString> names;
    std::vector<const Element *> stack{&document};
    const auto visit = [&](const std::unique_ptr<Element> &child) {
        if (child->name == QLatin1String("outline"))
            for (const auto &attribute : child->attributes)
                names.insert(attribute.first);
        stack.push_back(child.get());
    };
    while (!stack.empty()) {
        const Element *current = stack.back();
        stack.pop_back();
        if (current->rows) {
            for (const QString &name : std::as_const(current->rows->names))
                names.insert(name);
            for (const auto &other : current->rows->others)
                visit(other);
        }
        for (const auto &child : current->children)
            visit(child);
    }
    if (const Element *opml = document.children.empty() ? nullptr : document.children.front().get())
        if (const Element *head = firstChildNamed(*opml, QLatin1String("head")))
            if (const Element *list = firstChildNamed(*head, QLatin1String("columns"), ColumnsNamespace))
                for (const auto &child : list->children)
                    names.insert(attributeValue(*child, QLatin1String("attribute")));
    names.remove(QString());
    names.remove(QStringLiteral("text"));
    names.remove(QStringLiteral("_status"));
    names.remove(QStringLiteral("_note"));
    if (names.size() + m_outline->columns().size() > CVImportLimits::MaxColumns)
        return CVImportLimits::tooManyColumnsReason();
    return QString();
}

QString CVOPMLImporter::withWritersLineBreaks(QString raw) const
{
    if (m_record->lineBreak == QLatin1String("\r\n"))
        raw.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return raw;
}

void CVOPMLImporter::processOPMLElement(const Element &element)
{
    for (const auto &[name, value] : element.attributes) {
        if (name == QLatin1String("version"))
            m_record->version = value;
        else
            m_record->opmlAttributes.append({name, value});
    }
    // A file without a version gets one, as before.
    if (!m_record->version.isEmpty())
        m_record->opmlTag = withWritersLineBreaks(element.rawTag);
    m_record->opmlTagAttributes = m_record->opmlAttributes.size();
    // The head and body keep their tags as written, prefixes declared there
    // and all; a default namespace there, or a tag not kept, moves its
    // prefixes to the opml element.
    const auto isDeclaration = [](const std::pair<QString, QString> &attribute) {
        return attribute.first.startsWith(QLatin1String("xmlns"));
    };
    for (const auto &child : element.children) {
        const bool head = child->name == QLatin1String("head");
        if (!head && child->name != QLatin1String("body"))
            continue;
        const bool declaresDefault = std::any_of(child->attributes.cbegin(), child->attributes.cend(),
                                                 [](const auto &a) { return a.first == QLatin1String("xmlns"); });
        if (!child->rawTag.isEmpty() && !declaresDefault) {
            (head ? m_record->headTag : m_record->bodyTag) = withWritersLineBreaks(child->rawTag);
            if (!head)
                for (const auto &attribute : child->attributes)
                    if (isDeclaration(attribute))
                        m_record->bodyNamespaces.append({attribute.first, attribute.second});
            continue;
        }
        for (const auto &attribute : child->attributes)
            if (isDeclaration(attribute)
                && std::none_of(m_record->opmlAttributes.cbegin(), m_record->opmlAttributes.cend(),
                                [&](const CVOPMLRecord::Attribute &a) { return a.name == attribute.first; }))
                m_record->opmlAttributes.append({attribute.first, attribute.second});
    }
    // So are those made on rows, unless one prefix stands for two namespaces
    // or a row declares a default one. Otherwise a row keeps its own, and the
    // opml element takes one only when a save writes its prefix elsewhere.
    const QList<CVOPMLRecord::Attribute> opmlBefore = m_record->opmlAttributes;
    for (const auto &child : element.children) {
        if (!child->rows)
            continue;
        for (const auto &declaration : std::as_const(child->rows->declarations)) {
            const auto named = [&](const CVOPMLRecord::Attribute &a) { return a.name == declaration.first; };
            const CVOPMLRecord::Attribute *same = nullptr;
            for (const QList<CVOPMLRecord::Attribute> *scope : {&m_record->opmlAttributes, &m_record->bodyNamespaces})
                if (const auto found = std::find_if(scope->cbegin(), scope->cend(), named); !same && found != scope->cend())
                    same = &*found;
            const bool inScope = same;
            const QString opmlValue = inScope ? same->value : QString();
            // A row's default namespace would move every element into it.
            const bool isDefault = declaration.first == QLatin1String("xmlns");
            if (!inScope && !isDefault)
                m_record->opmlAttributes.append({declaration.first, declaration.second});
            else if (opmlValue != declaration.second && !m_record->losses.contains(rowNamespaceLoss()))
                m_record->losses.append(rowNamespaceLoss());
        }
    }
    m_rowsKeepNamespaces = !m_record->losses.contains(rowNamespaceLoss());
    if (m_rowsKeepNamespaces) {
        m_record->rowNamespaces = m_record->opmlAttributes.mid(opmlBefore.size());
        m_record->opmlAttributes = opmlBefore;
    }
    for (const auto &child : element.children) {
        if (child->name == QLatin1String("head"))
            processHeadElement(*child);
        else if (child->name == QLatin1String("body"))
            processBodyElement(*child);
    }
}

void CVOPMLImporter::processHeadElement(const Element &head)
{
    // What the exporter makes afresh (the expansion state, the column list)
    // is not kept; the title and every other element are written back.
    // Text standing in the head itself, outside its elements, is not.
    if (!head.text.trimmed().isEmpty() && !m_record->losses.contains(notReadLoss()))
        m_record->losses.append(notReadLoss());
    for (const auto &child : head.children) {
        if (!child->markup.isEmpty()) {
            m_record->headElements.append(headElementFrom(*child, m_record->lineBreak == QLatin1String("\r\n")));
            continue;
        }
        const bool own = child->namespaceUri == head.namespaceUri;
        if (own && child->name == QLatin1String("title") && !m_record->hasTitle) {
            m_record->hasTitle = true;
            m_record->headElementsBeforeTitle = m_record->headElements.size();
            m_record->title = child->text;
            m_record->titleAsWritten = child->rawText;
            m_record->titleTag = withWritersLineBreaks(child->rawTag);
            m_record->titleEndTag = child->endTag;
        } else if (own && child->name == QLatin1String("expansionState")) {
            if (m_record->headElementsBeforeExpansion < 0)
                m_record->headElementsBeforeExpansion = m_record->headElements.size();
        } else if (!(child->namespaceUri == ColumnsNamespace && child->name == QLatin1String("columns"))) {
            m_record->headElements.append(headElementFrom(*child, m_record->lineBreak == QLatin1String("\r\n")));
        }
    }
    if (const Element *list = firstChildNamed(head, QLatin1String("columns"), ColumnsNamespace)) {
        m_record->hasColumnList = true;
        QList<ListedColumn> columns;
        for (const auto &child : list->children) {
            if (child->name != QLatin1String("column") || child->namespaceUri != ColumnsNamespace)
                continue;
            const QString attribute = attributeValue(*child, QLatin1String("attribute"));
            if (!attribute.isEmpty())
                columns.append({attribute, attributeValue(*child, QLatin1String("title")),
                                attributeValue(*child, QLatin1String("type")) == QLatin1String("checkbox")});
        }
        m_listedColumns = columns;
    }
    const Element *state = firstChildNamed(head, QLatin1String("expansionState"));
    if (!state)
        return;
    m_record->hasExpansionState = true;
    QList<int> numbers;
    QStringList opened;
    bool inOrder = true;
    for (const QString &piece : state->text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = piece.trimmed().toInt(&ok);
        if (!ok)
            continue;
        // Rows open in one pass down the outline: from a number not past the one before on, none does.
        inOrder = inOrder && number >= 0 && (numbers.isEmpty() || number > numbers.back());
        if (inOrder)
            opened.append(QString::number(number));
        numbers.append(number);
    }
    m_expandedItemIndexes = numbers;
    m_record->expansionAsWritten = state->rawText.isEmpty() ? state->text : state->rawText;
    m_record->expansionEndTag = state->endTag;
    m_record->expansionTag = withWritersLineBreaks(state->rawTag);
    m_record->expansionRead = opened.join(QLatin1Char(','));
}

void CVOPMLImporter::processBodyElement(const Element &body)
{
    findPotentialColumns(body);
    createExtraColumns();
    if (!body.rows)
        return;
    startOutlineRows(*body.rows, m_outline->rootItem());
    if (makeOutlineRows(body.rows.get() == m_pausableRows ? m_pauseAfterShownRows : 0))
        m_walk = nullptr;
}

void CVOPMLImporter::findPotentialColumns(const Element &body)
{
    if (body.rows)
        for (const QString &name : std::as_const(body.rows->names))
            m_outlineAttributeNames.insert(name);
}

void CVOPMLImporter::createExtraColumns()
{
    // Columns the head lists come first, in its order, with their titles
    // and kinds; the remaining names follow sorted, titled with the name.
    QStringList names;
    for (const QString &name : std::as_const(m_outlineAttributeNames))
        if (!isRowAttribute(name))
            names.append(name);
    for (const ListedColumn &listed : std::as_const(m_listedColumns)) {
        if (listed.attribute == QLatin1String("text")) {
            if (CVColumn *topic = m_outline->outlineColumn(); topic && !listed.title.isEmpty())
                topic->setTitle(listed.title);
            continue;
        }
        if (isRowAttribute(listed.attribute) || m_columnsByAttribute.contains(listed.attribute))
            continue;
        const Ref<CVColumn> column = platform::make<CVColumn>(
            listed.isCheckbox ? CVCheckboxColumnType : CVRichTextColumnType, m_outline, QString());
        column->setTitle(listed.title);
        m_outline->addColumn(column.get());
        m_columnsByAttribute.insert(listed.attribute, column.get());
        m_record->setColumnAttribute(column->identifier(), listed.attribute, column->title());
    }
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        if (m_columnsByAttribute.contains(name))
            continue;
        if (CVColumn *existing = m_outline->columnWithTitle(name)) {
            m_columnsByAttribute.insert(name, existing); // a second body adds no second column of a name
            continue;
        }
        const Ref<CVColumn> column = platform::make<CVColumn>(CVRichTextColumnType, m_outline, QString());
        column->setTitle(name);
        m_outline->addColumn(column.get());
        m_columnsByAttribute.insert(name, column.get());
        m_record->setColumnAttribute(column->identifier(), name, column->title());
    }
}

void CVOPMLImporter::startOutlineRows(OutlineRows &rows, CVItem *root)
{
    if (m_record->attributeOrder.isEmpty())
        m_record->attributeOrder = rows.names;
    m_walk = std::make_unique<RowWalk>();
    RowWalk &walk = *m_walk;
    walk.rows = &rows;
    walk.targets.reserve(rows.names.size());
    for (const QString &name : rows.names) {
        if (name == QLatin1String("text"))
            walk.targets.push_back({RowWalk::Topic, m_outline->outlineColumn()});
        else if (name == QLatin1String("_status"))
            walk.targets.push_back({RowWalk::Status, m_outline->statusColumn()});
        else if (name == QLatin1String("_note"))
            walk.targets.push_back({m_outline->noteColumn() ? RowWalk::Note : RowWalk::Ignored, m_outline->noteColumn()});
        else if (CVColumn *column = m_columnsByAttribute.value(name))
            walk.targets.push_back({RowWalk::Column, column});
        else
            walk.targets.push_back({RowWalk::Ignored, nullptr});
    }
    walk.parents = {root};
    walk.readsStatus = rows.names.contains(QStringLiteral("_status"));
}

bool CVOPMLImporter::makeOutlineRows(qsizetype pauseAfterShownRows)
{
    RowWalk &walk = *m_walk;
    OutlineRows &rows = *walk.rows;
    std::vector<CVItem *> &parents = walk.parents;
    const QList<int> *expanded = m_expandedItemIndexes ? &*m_expandedItemIndexes : nullptr;
    while (!rows.rows.empty()) {
        if (pauseAfterShownRows > 0 && walk.shown >= pauseAfterShownRows)
            return false;
        const OutlineRows::Row row = rows.rows.front();
        rows.rows.pop_front();
        keepMarkupAtEnds();
        parents.resize(size_t(row.depth) + 1);
        const Ref<CVItem> item = m_outline->newItem();
        // Joined first: a row without parent makes its styles at once, and every text a cell style of its own.
        parents.back()->addChildItem(item.get());
        if (row.endTag != CVOPMLRecord::EndTag::None)
            m_record->keepEndTag(item.get(), row.endTag);
        if (walk.nextLeading < rows.leadings.size() && rows.leadings[walk.nextLeading].first == walk.number)
            m_record->keepLeading(item.get(), std::move(rows.leadings[walk.nextLeading++].second));
        for (; walk.nextMarkup < rows.markups.size() && rows.markups[walk.nextMarkup].rowsBefore == walk.number; ++walk.nextMarkup)
            if (std::optional<QString> kept = keptMarkupAt(*m_record, rows.markups[walk.nextMarkup], row.depth))
                m_record->keepMarkupBefore(item.get(), *kept);
        // The first child: its parent's status as the file gave it (or not)
        // is kept, held against what the box shows once every row is in.
        if (walk.readsStatus && row.depth > 0 && parents.back()->children().size() == 1
            && size_t(row.depth) <= walk.statuses.size()) {
            const RowWalk::GivenStatus &status = walk.statuses[size_t(row.depth) - 1];
            if (!status.kept)
                m_record->keepValue(parents.back(), {QStringLiteral("_status"), status.given ? status.value : QString(), QString()});
            m_statusParents.emplace_back(parents.back());
        }
        RowWalk::GivenStatus given;
        // A value the cell shows otherwise than the file has it (an address
        // shown as a link, an empty attribute as no value) is kept as read.
        auto keep = [&](const QString &name, const QString &value, const QString &shown) {
            if (value != shown || value.isEmpty())
                m_record->keepValue(item.get(), {name, value, shown});
        };
        // The values as read, for a tag the file spelled its own way; and the
        // names' numbers: numbered in the order the file first gave them, so a
        // row whose numbers do not rise gave its own order, which a save keeps.
        QList<std::pair<QString, QString>> read;
        QVarLengthArray<int, 16> numbers;
        bool ownOrder = false;
        QString made; // a scanned row's value, each made here and kept by its cell
        rows.forEachAttribute(row, walk.taken, made, [&](int number, const QString &value) {
            const RowWalk::Target &target = walk.targets[size_t(number)];
            const QString &name = rows.names.at(number);
            if (row.rawTag >= 0)
                read.append({name, value});
            ownOrder = ownOrder || (!numbers.isEmpty() && number <= numbers.back());
            numbers.append(number);
            switch (target.kind) {
            case RowWalk::Topic: {
                CVSetReadStringForColumn(item.get(), value, target.column);
                const QString shown = item->stringValueForOutlineColumn();
                m_madeTextsAsRead = m_madeTextsAsRead && shown == value;
                keep(name, value, shown);
                break;
            }
            case RowWalk::Status: {
                m_usesStatus = true;
                const int state = itemStateForString(value);
                item->setStateInColumn(state, target.column);
                // The exporter names states its own way, and leaves unchecked rows without.
                static const char *const names[] = {"unchecked", "indeterminate", "checked", "none"};
                given.given = true;
                given.value = value.isNull() ? QString(QLatin1String("")) : value; // a null value stands for none
                given.kept = state == 0 || value != QLatin1String(names[state]);
                if (given.kept)
                    m_record->keepValue(item.get(), {name, given.value, QString::number(state)});
                break;
            }
            case RowWalk::Note:
                CVSetReadStringForColumn(item.get(), value, target.column);
                keep(name, value, item->stringValueForNoteColumn());
                break;
            case RowWalk::Column: {
                CVColumn *column = target.column;
                bool isState = false;
                const int state = column->typeCode() == CVCheckboxColumnType ? value.toInt(&isState) : 0;
                if (isState && state >= 0 && state <= 3)
                    item->setStateInColumn(state, column);
                else if (column->typeCode() != CVCheckboxColumnType)
                    CVSetReadStringForColumn(item.get(), value, column);
                const QString shown = item->stringValueForColumn(column);
                m_madeTextsAsRead = m_madeTextsAsRead && (column->typeCode() == CVCheckboxColumnType || shown == value);
                keep(name, value, shown);
                break;
            }
            case RowWalk::Ignored:
                break;
            }
            made = QString();
        });
        if (row.rawTag >= 0) {
            QString raw = std::move(rows.rawTags[size_t(row.rawTag)]);
            // The writer turns its line feeds into the file's line break.
            if (m_record->lineBreak == QLatin1String("\r\n"))
                raw.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            const auto declared = rows.rawTagDeclarations.constFind(row.rawTag);
            if (declared == rows.rawTagDeclarations.cend())
                m_record->keepRawTag(item.get(), raw, read);
            else if (m_rowsKeepNamespaces)
                m_record->keepRawTag(item.get(), raw, read, *declared);
        }
        if (ownOrder) {
            QStringList order;
            for (const int number : numbers)
                order.append(rows.names.at(number));
            m_record->keepAttributeOrder(item.get(), order);
        }
        if (walk.readsStatus) {
            walk.statuses.resize(size_t(row.depth) + 1);
            walk.statuses.back() = std::move(given);
        }
        parents.push_back(item.get());
        // Read values go as their rows are made (the row list too): a cell
        // keeps a copy of its text, and the lists and their strings would
        // otherwise be held, beside the whole outline, until the last row.
        for (; walk.taken < row.firstAttribute + row.attributeCount; ++walk.taken)
            rows.attributes.pop_front();
        if (row.tag)
            rows.releaseBytesBefore(row.tag);
        if (pauseAfterShownRows > 0) {
            // The rows of a file come depth first, the order the expansion state numbers them in.
            bool isExpanded = false;
            if (expanded && walk.nextExpanded < expanded->size() && expanded->at(walk.nextExpanded) == walk.number) {
                isExpanded = true;
                ++walk.nextExpanded;
            }
            const bool shows = row.depth == 0 || (size_t(row.depth) <= walk.opens.size() && walk.opens[size_t(row.depth) - 1]);
            walk.opens.resize(size_t(row.depth) + 1);
            walk.opens[size_t(row.depth)] = shows && isExpanded;
            walk.shown += shows ? 1 : 0;
        }
        ++walk.number;
    }
    keepMarkupAtEnds();
    return true;
}

void CVOPMLImporter::keepMarkupAtEnds()
{
    RowWalk &walk = *m_walk;
    const std::vector<OutlineRows::Markup> &markups = walk.rows->markups;
    for (; walk.nextMarkup < markups.size() && markups[walk.nextMarkup].rowsBefore == walk.number
           && markups[walk.nextMarkup].endOf != OutlineRows::BeforeNextRow;
         ++walk.nextMarkup) {
        const OutlineRows::Markup &markup = markups[walk.nextMarkup];
        std::optional<QString> kept = keptMarkupAt(*m_record, markup, markup.endOf + 1);
        if (!kept)
            continue;
        if (markup.endOf < 0) {
            m_record->bodyEnd.append(*kept);
            m_record->bodyMarkup.append(*kept);
        } else if (size_t(markup.endOf) + 1 < walk.parents.size())
            m_record->keepMarkupAtEnd(walk.parents[size_t(markup.endOf) + 1], *kept);
    }
}

void CVOPMLImporter::applyExpansionState()
{
    if (!m_expandedItemIndexes || m_expandedItemIndexes->isEmpty())
        return;
    QList<int> remaining = *m_expandedItemIndexes;
    // The rows that did open, as a save numbers them: a number naming a row
    // without children opens nothing, and the file's spelling stays while
    // no other row is opened.
    QStringList opened;
    int number = 0;
    std::vector<CVItem *> stack;
    const auto &top = m_outline->rootItem()->children();
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty() && !remaining.isEmpty()) {
        CVItem *item = stack.back();
        stack.pop_back();
        if (number == remaining.first()) {
            item->setIsExpanded(true);
            if (item->isExpanded())
                opened.append(QString::number(number));
            remaining.removeFirst();
        }
        ++number;
        const auto &children = item->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(it->get());
    }
    if (m_record)
        m_record->expansionRead = opened.join(QLatin1Char(','));
}
