#pragma once

// Outlines of other programs for the import benchmarks and the tests that
// pin what the importers read: one list of rows (fixed seed, a generator
// whose output the language defines, so the same bytes on every machine),
// written as OPML 1.0, tab-indented text, a hand-written space-indented list,
// MORE's text export, MORE and Acta files, property lists, Concurrence
// archives, process samples and RTF. Each row has five text fields (a topic
// of 20-40 characters and four shorter ones) and sits at depth 0-5, never
// more than one below the row before; one row in eight has a note, one in
// four a status. Some texts hold an ampersand, a quote or a letter beyond
// ASCII, so escapes and decoding are read too.

#include "Importing/ForeignFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <random>

namespace corvel::foreignfixture {

inline const char *const kFieldNames[] = {"owner", "place", "stage", "tag"};

struct Row {
    int depth = 0;
    QString fields[5]; // topic, then one per kFieldNames
    QString note;      // empty for none
    int status = -1;   // 0 unchecked, 1 indeterminate, 2 checked; -1 none
    bool hasChildren = false;
};

namespace detail {

inline const char *const kWords[] = {"plan",   "review", "budget", "call",    "draft",   "ship",  "test",   "design",
                                     "market", "order",  "travel", "notes",   "report",  "fix",   "sketch", "check",
                                     "team",   "client", "invoice", "print",  "update",  "meeting", "idea", "garden"};
inline const char *const kRare[] = {"R&D", "caf\u00e9", "\"quoted\"", "na\u00efve", "<tag>"};

class Words {
public:
    explicit Words(quint32 seed) : m_random(seed) {}
    quint32 next() { return quint32(m_random()); }
    QString text(int minLength, int maxLength)
    {
        const int target = minLength + int(next() % quint32(maxLength - minLength + 1));
        QString s;
        while (s.size() < target) {
            if (!s.isEmpty())
                s += QLatin1Char(' ');
            if (next() % 40 == 0)
                s += QString::fromUtf8(kRare[next() % (sizeof(kRare) / sizeof(kRare[0]))]);
            else
                s += QLatin1String(kWords[next() % (sizeof(kWords) / sizeof(kWords[0]))]);
        }
        return s;
    }

private:
    std::mt19937 m_random;
};

inline QByteArray escapedAttribute(const QString &s)
{
    QByteArray out;
    out.reserve(s.size() + 8);
    for (const char c : s.toUtf8()) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace detail

// The rows, in depth-first order.
inline QList<Row> rows(qsizetype count)
{
    detail::Words words(20260714u);
    QList<Row> all;
    all.reserve(count);
    int depth = 0;
    for (qsizetype i = 0; i < count; ++i) {
        Row row;
        if (i > 0) {
            // A walk over depths 0-5: down one, stay, or up some.
            const quint32 step = words.next() % 8;
            if (step < 3 && depth < 5)
                ++depth;
            else if (step >= 6)
                depth = int(words.next() % quint32(depth + 1));
        }
        row.depth = depth;
        row.fields[0] = words.text(20, 40);
        for (int f = 1; f < 5; ++f)
            row.fields[f] = words.text(6, 18);
        if (i % 8 == 3)
            row.note = words.text(30, 60);
        if (i % 4 == 1)
            row.status = int(words.next() % 3);
        all.append(row);
        if (i > 0 && depth > all[i - 1].depth)
            all[i - 1].hasChildren = true;
    }
    return all;
}

// OPML 1.0, the fields as attributes, indented by depth; the head expands
// the rows with children among the first 200.
inline QByteArray opml(const QList<Row> &rows)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"1.0\">\n  <head>\n"
                     "    <title>Generated outline</title>\n    <expansionState>";
    bool first = true;
    for (qsizetype i = 0; i < rows.size() && i < 200; ++i) {
        if (!rows[i].hasChildren)
            continue;
        out += (first ? "" : ",") + QByteArray::number(i);
        first = false;
    }
    out += "</expansionState>\n  </head>\n  <body>\n";
    static const char *const kStatus[] = {"unchecked", "indeterminate", "checked"};
    QList<int> open;
    for (const Row &row : rows) {
        while (!open.isEmpty() && open.last() >= row.depth) {
            out += QByteArray(4 + 2 * open.last(), ' ') + "</outline>\n";
            open.removeLast();
        }
        out += QByteArray(4 + 2 * row.depth, ' ');
        out += "<outline text=\"" + detail::escapedAttribute(row.fields[0]) + '"';
        for (int f = 1; f < 5; ++f)
            out += QByteArray(" ") + kFieldNames[f - 1] + "=\"" + detail::escapedAttribute(row.fields[f]) + '"';
        if (!row.note.isEmpty())
            out += " _note=\"" + detail::escapedAttribute(row.note) + '"';
        if (row.status >= 0)
            out += QByteArray(" _status=\"") + kStatus[row.status] + '"';
        if (row.hasChildren) {
            out += ">\n";
            open.append(row.depth);
        } else {
            out += "/>\n";
        }
    }
    while (!open.isEmpty()) {
        out += QByteArray(4 + 2 * open.last(), ' ') + "</outline>\n";
        open.removeLast();
    }
    out += "  </body>\n</opml>\n";
    return out;
}

// Tab-indented text: the depth in tabs, the five fields separated by tabs.
inline QString tabbedText(const QList<Row> &rows)
{
    QString out;
    for (const Row &row : rows) {
        out += QString(row.depth, QLatin1Char('\t'));
        for (int f = 0; f < 5; ++f)
            out += (f ? QStringLiteral("\t") : QString()) + row.fields[f];
        out += QLatin1Char('\n');
    }
    return out;
}

// A hand-written list: two spaces a level, a dash bullet, the topic alone.
inline QString spacedText(const QList<Row> &rows)
{
    QString out;
    for (const Row &row : rows)
        out += QString(2 * row.depth, QLatin1Char(' ')) + QStringLiteral("- ") + row.fields[0] + QLatin1Char('\n');
    return out;
}

// As MORE's text export writes it: carriage returns, tabs for the depth,
// "+ " before rows whose children follow and "- " before the others.
inline QString moreText(const QList<Row> &rows)
{
    QString out;
    for (const Row &row : rows) {
        out += QString(row.depth, QLatin1Char('\t')) + (row.hasChildren ? QStringLiteral("+ ") : QStringLiteral("- "));
        for (int f = 0; f < 5; ++f)
            out += (f ? QStringLiteral("\t") : QString()) + row.fields[f];
        out += QLatin1Char('\r');
    }
    return out;
}

inline QByteArray macRoman(const QString &s)
{
    QByteArray out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c == QChar(0xE9))
            out += char(0x8E);
        else if (c == QChar(0xEF))
            out += char(0x95);
        else
            out += char(c.unicode() < 128 ? c.unicode() : '?');
    }
    return out;
}

// A MORE file: a topic per row (expanded when it has children), the notes as comments.
inline QByteArray moreFile(const QList<Row> &rows)
{
    QList<foreign::MORETopic> topics;
    QList<std::optional<QByteArray>> comments;
    topics.reserve(rows.size());
    for (const Row &row : rows) {
        int flags = row.hasChildren ? 0x0001 : 0;
        if (!row.note.isEmpty()) {
            flags |= 0x0080;
            comments.append(macRoman(row.note));
        }
        topics.append({row.depth, flags, macRoman(row.fields[0])});
    }
    return foreign::moreFile(topics, comments);
}

// An Acta file: a text topic per row, one style run each.
inline QByteArray actaFile(const QList<Row> &rows)
{
    QByteArray file;
    foreign::be16(file, 3);
    for (const Row &row : rows) {
        foreign::ActaRecord record{.level = row.depth + 1};
        record.payload = macRoman(row.fields[0]);
        record.runs = {{0, 0, 0, 12}};
        record.expanded = row.hasChildren;
        file.append(foreign::actaRecord(record));
    }
    foreign::be16(file, 0);
    return file;
}

inline QByteArray xmlText(const QString &s)
{
    QByteArray out;
    for (const char c : s.toUtf8()) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Rows as nested property-list dictionaries: each row's own keys, then its
// children's dictionaries in an array under "children".
template <typename Keys>
QByteArray nestedDictionaries(const QList<Row> &rows, const QByteArray &head, const QByteArray &tail, Keys keys)
{
    QByteArray out = head;
    QList<int> open;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        while (!open.isEmpty() && open.last() >= rows[i].depth) {
            out += "</array></dict>\n";
            open.removeLast();
        }
        out += "<dict>" + keys(rows[i]);
        if (rows[i].hasChildren) {
            out += "<key>children</key><array>\n";
            open.append(rows[i].depth);
        } else {
            out += "</dict>\n";
        }
    }
    while (!open.isEmpty()) {
        out += "</array></dict>\n";
        open.removeLast();
    }
    return out + tail;
}

// A Concurrence archive (XML property list): nested "text" and "children" nodes.
inline QByteArray concurrenceArchive(const QList<Row> &rows)
{
    return nestedDictionaries(rows,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                              "<dict><key>coreOutline</key><dict><key>children</key><array>\n",
                              "</array></dict></dict>\n</plist>\n",
                              [](const Row &row) { return "<key>text</key><string>" + xmlText(row.fields[0]) + "</string>"; });
}

// Any property list: arrays of rows, each a dictionary of its fields (a
// row with children holds them under "children").
inline QByteArray propertyList(const QList<Row> &rows)
{
    return nestedDictionaries(rows, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n",
                              "</array>\n</plist>\n", [](const Row &row) {
                                  QByteArray keys = "<key>text</key><string>" + xmlText(row.fields[0]) + "</string>";
                                  for (int f = 1; f < 5; ++f)
                                      keys += QByteArray("<key>") + kFieldNames[f - 1] + "</key><string>" +
                                              xmlText(row.fields[f]) + "</string>";
                                  return keys;
                              });
}

// A process sample's call graph: four spaces and two a depth, a count, the frame.
inline QString sample(const QList<Row> &rows)
{
    QString out = QStringLiteral("Analysis of sampling generated (pid 1) every 1 millisecond\n\nCall graph:\n");
    for (qsizetype i = 0; i < rows.size(); ++i)
        out += QString(4 + 2 * rows[i].depth, QLatin1Char(' ')) + QString::number(1000 - i % 997) + QLatin1Char(' ') +
               rows[i].fields[0] + QLatin1Char('\n');
    out += QStringLiteral("\nTotal number in stack\n");
    return out;
}

// RTF of the tabbed text: a paragraph a row, tabs for the depth and between the fields.
inline QByteArray rtf(const QList<Row> &rows)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\n\\f0\\fs24 ";
    const auto text = [](const QString &s) {
        QByteArray t;
        for (const QChar c : s) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
                t += '\\' + QByteArray(1, char(c.unicode()));
            else if (c.unicode() < 128)
                t += char(c.unicode());
            else
                t += "\\u" + QByteArray::number(c.unicode()) + "?";
        }
        return t;
    };
    for (const Row &row : rows) {
        for (int d = 0; d < row.depth; ++d)
            out += "\\tab ";
        for (int f = 0; f < 5; ++f)
            out += (f ? "\\tab " : "") + text(row.fields[f]);
        out += "\\par\n";
    }
    out += "}\n";
    return out;
}

// The RTF with words in other faces, colours and fonts, as a word processor
// writes them: every third word bold, italic, red or in Times in turn, many
// runs a paragraph rather than one run in all.
inline QByteArray styledRtf(const QList<Row> &rows)
{
    QByteArray plain = rtf(rows);
    const qsizetype body = plain.indexOf("\\fs24 ") + 6;
    QByteArray out = plain.left(body);
    out.replace("{\\fonttbl{\\f0\\fswiss Helvetica;}}", "{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times;}}"
                                                      "{\\colortbl;\\red200\\green0\\blue0;}");
    static const char *const looks[] = {"{\\b ", "{\\i ", "{\\cf1 ", "{\\f1 "};
    qsizetype field = 0;
    for (const QByteArray &line : plain.mid(body).split('\n')) {
        if (!line.endsWith("\\par")) {
            out += line + '\n';
            continue;
        }
        QList<QByteArray> pieces = line.left(line.size() - 4).split(' ');
        for (QByteArray &piece : pieces)
            if (!piece.startsWith('\\') && !piece.isEmpty() && ++field % 3 == 0)
                piece = looks[(field / 3) % 4] + piece + '}';
        out += pieces.join(' ') + "\\par\n";
    }
    return out;
}

} // namespace corvel::foreignfixture
