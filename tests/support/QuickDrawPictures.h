#pragma once

// QuickDraw pictures built opcode by opcode, for the reader's tests, the
// importers' fixtures and fuzz seeds.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRect>

namespace qdpict {

class Builder {
public:
    // Version 1 or 2; version 2 gets the ordinary (not extended) header opcode.
    Builder(int version, QRect frame) : m_version(version)
    {
        u16(0); // size, patched by finish()
        rect(frame);
        if (version == 1) {
            u8(0x11);
            u8(0x01);
        } else {
            u16(0x0011);
            u16(0x02FF);
            u16(0x0C00);
            u16(0xFFFF); // version -1
            u16(0xFFFF);
            for (int i = 0; i < 20; ++i)
                u8(0);
        }
    }

    Builder &op(quint16 opcode)
    {
        if (m_version == 1) {
            u8(quint8(opcode));
        } else {
            if (m_data.size() & 1)
                u8(0);
            u16(opcode);
        }
        return *this;
    }
    Builder &u8(quint8 v)
    {
        m_data.append(char(v));
        return *this;
    }
    Builder &u16(quint16 v) { return u8(quint8(v >> 8)).u8(quint8(v & 0xFF)); }
    Builder &u32(quint32 v) { return u16(quint16(v >> 16)).u16(quint16(v & 0xFFFF)); }
    Builder &rect(QRect r) { return u16(quint16(r.top())).u16(quint16(r.left())).u16(quint16(r.top() + r.height())).u16(quint16(r.left() + r.width())); }
    Builder &point(int h, int v) { return u16(quint16(v)).u16(quint16(h)); }
    Builder &bytes(const QByteArray &b)
    {
        m_data.append(b);
        return *this;
    }
    Builder &rgb(QColor c) { return u16(quint16(c.red() * 257)).u16(quint16(c.green() * 257)).u16(quint16(c.blue() * 257)); }
    // A region of just its bounds.
    Builder &region(QRect r) { return u16(10).rect(r); }

    // The rest of a pixel map after row bytes and bounds.
    Builder &pixMap(int packType, int pixelSize, int components, int componentSize)
    {
        u16(0).u16(quint16(packType)).u32(0).u32(0x00480000).u32(0x00480000);
        u16(pixelSize >= 16 ? 16 : 0).u16(quint16(pixelSize)).u16(quint16(components)).u16(quint16(componentSize));
        return u32(0).u32(0).u32(0);
    }
    Builder &colourTable(const QList<QColor> &colours)
    {
        u32(0).u16(0).u16(quint16(colours.size() - 1));
        for (qsizetype i = 0; i < colours.size(); ++i)
            u16(quint16(i)).rgb(colours[i]);
        return *this;
    }
    // Rows as the reader takes them: packed with a byte count when asked.
    Builder &rows(const QList<QByteArray> &rows, int rowBytes, bool packed, int unit = 1);

    QByteArray finish()
    {
        op(m_version == 1 ? 0xFF : 0x00FF);
        QByteArray out = m_data;
        out[0] = char((out.size() >> 8) & 0xFF);
        out[1] = char(out.size() & 0xFF);
        return out;
    }
    QByteArray data() const { return m_data; }

private:
    int m_version;
    QByteArray m_data;
};

// PackBits: runs of three or more equal units repeat, everything else is literal.
inline QByteArray packBits(const QByteArray &row, int unit = 1)
{
    QByteArray out;
    const qsizetype units = row.size() / unit;
    const auto at = [&](qsizetype i) { return row.mid(i * unit, unit); };
    qsizetype i = 0;
    while (i < units) {
        qsizetype run = 1;
        while (i + run < units && run < 128 && at(i + run) == at(i))
            ++run;
        if (run >= 3) {
            out.append(char(qint8(1 - run)));
            out.append(at(i));
            i += run;
            continue;
        }
        qsizetype literal = 0;
        while (i + literal < units && literal < 128) {
            if (i + literal + 2 < units && at(i + literal) == at(i + literal + 1) && at(i + literal) == at(i + literal + 2))
                break;
            ++literal;
        }
        out.append(char(literal - 1));
        out.append(row.mid(i * unit, literal * unit));
        i += literal;
    }
    return out;
}

inline Builder &Builder::rows(const QList<QByteArray> &rowList, int rowBytes, bool packed, int unit)
{
    for (const QByteArray &row : rowList) {
        if (!packed) {
            bytes(row.leftJustified(rowBytes, '\0', true));
            continue;
        }
        const QByteArray p = packBits(row, unit);
        if (rowBytes > 250)
            u16(quint16(p.size()));
        else
            u8(quint8(p.size()));
        bytes(p);
    }
    return *this;
}

// A picture of one colour: a version 2 frame painted in colour (used as a fixture picture).
inline QByteArray filledPicture(QRect frame, QColor colour)
{
    Builder b(2, frame);
    b.op(0x001A).rgb(colour);
    b.op(0x0031).rect(frame);
    return b.finish();
}

} // namespace qdpict
