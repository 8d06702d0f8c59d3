#include "Exporting/CVOPMLExporter.h"

#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Varn/Foundation/VFXMLString.h"
#include "XML/CVOPMLRecord.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

const QString TextAttribute = QStringLiteral("text");
const QString StatusAttribute = QStringLiteral("_status");
const QString NoteAttribute = QStringLiteral("_note");
// The head's list of columns, which the OPML importer reads back; other
// readers pass over an element of a namespace they do not know.
const QString ColumnsNamespace = QStringLiteral("http://www.varngroup.com/namespace/Corvel/opml-columns");

QString stringForItemState(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("unchecked");
    case 1:
        return QStringLiteral("indeterminate");
    case 2:
        return QStringLiteral("checked");
    case 3:
        return QStringLiteral("none");
    default:
        return QString();
    }
}

// White space taken back from the file read. Its text and the text a save
// makes are cut into tokens (each markup whole, each text run trimmed of its
// white space) with white space between them. A save's token is paired with
// the file's where both run alike (around tokens unique to both, in order,
// and one for one where a run of the save's stands for a run of the file's
// as long), and the white space between two tokens that follow each other in
// both is the file's. XML readers pass over white space between markup; the
// white space of text is the text's, so beside an edited text, or as an
// element's only text, it stays the save's.
struct Token {
    qsizetype start;
    qsizetype end;
};

bool isWhiteSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// False when the markup does not end.
bool cutTokens(QStringView text, std::vector<Token> &tokens)
{
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size;) {
        qsizetype end = -1;
        if (text[at] != u'<') {
            end = text.indexOf(u'<', at);
            if (end < 0)
                end = size;
            // Text without the white space around it, which goes as layout does.
            qsizetype from = at, to = end;
            while (from < to && isWhiteSpace(text[from]))
                ++from;
            while (to > from && isWhiteSpace(text[to - 1]))
                --to;
            if (from < to)
                tokens.push_back({from, to});
            at = end;
            continue;
        }
        const QStringView rest = text.sliced(at);
        const auto through = [&](QStringView close, qsizetype from) {
            const qsizetype found = text.indexOf(close, at + from);
            return found < 0 ? -1 : found + close.size();
        };
        if (rest.startsWith(u"<!--")) {
            end = through(u"-->", 4);
        } else if (rest.startsWith(u"<![CDATA[")) {
            end = through(u"]]>", 9);
        } else if (rest.startsWith(u"<?")) {
            end = through(u"?>", 2);
        } else {
            // A tag, past its quoted values; a document type, past its subset.
            char16_t quote = 0;
            int subset = 0;
            for (qsizetype i = at + 1; i < size && end < 0; ++i) {
                const char16_t c = text[i].unicode();
                if (quote)
                    quote = c == quote ? 0 : quote;
                else if (c == u'"' || c == u'\'')
                    quote = c;
                else if (c == u'[')
                    ++subset;
                else if (c == u']' && subset > 0)
                    --subset;
                else if (c == u'>' && subset == 0)
                    end = i + 1;
            }
        }
        if (end < 0)
            return false;
        tokens.push_back({at, end});
        at = end;
    }
    return true;
}

// The element name of a start tag ("<title a='1'>"), or of an end tag with `end`.
QStringView tagName(QStringView token, bool end)
{
    const qsizetype from = end ? 2 : 1;
    if (token.size() <= from || token[0] != u'<' || (token[1] == u'/') != end || token[from] == u'!' || token[from] == u'?')
        return {};
    qsizetype to = from;
    while (to < token.size() && !isWhiteSpace(token[to]) && token[to] != u'>' && token[to] != u'/')
        ++to;
    return token.sliced(from, to - from);
}

// An end tag with white space before its ">" ("</outline >", "</body\n>").
bool spacedEndTag(QStringView token)
{
    return token.size() > 3 && token[0] == u'<' && token[1] == u'/' && token.back() == u'>' && isWhiteSpace(token[token.size() - 2]);
}

// Whether white space between the two tokens is the text of an element
// (an empty "<title>  </title>"), not the layout between elements.
bool holdsText(QStringView before, QStringView after)
{
    const QStringView name = tagName(before, false);
    if (name.isEmpty() || before.endsWith(u"/>") || tagName(after, true) != name)
        return false;
    return name != u"outline" && name != u"body" && name != u"head" && name != u"opml";
}

// For each of the save's tokens, the file's token it stands for; -1 for
// none. `same` says which are alike (the others stand for one edited).
std::vector<qsizetype> pairTokens(QStringView read, const std::vector<Token> &file, QStringView made,
                                  const std::vector<Token> &saved, std::vector<char> &same)
{
    const auto fileText = [&](qsizetype i) { return read.sliced(file[size_t(i)].start, file[size_t(i)].end - file[size_t(i)].start); };
    const auto savedText = [&](qsizetype j) {
        return made.sliced(saved[size_t(j)].start, saved[size_t(j)].end - saved[size_t(j)].start);
    };
    const qsizetype fileCount = qsizetype(file.size()), savedCount = qsizetype(saved.size());
    std::vector<qsizetype> pair(size_t(savedCount), -1);
    std::vector<char> taken(size_t(fileCount), 0);
    const auto take = [&](qsizetype j, qsizetype i) {
        pair[size_t(j)] = i;
        taken[size_t(i)] = 1;
    };
    qsizetype head = 0;
    while (head < savedCount && head < fileCount && savedText(head) == fileText(head)) {
        take(head, head);
        ++head;
    }
    qsizetype savedEnd = savedCount, fileEnd = fileCount;
    while (savedEnd > head && fileEnd > head && savedText(savedEnd - 1) == fileText(fileEnd - 1))
        take(--savedEnd, --fileEnd);
    if (head < savedEnd && head < fileEnd) {
        // Tokens found once in each middle, paired in the longest run in order.
        QHash<QStringView, qsizetype> inFile, inSaved; // the index, or -1 for a token found again
        const auto count = [](QHash<QStringView, qsizetype> &in, QStringView text, qsizetype at) {
            const auto it = in.find(text);
            if (it == in.end())
                in.insert(text, at);
            else
                it.value() = -1;
        };
        for (qsizetype i = head; i < fileEnd; ++i)
            count(inFile, fileText(i), i);
        for (qsizetype j = head; j < savedEnd; ++j)
            count(inSaved, savedText(j), j);
        std::vector<std::pair<qsizetype, qsizetype>> anchors; // (saved, file) in the save's order
        for (qsizetype j = head; j < savedEnd; ++j) {
            const QStringView text = savedText(j);
            if (inSaved.value(text) != j)
                continue;
            if (const qsizetype i = inFile.value(text, -1); i >= 0)
                anchors.emplace_back(j, i);
        }
        std::vector<size_t> tails; // the anchor ending the longest run of each length
        std::vector<qsizetype> previous(anchors.size(), -1);
        for (size_t k = 0; k < anchors.size(); ++k) {
            const auto at = std::lower_bound(tails.begin(), tails.end(), anchors[k].second,
                                             [&](size_t t, qsizetype i) { return anchors[t].second < i; });
            if (at != tails.begin())
                previous[k] = qsizetype(at[-1]);
            if (at == tails.end())
                tails.push_back(k);
            else
                *at = k;
        }
        for (qsizetype k = tails.empty() ? -1 : qsizetype(tails.back()); k >= 0; k = previous[size_t(k)])
            take(anchors[size_t(k)].first, anchors[size_t(k)].second);
        // Out from each pair while the tokens stay alike.
        for (qsizetype j = head; j + 1 < savedEnd; ++j) {
            const qsizetype i = pair[size_t(j)] + 1;
            if (i > 0 && pair[size_t(j + 1)] < 0 && i < fileEnd && !taken[size_t(i)] && savedText(j + 1) == fileText(i))
                take(j + 1, i);
        }
        for (qsizetype j = savedEnd - 1; j > head; --j) {
            const qsizetype i = pair[size_t(j)] - 1;
            if (pair[size_t(j)] > 0 && pair[size_t(j - 1)] < 0 && i >= head && !taken[size_t(i)]
                && savedText(j - 1) == fileText(i))
                take(j - 1, i);
        }
    }
    same.assign(pair.size(), 0);
    for (size_t j = 0; j < pair.size(); ++j)
        same[j] = pair[j] >= 0;
    // A run of the save's between two pairs that stands for a run of the
    // file's as long (an edited row): one for one.
    for (qsizetype j = 0; j < savedCount;) {
        if (pair[size_t(j)] >= 0) {
            ++j;
            continue;
        }
        qsizetype to = j;
        while (to < savedCount && pair[size_t(to)] < 0)
            ++to;
        const qsizetype fileFrom = j == 0 ? 0 : pair[size_t(j - 1)] + 1;
        const qsizetype fileTo = to == savedCount ? fileCount : pair[size_t(to)];
        if (fileTo - fileFrom == to - j)
            for (qsizetype k = 0; k < to - j; ++k)
                pair[size_t(j + k)] = fileFrom + k;
        j = to;
    }
    return pair;
}

// The save's text with the file's white space between its tokens, where
// they stand as in the file; the save's text when either does not cut. It
// goes to `out` a run at a time, and `written` is told after each, so the
// text can leave in pieces rather than stand whole a second time.
template <class Written>
void withFileWhiteSpace(const QString &made, const QString &read, QString &out, const Written &written)
{
    // A byte order mark is the save's to write.
    const qsizetype madeFrom = made.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const QStringView saved = QStringView(made).sliced(madeFrom);
    const QStringView fileRead = QStringView(read).sliced(read.startsWith(QChar(0xFEFF)) ? 1 : 0);
    std::vector<Token> savedTokens, fileTokens;
    if (!cutTokens(saved, savedTokens) || !cutTokens(fileRead, fileTokens) || savedTokens.empty() || fileTokens.empty()) {
        out.append(made);
        written();
        return;
    }
    const auto text = [](QStringView in, const Token &t) { return in.sliced(t.start, t.end - t.start); };
    // End tags with white space inside ("</outline >") pair as a save spells
    // them and go back as the file spelled them.
    QStringView file = fileRead;
    QString unspaced;
    std::vector<QStringView> spelled; // by the file's token: the end tag as written
    if (std::any_of(fileTokens.cbegin(), fileTokens.cend(), [&](const Token &t) { return spacedEndTag(text(fileRead, t)); })) {
        spelled.resize(fileTokens.size());
        unspaced.reserve(fileRead.size());
        qsizetype copied = 0;
        for (size_t i = 0; i < fileTokens.size(); ++i) {
            Token &t = fileTokens[i];
            const QStringView token = text(fileRead, t);
            unspaced.append(fileRead.sliced(copied, t.start - copied));
            copied = t.end;
            t.start = unspaced.size();
            if (spacedEndTag(token)) {
                spelled[i] = token;
                unspaced.append(token.first(2 + tagName(token, true).size()));
                unspaced.append(QLatin1Char('>'));
            } else {
                unspaced.append(token);
            }
            t.end = unspaced.size();
        }
        unspaced.append(fileRead.sliced(copied));
        file = unspaced;
    }
    std::vector<char> same;
    const std::vector<qsizetype> pair = pairTokens(file, fileTokens, saved, savedTokens, same);
    out.append(QStringView(made).first(madeFrom));
    // Nothing may go before a declaration.
    const bool declared = text(saved, savedTokens.front()).startsWith(u"<?xml") && savedTokens.front().end > 5
                          && isWhiteSpace(saved[savedTokens.front().start + 5]);
    out.append(pair.front() == 0 && !declared ? file.first(fileTokens.front().start) : saved.first(savedTokens.front().start));
    for (size_t j = 0; j < savedTokens.size(); ++j) {
        written();
        const qsizetype i = pair[j];
        const Token *fileToken = i >= 0 ? &fileTokens[size_t(i)] : nullptr;
        if (fileToken && !spelled.empty() && !spelled[size_t(i)].isEmpty() && text(saved, savedTokens[j]) == text(file, *fileToken))
            out.append(spelled[size_t(i)]);
        else
            out.append(text(saved, savedTokens[j]));
        if (j + 1 == savedTokens.size()) {
            out.append(fileToken && size_t(i) + 1 == fileTokens.size() ? file.sliced(fileToken->end)
                                                                     : saved.sliced(savedTokens[j].end));
            break;
        }
        const QStringView gap = saved.sliced(savedTokens[j].end, savedTokens[j + 1].start - savedTokens[j].end);
        if (!fileToken) {
            out.append(gap);
            continue;
        }
        const QStringView fileGap =
            file.sliced(fileToken->end, (size_t(i) + 1 < fileTokens.size() ? fileTokens[size_t(i) + 1].start : file.size()) - fileToken->end);
        // White space beside a text is the text's own: the file's only beside the file's text.
        const QStringView token = text(saved, savedTokens[j]), next = text(saved, savedTokens[j + 1]);
        const bool texts = (token[0] != u'<' && !same[j]) || (next[0] != u'<' && !same[j + 1]);
        if (pair[j + 1] == i + 1 && !texts && !holdsText(token, next)) {
            out.append(fileGap);
            continue;
        }
        // Another token follows: the spaces that ended this one's line stay.
        if (!gap.isEmpty() && (gap[0] == u'\n' || gap[0] == u'\r')) {
            qsizetype spaces = 0;
            while (spaces < fileGap.size() && (fileGap[spaces] == u' ' || fileGap[spaces] == u'\t'))
                ++spaces;
            if (spaces < fileGap.size() && (fileGap[spaces] == u'\n' || fileGap[spaces] == u'\r'))
                out.append(fileGap.first(spaces));
        }
        out.append(gap);
    }
    written();
}

} // namespace

platform::CFStringEncoding CVOPMLExporter::defaultStringEncoding()
{
    const platform::CFStringEncoding own = encodingForDefaultsKey(QStringLiteral("CVOPMLStringEncoding"));
    return own != platform::CFStringEncodingInvalidId ? own : CVStringExporter::defaultStringEncoding();
}

QByteArray CVOPMLExporter::OPMLRepresentationForItems(const QList<CVItem *> &items, bool,
                                                      const QString &exportedDocumentName)
{
    CVOPMLExporter exporter;
    exporter.setExportedDocumentName(exportedDocumentName);
    return exporter.representationForItems(items, false);
}

bool CVOPMLExporter::writeOPMLForItems(const QList<CVItem *> &items, const QString &exportedDocumentName,
                                       const ByteSink &sink, CVOutline *outline)
{
    CVOPMLExporter exporter;
    exporter.setExportedDocumentName(exportedDocumentName);
    // A saved file is an OPML document even with every row deleted, not an empty file.
    exporter.setOutlineOfNoRows(outline);
    return exporter.writeRepresentationForItems(items, false, sink);
}

QString CVOPMLExporter::expansionStringForItems(const QList<CVItem *> &items)
{
    QString result;
    int number = 0;
    // Depth first without recursion: imported outlines can be deep.
    std::vector<CVItem *> stack(items.rbegin(), items.rend());
    while (!stack.empty()) {
        CVItem *item = stack.back();
        stack.pop_back();
        if (item->isExpanded()) {
            if (!result.isEmpty())
                result.append(QLatin1Char(','));
            result.append(QString::number(number));
        }
        ++number;
        const auto &children = item->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(it->get());
    }
    return result;
}

namespace {
// Mask 21: "&", "<" and '"' as entities, characters the encoding cannot
// hold as character references. Tabs as references too, or a reader's
// attribute normalisation turns them into spaces.
constexpr unsigned AttributeEntityMask = VFXMLBasicEntityMask | VFXMLQuotEntityMask | VFXMLCharacterReferenceEntityMask;
const QString NewlineReference = QStringLiteral("&#10;");
} // namespace

bool CVOPMLExporter::encodingHolds(char32_t c) const
{
    // UTF-8, Latin-1 and ASCII never come here: appendEscaped hands them to the XML string functions.
    const platform::CFStringEncoding target = encoding();
    switch (target) {
    case platform::CFStringEncodingUTF16:
    case platform::CFStringEncodingUTF16BE:
    case platform::CFStringEncodingUTF16LE:
    case platform::CFStringEncodingUTF32:
    case platform::CFStringEncodingUTF32BE:
    case platform::CFStringEncodingUTF32LE:
        return true;
    default:
        break;
    }
    // Any other (Windows Cyrillic, Shift JIS, Mac Roman...): as its converter
    // answers, which is what writes the file in the end. A file read in one
    // keeps its letters as they were, not a reference for each.
    if (c > 0xFFFF)
        return platform::TextEncoding::encode(QString::fromUcs4(&c, 1), target).has_value();
    if (m_heldEncoding != target) {
        m_held.assign(0x10000, 0);
        m_heldEncoding = target;
    }
    quint8 &known = m_held[c];
    if (!known)
        known = platform::TextEncoding::encode(QString(QChar(char16_t(c))), target).has_value() ? 1 : 2;
    return known == 1;
}

QString CVOPMLExporter::escaped(const QString &text) const
{
    QString out = QLatin1String("");
    appendEscaped(out, text);
    return out;
}

QString CVOPMLExporter::escapedText(const QString &text) const
{
    QString out = escaped(text);
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t')))
        out.replace(NewlineReference, QLatin1String("\n")).replace(QLatin1String("&#9;"), QLatin1String("\t"));
    return out;
}

void CVOPMLExporter::appendEscaped(QString &out, const QString &text) const
{
    // The encodings the XML string functions know are asked there, without a call per character.
    const platform::CFStringEncoding target = encoding();
    const bool known = target == platform::CFStringEncodingUTF8 || target == platform::CFStringEncodingISOLatin1
        || target == platform::CFStringEncodingASCII;
    const auto append = [&](QString &to) {
        if (known)
            VFXMLAppendStringWithEntityReferencesInCFEncoding(to, text, AttributeEntityMask, NewlineReference, target);
        else
            VFXMLAppendStringWithEntityReferences(to, text, AttributeEntityMask, NewlineReference,
                                                  [this](char32_t c) { return encodingHolds(c); });
    };
    // A carriage return goes as a reference of its own, so a CR LF comes back
    // as the two characters (the newline reference alone would drop the CR).
    if (text.contains(QLatin1Char('\r'))) {
        const QStringList lines = text.split(QLatin1Char('\r'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                out.append(QLatin1String("&#13;"));
            appendEscaped(out, lines.at(i));
        }
        return;
    }
    // Most values hold no tab: escaped straight onto the end, no string of their own.
    if (!text.contains(QLatin1Char('\t'))) {
        append(out);
        return;
    }
    QString value;
    append(value);
    out.append(value.replace(QLatin1Char('\t'), QLatin1String("&#9;")));
}

namespace {

// Attribute names are plain ASCII: which letters of other scripts a name
// may hold differs between XML's editions, and expat-based readers (most
// feed readers) refuse a whole file over one name they do not take. A
// letter or digit of another script is written "_xHHHH_" (its code point);
// the head's column list carries the real titles.
bool isASCIINameCharacter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

bool isLetterOrDigit(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

} // namespace

QString CVOPMLExporter::uniqueAttributeNameFromString(const QString &title)
{
    // Compatibility forms first, so that a superscript two still counts as "2".
    QString name;
    for (const char32_t c : title.normalized(QString::NormalizationForm_KC).toUcs4()) {
        if (isASCIINameCharacter(c))
            name.append(QChar(char16_t(c)));
        else if (c >= 0x80 && isLetterOrDigit(c))
            name += QStringLiteral("_x") + QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'))
                + QLatin1Char('_');
    }
    if (!name.isEmpty() && !(name[0].isLetter() || name[0] == QLatin1Char('_')))
        name.prepend(QLatin1Char('_'));
    // Names beginning with "xml" are reserved (xmlns would declare a namespace).
    if (name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        name.prepend(QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("column");
    QString candidate = name;
    for (int i = 1; m_usedAttributeNames.contains(candidate); ++i)
        candidate = name + QString::number(i);
    m_usedAttributeNames.insert(candidate);
    return candidate;
}

void CVOPMLExporter::createAttributeMapping()
{
    m_attributeNamesByColumnIdentifier.clear();
    m_usedAttributeNames.clear();
    CVOutline *o = outline();
    if (o->outlineColumn())
        m_attributeNamesByColumnIdentifier.insert(o->outlineColumn()->identifier(), TextAttribute);
    if (o->noteColumn())
        m_attributeNamesByColumnIdentifier.insert(o->noteColumn()->identifier(), NoteAttribute);
    if (o->statusColumn())
        m_attributeNamesByColumnIdentifier.insert(o->statusColumn()->identifier(), StatusAttribute);
    // A row writes these three itself: a column named the same would repeat
    // an attribute, which no XML reader accepts.
    m_usedAttributeNames = {TextAttribute, StatusAttribute, NoteAttribute};
    // Columns read from a file keep the names they were read from, first
    // (a prefixed name only where the opml element declares its prefix).
    auto declared = [this](const QString &name) {
        const qsizetype colon = name.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return true;
        // "p:" or "p:a:b" is no name a namespace-aware reader takes.
        if (colon == 0 || colon == name.size() - 1 || name.indexOf(QLatin1Char(':'), colon + 1) >= 0)
            return false;
        if (name.startsWith(QLatin1String("xml:")))
            return true;
        const QString declaration = QStringLiteral("xmlns:") + name.left(colon);
        const auto named = [&](const CVOPMLRecord::Attribute &a) { return a.name == declaration; };
        return std::any_of(m_record->opmlAttributes.cbegin(), m_record->opmlAttributes.cend(), named)
            || std::any_of(m_record->bodyNamespaces.cbegin(), m_record->bodyNamespaces.cend(), named)
            || std::any_of(m_record->rowNamespaces.cbegin(), m_record->rowNamespaces.cend(), named);
    };
    // A name from Corvel's column list in the head is any text: only one XML takes is written.
    auto isName = [](const QString &name) {
        const QList<uint> characters = name.toUcs4();
        for (qsizetype i = 0; i < characters.size(); ++i) {
            const char32_t c = characters[i];
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'
                || (c >= 0x80 && isLetterOrDigit(c) && QChar::category(c) != QChar::Number_DecimalDigit);
            if (!letter && (i == 0 || (!isASCIINameCharacter(c) && !(c >= 0x80 && isLetterOrDigit(c)))))
                return false;
        }
        return !characters.isEmpty();
    };
    QList<CVColumn *> unnamed;
    for (CVColumn *column : m_extraColumnsToExport) {
        const QString read = m_record ? m_record->attributeForColumn(column->identifier(), column->title()) : QString();
        if (read.isEmpty() || m_usedAttributeNames.contains(read) || !isName(read) || !declared(read)) {
            unnamed.append(column);
            continue;
        }
        m_usedAttributeNames.insert(read);
        m_attributeNamesByColumnIdentifier.insert(column->identifier(), read);
    }
    for (CVColumn *column : unnamed)
        m_attributeNamesByColumnIdentifier.insert(column->identifier(), uniqueAttributeNameFromString(column->title()));
}

QStringList CVOPMLExporter::lossesForOutline(CVOutline *outline)
{
    QStringList losses;
    if (!outline)
        return losses;
    bool typed = false;
    for (CVColumn *column : outline->columns())
        typed = typed || column->typeCode() == CVDateColumnType || column->typeCode() == CVDurationColumnType
             || column->typeCode() == CVNumberColumnType || column->typeCode() == CVPopUpListColumnType;
    if (typed)
        losses.append(QCoreApplication::translate("CVOPMLExporter", "the kinds of its columns (dates, numbers, durations and pop-up lists come back as plain text)"));
    // Links are written as their addresses; files and pictures have no place.
    const QList<CVColumn *> columns = outline->columns();
    const CVItem *attached = outline->rootItem()->iterateDescendents([&](CVItem *row) {
        for (CVColumn *column : columns) {
            if (column->typeCode() != CVRichTextColumnType)
                continue;
            bool hasValue = false;
            const CVObjectValue value = row->valueForColumnCreateHasValue(column, false, &hasValue);
            const CVTextStorage *text = value.textStorage();
            if (!text || !text->containsAttachments())
                continue;
            const platform::AttributedString &string = text->attributedString();
            for (qsizetype i = string.string().indexOf(QChar(0xFFFC)); i >= 0; i = string.string().indexOf(QChar(0xFFFC), i + 1)) {
                auto *attachment = dynamic_cast<CVTextAttachment *>(string.attachmentAtIndex(i).get());
                if (attachment && attachment->externalURL().isEmpty())
                    return true;
            }
        }
        return false;
    });
    if (attached)
        losses.append(QCoreApplication::translate("CVOPMLExporter", "the files and pictures attached in its cells"));
    if (const std::shared_ptr<CVOPMLRecord> record = CVOPMLRecord::recordForOutline(outline))
        losses.append(record->losses);
    return losses;
}

QString CVOPMLExporter::attributeNameForColumn(const CVColumn *column) const
{
    return column ? m_attributeNamesByColumnIdentifier.value(column->identifier()) : QString();
}

void CVOPMLExporter::willGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    CVStringExporter::willGenerateRepresentationForItems(items);
    m_record = CVOPMLRecord::recordForOutline(outline());
    m_extraColumnsToExport.clear();
    for (CVColumn *column : outline()->columns())
        if (!column->isNoteColumn() && !column->isOutlineColumn())
            m_extraColumnsToExport.append(column);
    createAttributeMapping();
    // Rows write their attributes in the order the file had them.
    m_attributeRanks.clear();
    if (m_record)
        for (const QString &name : std::as_const(m_record->attributeOrder))
            m_attributeRanks.insert(name, int(m_attributeRanks.size()));
    // A file read is written back in its own encoding, unless what is
    // written as read (markup, names) holds a character it cannot: a byte
    // the encoding leaves undefined read as a replacement character.
    bool ownEncoding = false;
    const bool wide = m_record && m_record->wideEncoding != platform::CFStringEncodingInvalidId;
    if (wide) {
        setEncoding(m_record->wideEncoding);
        ownEncoding = true;
    } else if (m_record && !m_record->encoding.isEmpty()) {
        const platform::CFStringEncoding own = platform::TextEncoding::convertIANACharSetNameToEncoding(m_record->encoding);
        ownEncoding = own == platform::CFStringEncodingUTF8 || verbatimFits(own);
        setEncoding(ownEncoding ? own : platform::CFStringEncodingUTF8);
    }

    QString &out = resultString();
    // Taking the file's white space, the whole text is made before any goes:
    // room for about the file's size at once, not grown step by step.
    if (m_record && !m_record->source.isEmpty())
        out.reserve(m_record->source.size() + m_record->source.size() / 8);
    // A file read keeps its byte order mark, declaration and line breaks as written.
    if (m_record) {
        setLineBreak(m_record->lineBreak);
        if (m_record->byteOrderMark && (encoding() == platform::CFStringEncodingUTF8 || wide))
            out.append(QChar(0xFEFF));
    }
    if (m_record && ownEncoding && !m_record->declaration.isEmpty())
        out.append(m_record->declaration + QLatin1Char('\n'));
    else if (!m_record || m_record->hasDeclaration || (encoding() != platform::CFStringEncodingUTF8 && !wide))
        out.append(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n")
                       .arg(m_record && ownEncoding
                                ? m_record->encoding
                                : platform::TextEncoding::convertEncodingToIANACharSetName(encoding()).toUpper()));
    if (m_record)
        for (const QString &markup : std::as_const(m_record->prologue))
            out.append(markup + QLatin1Char('\n'));
    // A file read keeps its version, its other attributes and its title.
    qsizetype writtenAttributes = 0;
    if (m_record && !m_record->opmlTag.isEmpty()) {
        out.append(QStringLiteral("<opml") + m_record->opmlTag);
        writtenAttributes = m_record->opmlTagAttributes;
    } else {
        out.append(QStringLiteral("<opml version=\"%1\"")
                       .arg(escaped(m_record && !m_record->version.isEmpty() ? m_record->version : QStringLiteral("1.0"))));
    }
    if (m_record)
        for (const CVOPMLRecord::Attribute &attribute : m_record->opmlAttributes.sliced(writtenAttributes))
            appendAttribute(attribute.name, attribute.value);
    m_opmlAttributesEnd = out.size();
    m_namespaceScopes.clear();
    m_namespacesNeeded.clear();
    out.append(QLatin1Char('>') + lineEnd());
    if (m_record)
        appendMarkup(m_record->beforeHead, 1);
    const qsizetype head = out.size();
    indent(1);
    m_inHead = true;
    out.append(QStringLiteral("<head") + (m_record ? m_record->headTag : QString()) + QLatin1Char('>') + lineEnd());
    const qsizetype headContent = out.size();
    // A file read without a title is written without one.
    const QString title = m_record ? m_record->title : m_exportedDocumentName;
    // What the file had before its title goes before it again.
    const qsizetype beforeTitle = m_record ? std::min(m_record->headElementsBeforeTitle, m_record->headElements.size()) : 0;
    appendHeadElements(0, beforeTitle);
    if (m_record ? m_record->hasTitle : !title.isEmpty()) {
        indent(2);
        const QString tag = QStringLiteral("<title") + (m_record ? m_record->titleTag : QString());
        if (m_record && !m_record->titleEndTag && title.isEmpty())
            out.append(tag + QStringLiteral("/>") + lineEnd());
        else
            out.append(tag + QLatin1Char('>')
                       + (m_record && !m_record->titleAsWritten.isEmpty() ? m_record->titleAsWritten : escapedText(title))
                       + QStringLiteral("</title>") + lineEnd());
    }
    const qsizetype beforeExpansion =
        m_record && m_record->hasExpansionState && m_record->headElementsBeforeExpansion >= beforeTitle
            ? std::min(m_record->headElementsBeforeExpansion, m_record->headElements.size())
            : (m_record ? m_record->headElements.size() : 0);
    if (m_record)
        appendHeadElements(beforeTitle, beforeExpansion);
    const QString expansion = expansionStringForItems(items);
    if (!m_record || m_record->hasExpansionState || !expansion.isEmpty()) {
        indent(2);
        // The same rows open: the file's own spelling of them ("0, 2", on lines of their own).
        const QString tag = QStringLiteral("<expansionState") + (m_record ? m_record->expansionTag : QString());
        if (m_record && m_record->hasExpansionState && expansion == m_record->expansionRead)
            out.append((m_record->expansionEndTag
                            ? tag + QLatin1Char('>') + m_record->expansionAsWritten + QStringLiteral("</expansionState>")
                            : tag + QStringLiteral("/>"))
                       + lineEnd());
        else
            out.append(tag + QLatin1Char('>') + expansion + QStringLiteral("</expansionState>") + lineEnd());
    }
    if (m_record)
        appendHeadElements(beforeExpansion, m_record->headElements.size());
    if (!m_record || m_record->hasColumnList || columnListSaysMore())
        appendColumnList();
    m_inHead = false;
    if (m_record && !m_record->emptyHead.isEmpty() && out.size() == headContent) {
        out.truncate(head);
        indent(1);
        out.append(m_record->emptyHead + lineEnd());
    } else {
        if (!headOnOneLine())
            indent(1);
        out.append(QStringLiteral("</head>") + lineEnd());
    }
    if (m_record)
        appendMarkup(m_record->beforeBody, 1);
    m_bodyStart = out.size();
    indent(1);
    out.append(QStringLiteral("<body") + (m_record ? m_record->bodyTag : QString()) + QLatin1Char('>') + lineEnd());
    m_bodyContent = out.size();
}

bool CVOPMLExporter::verbatimFits(platform::CFStringEncoding target) const
{
    const auto fits = [target](const QString &text) {
        for (const QChar c : text)
            if (c.unicode() >= 0x80)
                return platform::TextEncoding::encode(text, target).has_value();
        return true;
    };
    const auto allFit = [&](const QStringList &texts) { return std::all_of(texts.cbegin(), texts.cend(), fits); };
    if (!allFit(m_record->prologue) || !allFit(m_record->epilogue) || !allFit(m_record->bodyMarkup)
        || !allFit(m_record->beforeHead) || !allFit(m_record->beforeBody) || !allFit(m_record->afterBody)
        || !fits(m_record->titleAsWritten) || !fits(m_record->opmlTag) || !fits(m_record->headTag) || !fits(m_record->bodyTag)
        || !fits(m_record->titleTag) || !fits(m_record->expansionTag))
        return false;
    for (const CVOPMLRecord::Attribute &attribute : m_record->opmlAttributes)
        if (!fits(attribute.name))
            return false;
    std::vector<const CVOPMLRecord::HeadElement *> stack;
    for (const CVOPMLRecord::HeadElement &element : m_record->headElements)
        stack.push_back(&element);
    while (!stack.empty()) {
        const CVOPMLRecord::HeadElement &element = *stack.back();
        stack.pop_back();
        if (!fits(element.markup) || !fits(element.name) || !fits(element.rawText) || !fits(element.rawTag))
            return false;
        for (const CVOPMLRecord::Attribute &attribute : element.attributes)
            if (!fits(attribute.name))
                return false;
        for (const CVOPMLRecord::HeadElement &child : element.children)
            stack.push_back(&child);
    }
    for (const QString &name : m_attributeNamesByColumnIdentifier)
        if (!fits(name))
            return false;
    return true;
}

void CVOPMLExporter::appendHeadElements(qsizetype from, qsizetype to)
{
    if (!m_record || from >= to)
        return;
    QString &out = resultString();
    struct Entry {
        const CVOPMLRecord::HeadElement *element;
        int level;
        bool closing;
    };
    std::vector<Entry> stack;
    for (qsizetype i = to - 1; i >= from; --i)
        stack.push_back({&m_record->headElements.at(i), 2, false});
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        const CVOPMLRecord::HeadElement &element = *entry.element;
        if (!element.markup.isEmpty()) {
            indent(entry.level);
            out.append(element.markup + lineEnd());
            continue;
        }
        if (entry.closing) {
            indent(entry.level);
            out.append(QStringLiteral("</") + element.name + QLatin1Char('>') + lineEnd());
            continue;
        }
        indent(entry.level);
        out.append(QLatin1Char('<') + element.name);
        if (!element.rawTag.isEmpty())
            out.append(element.rawTag);
        else
            for (const CVOPMLRecord::Attribute &attribute : element.attributes)
                appendAttribute(attribute.name, attribute.value);
        if (element.children.isEmpty()) {
            if (!element.rawText.isEmpty())
                out.append(QLatin1Char('>') + element.rawText + QStringLiteral("</") + element.name + QLatin1Char('>') + lineEnd());
            else if (element.text.isEmpty())
                out.append((element.endTag ? QStringLiteral("></") + element.name + QLatin1Char('>') : QStringLiteral("/>"))
                           + lineEnd());
            else
                out.append(QLatin1Char('>') + escapedText(element.text) + QStringLiteral("</") + element.name + QLatin1Char('>') + lineEnd());
            continue;
        }
        out.append(QLatin1Char('>') + lineEnd());
        stack.push_back({&element, entry.level, true});
        for (auto it = element.children.crbegin(); it != element.children.crend(); ++it)
            stack.push_back({&*it, entry.level + 1, false});
    }
}

bool CVOPMLExporter::columnListSaysMore() const
{
    // Without the list a reader titles the topic column "text" and each
    // further column after its attribute, in the order of their names.
    if (outline()->outlineColumn() && outline()->outlineColumn()->title() != TextAttribute)
        return true;
    QString previous;
    for (CVColumn *column : m_extraColumnsToExport) {
        const QString attribute = attributeNameForColumn(column);
        if (column->isStatusColumn())
            continue;
        if (column->typeCode() != CVRichTextColumnType || column->title() != attribute || attribute < previous)
            return true;
        previous = attribute;
    }
    return false;
}

void CVOPMLExporter::appendColumnList()
{
    // Titles in any script, their order and the checkbox kind: what the
    // attribute names alone cannot carry back.
    QList<CVColumn *> columns;
    if (outline()->outlineColumn())
        columns.append(outline()->outlineColumn());
    columns.append(m_extraColumnsToExport);
    QString &out = resultString();
    indent(2);
    out.append(QStringLiteral("<corvel:columns xmlns:corvel=\"%1\">").arg(ColumnsNamespace) + lineEnd());
    for (CVColumn *column : columns) {
        indent(3);
        out.append(QStringLiteral("<corvel:column attribute=\"%1\" title=\"%2\"")
                       .arg(attributeNameForColumn(column), escaped(column->title())));
        if (column->typeCode() == CVCheckboxColumnType)
            out.append(QStringLiteral(" type=\"checkbox\""));
        out.append(QStringLiteral("/>") + lineEnd());
    }
    indent(2);
    out.append(QStringLiteral("</corvel:columns>") + lineEnd());
}

void CVOPMLExporter::didGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    QString &out = resultString();
    // A body the file wrote empty in one tag stays so while a save puts nothing in it.
    if (m_record && !m_record->emptyBody.isEmpty() && items.isEmpty() && m_record->bodyEnd.isEmpty()
        && out.size() == m_bodyContent) {
        out.truncate(m_bodyStart);
        indent(1);
        out.append(m_record->emptyBody + lineEnd());
    } else {
        if (m_record)
            appendMarkup(m_record->bodyEnd, 2);
        indent(1);
        out.append(QStringLiteral("</body>") + lineEnd());
    }
    if (m_record)
        appendMarkup(m_record->afterBody, 1);
    out.append(QStringLiteral("</opml>"));
    if (m_record)
        for (const QString &markup : std::as_const(m_record->epilogue))
            out.append(QLatin1Char('\n') + markup);
    if (!m_record || m_record->finalLineBreak)
        out.append(QLatin1Char('\n'));
    if (m_record && !m_namespacesNeeded.isEmpty()) {
        QString declarations;
        for (const CVOPMLRecord::Attribute &attribute : std::as_const(m_record->rowNamespaces))
            if (m_namespacesNeeded.contains(attribute.name)) {
                declarations.append(QLatin1Char(' ') + attribute.name + QStringLiteral("=\""));
                appendEscaped(declarations, attribute.value);
                declarations.append(QLatin1Char('"'));
            }
        out.insert(m_opmlAttributesEnd, declarations);
    }
    if (m_record && !m_record->source.isEmpty()) {
        const QString read = m_record->sourceEncoding == platform::CFStringEncodingUTF8
                                 ? QString::fromUtf8(m_record->source)
                                 : platform::TextEncoding::decodeLossy(m_record->source, m_record->sourceEncoding);
        // The file's line breaks go as they were, a lone one in a file of CR LF too:
        // the save's are made the file's first, and none is changed after.
        if (lineBreak() != QLatin1String("\n")) {
            out.replace(QLatin1String("\n"), lineBreak());
            setLineBreak(QStringLiteral("\n"));
        }
        // Written as it is made, in the pieces rows go in when the file takes no white space back.
        const QString made = std::exchange(out, QString());
        withFileWhiteSpace(made, read, out, [this] { CVStringExporter::didAppendItem(); });
    }
    m_namespaceScopes.clear();
    m_namespacesNeeded.clear();
    m_extraColumnsToExport.clear();
    m_attributeRanks.clear();
    m_record.reset();
    CVStringExporter::didGenerateRepresentationForItems(items);
}

void CVOPMLExporter::didAppendItem()
{
    // The white space of a file read goes in once the whole text is made.
    if (!m_record || m_record->source.isEmpty())
        CVStringExporter::didAppendItem();
}

void CVOPMLExporter::indent(int level)
{
    if (!m_record || !m_record->layout.known) {
        indentToLevel(level);
        return;
    }
    const CVOPMLRecord::Layout &layout = m_record->layout;
    if (layout.compact || level <= 0)
        return;
    QString &out = resultString();
    if (level == 1) {
        out.append(layout.outerIndent);
        return;
    }
    out.append(m_inHead ? layout.headIndent : layout.indent);
    for (int i = 2; i < level; ++i)
        out.append(layout.unit);
}

QLatin1String CVOPMLExporter::lineEnd() const
{
    return m_record && (m_record->layout.compact || (m_inHead && headOnOneLine())) ? QLatin1String("") : QLatin1String("\n");
}

bool CVOPMLExporter::headOnOneLine() const
{
    return m_record && m_record->layout.known && m_record->layout.headOnOneLine;
}

void CVOPMLExporter::startItem(CVItem *item)
{
    if (const QStringList *markup = m_record ? m_record->markupBefore(item) : nullptr)
        appendMarkup(*markup, level() + 2);
    if (const QString *own = m_record ? m_record->leading(item) : nullptr)
        resultString().append(*own);
    else
        indent(level() + 2);
    resultString().append(QStringLiteral("<outline"));
}

bool CVOPMLExporter::putAttributesInFileOrder(const CVItem *item, qsizetype start)
{
    if (!m_record)
        return false;
    const QStringList *own = m_record->rowAttributeOrder(item);
    const auto rank = [&, own](const RowAttribute &a) {
        // A name the row did not have when read goes where the file's order puts it, after the row's own.
        const qsizetype at = own ? own->indexOf(a.name) : -1;
        const int ranked = m_attributeRanks.value(a.name, INT_MAX / 2);
        return at >= 0 ? int(at) : own ? INT_MAX / 2 + ranked : ranked;
    };
    const bool inOrder = std::is_sorted(m_rowAttributes.cbegin(), m_rowAttributes.cend(),
                                        [&](const RowAttribute &a, const RowAttribute &b) { return rank(a) < rank(b); });
    if (!inOrder) {
        std::stable_sort(m_rowAttributes.begin(), m_rowAttributes.end(),
                         [&](const RowAttribute &a, const RowAttribute &b) { return rank(a) < rank(b); });
        QString &out = resultString();
        QString ordered;
        for (const RowAttribute &a : std::as_const(m_rowAttributes))
            ordered.append(QStringView(out).sliced(a.start, a.end - a.start));
        out.replace(start, out.size() - start, ordered);
    }
    const CVOPMLRecord::RawTag *raw = m_record->rawTag(item);
    if (!raw || raw->attributes.size() != qsizetype(m_rowAttributes.size()))
        return false;
    for (qsizetype i = 0; i < raw->attributes.size(); ++i)
        if (raw->attributes[i].first != m_rowAttributes[size_t(i)].name
            || raw->attributes[i].second != m_rowAttributes[size_t(i)].value)
            return false;
    QString &out = resultString();
    out.replace(start, out.size() - start, raw->text);
    return true;
}

void CVOPMLExporter::trackNamespaces(const CVItem *item, qsizetype start, bool asWritten)
{
    const CVOPMLRecord::RawTag *raw = m_record->rawTag(item);
    const bool declares = raw && !raw->declarations.isEmpty();
    // An edited row that declared namespaces declares them still, first.
    if (declares && !asWritten) {
        QString declarations;
        for (const auto &[name, value] : raw->declarations) {
            declarations.append(QLatin1Char(' ') + name + QStringLiteral("=\""));
            appendEscaped(declarations, value);
            declarations.append(QLatin1Char('"'));
        }
        resultString().insert(start, declarations);
    }
    if (m_record->rowNamespaces.isEmpty())
        return;
    const int at = level();
    while (!m_namespaceScopes.empty() && m_namespaceScopes.back().first >= at)
        m_namespaceScopes.pop_back();
    if (declares) {
        QStringList names;
        for (const auto &declaration : raw->declarations)
            names.append(declaration.first);
        m_namespaceScopes.push_back({at, names});
    }
    for (const RowAttribute &attribute : m_rowAttributes) {
        const qsizetype colon = attribute.name.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString declaration = QStringLiteral("xmlns:") + attribute.name.left(colon);
        if (m_namespacesNeeded.contains(declaration)
            || std::any_of(m_namespaceScopes.cbegin(), m_namespaceScopes.cend(),
                           [&](const auto &scope) { return scope.second.contains(declaration); }))
            continue;
        if (std::any_of(m_record->rowNamespaces.cbegin(), m_record->rowNamespaces.cend(),
                        [&](const CVOPMLRecord::Attribute &a) { return a.name == declaration; }))
            m_namespacesNeeded.insert(declaration);
    }
}

void CVOPMLExporter::appendAttribute(const QString &name, const QString &value)
{
    QString &out = resultString();
    const qsizetype start = out.size();
    out.append(QLatin1Char(' '));
    out.append(name);
    out.append(QStringLiteral("=\""));
    appendEscaped(out, value);
    out.append(QLatin1Char('"'));
    if (m_record)
        m_rowAttributes.push_back({name, value, start, out.size()});
}

void CVOPMLExporter::appendAttribute(CVItem *item, const QString &name, const QString &shown)
{
    if (m_record)
        if (const QString *kept = m_record->keptValue(item, name, shown)) {
            appendAttribute(name, *kept);
            return;
        }
    if (!shown.isEmpty())
        appendAttribute(name, shown);
}

void CVOPMLExporter::appendRepresentationForItem(CVItem *item)
{
    const qsizetype start = resultString().size();
    m_rowAttributes.clear();
    appendAttribute(item, TextAttribute, item->stringValueForOutlineColumn());
    const int state = statusStateForItem(item);
    const QString *keptState = m_record ? m_record->keptValue(item, StatusAttribute, QString::number(state)) : nullptr;
    if (keptState) {
        if (!keptState->isNull()) // null: the file gave the row none
            appendAttribute(StatusAttribute, *keptState);
    } else if (state != 0) {
        const QString name = stringForItemState(state);
        if (!name.isEmpty())
            appendAttribute(StatusAttribute, name);
    }
    appendAttribute(item, NoteAttribute, item->stringValueForNoteColumn());
    for (CVColumn *column : m_extraColumnsToExport)
        appendAttribute(item, attributeNameForColumn(column), item->stringValueForColumn(column));
    const bool asWritten = putAttributesInFileOrder(item, start);
    if (m_record)
        trackNamespaces(item, start, asWritten);
    m_rowAttributes.clear();
    const bool opens = opensElement(item);
    // A row the file closed at once with an end tag, while it has nothing inside.
    const bool closes = !opens && m_record && m_record->endTag(item) == CVOPMLRecord::EndTag::SameLine;
    resultString().append((opens ? QStringLiteral(">") : closes ? QStringLiteral("></outline>") : QStringLiteral("/>")) + lineEnd());
}

bool CVOPMLExporter::opensElement(const CVItem *item) const
{
    return item->hasChildren()
        || (m_record && (m_record->markupAtEnd(item) || m_record->endTag(item) == CVOPMLRecord::EndTag::OwnLine));
}

void CVOPMLExporter::appendMarkup(const QStringList &markup, int level)
{
    QString &out = resultString();
    for (const QString &kept : markup) {
        QStringView own, text;
        if (CVOPMLRecord::splitOwnIndent(kept, &own, &text))
            out.append(own);
        else
            indent(level);
        out.append(text);
        out.append(lineEnd());
    }
}

void CVOPMLExporter::endItem(CVItem *item)
{
    if (!opensElement(item))
        return;
    if (const QStringList *markup = m_record ? m_record->markupAtEnd(item) : nullptr)
        appendMarkup(*markup, level() + 3);
    indent(level() + 2);
    resultString().append(QStringLiteral("</outline>") + lineEnd());
}
