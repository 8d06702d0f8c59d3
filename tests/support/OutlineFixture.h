#pragma once

// Large native outlines for benchmarks, tools and the tests that need one:
// the same bytes for a row count on every machine and every run (a fixed
// seed and a generator whose output the language defines). Five columns
// (topic, number, checkbox, date, pop-up), a note on one row in eight, four
// levels (each top row holds 3 rows, each of those 3, each of those 3 more),
// topics of 20 to 40 characters. Written directly, without the model, so
// that making a million rows costs neither the model's memory nor its time.
// The rich shape adds bold and italic runs to a third of the texts and, every
// 97th row, a branch nested 24 levels deep.

#include "Platform/Foundation/DataExtensions.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <random>

namespace corvel::fixture {

enum class Compression { Flat, Gzip };
enum class Shape { Plain, Rich };

namespace detail {

inline const char *const kWords[] = {"plan",   "review", "budget", "call",  "draft",  "ship",   "test",  "design",
                                     "market", "order",  "travel", "notes", "report", "fix",    "sketch", "check",
                                     "team",   "client", "invoice", "print", "update", "meeting", "idea",  "garden"};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

class Writer {
public:
    Writer(qsizetype rows, QByteArray &out, Shape shape = Shape::Plain)
        : m_rows(rows), m_out(out), m_random(20260101u), m_rich(shape == Shape::Rich)
    {
    }

    void write()
    {
        m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!DOCTYPE outline PUBLIC \"-//varngroup.com//DTD OUTLINE 3.0//EN\" "
                 "\"http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd\">\n"
                 "<outline xmlns=\"http://www.varngroup.com/namespace/Corvel/v3\">\n"
                 "  <columns>\n"
                 "    <column id=\"fxnote00000\" type=\"text\" width=\"18\" minimum-width=\"18\" maximum-width=\"18\" "
                 "text-export-width=\"1\" is-note-column=\"yes\"><title><text/></title></column>\n"
                 "    <column id=\"fxtopic0000\" type=\"text\" width=\"300\" minimum-width=\"13\" maximum-width=\"1000000\" "
                 "text-export-width=\"72\" is-outline-column=\"yes\"><title><text><run><lit>Topic</lit></run></text></title></column>\n"
                 "    <column id=\"fxnumber000\" type=\"number\" width=\"80\" minimum-width=\"13\" maximum-width=\"1000000\" "
                 "text-export-width=\"40\"><title><text><run><lit>Cost</lit></run></text></title></column>\n"
                 "    <column id=\"fxcheck0000\" type=\"checkbox\" width=\"32\" minimum-width=\"13\" maximum-width=\"1000000\" "
                 "text-export-width=\"40\"><title><text><run><lit>Done</lit></run></text></title></column>\n"
                 "    <column id=\"fxdate00000\" type=\"date\" width=\"100\" minimum-width=\"13\" maximum-width=\"1000000\" "
                 "text-export-width=\"40\"><title><text><run><lit>Due</lit></run></text></title></column>\n"
                 "    <column id=\"fxstatus000\" type=\"enumeration\" width=\"100\" minimum-width=\"20\" maximum-width=\"1000000\" "
                 "text-export-width=\"40\"><title><text><run><lit>Status</lit></run></text></title><enumeration>"
                 "<member><text><run><lit>Open</lit></run></text></member>"
                 "<member><text><run><lit>Waiting</lit></run></text></member>"
                 "<member><text><run><lit>Closed</lit></run></text></member>"
                 "</enumeration></column>\n"
                 "  </columns>\n"
                 "  <root>\n";
        while (m_written < m_rows)
            row(0);
        m_out += "  </root>\n</outline>\n";
    }

private:
    static constexpr int kLevels = 4;
    static constexpr int kChildren = 3;
    static constexpr int kDeepLevels = 24;

    // Rows one element a line, without indentation: deep rows would
    // otherwise be mostly spaces.
    void indent(int) {}

    quint32 next() { return quint32(m_random()); }

    void row(int depth, int levels = kLevels, int children = kChildren)
    {
        const qsizetype index = m_written++;
        if (m_rich && depth == 0 && index % 97 == 5) {
            levels = kDeepLevels;
            children = 1;
        }
        const int level = 2 * depth; // item, then its children element
        indent(level);
        m_out += "<item id=\"";
        identifier(index);
        m_out += "\">\n";
        indent(level + 1);
        m_out += "<values>\n";
        indent(level + 2);
        m_out += "<text>";
        richTopic();
        m_out += "</text>\n";
        indent(level + 2);
        m_out += "<number>";
        m_out += QByteArray::number(qint64(next() % 1000000) - 200000);
        m_out += '.';
        m_out += QByteArray::number(next() % 100);
        m_out += "</number>\n";
        indent(level + 2);
        m_out += next() % 3 == 0 ? "<checkbox>checked</checkbox>\n" : "<checkbox>unchecked</checkbox>\n";
        indent(level + 2);
        date();
        indent(level + 2);
        static const char *const members[] = {"Open", "Waiting", "Closed"};
        m_out += "<enum>";
        m_out += members[next() % 3];
        m_out += "</enum>\n";
        indent(level + 1);
        m_out += "</values>\n";
        if (index % 8 == 3) {
            indent(level + 1);
            m_out += "<note><text>";
            richTopic(true);
            m_out += "</text></note>\n";
        }
        if (depth + 1 < levels && m_written < m_rows) {
            indent(level + 1);
            m_out += "<children>\n";
            for (int i = 0; i < children && m_written < m_rows; ++i)
                row(depth + 1, levels, children);
            indent(level + 1);
            m_out += "</children>\n";
        }
        indent(level);
        m_out += "</item>\n";
    }

    // One run of plain words (two topics for a note); in the rich shape, a
    // third of the texts go on with a bold or an italic run.
    void richTopic(bool note = false)
    {
        m_out += "<run><lit>";
        topic();
        if (note) {
            m_out += ' ';
            topic();
        }
        m_out += "</lit></run>";
        if (!m_rich || next() % 3 != 0)
            return;
        m_out += next() % 2 ? "<run><style><value key=\"font-weight\">9</value></style><lit> "
                            : "<run><style><value key=\"font-italic\">yes</value></style><lit> ";
        m_out += kWords[next() % kWordCount];
        m_out += "</lit></run>";
    }

    // Eleven characters of [a-z0-9], unique per row: the index in base 36
    // under a fixed prefix.
    void identifier(qsizetype index)
    {
        char buffer[11];
        for (int i = 10; i >= 0; --i) {
            const int digit = int(index % 36);
            buffer[i] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
            index /= 36;
        }
        buffer[0] = 'r';
        m_out.append(buffer, 11);
    }

    // Words up to 20 to 40 characters, with an escaped character now and then.
    void topic()
    {
        const int target = 20 + int(next() % 21);
        int length = 0;
        while (length < target) {
            if (length > 0) {
                m_out += ' ';
                ++length;
            }
            const char *word = kWords[next() % kWordCount];
            if (next() % 16 == 0) {
                m_out += "&amp; ";
                length += 2;
            }
            const qsizetype n = qsizetype(qstrlen(word));
            const qsizetype take = std::min<qsizetype>(n, target - length);
            m_out.append(word, std::max<qsizetype>(take, 1));
            length += int(std::max<qsizetype>(take, 1));
        }
    }

    void date()
    {
        static const char *const offsets[] = {"+0000", "+0100", "-0500", "+0530"};
        const int month = 1 + int(next() % 12), day = 1 + int(next() % 28);
        const int hour = int(next() % 24), minute = int(next() % 60), second = int(next() % 60);
        // Drawn one statement at a time: the order a call evaluates its
        // arguments in differs between compilers, and so would the bytes.
        const int year = 2020 + int(next() % 10);
        const char *offset = offsets[next() % 4];
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "<date>%04d-%02d-%02d %02d:%02d:%02d %s</date>\n", year, month, day, hour,
                      minute, second, offset);
        m_out += buffer;
    }

    qsizetype m_rows;
    qsizetype m_written = 0;
    QByteArray &m_out;
    std::mt19937 m_random;
    bool m_rich;
};

} // namespace detail

// The native file of `rows` rows, flat or gzip-compressed.
inline QByteArray outlineXML(qsizetype rows, Compression compression = Compression::Flat, Shape shape = Shape::Plain)
{
    QByteArray out;
    out.reserve(rows * 260 + 4096);
    detail::Writer(rows, out, shape).write();
    if (compression == Compression::Gzip)
        return platform::compressedDataWithGzipHeaderCompressionLevel(out, true, -1);
    return out;
}

} // namespace corvel::fixture
