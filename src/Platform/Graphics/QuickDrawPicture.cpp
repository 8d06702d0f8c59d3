/*
 * Plays a QuickDraw picture, a stream of recorded drawing opcodes, into a premultiplied ARGB image
 * with a QPainter. The static entry points find where the picture starts, then a Player reads the
 * header, makes the image and runs one opcode after another. Opcodes either change the state kept
 * in the Player (pen, patterns, colours, fonts, origin, last shapes) or draw with it, so they have
 * to run in stream order. All reading goes through a bounds-checked Cursor, and each opcode has to
 * use up exactly its own data, or the ones after it would be misread. Failures travel as three
 * thrown types that play() turns into a result, with or without the image. Running totals of
 * opcodes, bitmap pixels and painted pixels are held against the caller's limits before the costly
 * work is done.
 */
#include "Platform/Graphics/QuickDrawPicture.h"

#include "Platform/Foundation/TextEncoding.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <QVector>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace platform {
namespace {

// Picture files may carry a block of this size before the picture; pictureOffset() looks behind it
// after trying offset 0.
constexpr qsizetype FileHeaderBytes = 512;
constexpr int MaxTextSize = 512; // pixels; larger text is drawn at this size

// The data ends inside a record: the picture is cut short.
struct CutShort {};
// A bound is passed, or the header is not a picture's: refused.
struct Refused {
    QString reason;
};
// A record whose length cannot be told: the picture ends there, keeping what was drawn.
struct Stop {
    QString reason;
};

// Reads big-endian values from bytes it does not own, so the array has to outlive the cursor. Each
// read checks the bytes left first and throws CutShort instead of passing the end, which is why
// callers need no checks of their own.
class Cursor {
public:
    Cursor(const QByteArray &data, qsizetype start)
        : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(data.size()), m_position(start)
    {
    }
    qsizetype position() const { return m_position; }
    qsizetype remaining() const { return m_size - m_position; }
    // Takes 64 bits so that an unsigned 32-bit length from the data arrives whole instead of
    // turning negative.
    void need(qint64 count) const
    {
        if (count < 0 || count > remaining())
            throw CutShort{};
    }
    quint8 u8()
    {
        need(1);
        return m_data[m_position++];
    }
    qint8 s8() { return qint8(u8()); }
    quint16 u16()
    {
        need(2);
        const quint16 value = quint16((m_data[m_position] << 8) | m_data[m_position + 1]);
        m_position += 2;
        return value;
    }
    qint16 s16() { return qint16(u16()); }
    quint32 u32()
    {
        const quint32 high = u16();
        return (high << 16) | u16();
    }
    void skip(qint64 count)
    {
        need(count);
        m_position += qsizetype(count);
    }
    // The end itself is a valid position: with 100 bytes, 100 is accepted and the next read of a
    // byte throws.
    void seek(qint64 position)
    {
        if (position < 0 || position > m_size)
            throw CutShort{};
        m_position = qsizetype(position);
    }
    // Returns a pointer into the picture's data, not a copy; it is good for as long as that data
    // is.
    const uchar *take(qint64 count)
    {
        need(count);
        const uchar *bytes = m_data + m_position;
        m_position += qsizetype(count);
        return bytes;
    }
    // Version 2 opcodes start on even offsets (pictures start on one).
    void alignToWord()
    {
        // Parity is that of the position in the whole data. It matches the picture's own because a
        // picture is started at offset 0 or 512, both even.
        if (m_position & 1)
            skip(1);
    }
    // Top, left, bottom, right.
    QRect rect()
    {
        // Separate declarators are evaluated from left to right, which fixes the order of the
        // reads; as arguments of one call their order would be unspecified. Right and bottom are
        // exclusive: top 10, left 20, bottom 110, right 220 gives 200 by 100. Swapped edges give a
        // negative size, which the drawing methods treat as empty.
        const int top = s16(), left = s16(), bottom = s16(), right = s16();
        return QRect(left, top, right - left, bottom - top);
    }
    // Vertical, then horizontal.
    QPoint point()
    {
        const int v = s16(), h = s16();
        return QPoint(h, v);
    }
    QColor rgb()
    {
        // Components have 16 bits, of which the high byte is kept: 0xFFFF becomes 255 and 0x8000
        // becomes 128.
        const int red = u16(), green = u16(), blue = u16();
        return QColor(red >> 8, green >> 8, blue >> 8);
    }

private:
    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_position;
};

// The eight colours of the first QuickDraw's colour numbers.
QColor oldStyleColour(quint32 value)
{
    switch (value) {
    case 30: return QColor(255, 255, 255);
    case 69: return QColor(255, 255, 0);
    case 137: return QColor(255, 0, 255);
    case 205: return QColor(255, 0, 0);
    case 273: return QColor(0, 255, 255);
    case 341: return QColor(0, 255, 0);
    case 409: return QColor(0, 0, 255);
    // Any number not listed above draws in black.
    default: return QColor(0, 0, 0);
    }
}

// An 8-by-8 pattern: 1 bits in the fore colour, 0 bits in the back colour;
// colour patterns carry their own picture or colour as well.
struct Pattern {
    // One byte per row from the top, with the highest bit leftmost. brush() looks at these last:
    // pixels come first, then a valid colour, then the bits.
    std::array<quint8, 8> bits{};
    QImage pixels;
    QColor colour;

    static Pattern filled(quint8 byte)
    {
        Pattern pattern;
        pattern.bits.fill(byte);
        return pattern;
    }
};

// The defaults describe a plain one-bit bitmap, whose record has none of these fields;
// pixMapFormat() fills them in for pixel maps.
struct PixelFormat {
    int pixelSize = 1;
    int packType = 0;
    int componentCount = 1;
    bool isPixMap = false;
};

// The values are the low three bits of a shape opcode, so 0x31 is a painted rectangle and 0x52 an
// erased oval. 5 to 7 are reserved.
enum Verb { Frame = 0, Paint = 1, Erase = 2, Invert = 3, Fill = 4 };

// QuickDraw's pattern transfer modes for the pen.
enum PenMode { PatCopy = 8, PatOr = 9, PatXor = 10, PatBic = 11, NotPatCopy = 12 };
// Source transfer modes of bitmaps.
enum SourceMode { SrcOr = 1, Transparent = 36 };

// Every byte run of PackBits: a count n >= 0 copies n + 1 units, n < 0
// repeats the next unit 1 - n times, -128 does nothing. Units are bytes, or
// 16-bit pixels. Output past capacity is dropped; input past the row ends it.
void unpackBits(const uchar *source, qsizetype sourceLength, uchar *out, qsizetype capacity, int unit)
{
    // With one-byte units, FE 41 (n = -2) writes 41 three times, and 02 61 62 63 copies the three
    // bytes after the count. With two-byte units the same counts stand for pixels, so FE takes two
    // bytes and writes six. A row that ends early leaves the rest of the output as the caller
    // filled it.
    qsizetype in = 0, written = 0;
    while (in < sourceLength && written < capacity) {
        const int flag = qint8(source[in++]);
        if (flag >= 0) {
            const qsizetype length = std::min<qsizetype>(qsizetype(flag + 1) * unit, sourceLength - in);
            const qsizetype copied = std::min(length, capacity - written);
            std::memcpy(out + written, source + in, size_t(copied));
            in += length;
            written += copied;
        } else if (flag != -128) {
            // A repeat needs its whole unit; half a pixel at the end of the input ends the row.
            if (sourceLength - in < unit)
                break;
            const uchar *value = source + in;
            in += unit;
            for (int repeat = 0; repeat < 1 - flag && written < capacity; ++repeat) {
                const qsizetype copied = std::min<qsizetype>(unit, capacity - written);
                std::memcpy(out + written, value, size_t(copied));
                written += copied;
            }
        }
    }
}

// The region swept by a pen rectangle (w by h, hanging right and below the
// point) moving in a straight line from a to b: the hull of its two ends.
QPolygonF penSweep(QPoint a, QPoint b, QSize pen)
{
    // Takes the four pen corners at both ends and builds their convex hull from points sorted by
    // x, then y: first the lower chain, then the upper one. For a = (0, 0), b = (10, 0) and a 1 by
    // 1 pen the hull is the rectangle from (0, 0) to (11, 1).
    std::vector<QPointF> points;
    for (QPoint p : {a, b}) {
        points.emplace_back(p.x(), p.y());
        points.emplace_back(p.x() + pen.width(), p.y());
        points.emplace_back(p.x() + pen.width(), p.y() + pen.height());
        points.emplace_back(p.x(), p.y() + pen.height());
    }
    std::sort(points.begin(), points.end(),
              [](const QPointF &l, const QPointF &r) { return l.x() < r.x() || (l.x() == r.x() && l.y() < r.y()); });
    // The sign tells which way the path o, a, b turns. Dropping the middle point at zero as well
    // removes points on a straight edge, and the duplicates that appear when a equals b.
    const auto cross = [](const QPointF &o, const QPointF &a, const QPointF &b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    std::vector<QPointF> hull(points.size() * 2);
    size_t k = 0;
    for (const QPointF &p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // Walks back from the last point but one. The bound `lower` keeps the lower chain's end from
    // being popped, and testing i before the decrement lets the unsigned index stop at 0.
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The upper chain ends on the point the lower one started with, so that repeat is dropped;
    // line() closes the path itself.
    hull.resize(k > 0 ? k - 1 : 0);
    return QPolygonF(QVector<QPointF>(hull.begin(), hull.end()));
}

// Plays one picture once: the cursor, the drawing state and the totals run on from start to end
// and are not reset, so another picture needs another Player.
class Player {
public:
    Player(const QByteArray &data, qsizetype start, const QuickDrawPicture::Limits &limits, bool nativeResolution)
        : m_cursor(data, start), m_limits(limits), m_nativeResolution(nativeResolution)
    {
    }

    QuickDrawPicture::Result play()
    {
        QuickDrawPicture::Result result;
        bool refused = false;
        // The end opcode is the one way to a complete result. CutShort and Refused leave the image
        // out, while Stop hands over what was drawn so far together with the error. Version and
        // frame stay in the result in each case if the header got that far.
        try {
            readHeader(result);
            for (;;) {
                // Bounds the loop itself, since many opcodes draw nothing and so cost nothing in
                // the pixel totals. The end opcode counts too.
                if (++m_opcodes > m_limits.maxOpcodes)
                    throw Refused{QStringLiteral("The picture has more than %1 opcodes.").arg(m_limits.maxOpcodes)};
                quint16 opcode;
                if (m_version == 1) {
                    opcode = m_cursor.u8();
                } else {
                    // Aligning just before the read spares the handlers any padding: data of odd
                    // length simply leaves the cursor on an odd offset until here.
                    m_cursor.alignToWord();
                    opcode = m_cursor.u16();
                }
                if (opcode == 0x00FF)
                    break;
                perform(opcode);
            }
            result.complete = true;
        } catch (const CutShort &) {
            result.error = QStringLiteral("The picture ends before its end.");
            refused = true;
        } catch (const Refused &reason) {
            result.error = reason.reason;
            refused = true;
        } catch (const Stop &stop) {
            result.error = stop.reason;
        }
        // The painter has to let go of the image before it is handed out and m_image is replaced
        // below.
        if (m_painter.isActive())
            m_painter.end();
        if (!refused)
            result.image = m_image;
        m_image = QImage();
        return result;
    }

private:
    void readHeader(QuickDrawPicture::Result &result)
    {
        m_cursor.skip(2); // the size's low 16 bits: pictures outgrew them
        const QRect frame = m_cursor.rect();
        // Version 1 is the byte opcode 0x11 with the byte 1, read here as one word. Version 2 is
        // the word opcode 0x0011 and then 0x02FF; the second word is read only when the first one
        // fits, so the cursor ends right behind the version either way.
        const quint16 versionOpcode = m_cursor.u16();
        if (versionOpcode == 0x1101) {
            m_version = 1;
        } else if (versionOpcode == 0x0011 && m_cursor.u16() == 0x02FF) {
            m_version = 2;
        } else {
            throw Refused{QStringLiteral("The data is not a QuickDraw picture.")};
        }
        // Stored before the checks, so a picture refused for its frame still reports its version
        // and frame.
        result.version = m_version;
        result.frame = frame;
        if (frame.width() <= 0 || frame.height() <= 0)
            throw Refused{QStringLiteral("The picture's frame is empty.")};
        // Edges are 16-bit, so a side can reach 65535 and the area about 4.29 thousand million,
        // more than an int holds; hence the 64-bit product.
        if (frame.width() > m_limits.maxSide || frame.height() > m_limits.maxSide ||
            qint64(frame.width()) * frame.height() > m_limits.maxFramePixels)
            throw Refused{QStringLiteral("The picture's frame of %1 by %2 is too large.").arg(frame.width()).arg(frame.height())};
        m_frame = frame;
        beginImage(frame.size());
        // Puts the frame's top left corner on pixel (0, 0): in a frame starting at left 100, top
        // 50, the point (110, 50) lands on pixel (10, 0).
        m_base = QTransform::fromTranslate(-frame.left(), -frame.top());
        updateTransform();
    }

    void beginImage(QSize size, int dotsPerMetreX = 0, int dotsPerMetreY = 0)
    {
        // Also called for an image that replaces the first one, and a painter must not be active
        // on an image that goes away. begin() starts with fresh painter state, so callers follow
        // up with updateTransform().
        if (m_painter.isActive())
            m_painter.end();
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (m_image.isNull())
            throw Refused{QStringLiteral("No memory for the picture.")};
        m_image.fill(Qt::transparent);
        if (dotsPerMetreX > 0 && dotsPerMetreY > 0) {
            m_image.setDotsPerMeterX(dotsPerMetreX);
            m_image.setDotsPerMeterY(dotsPerMetreY);
        }
        m_painter.begin(&m_image);
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    }

    void updateTransform()
    {
        // Qt applies the left factor first: the origin is taken off in picture coordinates, then
        // the base moves and scales the result. With the origin at (10, 0), x = 10 is drawn where
        // x = 0 was before. Call this after each change of m_origin or m_base.
        m_painter.setWorldTransform(QTransform::fromTranslate(-m_origin.x(), -m_origin.y()) * m_base);
    }

    // Extended version 2 pictures are drawn in the coordinates of their
    // source rectangle, at their own resolution; the frame is that rectangle at 72 dpi.
    void readHeaderOpcode()
    {
        // Both branches use 24 bytes, the length that the general rule in perform() gives for this
        // opcode (0x0C times 2).
        const qint16 version = m_cursor.s16();
        m_cursor.skip(2);
        if (version != -2) {
            m_cursor.skip(20);
            return;
        }
        m_cursor.skip(8); // resolutions: the source rectangle says the same
        // An empty source rectangle, or one equal to the frame, leaves the base transform from
        // readHeader() in place.
        const QRect source = m_cursor.rect();
        m_cursor.skip(4);
        if (source.width() <= 0 || source.height() <= 0 || source == m_frame)
            return;
        // At its own resolution when asked, and when nothing is drawn yet.
        if (m_nativeResolution && m_painted == 0 && m_bitmapPixels == 0 && source.width() <= m_limits.maxSide &&
            source.height() <= m_limits.maxSide && qint64(source.width()) * source.height() <= m_limits.maxFramePixels) {
            // There are 72 points to an inch of 0.0254 metres. A source 300 pixels wide over a
            // frame of 72 points gives 300 / 0.0254, rounded to 11811 dots per metre, which is 300
            // dpi.
            const auto dotsPerMetre = [](int pixels, int points) { return qRound(72.0 / 0.0254 * pixels / points); };
            // Replacing the image would throw away earlier drawing, which is why the condition
            // above asks for both pixel totals to be zero.
            beginImage(source.size(), dotsPerMetre(source.width(), m_frame.width()),
                       dotsPerMetre(source.height(), m_frame.height()));
            m_base = QTransform::fromTranslate(-source.left(), -source.top());
        } else {
            // Otherwise the source rectangle is squeezed onto the frame. With a source 1200 wide
            // and a frame 288 wide the factor is 0.24, so x = 600 from the source's left edge
            // lands on 144.
            m_base = QTransform::fromTranslate(-source.left(), -source.top()) *
                     QTransform::fromScale(double(m_frame.width()) / source.width(),
                                           double(m_frame.height()) / source.height());
        }
        updateTransform();
    }

    // Opcodes that are not drawn are still listed with their data length, because the next opcode
    // can be found only by stepping over them exactly.
    void perform(quint16 op)
    {
        Cursor &c = m_cursor;
        // Only version 2 gets here, as version 1 opcodes are single bytes. Below 0x8000 the high
        // byte gives the length in words, so 0x0300 is followed by 6 bytes; 0x8000 to 0x80FF have
        // no data; from 0x8100 on a 32-bit length comes first.
        if (op >= 0x0100) {
            if (op == 0x0C00)
                readHeaderOpcode();
            else if (op <= 0x01FF)
                c.skip(2);
            else if (op <= 0x7FFF)
                c.skip((op >> 8) * 2);
            else if (op == 0x8200)
                compressedImage();
            else if (op >= 0x8100)
                c.skip(c.u32()); // including QuickTime's uncompressed images
            return;
        }
        switch (op) {
        case 0x00: return;
        case 0x01: setClip(region()); return;
        case 0x02: m_backPattern = pattern(); return;
        case 0x03: m_font = c.s16(); return;
        case 0x04: m_face = c.u8(); return;
        case 0x05: c.skip(2); return;
        case 0x06: c.skip(4); return;
        case 0x07: {
            const QPoint size = c.point();
            // A point holds the vertical value first, so its x is the width. Negative sizes become
            // 0, which hasPen() takes as a pen that draws nothing.
            m_penSize = QSize(std::max(0, size.x()), std::max(0, size.y()));
            return;
        }
        case 0x08: m_penMode = c.u16(); return;
        case 0x09: m_penPattern = pattern(); return;
        case 0x0A: m_fillPattern = pattern(); return;
        case 0x0B: {
            const QPoint size = c.point();
            m_ovalSize = QSize(std::max(0, size.x()), std::max(0, size.y()));
            return;
        }
        case 0x0C: {
            // Here the horizontal value comes first, unlike in point(). The offsets add up over
            // the picture.
            const int dh = c.s16(), dv = c.s16();
            m_origin += QPoint(dh, dv);
            updateTransform();
            return;
        }
        case 0x0D: m_textSize = c.s16(); return;
        case 0x0E: m_foreColour = oldStyleColour(c.u32()); return;
        case 0x0F: m_backColour = oldStyleColour(c.u32()); return;
        case 0x10: c.skip(8); return;
        case 0x11: c.skip(m_version == 1 ? 1 : 2); return;
        // A version opcode met again in the stream: its data is one byte in version 1 and a word
        // in version 2.
        case 0x12: m_backPattern = pixelPattern(); return;
        case 0x13: m_penPattern = pixelPattern(); return;
        case 0x14: m_fillPattern = pixelPattern(); return;
        case 0x15:
        case 0x16: c.skip(2); return;
        case 0x1A: m_foreColour = c.rgb(); return;
        case 0x1B: m_backColour = c.rgb(); return;
        case 0x1D:
        case 0x1F: c.skip(6); return;
        case 0x20: {
            // Kept in a variable because two reads among the arguments of one call could run in
            // either order.
            const QPoint from = c.point();
            line(from, c.point());
            return;
        }
        // Starts where the last line ended; line() keeps m_penLocation for this opcode and for
        // 0x23.
        case 0x21: line(m_penLocation, c.point()); return;
        case 0x22: {
            const QPoint from = c.point();
            const int dh = c.s8(), dv = c.s8();
            line(from, from + QPoint(dh, dv));
            return;
        }
        case 0x23: {
            const int dh = c.s8(), dv = c.s8();
            line(m_penLocation, m_penLocation + QPoint(dh, dv));
            return;
        }
        case 0x28:
            m_textLocation = c.point();
            text();
            return;
        case 0x29:
            // The offset is unsigned, 0 to 255, and counts from the start of the previous text,
            // because text() does not advance the location.
            m_textLocation.rx() += c.u8();
            text();
            return;
        case 0x2A:
            m_textLocation.ry() += c.u8();
            text();
            return;
        case 0x2B:
            m_textLocation.rx() += c.u8();
            m_textLocation.ry() += c.u8();
            text();
            return;
        case 0x2C: fontName(); return;
        case 0xA0: c.skip(2); return;
        case 0xA1:
            c.skip(2);
            c.skip(c.u16());
            return;
        default: break;
        }
        // Of the opcodes left below 0x30, these two ranges carry a 16-bit length and their data.
        if (op < 0x30) {
            if ((op >= 0x24 && op <= 0x27) || (op >= 0x2D && op <= 0x2F))
                c.skip(c.u16());
            return; // 0x17-0x19, 0x1C, 0x1E: nothing follows
        }
        if (op < 0x90) {
            shapeOpcode(op);
            return;
        }
        switch (op) {
        case 0x90:
        case 0x91:
        case 0x98:
        case 0x99: bits(op); return;
        case 0x9A:
        case 0x9B: directBits(op); return;
        default: break;
        }
        // What is left up to 0xAF has a 16-bit length, while 0xD0 to 0xFE have a 32-bit one.
        if ((op >= 0x92 && op <= 0x97) || (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF))
            c.skip(c.u16());
        else if (op >= 0xD0 && op <= 0xFE)
            c.skip(c.u32());
        // 0xB0-0xCF: nothing follows
    }

    // ---- Shapes

    void shapeOpcode(quint16 op)
    {
        Cursor &c = m_cursor;
        // For 0x59 the family is 5 and low is 9, so `same` is set and the verb is 1: the last oval
        // is painted again and no rectangle is read.
        const int family = op >> 4;  // 3 rect, 4 round rect, 5 oval, 6 arc, 7 polygon, 8 region
        const int low = op & 0x0F;
        const bool same = low >= 8;
        const int verb = low & 7;
        const bool reserved = verb > 4;
        switch (family) {
        case 3:
        case 4:
        case 5: {
            // Rectangles, round rectangles and ovals each remember their own last bounds. A
            // reserved verb still has its rectangle read, to keep the cursor right, but does not
            // replace the remembered one.
            QRect &last = family == 3 ? m_lastRect : family == 4 ? m_lastRoundRect : m_lastOval;
            if (!same) {
                const QRect rect = c.rect();
                if (reserved)
                    return;
                last = rect;
            } else if (reserved) {
                return;
            }
            if (family == 3)
                drawRect(verb, last);
            else if (family == 4)
                drawRoundRect(verb, last);
            else
                drawOval(verb, last);
            return;
        }
        case 6: {
            if (!same)
                m_lastArcRect = c.rect();
            // The two angles follow even when the rectangle is the last one's.
            const int start = c.s16(), angle = c.s16();
            if (!reserved)
                drawArc(verb, m_lastArcRect, start, angle);
            return;
        }
        case 7: {
            if (same)
                return; // never recorded by QuickDraw
            // Read before the verb is looked at, so that a reserved polygon is stepped over as
            // well.
            const QPolygon polygon = readPolygon();
            if (!reserved)
                drawPolygon(verb, polygon);
            return;
        }
        case 8: {
            if (!same)
                m_lastRegion = region();
            if (!reserved)
                drawRect(verb, m_lastRegion);
            return;
        }
        default: return;
        }
    }

    QRect region()
    {
        // The size counts itself and the bounds, 2 + 8 bytes, so a plain rectangle has size 10.
        // Anything more describes a finer outline, which is skipped: clips, masks and region
        // shapes all work with the bounding rectangle.
        const quint16 size = m_cursor.u16();
        if (size < 10)
            throw Stop{QStringLiteral("A region of %1 bytes has no bounds.").arg(size)};
        const QRect bounds = m_cursor.rect();
        m_cursor.skip(size - 10);
        return bounds;
    }

    QPolygon readPolygon()
    {
        // The size counts itself and the 8 bytes of bounds, and a point takes 4: size 26 means (26
        // - 10) / 4 = 4 points. Bytes that do not make up a whole point are skipped at the end, so
        // the cursor lands where the size says.
        const quint16 size = m_cursor.u16();
        if (size < 10)
            throw Stop{QStringLiteral("A polygon of %1 bytes has no bounds.").arg(size)};
        m_cursor.skip(8);
        const int count = (size - 10) / 4;
        m_cursor.need(qint64(count) * 4);
        QPolygon polygon;
        polygon.reserve(count);
        for (int i = 0; i < count; ++i)
            polygon << m_cursor.point();
        m_cursor.skip((size - 10) % 4);
        return polygon;
    }

    std::array<quint8, 8> patternBits()
    {
        std::array<quint8, 8> bits{};
        const uchar *bytes = m_cursor.take(8);
        std::copy(bytes, bytes + 8, bits.begin());
        return bits;
    }

    Pattern pattern()
    {
        Pattern pattern;
        pattern.bits = patternBits();
        return pattern;
    }

    // A colour pattern: the old pattern, then its colour or its own picture.
    Pattern pixelPattern()
    {
        const quint16 type = m_cursor.u16();
        Pattern pattern;
        pattern.bits = patternBits();
        if (type == 0)
            return pattern;
        if (type == 2) {
            pattern.colour = m_cursor.rgb();
            return pattern;
        }
        // Without a known type the length of the rest cannot be told, so playing stops.
        if (type != 1)
            throw Stop{QStringLiteral("A pattern of unknown type %1.").arg(type)};
        // Type 1 continues like a pixel map: row bytes, bounds, format fields, colour table and
        // pixels.
        const quint16 rowBytesField = m_cursor.u16();
        const QRect bounds = m_cursor.rect();
        PixelFormat format = pixMapFormat();
        const std::vector<QRgb> palette = colourTable();
        // The two top bits of the field are flags, not length. Mode 0 makes no pixel transparent,
        // and the pattern's pixels count against the bitmap limit like those of any image.
        pattern.pixels = pixels(bounds, rowBytesField & 0x3FFF, format, palette, true, 0);
        return pattern;
    }

    // `one` and `zero` are the colours of the 1 and 0 bits. A pattern with pixels or a colour of
    // its own ignores them. A fully transparent colour means that those bits leave the image
    // alone.
    QBrush brush(const Pattern &pattern, QColor one, QColor zero) const
    {
        if (!pattern.pixels.isNull())
            return QBrush(pattern.pixels);
        if (pattern.colour.isValid())
            return QBrush(pattern.colour);
        // Solid patterns become plain colour brushes, and a transparent one becomes no brush; only
        // mixed patterns need a tile.
        const bool allOnes = std::all_of(pattern.bits.begin(), pattern.bits.end(), [](quint8 b) { return b == 0xFF; });
        const bool allZeros = std::all_of(pattern.bits.begin(), pattern.bits.end(), [](quint8 b) { return b == 0; });
        if (allOnes)
            return one.alpha() ? QBrush(one) : QBrush(Qt::NoBrush);
        if (allZeros)
            return zero.alpha() ? QBrush(zero) : QBrush(Qt::NoBrush);
        QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
        // The highest bit is the leftmost pixel: 0x80 sets x = 0. Callers pass opaque or fully
        // transparent colours, for which the plain and the premultiplied value are the same, so
        // rgba() fits the tile's format.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                tile.setPixel(x, y, ((pattern.bits[size_t(y)] >> (7 - x)) & 1) ? one.rgba() : zero.rgba());
        return QBrush(tile);
    }

    // Counts what a drawing will touch against the budget.
    void account(const QRectF &logical)
    {
        // Measured in image pixels after the transform and cut to the image, so a huge shape costs
        // at most the whole image. The extra 1 makes drawing outside the image cost something too:
        // an unscaled 10 by 20 rectangle inside it counts 201. Call it before painting, with the
        // final transform set.
        const QRectF touched = m_painter.worldTransform().mapRect(logical) & QRectF(m_image.rect());
        m_painted += qint64(touched.width() * touched.height()) + 1;
        if (m_painted > m_limits.maxPaintedPixels)
            throw Refused{QStringLiteral("The picture draws more than %1 pixels.").arg(m_limits.maxPaintedPixels)};
    }

    void fillWithVerb(int verb, const QPainterPath &path)
    {
        if (path.isEmpty())
            return;
        account(path.boundingRect());
        // Invert and the pen's xor mode change the composition mode; the restore below keeps that
        // from reaching later drawing.
        m_painter.save();
        switch (verb) {
        // Framing comes here with the outline already made into an area, so it is filled like
        // painting, in the pen's pattern and mode.
        case Frame:
        case Paint: fillWithPen(path); break;
        case Erase: m_painter.fillPath(path, brush(m_backPattern, m_foreColour, m_backColour)); break;
        case Invert:
            // What nothing drew counts as white.
            m_painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            m_painter.fillPath(path, Qt::white);
            // The difference from white is the inverse: red (255, 0, 0) turns into (0, 255, 255).
            // White was put beneath first, so untouched pixels turn black.
            m_painter.setCompositionMode(QPainter::CompositionMode_Difference);
            m_painter.fillPath(path, Qt::white);
            break;
        case Fill: m_painter.fillPath(path, brush(m_fillPattern, m_foreColour, m_backColour)); break;
        default: break;
        }
        m_painter.restore();
    }

    void fillWithPen(const QPainterPath &path)
    {
        // In the or and bic modes the 0 bits are transparent and only the 1 bits paint, in the
        // fore or back colour. Xor inverts under the 1 bits in the same two steps as Invert.
        // Inverse copy swaps the two colours, and any other mode number is drawn as a plain copy.
        switch (m_penMode) {
        case PatOr: m_painter.fillPath(path, brush(m_penPattern, m_foreColour, Qt::transparent)); break;
        case PatBic: m_painter.fillPath(path, brush(m_penPattern, m_backColour, Qt::transparent)); break;
        case PatXor:
            m_painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            m_painter.fillPath(path, brush(m_penPattern, Qt::white, Qt::transparent));
            m_painter.setCompositionMode(QPainter::CompositionMode_Difference);
            m_painter.fillPath(path, brush(m_penPattern, Qt::white, Qt::transparent));
            break;
        case NotPatCopy: m_painter.fillPath(path, brush(m_penPattern, m_backColour, m_foreColour)); break;
        default: m_painter.fillPath(path, brush(m_penPattern, m_foreColour, m_backColour)); break;
        }
    }

    bool hasPen() const { return m_penSize.width() > 0 && m_penSize.height() > 0; }

    void line(QPoint from, QPoint to)
    {
        // The pen moves even if it has no size, since the next line may start from here.
        m_penLocation = to;
        if (!hasPen())
            return;
        QPainterPath path;
        // A line of no length still marks the pen's own rectangle, as both ends of the sweep
        // coincide.
        path.addPolygon(penSweep(from, to, m_penSize));
        path.closeSubpath();
        fillWithVerb(Paint, path);
    }

    // The outline of a shape is drawn inside it, as wide as the pen.
    QRectF inset(const QRect &rect) const
    {
        // If the pen fills the shape, the result is not valid: a 10 wide rectangle with a 5 wide
        // pen leaves 0. Callers then keep the inner path empty and the whole shape is filled.
        return QRectF(rect).adjusted(m_penSize.width(), m_penSize.height(), -m_penSize.width(), -m_penSize.height());
    }

    void drawShape(int verb, const QPainterPath &shape, const QPainterPath &inner)
    {
        if (verb != Frame) {
            fillWithVerb(verb, shape);
            return;
        }
        if (!hasPen())
            return;
        // With the odd-even rule the area covered by both paths counts twice and stays empty,
        // which leaves the band between them.
        QPainterPath ring = shape;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addPath(inner);
        fillWithVerb(Frame, ring);
    }

    void drawRect(int verb, const QRect &rect)
    {
        if (rect.isEmpty())
            return;
        QPainterPath shape, inner;
        shape.addRect(rect);
        if (const QRectF in = inset(rect); in.isValid())
            inner.addRect(in);
        drawShape(verb, shape, inner);
    }

    void drawRoundRect(int verb, const QRect &rect)
    {
        if (rect.isEmpty())
            return;
        // The oval size is the corner's full diameter, so it is halved, and it is limited to the
        // rectangle: 20 on a rectangle 16 wide gives a radius of 8.
        const double rx = std::min(m_ovalSize.width(), rect.width()) / 2.0;
        const double ry = std::min(m_ovalSize.height(), rect.height()) / 2.0;
        QPainterPath shape, inner;
        shape.addRoundedRect(rect, rx, ry);
        if (const QRectF in = inset(rect); in.isValid())
            inner.addRoundedRect(in, std::max(0.0, rx - m_penSize.width()), std::max(0.0, ry - m_penSize.height()));
        drawShape(verb, shape, inner);
    }

    void drawOval(int verb, const QRect &rect)
    {
        if (rect.isEmpty())
            return;
        QPainterPath shape, inner;
        shape.addEllipse(rect);
        if (const QRectF in = inset(rect); in.isValid())
            inner.addEllipse(in);
        drawShape(verb, shape, inner);
    }

    // Angles run clockwise from twelve o'clock; Qt's run anticlockwise from three.
    void drawArc(int verb, const QRect &rect, int start, int angle)
    {
        if (rect.isEmpty() || angle == 0)
            return;
        // Start 0 becomes 90, Qt's top, and an angle of 90 becomes a sweep of -90, which ends at
        // three o'clock. Sweeps beyond a full turn are cut to one.
        const double qtStart = 90.0 - start, qtSweep = -std::clamp(angle, -360, 360);
        QPainterPath wedge;
        wedge.moveTo(QRectF(rect).center());
        wedge.arcTo(rect, qtStart, qtSweep);
        wedge.closeSubpath();
        if (verb != Frame) {
            fillWithVerb(verb, wedge);
            return;
        }
        if (!hasPen())
            return;
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addEllipse(rect);
        if (const QRectF in = inset(rect); in.isValid())
            ring.addEllipse(in);
        // A wedge reaching past the oval, so the ring's ends are cut straight.
        const QRectF outer = QRectF(rect).adjusted(-rect.width(), -rect.height(), rect.width(), rect.height());
        // Three times the size of the oval's rectangle, with the same centre and proportions, so
        // the same angles give edges along the same lines as the wedge's. Framing therefore draws
        // just the curved band, without the two straight sides.
        QPainterPath cut;
        cut.moveTo(outer.center());
        cut.arcTo(outer, qtStart, qtSweep);
        cut.closeSubpath();
        fillWithVerb(Frame, ring.intersected(cut));
    }

    void drawPolygon(int verb, const QPolygon &polygon)
    {
        if (polygon.size() < 2)
            return;
        // Going through line() gives the outline the pen's sweep and leaves the pen at the last
        // point.
        if (verb == Frame) {
            // The lines from point to point, as given: a closed polygon repeats its first point.
            for (qsizetype i = 1; i < polygon.size(); ++i)
                line(polygon.at(i - 1), polygon.at(i));
            return;
        }
        QPainterPath shape;
        shape.setFillRule(Qt::OddEvenFill);
        // Closing joins the last point to the first for filled polygons, and the odd-even rule
        // leaves holes where the outline crosses itself.
        shape.addPolygon(QPolygonF(polygon));
        shape.closeSubpath();
        fillWithVerb(verb, shape);
    }

    void setClip(const QRect &rect)
    {
        // Replaces the clip instead of narrowing it. The rectangle is taken under the transform of
        // this moment, so a later change of origin does not move it.
        m_painter.setClipRect(rect, Qt::ReplaceClip);
    }

    // ---- Text

    void fontName()
    {
        const quint16 length = m_cursor.u16();
        // The whole record is taken first, so the cursor is right however long the name claims to
        // be. A record holds a two-byte font number, a length byte and the name, hence the minimum
        // of 3 bytes.
        const uchar *bytes = m_cursor.take(length);
        if (length < 3)
            return;
        const int number = qint16((bytes[0] << 8) | bytes[1]);
        const int nameLength = std::min<int>(bytes[2], length - 3);
        m_fontNames.insert(number, TextEncoding::decodeLossy(QByteArray(reinterpret_cast<const char *>(bytes + 3), nameLength),
                                                             CFStringEncodingMacRoman));
    }

    QFont font() const
    {
        QFont font;
        const QString name = m_fontNames.value(m_font);
        // The classic system's own families by number; everything else in the default family.
        switch (m_font) {
        case 2:
        case 20: font.setStyleHint(QFont::Serif); font.setFamily(QStringLiteral("serif")); break;
        case 4:
        case 22: font.setStyleHint(QFont::Monospace); font.setFamily(QStringLiteral("monospace")); break;
        default: font.setStyleHint(QFont::SansSerif); font.setFamily(QStringLiteral("sans-serif")); break;
        }
        // A name recorded in the picture overrides the family chosen by number, while the style
        // hint stays to steer Qt's choice if that family is not installed.
        if (!name.isEmpty())
            font.setFamily(name);
        // A size of 0 or less means 12 pixels.
        font.setPixelSize(m_textSize > 0 ? std::min<int>(m_textSize, MaxTextSize) : 12);
        font.setBold(m_face & 0x01);
        font.setItalic(m_face & 0x02);
        font.setUnderline(m_face & 0x04);
        return font;
    }

    void text()
    {
        // The bytes are taken before the checks below, so text that is left out is still stepped
        // over.
        const quint8 count = m_cursor.u8();
        const uchar *bytes = m_cursor.take(count);
        // Fonts need the GUI application; without one the text is left out.
        if (count == 0 || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        const QString string =
            TextEncoding::decodeLossy(QByteArray(reinterpret_cast<const char *>(bytes), count), CFStringEncodingMacRoman);
        const QFont drawn = font();
        const int size = drawn.pixelSize();
        // A generous estimate in place of measuring: one full size per character and a size above
        // and below the baseline. Ten characters at 12 pixels count as 120 by 24.
        account(QRectF(m_textLocation.x(), m_textLocation.y() - size, double(count) * size, 2.0 * size));
        m_painter.save();
        m_painter.setFont(drawn);
        m_painter.setPen(m_foreColour);
        // The location is the left end of the baseline, in the recorded coordinates and Qt's
        // alike.
        m_painter.drawText(m_textLocation, string);
        m_painter.restore();
    }

    // ---- Bitmaps and pixel maps

    // The pixel map's fields after its bounds.
    PixelFormat pixMapFormat()
    {
        Cursor &c = m_cursor;
        PixelFormat format;
        format.isPixMap = true;
        c.skip(2); // version
        format.packType = c.u16();
        c.skip(4 + 4 + 4 + 2); // pack size, resolutions, pixel type
        format.pixelSize = c.u16();
        format.componentCount = c.u16();
        c.skip(2 + 4 + 4 + 4); // component size, plane bytes, table, reserved
        return format;
    }

    std::vector<QRgb> colourTable()
    {
        Cursor &c = m_cursor;
        c.skip(4); // seed
        const quint16 flags = c.u16();
        // The table stores its entry count less one, so -1 is an empty table.
        const int count = c.s16() + 1;
        if (count < 0)
            throw Stop{QStringLiteral("A colour table of %1 entries.").arg(count)};
        c.need(qint64(count) * 8);
        // Has 256 entries whatever the table's length, so a pixel value of up to 8 bits finds one;
        // entries that the table does not set stay black.
        std::vector<QRgb> palette(256, qRgb(0, 0, 0));
        for (int i = 0; i < count; ++i) {
            const quint16 value = c.u16();
            const QColor colour = c.rgb();
            // With the flag set, entries are numbered by position; otherwise each names its own
            // index. Indexes past 255 are read and dropped.
            const int index = (flags & 0x8000) ? i : value;
            if (index < 256)
                palette[size_t(index)] = colour.rgb();
        }
        return palette;
    }

    QByteArray readRows(int height, int rowBytes, qsizetype rowLength, bool packed, int unit)
    {
        // rowBytes is the row's length in the record and may include padding; rowLength is what
        // the pixels need. Zero filling covers rows that unpack to fewer bytes.
        QByteArray out(qsizetype(height) * rowLength, '\0');
        uchar *rows = reinterpret_cast<uchar *>(out.data());
        for (int y = 0; y < height; ++y) {
            uchar *row = rows + qsizetype(y) * rowLength;
            if (!packed) {
                const uchar *source = m_cursor.take(rowBytes);
                std::memcpy(row, source, size_t(std::min<qsizetype>(rowBytes, rowLength)));
            } else {
                // The record's own row length decides whether the packed count is a word or a
                // byte, so rowBytes has to be passed unchanged here, not rowLength.
                const int count = rowBytes > 250 ? m_cursor.u16() : m_cursor.u8();
                unpackBits(m_cursor.take(count), count, row, rowLength, unit);
            }
        }
        return out;
    }

    // The pixels of a bitmap or pixel map as an image of its bounds.
    QImage pixels(const QRect &bounds, int rowBytes, const PixelFormat &format, const std::vector<QRgb> &palette,
                  bool packingAllowed, int mode)
    {
        // Checks size, total and depth before anything is allocated, then reads the rows in the
        // record's layout and turns each pixel into ARGB. Bounds with swapped edges count as
        // empty.
        const int width = std::max(0, bounds.width()), height = std::max(0, bounds.height());
        if (width > m_limits.maxSide || height > m_limits.maxSide)
            throw Refused{QStringLiteral("A bitmap of %1 by %2 is too large.").arg(width).arg(height)};
        // The total runs over the whole picture, so many middling bitmaps reach the limit just as
        // one large one does.
        m_bitmapPixels += qint64(width) * height;
        if (m_bitmapPixels > m_limits.maxBitmapPixels)
            throw Refused{QStringLiteral("The picture's bitmaps hold more than %1 pixels.").arg(m_limits.maxBitmapPixels)};
        const int size = format.pixelSize;
        if (size != 1 && size != 2 && size != 4 && size != 8 && size != 16 && size != 32)
            throw Stop{QStringLiteral("Pixels of %1 bits.").arg(size)};
        // 100 pixels of 16 bits need 200 bytes a row; with less, the unpacked rows could not fill
        // rowLength.
        if (qint64(rowBytes) * 8 < qint64(width) * size)
            throw Stop{QStringLiteral("Rows of %1 bytes cannot hold %2 pixels.").arg(rowBytes).arg(width)};

        const bool direct = size >= 16;
        // Type 0 stands for the usual packing of the depth: 3 for 16 bits, 4 for 32.
        int packType = format.packType;
        if (packType == 0 && direct)
            packType = size == 16 ? 3 : 4;
        // Rows shorter than 8 bytes are stored plain even in packed records.
        const bool packed = packingAllowed && rowBytes >= 8 && !(direct && packType == 1);
        enum class Layout { Chunky, Planar, ThreeBytes } layout = Layout::Chunky;
        QByteArray data;
        // Rounded up to whole bytes: 10 one-bit pixels need 2.
        qsizetype rowLength = (qsizetype(width) * size + 7) / 8;
        if (!packed) {
            data = readRows(height, rowBytes, rowLength, false, 1);
        } else if (direct && size == 32 && packType == 2) {
            // Three bytes a pixel, with the unused one left out and no run-length packing.
            rowLength = qsizetype(width) * 3;
            data = readRows(height, int(rowLength), rowLength, false, 1);
            layout = Layout::ThreeBytes;
        } else if (direct && size == 32) {
            if (format.componentCount != 3 && format.componentCount != 4)
                throw Stop{QStringLiteral("Direct pixels of %1 components.").arg(format.componentCount)};
            // Each row holds one component after the other, packed as a single run of bytes. With
            // 4 components and a width of 100 that is 400 bytes, and red starts at byte 100.
            rowLength = qsizetype(width) * format.componentCount;
            data = readRows(height, rowBytes, rowLength, true, 1);
            layout = Layout::Planar;
        } else {
            data = readRows(height, rowBytes, rowLength, true, direct ? 2 : 1);
        }
        // Tested after the rows are read, because a bitmap of no width may still have row data to
        // step over.
        if (width == 0 || height == 0)
            return QImage();

        QImage image(width, height, QImage::Format_ARGB32);
        if (image.isNull())
            throw Refused{QStringLiteral("No memory for a bitmap of %1 by %2.").arg(width).arg(height)};
        const uchar *rows = reinterpret_cast<const uchar *>(data.constData());
        // In this mode the 0 bits of a bitmap leave what is beneath them; in the other modes they
        // paint the back colour.
        const bool clearZeros = !format.isPixMap && mode == SrcOr;
        const QRgb clearColour = m_backColour.rgb();
        for (int y = 0; y < height; ++y) {
            const uchar *row = rows + qsizetype(y) * rowLength;
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                QRgb colour;
                if (size == 16) {
                    const int value = (row[x * 2] << 8) | row[x * 2 + 1];
                    // Repeats the top bits at the bottom so that the full range is reached: 31
                    // gives 248 | 7 = 255, 16 gives 128 | 4 = 132.
                    const auto five = [](int bits) { return (bits << 3) | (bits >> 2); };
                    colour = qRgb(five((value >> 10) & 31), five((value >> 5) & 31), five(value & 31));
                } else if (size == 32) {
                    if (layout == Layout::Planar) {
                        // With four components the first plane is stepped over, and red, green and
                        // blue follow it.
                        const int skip = format.componentCount == 4 ? width : 0;
                        colour = qRgb(row[skip + x], row[skip + width + x], row[skip + 2 * width + x]);
                    } else if (layout == Layout::ThreeBytes) {
                        colour = qRgb(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
                    } else {
                        colour = qRgb(row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]);
                    }
                } else {
                    const int bit = x * size;
                    // Pixels are packed from the high bits down. With 4 bits and x = 3, bit is 12:
                    // byte 1, shifted by 8 - 4 - 4 = 0, the low half.
                    const int value = (row[bit / 8] >> (8 - size - bit % 8)) & ((1 << size) - 1);
                    if (!format.isPixMap) {
                        colour = value ? m_foreColour.rgb() : (clearZeros ? qRgba(0, 0, 0, 0) : m_backColour.rgb());
                    } else {
                        colour = palette[size_t(value)];
                    }
                }
                // Compares the finished colour, so it works at each depth: pixels in the current
                // back colour become holes.
                if (mode == Transparent && colour == clearColour)
                    colour = qRgba(0, 0, 0, 0);
                line[x] = colour;
            }
        }
        return image;
    }

    void drawBits(const QImage &image, const QRect &bounds, const QRect &source, const QRect &destination,
                  const std::optional<QRect> &mask)
    {
        if (image.isNull() || source.isEmpty() || destination.isEmpty())
            return;
        // Charges the destination, not the source, as a small bitmap may be stretched over a large
        // area.
        account(destination);
        m_painter.save();
        // Narrows the picture's own clip for this image; the restore below brings that clip back.
        if (mask)
            m_painter.setClipRect(*mask, Qt::IntersectClip);
        // The source is given in the coordinates of the bounds, while the image starts at 0: with
        // bounds from 50, a source from 60 reads from image column 10.
        m_painter.drawImage(QRectF(destination), image, QRectF(source.translated(-bounds.topLeft())));
        m_painter.restore();
    }

    // A QuickTime-compressed image. JPEG and PNG images, which Qt reads, are
    // drawn; any other codec, and an image that does not read, is left out.
    void compressedImage()
    {
        const quint32 length = m_cursor.u32();
        // Takes the whole record from the main cursor at once. Whatever goes wrong in it, the next
        // opcode is found, so a CutShort from the inner cursor can be caught here while Refused
        // still goes up to play().
        const uchar *bytes = m_cursor.take(length);
        const QByteArray record = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(length));
        Cursor c(record, 0);
        try {
            c.skip(2); // version
            std::array<qint32, 9> matrix{};
            for (qint32 &value : matrix)
                value = qint32(c.u32());
            const quint32 matteSize = c.u32();
            c.skip(8 + 2); // matte rectangle, mode
            const QRect source = c.rect();
            c.skip(4); // accuracy
            const quint32 maskSize = c.u32();
            c.skip(matteSize);
            c.skip(maskSize);
            // The description's size counts from its own start, so this position is needed to find
            // the image data behind it, whatever extra fields it ends with.
            const qsizetype description = c.position();
            const quint32 descriptionSize = c.u32();
            const quint32 codec = c.u32();
            c.skip(4 + 2 + 2 + 2 + 2 + 4 + 4 + 4 + 2 + 2 + 4 + 4); // reserved fields to the resolutions
            const quint32 dataSize = c.u32();
            c.seek(qint64(description) + descriptionSize);
            const uchar *data = c.take(dataSize);
            if (codec != 0x6A706567 && codec != 0x706E6720) // 'jpeg', 'png '
                return;
            QBuffer buffer;
            buffer.setData(reinterpret_cast<const char *>(data), qsizetype(dataSize));
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, codec == 0x6A706567 ? "jpeg" : "png");
            // Gets the size before the pixels are decoded, so the limits below come before the
            // cost. A side too long leaves out this image; passing the pixel total refuses the
            // picture.
            const QSize size = reader.size();
            if (!size.isValid() || size.width() > m_limits.maxSide || size.height() > m_limits.maxSide)
                return;
            m_bitmapPixels += qint64(size.width()) * size.height();
            if (m_bitmapPixels > m_limits.maxBitmapPixels)
                throw Refused{QStringLiteral("The picture's bitmaps hold more than %1 pixels.").arg(m_limits.maxBitmapPixels)};
            const QImage image = reader.read();
            if (image.isNull() || source.isEmpty())
                return;
            // The matrix's first two columns, in 16.16 fixed point; its third column only matters for perspective.
            const auto fixed = [](qint32 value) { return value / 65536.0; };
            // In 16.16 a raw 0x00018000 is 1.5. Entries 6 and 7 are the translation.
            const QTransform placement(fixed(matrix[0]), fixed(matrix[1]), fixed(matrix[3]), fixed(matrix[4]),
                                       fixed(matrix[6]), fixed(matrix[7]));
            m_painter.save();
            m_painter.setWorldTransform(placement * m_painter.worldTransform());
            // Has to follow the new transform, since account() measures through the painter's
            // current one.
            account(source);
            m_painter.drawImage(QRectF(source), image);
            m_painter.restore();
        } catch (const CutShort &) {
            // A damaged image inside a record of known length: left out.
        }
    }

    void bits(quint16 op)
    {
        Cursor &c = m_cursor;
        const bool packed = op == 0x98 || op == 0x99;
        // Odd opcodes have a mask region between the mode and the pixels.
        const bool hasMask = op & 1;
        const quint16 rowBytesField = c.u16();
        // The top bit of the row bytes tells a pixel map from a bitmap, and the format fields and
        // colour table are there only for a pixel map.
        const bool isPixMap = rowBytesField & 0x8000;
        const int rowBytes = isPixMap ? (rowBytesField & 0x3FFF) : (rowBytesField & 0x7FFF);
        const QRect bounds = c.rect();
        PixelFormat format;
        std::vector<QRgb> palette;
        if (isPixMap) {
            format = pixMapFormat();
            palette = colourTable();
        }
        const QRect source = c.rect(), destination = c.rect();
        const int mode = c.u16();
        std::optional<QRect> mask;
        if (hasMask)
            mask = region();
        const QImage image = pixels(bounds, rowBytes, format, palette, packed, mode);
        drawBits(image, bounds, source, destination, mask);
    }

    void directBits(quint16 op)
    {
        Cursor &c = m_cursor;
        c.skip(4); // base address
        const int rowBytes = c.u16() & 0x3FFF;
        const QRect bounds = c.rect();
        const PixelFormat format = pixMapFormat();
        const QRect source = c.rect(), destination = c.rect();
        const int mode = c.u16();
        std::optional<QRect> mask;
        if (op & 1)
            mask = region();
        // No colour table is passed on from here, and pixels() would look one up for depths of 8
        // bits or less, so those have to stop first.
        if (format.pixelSize != 16 && format.pixelSize != 32)
            throw Stop{QStringLiteral("Direct pixels of %1 bits.").arg(format.pixelSize)};
        const QImage image = pixels(bounds, rowBytes, format, {}, true, mode);
        drawBits(image, bounds, source, destination, mask);
    }

    Cursor m_cursor;
    QuickDrawPicture::Limits m_limits;
    bool m_nativeResolution;
    int m_version = 0;
    QRect m_frame;
    // Declared before the painter so that it is destroyed after it, should an exception that
    // play() does not catch end the Player while painting.
    QImage m_image;
    QPainter m_painter;
    QTransform m_base;
    QPoint m_origin;
    // Totals for the whole picture, in 64 bits so that adding before comparing cannot overflow;
    // they are not set back.
    qint64 m_opcodes = 0;
    qint64 m_bitmapPixels = 0;
    qint64 m_painted = 0;

    QPoint m_penLocation;
    // From here on, the state a picture draws with until its opcodes change it: a one-pixel solid
    // pen, black on white.
    QSize m_penSize{1, 1};
    int m_penMode = PatCopy;
    Pattern m_penPattern = Pattern::filled(0xFF);
    Pattern m_fillPattern = Pattern::filled(0xFF);
    // All 0 bits, so erasing paints the plain back colour.
    Pattern m_backPattern = Pattern::filled(0x00);
    QColor m_foreColour{0, 0, 0};
    QColor m_backColour{255, 255, 255};
    QSize m_ovalSize;
    // Empty at first, so an opcode that repeats a shape before one was given draws nothing.
    QRect m_lastRect, m_lastRoundRect, m_lastOval, m_lastArcRect, m_lastRegion;

    QPoint m_textLocation;
    int m_font = 0;
    int m_face = 0;
    int m_textSize = 0;
    // Names by font number as the picture declares them; a number without one falls back to the
    // generic families in font().
    QHash<int, QString> m_fontNames;
};

bool beginsPicture(const QByteArray &data, qsizetype offset)
{
    // The version follows 2 bytes of size and 8 of frame. It needs 2 bytes in version 1 and 4 in
    // version 2, hence 12 and 14. Data shorter than the offset gives a negative difference and
    // fails here too.
    if (data.size() - offset < 12)
        return false;
    const auto byte = [&](qsizetype i) { return quint8(data.at(offset + i)); };
    if (byte(10) == 0x11 && byte(11) == 0x01)
        return true;
    return data.size() - offset >= 14 && byte(10) == 0x00 && byte(11) == 0x11 && byte(12) == 0x02 && byte(13) == 0xFF;
}

} // namespace

qsizetype QuickDrawPicture::pictureOffset(const QByteArray &data)
{
    // Offset 0 is tried first, so data that starts with a picture is not searched further; -1
    // means that neither place has one.
    if (beginsPicture(data, 0))
        return 0;
    if (beginsPicture(data, FileHeaderBytes))
        return FileHeaderBytes;
    return -1;
}

QuickDrawPicture::Result QuickDrawPicture::read(const QByteArray &data, const Limits &limits, Resolution resolution)
{
    const qsizetype offset = pictureOffset(data);
    if (offset < 0) {
        Result result;
        result.error = QStringLiteral("The data is not a QuickDraw picture.");
        return result;
    }
    // The Player lives only for this call and reads straight from the caller's data.
    return Player(data, offset, limits, resolution == Resolution::Native).play();
}

QImage QuickDrawPicture::imageFromData(const QByteArray &data, QString *error)
{
    Result result = read(data);
    // Written on success as well. A picture that stopped early gives both an image and an error,
    // so a null image, not the error text, tells that nothing could be drawn.
    if (error)
        *error = result.error;
    return result.image;
}

} // namespace platform
