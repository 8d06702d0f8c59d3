/*
 * Checks a reader of QuickDraw pictures by building pictures record by record, reading them and
 * examining the resulting image. Bitmaps and straight-edged shapes are compared pixel for pixel as
 * text drawings, while curves and text are probed at chosen points. The remaining tests feed it
 * cut, malformed or oversized data. They separate two outcomes: a refusal, which gives no image,
 * and an early stop, which keeps what was drawn but is marked incomplete.
 */
#include <gtest/gtest.h>

#include "Platform/Graphics/QuickDrawPicture.h"
#include "support/QuickDrawPictures.h"

#include <QBuffer>
#include <QHash>
#include <QStringList>

#include <functional>

using platform::QuickDrawPicture;
using qdpict::Builder;

namespace {

// Pictures are compared with drawings: '.' nothing drawn, '#' black, 'w'
// white, 'r' red, 'g' green, 'b' blue, 'y' yellow, 'G' grey (0x80).
QRgb colourOf(QChar c)
{
    static const QHash<QChar, QRgb> legend = {
        {u'#', qRgb(0, 0, 0)},       {u'w', qRgb(255, 255, 255)}, {u'r', qRgb(255, 0, 0)},
        {u'g', qRgb(0, 255, 0)},     {u'b', qRgb(0, 0, 255)},     {u'y', qRgb(255, 255, 0)},
        {u'G', qRgb(128, 128, 128)}, {u'.', qRgba(0, 0, 0, 0)},
    };
    return legend.value(c, qRgb(1, 2, 3));
}

// Turns an image into one letter per pixel and one line per row, so a failed comparison shows both
// pictures and also catches a wrong size.
QString drawingOf(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QString out;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            // Stays '?' for a colour outside the legend, such as a blended edge, which no expected
            // drawing contains.
            QChar c = u'?';
            // Transparent pixels match '.' whatever their colour bits; opaque black differs from
            // them by its alpha.
            for (QChar k : QStringLiteral("#wrgbyG."))
                if (colourOf(k) == pixel || (k == u'.' && qAlpha(pixel) == 0))
                    c = k;
            out += c;
        }
        out += u'\n';
    }
    return out;
}

QString drawingOf(const QStringList &rows)
{
    // join puts newlines only between rows, while the image version ends each row with one, so the
    // last is added here.
    return rows.join(u'\n') + u'\n';
}

// The picture is a function, so its bytes are built when the case runs, under that case's trace.
struct PixelCase {
    const char *name;
    std::function<QByteArray()> picture;
    QStringList expected;
};

QByteArray withFileHeader(const QByteArray &picture)
{
    return QByteArray(512, '\0') + picture;
}

// The order gives the indexes used in the pixel data: 0 white, 1 red, 2 green, 3 blue.
const QList<QColor> fourColours = {Qt::white, Qt::red, Qt::green, Qt::blue};

// QuickTime's compressed-image record around a file of the codec, placed by
// a matrix that moves it by (dx, 0).
void compressedImage(Builder &b, quint32 codec, const QByteArray &file, QRect source, int dx)
{
    // Built apart from the picture because the record's length has to be written before its
    // contents.
    QByteArray r;
    // Picture data is big-endian: the high byte goes first.
    const auto u16 = [&](quint16 v) { r.append(char(v >> 8)).append(char(v & 0xFF)); };
    const auto u32 = [&](quint32 v) { u16(quint16(v >> 16)); u16(quint16(v & 0xFFFF)); };
    u16(0);
    // A 3 by 3 matrix, row by row. The first two columns are 16.16 fixed point, so 0x00010000 is 1
    // and a dx of 2 becomes 0x00020000. The last column is 2.30, where 0x40000000 is 1.
    for (quint32 v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, quint32(dx) << 16, 0u, 0x40000000u})
        u32(v);
    u32(0);                       // matte size
    r.append(QByteArray(8, '\0')); // matte rectangle
    u16(0);                       // mode
    // QRect's bottom and right are the last pixels inside, the format's are one past them: a 2 by
    // 1 source at zero is written 0, 0, 1, 2.
    for (int v : {source.top(), source.left(), source.bottom() + 1, source.right() + 1})
        u16(quint16(v));
    u32(0); // accuracy
    u32(0); // mask size
    // Size of the image description, counting this field: 4 for the size, 4 for the codec, 36
    // zeros, 4 for the file size and 38 more zeros make 86.
    u32(86);
    u32(codec);
    r.append(QByteArray(36, '\0'));
    u32(quint32(file.size()));
    r.append(QByteArray(86 - 48, '\0'));
    r.append(file);
    b.op(0x8200).u32(quint32(r.size())).bytes(r);
}

// PNG is lossless, so the colours come back exactly and can be compared with the legend.
QByteArray pngOf(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// The builder calls follow the order of the record on disk. For a bitmap that is row bytes,
// bounds, pixel map and colour table if there are any, source, destination, mode, mask region if
// there is one, then rows. A call moved out of place shifts the fields after it.
std::vector<PixelCase> pixelCases()
{
    return {
        {"v1 BitsRect, unpacked 1-bit rows: ones fore, zeros back",
         [] {
             Builder b(1, QRect(0, 0, 8, 2));
             b.op(0x90).u16(2).rect(QRect(0, 0, 8, 2)).rect(QRect(0, 0, 8, 2)).rect(QRect(0, 0, 8, 2)).u16(0);
             // 0xA5 is 10100101, which gives #w#ww#w#. The second byte of each row is padding
             // beyond the 8 pixels.
             b.rows({QByteArray("\xA5\x00", 2), QByteArray("\x0F\x00", 2)}, 2, false);
             return b.finish();
         },
         {"#w#ww#w#", "wwww####"}},
        {"v1 PackBitsRect, packed rows placed at the destination",
         [] {
             Builder b(1, QRect(0, 0, 18, 4));
             // The destination starts at (1, 1) in an 18 by 4 frame, so an undrawn border remains
             // above, left and right. Rows are 8 bytes, the shortest length that is packed.
             b.op(0x98).u16(8).rect(QRect(0, 0, 16, 3)).rect(QRect(0, 0, 16, 3)).rect(QRect(1, 1, 16, 3)).u16(0);
             b.rows({QByteArray("\xFF\x00\x00\x00\x00\x00\x00\x00", 8), QByteArray(8, char(0xAA)),
                     QByteArray("\x00\xFF\x00\x00\x00\x00\x00\x00", 8)},
                    8, true);
             return b.finish();
         },
         {"..................", ".########wwwwwwww.", ".#w#w#w#w#w#w#w#w.", ".wwwwwwww########."}},
        {"v2 PackBitsRect, 8-bit indexed with a colour table",
         [] {
             Builder b(2, QRect(0, 0, 10, 2));
             // The high bit of the row bytes marks a pixel map with a colour table instead of a
             // 1-bit bitmap; the low bits give the 10 bytes per row.
             b.op(0x98).u16(0x8000 | 10).rect(QRect(0, 0, 10, 2)).pixMap(0, 8, 1, 8).colourTable(fourColours);
             b.rect(QRect(0, 0, 10, 2)).rect(QRect(0, 0, 10, 2)).u16(0);
             b.rows({QByteArray("\x00\x01\x01\x01\x01\x02\x02\x03\x00\x00", 10),
                     QByteArray("\x03\x03\x03\x03\x03\x03\x03\x03\x03\x01", 10)},
                    10, true);
             return b.finish();
         },
         {"wrrrrggbww", "bbbbbbbbbr"}},
        {"v2 PackBitsRect, 4-bit rows shorter than 8 bytes are not packed",
         [] {
             Builder b(2, QRect(0, 0, 4, 2));
             b.op(0x98).u16(0x8000 | 2).rect(QRect(0, 0, 4, 2)).pixMap(0, 4, 1, 4).colourTable(fourColours);
             b.rect(QRect(0, 0, 4, 2)).rect(QRect(0, 0, 4, 2)).u16(0);
             // Two pixels per byte, high half first: 0x01 0x23 gives indexes 0, 1, 2, 3.
             b.rows({QByteArray("\x01\x23", 2), QByteArray("\x32\x10", 2)}, 2, false);
             return b.finish();
         },
         {"wrgb", "bgrw"}},
        {"v2 PackBitsRgn, 2-bit pixels drawn inside the mask's bounds",
         [] {
             Builder b(2, QRect(0, 0, 4, 1));
             b.op(0x99).u16(0x8000 | 2).rect(QRect(0, 0, 4, 1)).pixMap(0, 2, 1, 2).colourTable(fourColours);
             b.rect(QRect(0, 0, 4, 1)).rect(QRect(0, 0, 4, 1)).u16(0).region(QRect(1, 0, 2, 1));
             // 0x1B is 00 01 10 11, the four indexes in order. The mask covers x = 1 and 2, so
             // white and blue at the ends are not drawn.
             b.rows({QByteArray("\x1B", 1)}, 2, false);
             return b.finish();
         },
         {".rg."}},
        {"v2 DirectBitsRect, 32-bit packed in planes of red, green and blue",
         [] {
             Builder b(2, QRect(0, 0, 4, 2));
             b.op(0x9A).u32(0xFF).u16(0x8000 | 16).rect(QRect(0, 0, 4, 2)).pixMap(4, 32, 3, 8);
             b.rect(QRect(0, 0, 4, 2)).rect(QRect(0, 0, 4, 2)).u16(0);
             // Each row is three planes of 4 bytes. The fourth pixel takes FF from red, FF from
             // green and 00 from blue, hence yellow. Row bytes say 16, for 4 bytes a pixel, but
             // with three components only 12 are packed.
             b.rows({QByteArray("\xFF\x00\x00\xFF" "\x00\xFF\x00\xFF" "\x00\x00\xFF\x00", 12), QByteArray(12, char(0x80))},
                    16, true);
             return b.finish();
         },
         {"rgby", "GGGG"}},
        {"v2 DirectBitsRect, 32-bit with an alpha plane first",
         [] {
             Builder b(2, QRect(0, 0, 2, 1));
             b.op(0x9A).u32(0xFF).u16(0x8000 | 8).rect(QRect(0, 0, 2, 1)).pixMap(4, 32, 4, 8);
             b.rect(QRect(0, 0, 2, 1)).rect(QRect(0, 0, 2, 1)).u16(0);
             // The planes are alpha, red, green, blue. Alpha is 0 for both pixels and they still
             // have to come out opaque, so it must not be taken as transparency.
             b.rows({QByteArray("\x00\x00" "\x00\xFF" "\xFF\x00" "\x00\x00", 8)}, 8, true);
             return b.finish();
         },
         {"gr"}},
        {"v2 DirectBitsRect, 32-bit rows shorter than 8 bytes are not packed",
         [] {
             Builder b(2, QRect(0, 0, 1, 2));
             b.op(0x9A).u32(0xFF).u16(0x8000 | 4).rect(QRect(0, 0, 1, 2)).pixMap(4, 32, 3, 8);
             b.rect(QRect(0, 0, 1, 2)).rect(QRect(0, 0, 1, 2)).u16(0);
             // Unpacked pixels are interleaved, not in planes: an unused byte, then red, green and
             // blue.
             b.rows({QByteArray("\x00\xFF\x00\x00", 4), QByteArray("\x00\x00\x00\xFF", 4)}, 4, false);
             return b.finish();
         },
         {"r", "b"}},
        {"v2 DirectBitsRect, 16-bit pixels packed by pixel",
         [] {
             Builder b(2, QRect(0, 0, 4, 1));
             b.op(0x9A).u32(0xFF).u16(0x8000 | 8).rect(QRect(0, 0, 4, 1)).pixMap(3, 16, 3, 5);
             b.rect(QRect(0, 0, 4, 1)).rect(QRect(0, 0, 4, 1)).u16(0);
             // Five bits per component: 0x7C00 is full red, 0x03E0 full green, 0x001F full blue. A
             // full 31 has to widen to 255 to match the legend. Packing repeats whole 2-byte
             // pixels here, not single bytes.
             b.rows({QByteArray("\x7C\x00\x03\xE0\x00\x1F\x00\x1F", 8)}, 8, true, 2);
             return b.finish();
         },
         {"rgbb"}},
        {"runs past the end of a row are cut at the row",
         [] {
             Builder b(1, QRect(0, 0, 64, 2));
             b.op(0x98).u16(8).rect(QRect(0, 0, 64, 2)).rect(QRect(0, 0, 64, 2)).rect(QRect(0, 0, 64, 2)).u16(0);
             // The row is written by hand: a packed length of 2, then the pair. 0x81 means 257 -
             // 129 = 128 copies. The first 8 fill the row and the rest must not spill into the
             // next one, which is white.
             b.u8(2).u8(0x81).u8(0xFF); // 128 bytes of ones into an 8-byte row
             b.u8(2).u8(0x81).u8(0x00);
             return b.finish();
         },
         {QString(64, u'#'), QString(64, u'w')}},
        {"v2 lines: pen size, colour, line-from and short line",
         [] {
             Builder b(2, QRect(0, 0, 8, 6));
             b.op(0x1A).rgb(Qt::red);
             b.op(0x20).point(1, 1).point(6, 1);
             b.op(0x07).point(2, 2);
             b.op(0x1A).rgb(Qt::blue);
             // Starts where the previous line ended, at (6, 1). The 2 by 2 pen hangs right and
             // down from its point, so the line covers x 6 to 7 and y 1 to 5, over the red line's
             // end.
             b.op(0x21).point(6, 4);
             b.op(0x07).point(1, 1);
             b.op(0x1A).rgb(Qt::red);
             // A short line gives its end as signed byte offsets: (0, 5) plus (2, 0) draws three
             // pixels.
             b.op(0x22).point(0, 5).u8(2).u8(0);
             return b.finish();
         },
         {"........", ".rrrrrbb", "......bb", "......bb", "......bb", "rrr...bb"}},
        {"v1 rectangles: paint, frame, erase and a patterned fill",
         [] {
             Builder b(1, QRect(0, 0, 8, 6));
             b.op(0x0E).u32(205); // red
             b.op(0x31).rect(QRect(1, 1, 3, 2));
             b.op(0x0E).u32(33); // black
             b.op(0x30).rect(QRect(4, 0, 4, 4));
             // Erasing paints the white background colour and does not clear: the inside of the
             // frame reads 'w', where unpainted pixels read '.'.
             b.op(0x32).rect(QRect(5, 1, 2, 2));
             // One byte per pattern row. Row 4 of the image takes 0xAA and row 5 takes 0x55, so
             // the two rows are shifted by one pixel.
             b.op(0x0A).bytes(QByteArray("\xAA\x55\xAA\x55\xAA\x55\xAA\x55", 8));
             b.op(0x34).rect(QRect(0, 4, 8, 2));
             return b.finish();
         },
         {"....####", ".rrr#ww#", ".rrr#ww#", "....####", "#w#w#w#w", "w#w#w#w#"}},
        {"a file header, a frame away from zero and a bitmap scaled to its destination",
         [] {
             Builder b(2, QRect(10, 20, 4, 4));
             // The destination is in the frame's coordinates, so (10, 20) is the image's top left
             // pixel. Going from 2 by 2 to 4 by 4, each source pixel becomes a 2 by 2 block.
             b.op(0x90).u16(2).rect(QRect(0, 0, 2, 2)).rect(QRect(0, 0, 2, 2)).rect(QRect(10, 20, 4, 4)).u16(0);
             b.rows({QByteArray("\x80\x00", 2), QByteArray("\x40\x00", 2)}, 2, false);
             return withFileHeader(b.finish());
         },
         {"##ww", "##ww", "ww##", "ww##"}},
        {"the clip and the origin move what follows",
         [] {
             Builder b(2, QRect(0, 0, 6, 4));
             b.op(0x01).region(QRect(0, 0, 3, 4));
             b.op(0x1A).rgb(Qt::red);
             b.op(0x31).rect(QRect(0, 0, 6, 4));
             // Opens the clip again; with the old one, which ends at x = 2, the blue pixel would
             // be cut away.
             b.op(0x01).region(QRect(0, 0, 6, 4));
             b.op(0x0C).u16(2).u16(1); // origin moves by (2, 1)
             b.op(0x1A).rgb(Qt::blue);
             // (5, 3) less the origin (2, 1) lands on pixel (3, 2).
             b.op(0x31).rect(QRect(5, 3, 1, 1));
             return b.finish();
         },
         {"rrr...", "rrr...", "rrrb..", "rrr..."}},
        {"QuickTime-compressed images are drawn where their matrix places them",
         [] {
             QImage image(2, 1, QImage::Format_RGB32);
             image.setPixel(0, 0, qRgb(255, 0, 0));
             image.setPixel(1, 0, qRgb(0, 0, 255));
             Builder b(2, QRect(0, 0, 5, 1));
             // Only this image is drawn. The two after it cannot be decoded, yet the picture must
             // still read as complete, since their records have a known length and can be stepped
             // over.
             compressedImage(b, 0x706E6720, pngOf(image), QRect(0, 0, 2, 1), 2);
             compressedImage(b, 0x72617720, QByteArray(8, 'x'), QRect(0, 0, 1, 1), 0); // 'raw ': left out
             compressedImage(b, 0x706E6720, QByteArray("not a png"), QRect(0, 0, 1, 1), 0);
             return b.finish();
         },
         {"..rb."}},
        {"reserved opcodes are skipped by their lengths",
         [] {
             // Each record finds its length differently: a 2-byte count, a kind and a count, no
             // data, a 4-byte count, or twice the opcode's high byte, so 0x0100 has 2 bytes and
             // 0x0A00 has 20. Odd counts such as 3 and 5 also test the alignment of version 2
             // opcodes to even offsets.
             Builder b(2, QRect(0, 0, 2, 1));
             b.op(0x0092).u16(3).bytes("abc");
             b.op(0x00A1).u16(100).u16(5).bytes("hello");
             b.op(0x00B5);
             b.op(0x00D0).u32(3).bytes("xyz");
             b.op(0x0100).u16(0);
             b.op(0x0A00).bytes(QByteArray(20, 'q'));
             b.op(0x8000);
             b.op(0x8200).u32(5).bytes("movie");
             b.op(0x0035).rect(QRect(0, 0, 9, 9));
             b.op(0x1A).rgb(Qt::red);
             // Comes out at the right place only if the reader is still in step after all the
             // skipped records.
             b.op(0x31).rect(QRect(1, 0, 1, 1));
             return b.finish();
         },
         {".r"}},
    };
}

TEST(QuickDrawPicture, DrawsEachKindOfPixelsAndShapesExactly)
{
    for (const PixelCase &c : pixelCases()) {
        SCOPED_TRACE(c.name);
        const QuickDrawPicture::Result result = QuickDrawPicture::read(c.picture());
        // An assertion, since the comparisons below need an image; a failure here ends the loop
        // and the trace names the case.
        ASSERT_FALSE(result.image.isNull()) << result.error.toStdString();
        EXPECT_TRUE(result.complete) << result.error.toStdString();
        EXPECT_EQ(drawingOf(result.image).toStdString(), drawingOf(c.expected).toStdString());
    }
}

TEST(QuickDrawPicture, ReadsTheFrameAndVersion)
{
    // The negative left edge checks that frame coordinates are read as signed.
    const QByteArray v1 = Builder(1, QRect(-5, 7, 30, 40)).finish();
    const QuickDrawPicture::Result one = QuickDrawPicture::read(v1);
    EXPECT_EQ(one.version, 1);
    EXPECT_EQ(one.frame, QRect(-5, 7, 30, 40));
    EXPECT_EQ(one.image.size(), QSize(30, 40));
    const QuickDrawPicture::Result two = QuickDrawPicture::read(withFileHeader(Builder(2, QRect(0, 0, 3, 2)).finish()));
    EXPECT_EQ(two.version, 2);
    EXPECT_EQ(two.image.size(), QSize(3, 2));
    EXPECT_EQ(QuickDrawPicture::pictureOffset(v1), 0);
    EXPECT_EQ(QuickDrawPicture::pictureOffset(withFileHeader(v1)), 512);
    EXPECT_EQ(QuickDrawPicture::pictureOffset(QByteArray("GIF89a........")), -1);
}

TEST(QuickDrawPicture, ExtendedVersionTwoDrawsItsSourceRectangleIntoTheFrame)
{
    // Drawn at 144 dpi: a source rectangle twice the frame. The header
    // opcode's data follows the first 16 bytes.
    QByteArray data = Builder(2, QRect(0, 0, 2, 2)).data().left(16);
    // Guards the cut at 16: 2 bytes of size, 8 of frame, 4 of version and 2 for the header opcode.
    // The extended header's 24 bytes are appended by hand from here.
    ASSERT_EQ(data.right(2), QByteArray("\x0C\x00", 2));
    data.append(QByteArray("\xFF\xFE\x00\x00", 4));
    // The horizontal and vertical resolutions in 16.16 fixed point: 0x0090 is 144.
    data.append(QByteArray("\x00\x90\x00\x00\x00\x90\x00\x00", 8));
    data.append(QByteArray("\x00\x00\x00\x00\x00\x04\x00\x04", 8)); // source rectangle 4 by 4
    data.append(QByteArray(4, '\0'));
    data.append(QByteArray("\x00\x1A\xFF\xFF\x00\x00\x00\x00", 8)); // red
    // Top, left, bottom, right in source coordinates: 2, 2, 4, 4. Halved into the 2 by 2 frame
    // this is the single pixel (1, 1); at native resolution it stays 2 by 2.
    data.append(QByteArray("\x00\x31\x00\x02\x00\x02\x00\x04\x00\x04", 10)); // lower right quarter
    data.append(QByteArray("\x00\xFF", 2));
    const QuickDrawPicture::Result result = QuickDrawPicture::read(data);
    ASSERT_TRUE(result.complete) << result.error.toStdString();
    EXPECT_EQ(drawingOf(result.image).toStdString(), drawingOf(QStringList{"..", ".r"}).toStdString());

    // At its own resolution: the source rectangle's pixels, 144 dpi.
    const QuickDrawPicture::Result native =
        QuickDrawPicture::read(data, QuickDrawPicture::Limits(), QuickDrawPicture::Resolution::Native);
    ASSERT_TRUE(native.complete) << native.error.toStdString();
    // The frame is reported as stored in both modes; only the image grows.
    EXPECT_EQ(native.frame, QRect(0, 0, 2, 2));
    EXPECT_EQ(drawingOf(native.image).toStdString(), drawingOf(QStringList{"....", "....", "..rr", "..rr"}).toStdString());
    // Qt keeps whole dots per metre, so converting back to inches is not exact.
    EXPECT_NEAR(native.image.dotsPerMeterX() * 0.0254, 144, 0.5);
    // A picture of its frame's resolution is the same either way.
    const QByteArray plain = qdpict::filledPicture(QRect(0, 0, 3, 2), Qt::red);
    EXPECT_EQ(QuickDrawPicture::read(plain, QuickDrawPicture::Limits(), QuickDrawPicture::Resolution::Native).image.size(),
              QSize(3, 2));
}

// Shapes whose edges are curves are checked where they must and must not draw.
TEST(QuickDrawPicture, VectorShapesDrawWhereTheyShould)
{
    struct Probe {
        QPoint at;
        bool drawn;
    };
    struct ShapeCase {
        const char *name;
        std::function<void(Builder &)> draw;
        QList<Probe> probes;
    };
    // Angles run clockwise from twelve o'clock: start 0 with sweep 90 is the upper right quarter,
    // start 90 the lower right. A polygon's size counts itself, 8 bytes of bounds and 4 per point,
    // so four points give 26. In the same-rectangle case (4, 4) lies inside the framed outline, so
    // it is drawn only if the paint opcode reuses that rectangle.
    const QList<ShapeCase> cases = {
        {"painted oval", [](Builder &b) { b.op(0x51).rect(QRect(0, 0, 20, 20)); },
         {{{10, 10}, true}, {{10, 1}, true}, {{0, 0}, false}, {{19, 19}, false}}},
        {"framed oval", [](Builder &b) { b.op(0x07).point(2, 2).op(0x50).rect(QRect(0, 0, 20, 20)); },
         {{{10, 0}, true}, {{0, 10}, true}, {{10, 10}, false}, {{0, 0}, false}}},
        {"painted round rectangle",
         [](Builder &b) { b.op(0x0B).point(10, 10).op(0x41).rect(QRect(0, 0, 20, 20)); },
         {{{10, 0}, true}, {{0, 10}, true}, {{10, 10}, true}, {{0, 0}, false}}},
        {"painted arc from twelve to three o'clock",
         [](Builder &b) { b.op(0x61).rect(QRect(0, 0, 20, 20)).u16(0).u16(90); },
         {{{14, 5}, true}, {{5, 5}, false}, {{14, 14}, false}, {{5, 14}, false}}},
        {"framed arc draws its curve only",
         [](Builder &b) { b.op(0x07).point(2, 2).op(0x60).rect(QRect(0, 0, 20, 20)).u16(90).u16(90); },
         {{{19, 10}, true}, {{16, 16}, true}, {{3, 16}, false}, {{16, 3}, false}, {{10, 10}, false}}},
        {"painted polygon",
         [](Builder &b) { b.op(0x71).u16(10 + 4 * 4).rect(QRect(0, 0, 20, 20)).point(0, 0).point(19, 0).point(0, 19).point(0, 0); },
         {{{2, 2}, true}, {{17, 17}, false}}},
        {"framed polygon draws its lines",
         [](Builder &b) { b.op(0x70).u16(10 + 3 * 4).rect(QRect(0, 0, 20, 20)).point(0, 0).point(19, 0).point(19, 19); },
         {{{10, 0}, true}, {{19, 10}, true}, {{5, 10}, false}}},
        {"painted region fills its bounds",
         [](Builder &b) { b.op(0x81).u16(14).rect(QRect(5, 5, 10, 10)).u32(0x7FFF7FFF); },
         {{{5, 5}, true}, {{14, 14}, true}, {{4, 4}, false}}},
        {"same-rectangle opcodes reuse the last rectangle",
         [](Builder &b) { b.op(0x30).rect(QRect(2, 2, 6, 6)).op(0x39); },
         {{{4, 4}, true}, {{1, 1}, false}}},
        {"text draws in the fore colour at its location",
         [](Builder &b) { b.op(0x0D).u16(14).op(0x28).point(1, 15).u8(3).bytes("HiH"); },
         {{{1, 19}, false}}},
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Builder b(2, QRect(0, 0, 20, 20));
        c.draw(b);
        const QuickDrawPicture::Result result = QuickDrawPicture::read(b.finish());
        ASSERT_TRUE(result.complete) << result.error.toStdString();
        // Any alpha above zero counts as drawn, so probes that must stay empty have to keep clear
        // of softened edges.
        for (const Probe &probe : c.probes)
            EXPECT_EQ(qAlpha(result.image.pixel(probe.at)) != 0, probe.drawn) << probe.at.x() << "," << probe.at.y();
    }
    // The text itself: something dark between its baseline and its cap height.
    Builder b(2, QRect(0, 0, 40, 20));
    b.op(0x0D).u16(14).op(0x28).point(1, 15).u8(3).bytes("HiH");
    const QImage text = QuickDrawPicture::read(b.finish()).image;
    // Glyph shapes depend on the installed fonts, so only a count is checked: more than 10 of the
    // 360 pixels scanned must be mostly opaque and dark.
    int dark = 0;
    for (int y = 4; y < 16; ++y)
        for (int x = 0; x < 30; ++x)
            dark += qAlpha(text.pixel(x, y)) > 128 && qGray(text.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);
}

// A rich picture, to cut anywhere.
QByteArray everyKindOfRecord()
{
    // Mixes records of fixed size with ones that carry counts, such as packed rows, a polygon,
    // text and a comment, so that cuts fall inside many kinds of field.
    Builder b(2, QRect(0, 0, 12, 8));
    b.op(0x01).region(QRect(0, 0, 12, 8));
    b.op(0x1A).rgb(Qt::red);
    b.op(0x20).point(0, 0).point(11, 7);
    b.op(0x98).u16(0x8000 | 10).rect(QRect(0, 0, 10, 2)).pixMap(0, 8, 1, 8).colourTable(fourColours);
    b.rect(QRect(0, 0, 10, 2)).rect(QRect(0, 0, 10, 2)).u16(0);
    b.rows({QByteArray(10, '\x01'), QByteArray(10, '\x02')}, 10, true);
    b.op(0x9A).u32(0xFF).u16(0x8000 | 16).rect(QRect(0, 0, 4, 2)).pixMap(4, 32, 3, 8);
    b.rect(QRect(0, 0, 4, 2)).rect(QRect(4, 4, 4, 2)).u16(0);
    b.rows({QByteArray(12, '\x40'), QByteArray(12, '\x80')}, 16, true);
    // 22 is 2 for the size itself, 8 for the bounds and 4 for each of three points.
    b.op(0x71).u16(22).rect(QRect(0, 0, 12, 8)).point(0, 0).point(11, 0).point(0, 7);
    b.op(0x28).point(1, 7).u8(2).bytes("ok");
    b.op(0x00A1).u16(1).u16(3).bytes("abc");
    return b.finish();
}

TEST(QuickDrawPicture, RefusesCutAndHostileData)
{
    const QByteArray whole = everyKindOfRecord();
    // The whole picture has to read completely first; otherwise the failures below would not be
    // due to the cuts.
    ASSERT_TRUE(QuickDrawPicture::read(whole).complete);
    // The longest cut tried drops two bytes, which is the size of a version 2 end opcode. Whatever
    // was drawn before the cut, the result must hold no image.
    for (qsizetype length = 0; length < whole.size() - 1; ++length) {
        const QuickDrawPicture::Result result = QuickDrawPicture::read(whole.left(length));
        EXPECT_TRUE(result.image.isNull()) << "cut at " << length;
        EXPECT_FALSE(result.error.isEmpty()) << "cut at " << length;
    }

    struct Hostile {
        const char *name;
        QByteArray data;
    };
    const auto picture = [](QRect frame, const std::function<void(Builder &)> &records) {
        Builder b(2, frame);
        records(b);
        return b.finish();
    };
    // Several entries claim far more than they hold. The colour table's 0x7FFF is a count less
    // one, so it announces 32768 entries of 8 bytes. The length 0xFFFFFFF0 would wrap in 32-bit
    // arithmetic: added to an offset of 40 it gives 24, which looks in range. The 10000 by 10000
    // frame has sides half as long as the 20000 refused before it, so its area is what counts.
    const QList<Hostile> hostile = {
        {"nothing", QByteArray()},
        {"text", QByteArray("This is not a picture at all, not even close.")},
        {"an empty frame", Builder(2, QRect(5, 5, 0, 10)).finish()},
        {"a frame turned inside out", Builder(1, QRect(5, 5, -3, 10)).finish()},
        {"a frame too large", Builder(2, QRect(0, 0, 20000, 2)).finish()},
        {"a frame of too many pixels", Builder(2, QRect(0, 0, 10000, 10000)).finish()},
        {"a bitmap too wide",
         picture(QRect(0, 0, 4, 4), [](Builder &b) { b.op(0x90).u16(0x3FFE).rect(QRect(0, 0, 30000, 1)); })},
        {"a colour table longer than the data",
         picture(QRect(0, 0, 4, 4),
                 [](Builder &b) { b.op(0x98).u16(0x8002).rect(QRect(0, 0, 2, 2)).pixMap(0, 8, 1, 8).u32(0).u16(0).u16(0x7FFF); })},
        {"a long comment longer than the data",
         picture(QRect(0, 0, 4, 4), [](Builder &b) { b.op(0xA1).u16(1).u16(0xFFFF).bytes("short"); })},
        {"an opcode whose length is past the data",
         picture(QRect(0, 0, 4, 4), [](Builder &b) { b.op(0x8100).u32(0xFFFFFFF0).bytes("tiny"); })},
        {"no end opcode", Builder(2, QRect(0, 0, 4, 4)).data()},
    };
    for (const Hostile &h : hostile) {
        SCOPED_TRACE(h.name);
        const QuickDrawPicture::Result result = QuickDrawPicture::read(h.data);
        EXPECT_TRUE(result.image.isNull());
        EXPECT_FALSE(result.complete);
        EXPECT_FALSE(result.error.isEmpty());
    }
}

TEST(QuickDrawPicture, BoundsOnOpcodesAndDrawingRefuse)
{
    QuickDrawPicture::Limits limits;
    limits.maxOpcodes = 50;
    Builder nops(2, QRect(0, 0, 4, 4));
    for (int i = 0; i < 100; ++i)
        nops.op(0x0000);
    const QByteArray manyNops = nops.finish();
    // Each picture is read under the default limits first, so the refusal that follows is due to
    // the lowered limit alone.
    EXPECT_TRUE(QuickDrawPicture::read(manyNops).complete);
    EXPECT_TRUE(QuickDrawPicture::read(manyNops, limits).image.isNull());

    // Starts from the defaults again, so the earlier limit cannot cause the next refusal.
    limits = QuickDrawPicture::Limits();
    limits.maxPaintedPixels = 1000;
    Builder paint(2, QRect(0, 0, 20, 20));
    // Each rectangle paints 400 pixels, within the limit of 1000; the five together reach 2000, so
    // the limit applies to the running total.
    for (int i = 0; i < 5; ++i)
        paint.op(0x31).rect(QRect(0, 0, 20, 20));
    const QByteArray painted = paint.finish();
    EXPECT_TRUE(QuickDrawPicture::read(painted).complete);
    EXPECT_TRUE(QuickDrawPicture::read(painted, limits).image.isNull());

    limits = QuickDrawPicture::Limits();
    limits.maxBitmapPixels = 100;
    Builder bitmaps(2, QRect(0, 0, 8, 8));
    // Again a total: one bitmap of 64 pixels fits within 100, two make 128.
    for (int i = 0; i < 2; ++i) {
        bitmaps.op(0x90).u16(2).rect(QRect(0, 0, 8, 8)).rect(QRect(0, 0, 8, 8)).rect(QRect(0, 0, 8, 8)).u16(0);
        // Eight rows of 2 bytes, not packed because rows are shorter than 8 bytes.
        bitmaps.bytes(QByteArray(16, char(0xFF)));
    }
    const QByteArray twoBitmaps = bitmaps.finish();
    EXPECT_TRUE(QuickDrawPicture::read(twoBitmaps).complete);
    EXPECT_TRUE(QuickDrawPicture::read(twoBitmaps, limits).image.isNull());
}

// A record whose length cannot be told ends the picture; what came before stays.
TEST(QuickDrawPicture, StopsAtARecordItCannotSizeKeepingWhatWasDrawn)
{
    // Unlike a cut picture, these have enough bytes but contradict themselves. The region claims 4
    // bytes where its size and bounds alone take 10, and rows of 2 bytes hold 16 of the 64 pixels
    // needed. Without a length the reader cannot find the next opcode.
    const QList<std::pair<const char *, std::function<void(Builder &)>>> breakers = {
        {"a region shorter than its bounds", [](Builder &b) { b.op(0x81).u16(4).u32(0); }},
        {"a pattern of an unknown type", [](Builder &b) { b.op(0x13).u16(7).bytes(QByteArray(8, '\0')); }},
        {"rows shorter than the bounds",
         [](Builder &b) {
             b.op(0x90).u16(2).rect(QRect(0, 0, 64, 1)).rect(QRect(0, 0, 64, 1)).rect(QRect(0, 0, 64, 1)).u16(0);
         }},
        {"pixels of 3 bits",
         [](Builder &b) {
             b.op(0x98).u16(0x8000 | 2).rect(QRect(0, 0, 2, 1)).pixMap(0, 3, 1, 3).colourTable(fourColours);
             b.rect(QRect(0, 0, 2, 1)).rect(QRect(0, 0, 2, 1)).u16(0);
         }},
    };
    for (const auto &[name, breaker] : breakers) {
        SCOPED_TRACE(name);
        Builder b(2, QRect(0, 0, 2, 1));
        // Drawn before the broken record, so it has to survive.
        b.op(0x1A).rgb(Qt::red).op(0x31).rect(QRect(0, 0, 1, 1));
        breaker(b);
        // Must not appear: a reader that carried on would give "rr" instead of "r.".
        b.op(0x31).rect(QRect(1, 0, 1, 1));
        const QuickDrawPicture::Result result = QuickDrawPicture::read(b.finish());
        ASSERT_FALSE(result.image.isNull());
        EXPECT_FALSE(result.complete);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(drawingOf(result.image).toStdString(), "r.\n");
    }
}

} // namespace
