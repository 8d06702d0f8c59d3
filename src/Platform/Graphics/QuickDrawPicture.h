#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class QByteArray;

namespace platform {

// Reads classic Mac OS QuickDraw pictures ('PICT' data): version 1 and
// version 2 (extended or not), with or without the 512-byte header that
// picture files begin with. The picture's opcodes are played into an image
// of its frame (72 dpi; transparent where nothing draws): bitmaps and pixel
// maps (unpacked, PackBits, 16- and 32-bit direct pixels, 1- to 8-bit
// indexed pixels with their colour tables), lines, rectangles, rounded
// rectangles, ovals, arcs, polygons, regions (as their bounding
// rectangles), pen size and mode, patterns, colours, the clip, the origin
// and text, and QuickTime-compressed JPEG and PNG images. What it does not
// draw is skipped by its length; a record whose length cannot be told ends
// the picture with what was drawn so far.
//
// Outside input: no read leaves the data; a picture whose header is not one,
// that passes one of the bounds below or ends before its end opcode is
// refused (no image, and the reason).
class QuickDrawPicture {
public:
    struct Limits {
        int maxSide = 16384;                         // of the frame and of every bitmap
        qint64 maxFramePixels = qint64(2048) * 2048; // the picture's own image
        qint64 maxBitmapPixels = qint64(64) << 20;   // all bitmaps together
        qint64 maxPaintedPixels = qint64(1) << 31;   // everything drawn, clipped to the frame
        qint64 maxOpcodes = qint64(1) << 20;
    };

    // Frame: an image of the frame at 72 dpi. Native: an extended version 2
    // picture drawn at its own resolution (within the bounds), the image's
    // dots per metre saying it; other pictures as Frame.
    enum class Resolution { Frame, Native };

    struct Result {
        QImage image;          // null when refused
        QRect frame;           // the picture's frame in its own coordinates (72 dpi)
        int version = 0;       // 1 or 2
        bool complete = false; // ended at its end opcode
        QString error;         // why it was refused, or why it ended early
    };

    static Result read(const QByteArray &data, const Limits &limits, Resolution resolution);
    static Result read(const QByteArray &data, const Limits &limits) { return read(data, limits, Resolution::Frame); }
    static Result read(const QByteArray &data) { return read(data, Limits(), Resolution::Frame); }
    // The image alone; null (and the reason) when refused.
    static QImage imageFromData(const QByteArray &data, QString *error = nullptr);
    // Where the picture starts in data: 0, 512 after a file header, or -1
    // when neither place begins a picture.
    static qsizetype pictureOffset(const QByteArray &data);
};

} // namespace platform
