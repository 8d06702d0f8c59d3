/*
 * Writes two outline formats into byte arrays, high byte first. The MOR3 builder puts its
 * variable-length blocks straight after the header, notes their offsets, then writes the tables
 * and patches their positions into the header. The other builder needs no offsets: it strings
 * together records that carry their own lengths.
 */
#pragma once

// Hand-made files of the classic Mac outliners, built byte by byte, for the
// loaders' tests and fuzz seeds.

#include <QByteArray>
#include <QList>

#include <optional>

namespace foreign {

inline void be16(QByteArray &out, quint16 v)
{
    out.append(char(v >> 8)).append(char(v & 0xFF));
}
inline void be32(QByteArray &out, quint32 v)
{
    be16(out, quint16(v >> 16));
    be16(out, quint16(v & 0xFFFF));
}
// Overwrites in place, so offsets already taken stay right. The four bytes must exist, or the
// array would grow.
inline void put32(QByteArray &out, qsizetype at, quint32 v)
{
    QByteArray b;
    be32(b, v);
    out.replace(at, 4, b);
}

struct MORETopic {
    int level;
    int flags;
    QByteArray text;   // escaped text (ignored for clones)
    quint32 clone = 0; // 1-based cloneable index for clones
};

// Header, text blocks, the topic table, then the comment table; a comment
// of nullopt is a record with offset 0.
inline QByteArray moreFile(const QList<MORETopic> &topics, const QList<std::optional<QByteArray>> &comments = {})
{
    QByteArray file(48, '\0');
    file.replace(2, 4, "MOR3");
    const auto block = [&](const QByteArray &text) {
        // Taken before the length is appended, so it points at the length word, not the text; the
        // first block has offset 48.
        const quint32 offset = quint32(file.size());
        be32(file, quint32(text.size()));
        file.append(text);
        return offset;
    };
    QList<quint32> topicValues, commentOffsets;
    // Flag 0x20 marks a clone: its value is an index, not an offset, and no text block is written.
    for (const MORETopic &topic : topics)
        topicValues << ((topic.flags & 0x20) ? topic.clone : block(topic.text));
    for (const std::optional<QByteArray> &comment : comments)
        commentOffsets << (comment ? block(*comment) : 0u);
    put32(file, 32, quint32(file.size()));
    // Ten bytes a record, 2 + 2 + 4 + 2, so three topics give 30.
    put32(file, 36, quint32(topics.size() * 10));
    for (qsizetype i = 0; i < topics.size(); ++i) {
        be16(file, quint16(qint16(topics[i].level)));
        be16(file, quint16(topics[i].flags));
        be32(file, topicValues[i]);
        be16(file, 0); // the record's last two bytes are not read
    }
    put32(file, 40, quint32(file.size()));
    put32(file, 44, quint32(comments.size() * 8));
    for (quint32 offset : commentOffsets) {
        be32(file, offset);
        be32(file, 0);
    }
    return file;
}

struct ActaRun {
    quint32 first;
    qint16 font = 0;
    quint8 face = 0;
    quint16 size = 0;
    quint16 red = 0, green = 0, blue = 0;
};

// The kind decides what follows the payload: runs are written for kind 1 and ignored for others.
struct ActaRecord {
    int level;
    int kind = 1;
    QByteArray payload; // text or picture bytes
    QList<ActaRun> runs;
    qint16 font = 0;
    quint8 face = 0;
    quint16 size = 0;
    bool expanded = false;
};

inline QByteArray actaRecord(const ActaRecord &r)
{
    QByteArray out;
    be16(out, quint16(qint16(r.level)));
    QByteArray header(20, '\0');
    header[0] = char(r.kind >> 8);
    header[1] = char(r.kind & 0xFF);
    header[4] = char(quint16(r.font) >> 8);
    header[5] = char(quint16(r.font) & 0xFF);
    header[6] = char(r.face);
    header[8] = char(r.size >> 8);
    header[9] = char(r.size & 0xFF);
    header[13] = r.expanded ? 1 : 0;
    put32(header, 16, quint32(r.payload.size()));
    out.append(header).append(r.payload);
    if (r.kind == 1) {
        // The size covers the runs alone, 20 bytes apiece, and not the count word after it: two
        // runs give 40.
        be32(out, quint32(r.runs.size() * 20));
        be16(out, quint16(r.runs.size()));
        for (const ActaRun &run : r.runs) {
            be32(out, run.first);
            be16(out, 12);
            be16(out, 10);
            be16(out, quint16(run.font));
            out.append(char(run.face)).append('\0');
            be16(out, run.size);
            be16(out, run.red);
            be16(out, run.green);
            be16(out, run.blue);
        }
        // A further block with its own length; a reader has to step over it to reach the next
        // record.
        be16(out, 3);
        out.append("xyz");
    } else if (r.kind == 2) {
        be16(out, 0);
        be16(out, 0);
    }
    return out;
}

inline QByteArray actaFile(const QList<ActaRecord> &records, bool terminated = true)
{
    QByteArray file;
    be16(file, 3);
    for (const ActaRecord &r : records)
        file.append(actaRecord(r));
    // This zero stands where another record's level would be; without it the file ends right after
    // the last record.
    if (terminated)
        be16(file, 0);
    return file;
}

} // namespace foreign
