/*
 * Supplies the answers an outline cell gives when its class overrides nothing, plus the shared
 * steps for binding, committing and placing a value. Binding writes both the object value and the
 * represented object, and the represented object is what later binds compare against. Height
 * questions fall through from the position-aware call to the width-only one and then to the
 * platform cell's size, so an override low in that chain changes the answers above it. The outline
 * view is reached through host interfaces, whose default behaviour is also defined here.
 */
#include "Editing/CVOutlineViewCellProtocol.h"

#include "Editing/CVLiveTextFieldCellDelegate.h"
#include "Editing/CVOutlineRowCellHost.h"
#include "Editing/CVOutlineViewCellHost.h"
#include "Extensions/Views/MouseTracking.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Base/VBErrors.h"
#include "Varn/Style/VSStyle.h"

#include <QWidget>

#include <cmath>
#include <typeinfo>

CVOutlineViewCellHost::~CVOutlineViewCellHost() = default;
CVOutlineRowCellHost::~CVOutlineRowCellHost() = default;
CVLiveTextFieldCellDelegate::~CVLiveTextFieldCellDelegate() = default;

// Walks from the view itself up through its parents, so the nearest enclosing host wins. A null
// view skips the loop and gives null.
CVOutlineViewCellHost *CVOutlineViewCellHost::containingOutlineView(QWidget *view)
{
    for (QWidget *w = view; w; w = w->parentWidget()) {
        if (auto *host = dynamic_cast<CVOutlineViewCellHost *>(w))
            return host;
    }
    return nullptr;
}

platform::Ref<VSStyle> CVOutlineViewCellHost::createStyleForItemColumn(CVItem *, CVTableColumn *)
{
    return nullptr;
}

CVOutlineViewCellProtocol *CVOutlineViewCellHost::dataCellPrototypeForColumn(CVTableColumn *) const
{
    return nullptr;
}

int CVOutlineViewCellHost::trackMouseDownUntilMouseMovesOffset(const platform::Event &event, QSizeF slop,
                                                               QPointF *offset)
{
    // The ext:: qualifier is needed: an unqualified call would find this member, which takes no
    // widget.
    return ext::trackMouseDownUntilMouseMovesOffset(outlineViewWidget(), event, slop, offset);
}

CVOutlineViewCellProtocol::~CVOutlineViewCellProtocol() = default;

CVObjectValue CVOutlineViewCellProtocol::representedValue() const
{
    return CVObjectValue::fromVariant(representedObject());
}

void CVOutlineViewCellProtocol::bindObjectValue(const CVObjectValue &value, VSStyle *baseStyle,
                                                VSAttributeMap *attributeMap)
{
    // Equality looks at the value alone, so rebinding an equal value with a different style or
    // attribute map changes nothing.
    if (value == representedValue())
        return;
    setObjectValue(value.toVariant());
    // An override of the styled binding must store the represented object itself, or the
    // comparison above will keep seeing the old value.
    if (optionalMessages() & BindsWithStyle)
        setRepresentedObjectBaseStyleAttributeMap(value, baseStyle, attributeMap);
    else
        setRepresentedObject(value.toVariant());
}

void CVOutlineViewCellProtocol::outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(CVOutlineViewCellHost *,
                                                                                            CVOutlineRowCellHost *,
                                                                                            bool, bool, bool)
{
}

void CVOutlineViewCellProtocol::drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view,
                                                             CVOutlineRowCellHost *, CVTableColumn *)
{
    drawWithFrameInView(painter, frame, view);
}

double CVOutlineViewCellProtocol::heightForWidthYPositionInOutlineView(double width, double, CVOutlineViewCellHost *)
{
    return heightForWidth(width);
}

double CVOutlineViewCellProtocol::heightForWidth(double width)
{
    // The huge height leaves the width as the only practical constraint on the measured size.
    return cellSizeForBounds(QRectF(0, 0, width, 1000000)).height();
}

double CVOutlineViewCellProtocol::heightWhenEmpty()
{
    return cellSize().height();
}

// Measures directly instead of calling heightForWidth, so overriding that method leaves the
// minimum used for page breaks unchanged.
double CVOutlineViewCellProtocol::minimumHeightForWidth(double width)
{
    return cellSizeForBounds(QRectF(0, 0, width, 1000000)).height();
}

double CVOutlineViewCellProtocol::firstLineCenterlineOffset(QRectF frame)
{
    return frame.height() / 2;
}

CVParsedValue CVOutlineViewCellProtocol::objectValueFromFieldEditor(platform::TextView *)
{
    return {};
}

CVParsedValue CVOutlineViewCellProtocol::objectValueFromString(const QString &)
{
    return {};
}

QString CVOutlineViewCellProtocol::stringForObjectValue(const CVObjectValue &)
{
    VBRejectUnusedImplementation(typeid(*this).name(), "stringForObjectValue");
}

// Formats into a local first, so a failure leaves the caller's string untouched. No value gives a
// null string without asking the cell, and string may be null to test only whether formatting
// works. Exceptions other than the platform's own still escape.
bool CVOutlineViewCellProtocol::formatObjectValueForCommit(const CVObjectValue &value, QString *string)
{
    try {
        const QString formatted = value.isNone() ? QString() : stringForObjectValue(value);
        if (string)
            *string = formatted;
        return true;
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Editing ended without storing: %1: %2").arg(e.name(), e.reason()));
        return false;
    }
}

int CVOutlineViewCellProtocol::shouldTrackMouseFromPointInViewCellFrame(QPointF, QWidget *, QRectF)
{
    return CVCellShouldSelectRows;
}

CVCellTrackingResult CVOutlineViewCellProtocol::trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &,
                                                                                         QWidget *, QRectF, QPointF *,
                                                                                         CVTableColumn *)
{
    return CVCellTrackingNothing;
}

platform::Ref<CVHover> CVOutlineViewCellProtocol::createHoverForPointInRectOfView(QPointF, QRectF, QWidget *)
{
    return nullptr;
}

void CVOutlineViewCellProtocol::rowDidLayoutCellInRectColumn(CVOutlineRowCellHost *, QRectF, CVTableColumn *) {}

void CVOutlineViewCellProtocol::rowWillStopDisplayingCell(CVOutlineRowCellHost *) {}

double CVOutlineViewCellProtocol::adjustPageBreakPositionInRectSkipTail(double proposedY, QRectF frame, bool)
{
    // With a frame top of 100 and a minimum height of 20, a break at 130 stays, while one at 115
    // would leave only 15 and moves up to 100.
    if (proposedY - frame.y() >= minimumHeightForWidth(frame.width()))
        return proposedY;
    // The smaller value keeps a break already above the frame where it is, so a break never moves
    // down.
    return std::min(proposedY, frame.y());
}

_CVMeasureRange CVOutlineViewCellProtocol::measureViewRangeInViewCellFrame(QWidget *, QWidget *, QRectF frame)
{
    return {frame.x(), frame.width()};
}

void CVOutlineViewCellProtocol::setRepresentedObjectBaseStyleAttributeMap(const CVObjectValue &value, VSStyle *,
                                                                          VSAttributeMap *)
{
    setRepresentedObject(value.toVariant());
}

QVariant CVOutlineViewCellProtocol::accessibilityAttributeValueForParameterInViewCellFrame(const QString &,
                                                                                          const QVariant &, QWidget *,
                                                                                          QRectF)
{
    return {};
}

double CVOutlineViewCellProtocol::firstLineCenteredY(QRectF frame, double height, double centerlineOffset)
{
    // Within 2 points of the middle, centre in the whole frame (the 0.01 keeps
    // odd leftovers rounding up the same way everywhere).
    if (std::fabs(frame.height() * 0.5 - centerlineOffset) <= 2)
        return frame.y() + std::rint((frame.height() - height) * 0.5 - 0.01);
    // A 60-point frame with its first line centred at 9 puts a 12-point element 3 below the top.
    // An element taller than twice the offset starts above the frame.
    return frame.y() + std::rint(centerlineOffset - height * 0.5);
}

QRectF CVOutlineViewCellProtocol::firstLineCenteredFrame(QRectF frame, QSizeF cellSize, double centerlineOffset)
{
    // Only the leftover is rounded, so a fractional frame origin is kept. A cell wider than the
    // frame overhangs on both sides, as its size is never reduced.
    const double x = frame.x() + std::rint((frame.width() - cellSize.width()) / 2);
    return QRectF(x, firstLineCenteredY(frame, cellSize.height(), centerlineOffset), cellSize.width(),
                  cellSize.height());
}
