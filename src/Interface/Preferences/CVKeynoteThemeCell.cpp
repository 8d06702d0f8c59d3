/*
 * Draws one theme preview as a picture on a shadowed white card with its title centred below, and
 * reports the size a grid must give it. Title and on/off state sit in the base class, while
 * picture, theme and title size are kept here. The matrix fills its grid through copy(), so a new
 * cell starts with whatever its prototype carries.
 */
#include "Interface/Preferences/CVKeynoteThemeCell.h"

#include "Exporting/Keynote/CVKeynoteTheme.h"
#include "Extensions/Views/DrawingUtilities.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextOption>

#include <cmath>

CVKeynoteThemeCell::CVKeynoteThemeCell()
    : platform::Cell(QImage())
{
}

CVKeynoteThemeCell::~CVKeynoteThemeCell() = default;

platform::Ref<platform::Cell> CVKeynoteThemeCell::copy() const
{
    // Fields are carried over one by one, so a field added to the class must be added here too or
    // copies lose it.
    auto cell = platform::make<CVKeynoteThemeCell>();
    cell->setTitle(title());
    cell->setState(state());
    cell->m_image = m_image;
    cell->m_theme = m_theme;
    cell->m_small = m_small;
    return cell;
}

void CVKeynoteThemeCell::setTheme(CVKeynoteTheme *theme) { m_theme = theme; }

QFont CVKeynoteThemeCell::titleFont(bool small)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(small ? 11 : 12);
    return font;
}

QSizeF CVKeynoteThemeCell::cellSize() const
{
    // The line height is rounded up: 14.2 counts as 15 and gives a cell of 124 x 117.
    const qreal lineHeight = std::ceil(QFontMetricsF(titleFont(m_small)).height());
    return QSizeF(PreviewWidth, 94 + 8 + lineHeight);
}

void CVKeynoteThemeCell::drawInteriorWithFrameInView(QPainter *painter, QRectF frame, QWidget *)
{
    if (m_image.isNull())
        return;
    // Size in points, not pixels: a 240 x 180 image with a device pixel ratio of 2 takes 120 x 90.
    const QSizeF imageSize = m_image.deviceIndependentSize();
    const QRectF imageRect(frame.x() + 2, frame.y() + 1, imageSize.width(), imageSize.height());

    platform::GraphicsContext context(painter);
    // The shadow is set between save and restore so that it falls from the white card alone, not
    // from the picture, frame and title drawn later.
    static const CVShadowSettings shadow = CVShadowSettingsCreateWithAlpha(0, 1, 2, 2.0 / 3.0);
    context.saveGState();
    CVStartShadowing(context, &shadow);
    context.beginPath();
    context.addRect(imageRect);
    context.fillPath(Qt::white);
    context.restoreGState();

    painter->save();
    painter->drawImage(imageRect, m_image);
    // The 2-point pen is centred on the picture's edge and reaches one point outside it, which the
    // 1-point top offset just holds.
    if (state() == OnState) {
        QPen pen(Qt::yellow, 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(imageRect);
    }
    painter->restore();

    const qreal titleTop = imageRect.bottom() + 5;
    painter->save();
    painter->setFont(titleFont(m_small));
    painter->setPen(Qt::black);
    QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    painter->drawText(QRectF(frame.x(), titleTop, frame.width(), frame.bottom() - titleTop), title(), option);
    painter->restore();
}
