/*
 * Composes one outline row cell from a handle, a status checkbox, an optional heading and a title
 * cell, laid out left to right after the row's margin. The title cell holds the editable content,
 * so values, fonts, editing and most measuring are forwarded to it with the rectangle left over by
 * the gutter. Drawing, measuring, hit testing and hovering share the same rectangle helpers, which
 * keeps what is seen and what is clicked in step. For the mouse, the hit test first stores the
 * area under the point in the cell's tag, and the tracking call then acts on that tag.
 */
#include "Editing/CVOutlineCell.h"

#include "Editing/CVCheckboxCell.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVOutlineCellHandles.h"
#include "Editing/CVOutlineRowCellHost.h"
#include "Editing/CVRowStylesCell.h"
#include "Editing/CVOutlineViewCellHost.h"
#include "Extensions/Views/ViewExtensions.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Text/TextContainer.h"
#include "Varn/AppKit/VAImage.h"
#include "Varn/Base/VBErrors.h"
#include "Varn/Style/VSStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// One floor for the whole program, not per cell. It enters heightWhenEmpty only when drawing to
// the screen, and 0 adds nothing.
double s_rowStylesMinimumHeight = 0;

constexpr double MinimumEmptyHeight = 16;
// Distance the pointer may move, in each direction, before a press on the handle or checkbox turns
// into a drag.
constexpr double HandleSlop = 5;

} // namespace

CVOutlineCell::CVOutlineCell()
    : m_checkboxCell(platform::make<CVCheckboxCell>()),
      m_titleCell(platform::make<CVLiveTextFieldCell>(QString())),
      m_handles(CVOutlineCellHandles::defaultOutlineHandles())
{
}

// The copy points at the same row and the same handles but gets its own checkbox and title cells
// below, so state set on one cell doesn't show in the other. The hover base starts fresh. The
// heading cell is not copied, and its size is left empty to match, so a copy has no heading until
// setHeading is called on it.
CVOutlineCell::CVOutlineCell(const CVOutlineCell &other)
    : CVOutlineViewCellProtocol(other),
      CVHoverTarget(),
      m_row(other.m_row),
      m_handles(other.m_handles),
      m_actualHeadingSize(),
      m_headingRenderingWidth(other.m_headingRenderingWidth),
      m_shouldDrawFolded(other.m_shouldDrawFolded),
      m_isHoveringOverHandle(other.m_isHoveringOverHandle),
      m_drawHighlighted(other.m_drawHighlighted),
      m_handleDrawingMode(other.m_handleDrawingMode),
      m_shouldDrawTitle(other.m_shouldDrawTitle),
      m_animationParameter(other.m_animationParameter)
{
    // Copied without a null test: the constructor always makes a checkbox cell, while the title
    // cell can be set to null.
    m_checkboxCell = platform::static_ref_cast<CVCheckboxCell>(other.m_checkboxCell->copy());
    if (other.m_titleCell)
        m_titleCell = platform::static_ref_cast<CVOutlineViewCellProtocol>(other.m_titleCell->copy());
}

CVOutlineCell::~CVOutlineCell() = default;

platform::Ref<platform::Cell> CVOutlineCell::copy() const
{
    return platform::Ref<platform::Cell>::adopt(new CVOutlineCell(*this));
}

platform::Ref<CVLiveTextFieldCell> CVOutlineCell::makeHeadingCell() const
{
    return platform::make<CVLiveTextFieldCell>(QString());
}

void CVOutlineCell::setTitleCell(CVOutlineViewCellProtocol *cell)
{
    m_titleCell = cell;
}

void CVOutlineCell::setHandles(CVOutlineCellHandles *handles)
{
    m_handles = handles;
}

double CVOutlineCell::rowStylesMinimumHeight()
{
    return s_rowStylesMinimumHeight;
}

void CVOutlineCell::setRowStylesMinimumHeight(double height)
{
    s_rowStylesMinimumHeight = height;
}

QSizeF CVOutlineCell::checkboxCellSize()
{
    // Measured once from a throwaway cell, so geometry can ask for it often at no cost. All rows
    // use this one size.
    static const QSizeF size = platform::make<CVCheckboxCell>()->cellSize();
    return size;
}

CVOutlineViewCellHost *CVOutlineCell::rowOutlineView() const
{
    return m_row ? m_row->outlineView() : nullptr;
}

CVOutlineViewCellHost *CVOutlineCell::outlineViewFor(QWidget *view) const
{
    // The expand animation draws in a view of its own: then the row's view.
    if (CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(view))
        return host;
    return rowOutlineView();
}

// ---- Set-up and values

void CVOutlineCell::setTitleCellVerticalAlignment(int alignment)
{
    // The title may be another kind of cell, which has no such alignment; the call then does
    // nothing.
    if (auto *title = dynamic_cast<CVLiveTextFieldCell *>(m_titleCell.get()))
        title->setVerticalAlignment(alignment);
}

void CVOutlineCell::setShouldDrawFolded(bool folded)
{
    // Only a change is passed on, and only to a title cell that lists DrawsFolded among its
    // optional messages.
    if (folded == m_shouldDrawFolded)
        return;
    m_shouldDrawFolded = folded;
    if (m_titleCell && (m_titleCell->optionalMessages() & DrawsFolded))
        m_titleCell->setShouldDrawFolded(folded);
}

void CVOutlineCell::setHeading(const QString &heading)
{
    // The old heading goes first, so empty text leaves neither a cell nor a size and the geometry
    // counts no heading.
    m_headingCell = nullptr;
    m_actualHeadingSize = QSizeF();
    if (heading.isEmpty())
        return;
    m_headingCell = makeHeadingCell();
    // Without this the padding of the text container would be counted in the measured width.
    m_headingCell->textContainer()->setLineFragmentPadding(0);
    m_headingCell->setRepresentedObjectBaseStyleAttributeMap(CVObjectValue(platform::make<CVTextStorage>(heading)),
                                                            nullptr, nullptr);
    // The returned height is not used. The call gives the heading the row's outline view and a
    // width large enough to keep ordinary headings on one line before its size is asked for.
    m_headingCell->heightForWidthYPositionInOutlineView(1000000, 0, rowOutlineView());
    QSizeF size = m_headingCell->cellSizeForBounds(QRectF(0, 0, 1000000, 1000000));
    // Text 30 wide is stored as 34, while an empty measurement stays 0. headingRectForBoundsInView
    // relies on this widened size when it places the heading.
    if (size.width() != 0)
        size.setWidth(size.width() + 4);
    m_actualHeadingSize = size;
}

QString CVOutlineCell::heading() const
{
    return m_headingCell ? m_headingCell->stringValue() : QString();
}

void CVOutlineCell::setCheckState(int state)
{
    m_checkboxCell->setCheckState(state);
}

int CVOutlineCell::checkState() const
{
    return m_checkboxCell->checkState();
}

void CVOutlineCell::setAnimationParameter(double opacity)
{
    // Opacity is kept as 0 to 255 and divided by 255 again when the handle is drawn; values
    // outside 0 to 1 are clamped. For 0.5 the product 127.5 is rounded to 128. The checkbox
    // receives the opacity as given.
    if (opacity < 0)
        m_animationParameter = 0;
    else if (opacity >= 1)
        m_animationParameter = 255;
    else
        m_animationParameter = int(std::rint(opacity * 255));
    m_checkboxCell->setAnimationParameter(opacity);
}

void CVOutlineCell::hoverInvalidated(unsigned tag)
{
    // Undoes the flag set by createHoverForPointInRectOfView, so in HandleOnHover mode the next
    // draw leaves the handle out.
    if (tag == HandleArea)
        m_isHoveringOverHandle = false;
    // Leaving a chit takes its bubble away; the next chit arms its own.
    if (tag == StylesArea)
        CVRowStylesCell::clearDragIndicator();
}

// Accepts only an empty value, which clears the stored one; anything else is reported. Real values
// come in through setRepresentedObjectBaseStyleAttributeMap, which also carries the style the
// title needs.
void CVOutlineCell::setRepresentedObject(const QVariant &object)
{
    if (object.isValid() && !object.isNull() && !CVObjectValue::fromVariant(object).isNone())
        VBRejectUnusedImplementation("CVOutlineCell", "setRepresentedObject:");
    platform::Cell::setRepresentedObject(QVariant());
}

void CVOutlineCell::setRepresentedObjectBaseStyleAttributeMap(const CVObjectValue &value, VSStyle *baseStyle,
                                                              VSAttributeMap *attributeMap)
{
    // Calls the base class by name, since this class's own setRepresentedObject rejects values.
    // The value is stored here even when there is no title cell.
    platform::Cell::setRepresentedObject(value.toVariant());
    if (!m_titleCell)
        return;
    // A title cell that doesn't list BindsWithStyle gets the bare value, and the style and
    // attribute map are dropped.
    if (m_titleCell->optionalMessages() & BindsWithStyle)
        m_titleCell->setRepresentedObjectBaseStyleAttributeMap(value, baseStyle, attributeMap);
    else
        m_titleCell->setRepresentedObject(value.toVariant());
}

// These accessors keep nothing of their own. Without a title cell the getters give empty values or
// the base cell's font and alignment, and the setters do nothing.
QVariant CVOutlineCell::objectValue() const { return m_titleCell ? m_titleCell->objectValue() : QVariant(); }
void CVOutlineCell::setObjectValue(const QVariant &value) { if (m_titleCell) m_titleCell->setObjectValue(value); }
QString CVOutlineCell::stringValue() const { return m_titleCell ? m_titleCell->stringValue() : QString(); }
platform::AttributedString CVOutlineCell::attributedStringValue() const
{
    return m_titleCell ? m_titleCell->attributedStringValue() : platform::AttributedString();
}
QFont CVOutlineCell::font() const { return m_titleCell ? m_titleCell->font() : Cell::font(); }
void CVOutlineCell::setFont(const QFont &font) { if (m_titleCell) m_titleCell->setFont(font); }
platform::TextAlignment CVOutlineCell::alignment() const
{
    return m_titleCell ? m_titleCell->alignment() : Cell::alignment();
}
void CVOutlineCell::setAlignment(platform::TextAlignment alignment)
{
    if (m_titleCell)
        m_titleCell->setAlignment(alignment);
}
bool CVOutlineCell::isEditable() const { return m_titleCell && m_titleCell->isEditable(); }
void CVOutlineCell::setEditable(bool editable) { if (m_titleCell) m_titleCell->setEditable(editable); }

void CVOutlineCell::setDelegate(CVLiveTextFieldCellDelegate *delegate)
{
    // Setting goes by the title's advertised messages, whereas the getter below answers only for a
    // CVLiveTextFieldCell and gives null for other title kinds.
    if (m_titleCell && (m_titleCell->optionalMessages() & HasDelegate))
        m_titleCell->setDelegate(delegate);
}

CVLiveTextFieldCellDelegate *CVOutlineCell::delegate() const
{
    auto *title = dynamic_cast<CVLiveTextFieldCell *>(m_titleCell.get());
    return title ? title->delegate() : nullptr;
}

platform::TextContainer *CVOutlineCell::textContainer() const
{
    auto *title = dynamic_cast<CVLiveTextFieldCell *>(m_titleCell.get());
    return title ? title->textContainer() : nullptr;
}

CVLayoutManager *CVOutlineCell::layoutManager() const
{
    auto *title = dynamic_cast<CVLiveTextFieldCell *>(m_titleCell.get());
    return title ? title->layoutManager() : nullptr;
}

// ---- Geometry

double CVOutlineCell::leftMarginInView(CVOutlineViewCellHost *view) const
{
    // A missing view or row counts as 0. A view margin of 10 and an indentation of 40 give 50.
    return (view ? view->leftMarginWidth() : 0) + (m_row ? m_row->indentation() : 0);
}

// Everything left of the title. With a left margin of 50, a handle 16 wide and a checkbox 14 wide
// it is 50 + 16 + 1 + 14 = 81, plus the heading's rendering width. The single point between handle
// and checkbox is added only when both are there. It must add up the same way as
// _checkboxRectForBoundsInView, or the title would overlap the checkbox.
double CVOutlineCell::gutterWidthInView(CVOutlineViewCellHost *view) const
{
    const bool hasHandle = m_handleDrawingMode != HandleNever;
    double width = leftMarginInView(view);
    if (hasHandle)
        width += m_handles->rowHandleSize().width();
    if (m_row && m_row->shouldDrawStatus())
        width += (hasHandle ? 1 : 0) + checkboxCellSize().width();
    return width + m_headingRenderingWidth;
}

double CVOutlineCell::handleCenterXOffsetInView(CVOutlineViewCellHost *view) const
{
    if (m_handleDrawingMode == HandleNever)
        return leftMarginInView(view);
    // Rounded up to a whole number: a handle 15 wide has its centre 8 past the margin, not 7.5.
    return leftMarginInView(view) + std::ceil(m_handles->rowHandleSize().width() * 0.5);
}

QRectF CVOutlineCell::_leftMarginRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view) const
{
    return QRectF(bounds.x(), bounds.y(), leftMarginInView(view), bounds.height());
}

double CVOutlineCell::firstLineY(QRectF bounds, double height)
{
    // Centres a piece of the given height on the title's first line rather than on the whole cell,
    // so handle and checkbox stay beside the first line when the title wraps.
    return firstLineCenteredY(bounds, height, firstLineCenterlineOffset(bounds));
}

QRectF CVOutlineCell::_handleRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view)
{
    // With HandleNever the rectangle has no width or height but still sits at the left margin.
    const QSizeF size = m_handleDrawingMode == HandleNever ? QSizeF(0, 0) : m_handles->rowHandleSize();
    // A tall handle is never placed above the cell.
    const double y = std::max(firstLineY(bounds, size.height()), bounds.y());
    return QRectF(bounds.x() + leftMarginInView(view), y, size.width(), size.height());
}

QRectF CVOutlineCell::_checkboxRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view)
{
    // A row without a status gets an empty rectangle at the origin, not inside the bounds, so
    // callers have to check the status or the emptiness before using its position.
    if (!m_row || !m_row->shouldDrawStatus())
        return QRectF(0, 0, 0, 0);
    const QSizeF size = checkboxCellSize();
    double x = bounds.x() + leftMarginInView(view);
    if (m_handleDrawingMode != HandleNever)
        x += m_handles->rowHandleSize().width() + 1;
    return QRectF(x, firstLineY(bounds, size.height()), size.width(), size.height());
}

QRectF CVOutlineCell::headingRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view)
{
    const double c = firstLineCenterlineOffset(bounds);
    // The heading ends 2 past the gutter's edge: with a gutter of 81 and a stored width of 34 it
    // starts at 81 - 32 = 49 and ends at 83.
    const double x = bounds.x() + gutterWidthInView(view) - (m_actualHeadingSize.width() - 2);
    // The first line's centre is measured from the top of the bounds. With a centre at 9, a
    // heading 14 high starts 2 down; one 24 high would start 3 above the cell and is held at the
    // top.
    const double y = std::max(bounds.y() + std::rint(c - m_actualHeadingSize.height() * 0.5), bounds.y());
    return QRectF(QPointF(x, y), m_actualHeadingSize);
}

QRectF CVOutlineCell::_titleRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view) const
{
    // Keeps the title's width from going negative in a narrow column: a gutter of 81 in bounds 60
    // wide is cut to 60 and leaves a title of width 0 at the right edge.
    const double gutter = std::min(gutterWidthInView(view), bounds.width());
    const double x = bounds.x() + gutter;
    double height = bounds.height();
    // Bounds without a height borrow one from the style for the item, less 1, so a text height of
    // 17 gives 16. Without a view, a row or a style the height stays 0.
    if (height == 0 && view && m_row) {
        if (VSStyle *style = view->styleForItemDepth(m_row->item(), 0))
            height = style->textHeight() - 1;
    }
    return QRectF(x, bounds.y(), bounds.right() - x, height);
}

QRectF CVOutlineCell::titleRectForBounds(QRectF bounds) const
{
    // No view is passed in here, so the margin comes from the row's own outline view.
    return _titleRectForBoundsInView(bounds, rowOutlineView());
}

QSizeF CVOutlineCell::cellSizeForBounds(QRectF bounds) const
{
    CVOutlineViewCellHost *view = rowOutlineView();
    const double gutter = std::min(gutterWidthInView(view), std::max(bounds.width(), 0.0));
    const QRectF rest(bounds.x() + gutter, bounds.y(), bounds.width() - gutter, bounds.height());
    const QSizeF title = m_titleCell ? m_titleCell->cellSizeForBounds(rest) : QSizeF();
    // The checkbox height counts even for a row that shows no status, so turning the status on
    // doesn't change this height.
    const double height = std::max({title.height(), checkboxCellSize().height(), m_actualHeadingSize.height()});
    return QSizeF(gutter + title.width(), height);
}

QRectF CVOutlineCell::editorFrameForRect(QRectF frame)
{
    const QRectF title = titleRectForBounds(frame);
    return m_titleCell ? m_titleCell->editorFrameForRect(title) : title;
}

// ---- Protocol

void CVOutlineCell::outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(CVOutlineViewCellHost *view,
                                                                                CVOutlineRowCellHost *,
                                                                                bool rowSelected, bool highlightCell,
                                                                                bool isEditingCell)
{
    // The highlight is remembered for choosing the handle image in the draw that follows. The
    // parts are told about this cell's own m_row, not the row passed in, and each has to hear of
    // it before it is drawn.
    m_drawHighlighted = highlightCell;
    m_checkboxCell->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(view, m_row, rowSelected,
                                                                                 highlightCell, isEditingCell);
    if (m_titleCell)
        m_titleCell->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(view, m_row, rowSelected,
                                                                                  highlightCell, isEditingCell);
    if (m_headingCell)
        m_headingCell->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(view, m_row, rowSelected,
                                                                                    highlightCell, isEditingCell);
}

void CVOutlineCell::drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view,
                                                 CVOutlineRowCellHost *, CVTableColumn *column)
{
    if (!painter)
        return;
    CVOutlineViewCellHost *host = outlineViewFor(view);
    // The style shelf replaces everything else while the view draws it.
    if (host && host->currentlyDrawingRowStyles()) {
        _drawRowStylesInView(painter, frame, host);
        return;
    }
    const bool onScreen = ext::isDrawingToScreen(painter);

    // In HandleOnHover mode the handle shows only while the hover flag is set; its space in the
    // gutter is kept either way, so the title doesn't shift.
    const bool showHandle = m_handleDrawingMode == HandleAlways
                            || (m_handleDrawingMode == HandleOnHover && m_isHoveringOverHandle);
    const QRectF handleRect = _handleRectForBoundsInView(frame, host);
    // A part that would reach past the frame's right edge is left out whole instead of being cut.
    // A handle ending at 66 in a frame ending at 60 is not drawn; checkbox and heading follow the
    // same rule.
    if (showHandle && handleRect.right() <= frame.right()) {
        int type = CVOutlineCellHandles::LeafHandle;
        // Only the screen shows whether a row is expanded; other output keeps the leaf handle for
        // every row.
        if (onScreen && m_row && m_row->isExpandable())
            type = m_row->isExpanded() ? CVOutlineCellHandles::ExpandedHandle : CVOutlineCellHandles::CollapsedHandle;
        VAImage *printer = onScreen ? nullptr : m_handles->printerImageType(type);
        // The printer image fills the handle rectangle. Without one, the screen image is used at
        // its own size from the same corner, faded by the animation parameter.
        if (printer) {
            printer->drawFlippedInRectFromRect(painter, handleRect);
        } else if (VAImage *image = m_handles->handleImageTypeHighlighted(type, m_drawHighlighted)) {
            image->drawFlippedInRectFromRect(painter, QRectF(handleRect.topLeft(), image->size()), QRectF(),
                                             QPainter::CompositionMode_SourceOver, m_animationParameter / 255.0);
        }
    }

    const QRectF checkboxRect = _checkboxRectForBoundsInView(frame, host);
    // The status test is needed beside the edge test, because the empty rectangle of a row without
    // status would pass the latter in a frame with a right edge of 0 or more.
    if (m_row && m_row->shouldDrawStatus() && checkboxRect.right() <= frame.right())
        m_checkboxCell->drawWithFrameInViewRowColumn(painter, checkboxRect, view, m_row, column);

    if (m_headingCell) {
        const QRectF headingRect = headingRectForBoundsInView(frame, host);
        if (headingRect.right() <= frame.right())
            m_headingCell->drawWithFrameInViewRowColumn(painter, headingRect, view, m_row, column);
    }

    if (m_shouldDrawTitle && m_titleCell) {
        const QRectF title = _titleRectForBoundsInView(frame, host);
        // The clip is intersected with the one already set, so the title can't draw outside what
        // the caller allowed. The title cell is asked again after drawing and has to give the same
        // answer, since save and restore must pair up.
        if (m_titleCell->requiresClippingRect()) {
            painter->save();
            painter->setClipRect(title, Qt::IntersectClip);
        }
        m_titleCell->drawWithFrameInViewRowColumn(painter, title, view, m_row, column);
        if (m_titleCell->requiresClippingRect())
            painter->restore();
    }
}

bool CVOutlineCell::requiresClippingRect() const
{
    return m_titleCell && m_titleCell->requiresClippingRect();
}

// The tallest of heading, handle, title and, on screen only, the style floor, but at least 16.
// Heading 14, handle 18 and title 15 give 18; without a handle they give 16.
double CVOutlineCell::heightWhenEmpty()
{
    double height = m_actualHeadingSize.height();
    if (m_handleDrawingMode != HandleNever)
        height = std::max(height, m_handles->rowHandleSize().height());
    CVOutlineViewCellHost *view = rowOutlineView();
    const bool onScreen = view ? view->isDrawingToScreen() : ext::isDrawingToScreen();
    if (onScreen)
        height = std::max(height, s_rowStylesMinimumHeight);
    if (m_titleCell)
        height = std::max(height, m_titleCell->heightWhenEmpty());
    return std::max(height, MinimumEmptyHeight);
}

double CVOutlineCell::heightForWidthYPositionInOutlineView(double width, double yPosition,
                                                           CVOutlineViewCellHost *view)
{
    const double empty = heightWhenEmpty();
    if (!m_titleCell)
        return empty;
    // Uses the same title rectangle as drawing, so the text is measured at the width it is drawn
    // in: a width of 300 with a gutter of 81 leaves 219. The large height only avoids the
    // zero-height case, and just the width is read.
    const double titleWidth = _titleRectForBoundsInView(QRectF(0, 0, width, 1000000), view).width();
    return std::max(empty, m_titleCell->heightForWidthYPositionInOutlineView(titleWidth, yPosition, view));
}

double CVOutlineCell::minimumHeightForWidth(double width)
{
    const double empty = heightWhenEmpty();
    if (!m_titleCell)
        return empty;
    // The same measure as above, but with the row's own view for the margin because the caller
    // passes none.
    const double titleWidth = _titleRectForBoundsInView(QRectF(0, 0, width, 1000000), rowOutlineView()).width();
    return std::max(empty, m_titleCell->minimumHeightForWidth(titleWidth));
}

double CVOutlineCell::firstLineCenterlineOffset(QRectF frame)
{
    // The title gets the whole frame, not its own part of it. Without a title the line is taken to
    // be in the middle, 10 down for a height of 20.
    return m_titleCell ? m_titleCell->firstLineCenterlineOffset(frame) : frame.height() / 2;
}

CVParsedValue CVOutlineCell::objectValueFromFieldEditor(platform::TextView *fieldEditor)
{
    return m_titleCell ? m_titleCell->objectValueFromFieldEditor(fieldEditor) : CVParsedValue();
}

CVParsedValue CVOutlineCell::objectValueFromString(const QString &string)
{
    return m_titleCell ? m_titleCell->objectValueFromString(string) : CVParsedValue();
}

QString CVOutlineCell::stringForObjectValue(const CVObjectValue &value)
{
    if (!m_titleCell)
        return CVOutlineViewCellProtocol::stringForObjectValue(value);
    return m_titleCell->stringForObjectValue(value);
}

// The areas are tried in a fixed order: margin, handle, style chits, checkbox, title. The first
// hit sets the tag that trackMouseInViewCellFrameDragOffsetColumn reads. A miss or a hit in the
// margin leaves the tag as it was, so tracking should follow only an answer that asks for it.
int CVOutlineCell::shouldTrackMouseFromPointInViewCellFrame(QPointF point, QWidget *view, QRectF frame)
{
    CVOutlineViewCellHost *host = outlineViewFor(view);
    if (_leftMarginRectForBoundsInView(frame, host).contains(point))
        return CVCellShouldSelectRows;
    // The handle's area takes presses in HandleOnHover mode too, even while the handle isn't
    // drawn.
    if (m_handleDrawingMode != HandleNever && _handleRectForBoundsInView(frame, host).contains(point)) {
        setTag(HandleArea);
        return CVCellShouldTrackMouse;
    }
    if (host && host->shouldShowRowStyles()) {
        const QRectF styles = _stylesRectForBoundsInView(frame, host);
        if (styles.contains(point)) {
            setTag(StylesArea);
            CVRowStylesCell *chits = CVRowStylesCell::sharedStylesCell();
            // The chits cell is shared, so it may still hold another row's selections; they are
            // loaded for this row before it is asked anything.
            chits->setSelections(_createStyleSelections(host));
            return chits->shouldTrackMouseFromPoint(point, styles) == 0 ? CVCellShouldTrackMouse
                                                                       : CVCellShouldSelectRows;
        }
    }
    const QRectF checkboxRect = _checkboxRectForBoundsInView(frame, host);
    if (checkboxRect.contains(point) && !checkboxRect.isEmpty()) {
        setTag(CheckboxArea);
        return m_checkboxCell->shouldTrackMouseFromPointInViewCellFrame(point, view, checkboxRect);
    }
    const QRectF title = _titleRectForBoundsInView(frame, host);
    if (m_titleCell && title.contains(point)) {
        setTag(TitleArea);
        return m_titleCell->shouldTrackMouseFromPointInViewCellFrame(point, view, title);
    }
    return CVCellShouldSelectRows;
}

CVCellTrackingResult CVOutlineCell::trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &event,
                                                                             QWidget *view, QRectF frame,
                                                                             QPointF *dragOffset,
                                                                             CVTableColumn *column)
{
    CVOutlineViewCellHost *host = outlineViewFor(view);
    switch (tag()) {
    case HandleArea: {
        // Without a host nothing can be dragged, and the press counts as a plain click on the
        // handle, as does one that stays within the slop.
        if (!host)
            return CVCellTrackingActed;
        const int moved = host->trackMouseDownUntilMouseMovesOffset(event, QSizeF(HandleSlop, HandleSlop), dragOffset);
        return moved ? CVCellTrackingDragBegan : CVCellTrackingActed;
    }
    case CheckboxArea: {
        // The drag is ruled out first. Only a press that doesn't move goes on to the checkbox
        // cell; without a host it goes there directly.
        if (host && host->trackMouseDownUntilMouseMovesOffset(event, QSizeF(HandleSlop, HandleSlop), dragOffset))
            return CVCellTrackingDragBegan;
        return m_checkboxCell->trackMouseInViewCellFrameDragOffsetColumn(
            event, view, _checkboxRectForBoundsInView(frame, host), dragOffset, column);
    }
    case StylesArea: {
        CVRowStylesCell *chits = CVRowStylesCell::sharedStylesCell();
        // Loaded again for the same reason as in the hit test: another row may have used the
        // shared cell in between.
        chits->setSelections(_createStyleSelections(host));
        // The number returned is cast unchecked, so the chits cell has to use the values of
        // CVCellTrackingResult.
        return CVCellTrackingResult(chits->trackMouseInHostCellFrame(event, host, _stylesRectForBoundsInView(frame, host)));
    }
    case TitleArea:
        if (!m_titleCell)
            return CVCellTrackingNothing;
        return m_titleCell->trackMouseInViewCellFrameDragOffsetColumn(
            event, view, _titleRectForBoundsInView(frame, host), dragOffset, column);
    default:
        return CVCellTrackingNothing;
    }
}

platform::Ref<CVHover> CVOutlineCell::createHoverForPointInRectOfView(QPointF point, QRectF frame, QWidget *view)
{
    CVOutlineViewCellHost *host = outlineViewFor(view);
    // While the style chits are shown they take over hovering for the whole frame, title and
    // handle included.
    if (host && host->shouldShowRowStyles())
        return createRowStylesHoverForPointInViewCellFrame(point, host, frame);
    const QRectF title = _titleRectForBoundsInView(frame, host);
    if (m_titleCell && title.contains(point))
        return m_titleCell->createHoverForPointInRectOfView(point, title, view);
    // Covers everything from the frame's left edge to the title, so pointing anywhere in the
    // gutter brings up the handle, not just the spot where it is drawn.
    const QRectF gutter(frame.x(), frame.y(), title.x() - frame.x(), frame.height());
    if (m_handleDrawingMode == HandleOnHover && gutter.contains(point)) {
        // Set before the hover is made; hoverInvalidated clears it when called with the same
        // HandleArea tag.
        m_isHoveringOverHandle = true;
        return CVHover::create(this, HandleArea, view, gutter);
    }
    return CVHover::create(this, 0, view, gutter);
}

QMenu *CVOutlineCell::menuForEventInRectOfView(const platform::Event &event, QRectF rect, QWidget *view)
{
    const QRectF title = _titleRectForBoundsInView(rect, outlineViewFor(view));
    // Only the title offers a menu. A click in the gutter gives null.
    if (!m_titleCell || !title.contains(event.location))
        return nullptr;
    return m_titleCell->menuForEventInRectOfView(event, title, view);
}

void CVOutlineCell::rowDidLayoutCellInRectColumn(CVOutlineRowCellHost *row, QRectF frame, CVTableColumn *column)
{
    if (!m_titleCell)
        return;
    // The row passed in decides the view; the cell's own row is used only when none is given.
    CVOutlineViewCellHost *host = row ? row->outlineView() : rowOutlineView();
    m_titleCell->rowDidLayoutCellInRectColumn(row, _titleRectForBoundsInView(frame, host), column);
}

void CVOutlineCell::rowWillStopDisplayingCell(CVOutlineRowCellHost *)
{
    // The title is told about m_row, whichever row the caller names.
    if (m_titleCell)
        m_titleCell->rowWillStopDisplayingCell(m_row);
}

double CVOutlineCell::adjustPageBreakPositionInRectSkipTail(double proposedY, QRectF frame, bool skipTail)
{
    if (!m_titleCell)
        return CVOutlineViewCellProtocol::adjustPageBreakPositionInRectSkipTail(proposedY, frame, skipTail);
    // The proposed position can be passed on unchanged, because the title rectangle keeps the top
    // of the frame.
    return m_titleCell->adjustPageBreakPositionInRectSkipTail(proposedY, titleRectForBounds(frame), skipTail);
}

_CVMeasureRange CVOutlineCell::measureViewRangeInViewCellFrame(QWidget *ruler, QWidget *view, QRectF frame)
{
    const QRectF title = _titleRectForBoundsInView(frame, outlineViewFor(view));
    // Without a title cell the range is the title's space itself: where it starts and how wide it
    // is.
    if (!m_titleCell)
        return {title.x(), title.width()};
    return m_titleCell->measureViewRangeInViewCellFrame(ruler, view, title);
}
