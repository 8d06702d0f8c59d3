/*
 * Draws the checkbox image for a state held in the cell's object value, and toggles that state on
 * a click. Drawing, hit testing and tracking compute the image rectangle in the same way, so the
 * clickable area is the drawn one. A click is first offered to
 * shouldTrackMouseFromPointInViewCellFrame(), then tracked; the cell changes its own value and
 * leaves storing it to the caller.
 */
#include "Editing/CVCheckboxCell.h"

#include "Extensions/Views/ViewExtensions.h"
#include "Varn/AppKit/VAImage.h"

#include <QPainter>

#include <cmath>

CVCheckboxCell::CVCheckboxCell()
{
    setAllowsMixedState(true);
    setCheckState(Unchecked);
}

CVCheckboxCell::~CVCheckboxCell() = default;

platform::Ref<platform::Cell> CVCheckboxCell::copy() const
{
    return platform::Ref<platform::Cell>::adopt(new CVCheckboxCell(*this));
}

VAImage *CVCheckboxCell::checkedImage()
{
    // Looked up once and shared by all cells; a null result is kept as well, so users of the image
    // test for it.
    static VAImage *image = VAImage::imageNamedInBundle(QStringLiteral("Checked"));
    return image;
}

VAImage *CVCheckboxCell::uncheckedImage()
{
    static VAImage *image = VAImage::imageNamedInBundle(QStringLiteral("Unchecked"));
    return image;
}

VAImage *CVCheckboxCell::mixedImage()
{
    static VAImage *image = VAImage::imageNamedInBundle(QStringLiteral("Mixed"));
    return image;
}

int CVCheckboxCell::checkState() const
{
    return CVObjectValue::fromVariant(objectValue()).checkboxState();
}

void CVCheckboxCell::setCheckState(int state)
{
    setObjectValue(CVObjectValue::checkbox(state).toVariant());
}

QSizeF CVCheckboxCell::cellSizeForBounds(QRectF) const
{
    VAImage *image = checkedImage();
    return image ? image->size() : QSizeF(12, 12);
}

QRectF CVCheckboxCell::checkboxRectForFrame(QRectF frame) const
{
    // In a row taller than the cell the box stays in the top band instead of moving to the middle
    // of the row.
    return QRectF(frame.x(), frame.y(), frame.width(), cellSize().height());
}

QRectF CVCheckboxCell::imageRectForBounds(QRectF bounds) const
{
    const QSizeF size = cellSize();
    // Rounding down keeps the offset whole: a 13 point image in a width of 20 starts 3 points in,
    // not 3.5. In a width of 10 the offset is -2, so the image overhangs both sides.
    return QRectF(bounds.x() + std::floor((bounds.width() - size.width()) * 0.5),
                  bounds.y() + std::floor((bounds.height() - size.height()) * 0.5), size.width(), size.height());
}

void CVCheckboxCell::drawWithFrameInView(QPainter *painter, QRectF frame, QWidget *view)
{
    drawWithFrameInViewRowColumn(painter, frame, view, nullptr, nullptr);
}

void CVCheckboxCell::drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view,
                                                  CVOutlineRowCellHost *, CVTableColumn *)
{
    if (!painter)
        return;
    if (view)
        setControlView(view);
    VAImage *image = nullptr;
    switch (checkState()) {
    case Mixed:
        image = mixedImage();
        break;
    case Checked:
        image = checkedImage();
        break;
    case NoState:
        return;
    default:
        // A state outside the enum is drawn as unchecked.
        image = uncheckedImage();
        break;
    }
    if (!image)
        return;
    const QRectF rect = imageRectForBounds(checkboxRectForFrame(frame));
    // On paper the vector form prints at full strength; the animation's opacity is the screen's.
    const double opacity = ext::isDrawingToScreen(painter) ? m_animationParameter : 1.0;
    image->drawFlippedInRectFromRect(painter, rect, QRectF(), QPainter::CompositionMode_SourceOver, opacity);
}

int CVCheckboxCell::shouldTrackMouseFromPointInViewCellFrame(QPointF point, QWidget *, QRectF frame)
{
    if (checkState() == NoState || !imageRectForBounds(checkboxRectForFrame(frame)).contains(point))
        return CVCellShouldSelectRows;
    return CVCellShouldTrackMouse;
}

CVCellTrackingResult CVCheckboxCell::trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &event,
                                                                              QWidget *view, QRectF frame, QPointF *,
                                                                              CVTableColumn *)
{
    const QRectF hit = imageRectForBounds(checkboxRectForFrame(frame));
    // Mixed goes to Checked, as does any state but Checked itself. NoState would too, so the
    // caller must have asked shouldTrackMouseFromPointInViewCellFrame() first. The answer below is
    // the same whether or not the state changed.
    if (trackMouseInRectOfViewUntilMouseUp(event, hit, view, true))
        setCheckState(checkState() == Checked ? Unchecked : Checked);
    return CVCellTrackingActed;
}
