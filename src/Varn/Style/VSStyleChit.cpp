// Chits: the small swatches that stand for a style in lists and row margins.
#include "Varn/Style/VSStyle.h"

#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

QSize VSStyle::bestMultipleChitSize()
{
    return QSize(14, 14);
}

QImage VSStyle::chitWithSize(const QSize &size) const
{
    // Each side is held between 1 and 512 pixels, so an empty size still gives an image that can
    // be painted on: 0 x 600 becomes 1 x 512.
    const QSize bounded(std::clamp(size.width(), 1, 512), std::clamp(size.height(), 1, 512));
    QImage image(bounded, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The half-pixel inset puts the one-pixel outline on pixel centres, so antialiasing does not
    // spread it over two rows. A 14 x 14 chit gets a frame from 0.5 to 13.5.
    const QRectF frame(0.5, 0.5, bounded.width() - 1.0, bounded.height() - 1.0);
    const QColor background = valueForAttribute(VSBackgroundColorStyleAttribute).value<QColor>();
    // A missing or fully transparent background is painted white; a partly transparent one is
    // kept.
    painter.fillRect(frame, background.isValid() && background.alpha() > 0 ? background : QColor(Qt::white));
    painter.setPen(QColor(0, 0, 0, 96));
    painter.drawRect(frame);

    QFont font = fontWithAttributeMap(nullptr);
    // The sample letter fills most of the chit whatever the style's size.
    font.setPointSizeF(std::max(1.0, bounded.height() * 0.7));
    const auto *underline = static_cast<const VSEnumStyleAttribute *>(VSUnderlineStyleStyleAttribute.get());
    const auto *strike = static_cast<const VSEnumStyleAttribute *>(VSStrikethroughStyleStyleAttribute.get());
    font.setUnderline(underline->enumValueForValue(valueForAttribute(underline)) != 0);
    font.setStrikeOut(strike->enumValueForValue(valueForAttribute(strike)) != 0);
    painter.setFont(font);
    QColor fill = valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>();
    if (!fill.isValid())
        fill = Qt::black;
    const double strokeWidth = valueForAttribute(VSFontStrokeWidthStyleAttribute).toDouble();
    // The sign of the width picks the look: 3 draws a hollow letter, -3 a filled letter with an
    // outline, and 0 plain text. The size of the width is not used, as the pen is 1 wide in either
    // outlined case.
    if (strokeWidth != 0) {
        QPainterPath path;
        path.addText(0, 0, font, QStringLiteral("A"));
        // The path was laid out from a baseline at the origin, so it is centred by its real
        // bounding box.
        const QRectF box = path.boundingRect();
        path.translate(frame.center() - box.center());
        QColor stroke = valueForAttribute(VSFontStrokeColorStyleAttribute).value<QColor>();
        if (!stroke.isValid())
            stroke = fill;
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(strokeWidth < 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
        painter.drawPath(path);
    } else {
        painter.setPen(fill);
        painter.drawText(frame, Qt::AlignCenter, QStringLiteral("A"));
    }
    painter.end();
    return image;
}
