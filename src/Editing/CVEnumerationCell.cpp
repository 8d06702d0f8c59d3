/*
 * Draws a list member as text with a pop-up arrow and lets the user choose another member from a
 * menu. The member is held in m_objectValue, beside whatever the base class lays out, and is what
 * the cell answers as its value. The will-draw call and the hover calls set flags that the next
 * draw reads to decide on the arrow and the placeholder. Tracking builds the menu from the
 * column's prototype cell, runs it to its end and writes the choice back; storing it is left to
 * the caller.
 */
#include "Editing/CVEnumerationCell.h"

#include "Editing/CVEnumerationPrototypeCell.h"
#include "Editing/CVOutlineCell.h"
#include "Editing/CVOutlineRowCellHost.h"
#include "Editing/CVOutlineViewCellHost.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVFormatter.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/MenuAccessible.h"
#include "Platform/Foundation/Localization.h"
#include "Varn/AppKit/VAImage.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// One runner serves all cells. The default blocks in the menu's own event loop and answers null
// when the menu is dismissed.
CVEnumerationCell::MenuRunner &menuRunner()
{
    static CVEnumerationCell::MenuRunner runner = [](QMenu *menu, QPoint position, QAction *current) {
        return menu->exec(position, current);
    };
    return runner;
}

QColor halfway(const QColor &a, const QColor &b)
{
    // A missing first colour counts as black and a missing second as white, so two unset colours
    // give an opaque mid grey. Callers therefore pass the text colour first and the background
    // second.
    const QColor from = a.isValid() ? a.toRgb() : QColor(Qt::black);
    const QColor to = b.isValid() ? b.toRgb() : QColor(Qt::white);
    return QColor::fromRgbF((from.redF() + to.redF()) * 0.5f, (from.greenF() + to.greenF()) * 0.5f,
                            (from.blueF() + to.blueF()) * 0.5f, (from.alphaF() + to.alphaF()) * 0.5f);
}

QColor colorValue(const VSStyle *style, const VSStyleAttribute *attribute)
{
    // An invalid colour stands for "not set", which halfway() replaces with its default.
    const QVariant value = style->valueForAttribute(attribute);
    return value.isValid() && !value.isNull() ? value.value<QColor>() : QColor();
}

CVEnumerationMember *memberOf(const QVariant &data)
{
    return CVObjectValue::fromVariant(data).member();
}

} // namespace

CVEnumerationCell::CVEnumerationCell(const QString &text) : CVLiveTextFieldCell(text) {}

CVEnumerationCell::~CVEnumerationCell() = default;

platform::Ref<platform::Cell> CVEnumerationCell::copy() const
{
    return nullptr;
}

CVEnumerationCell::MenuRunner CVEnumerationCell::setMenuRunner(MenuRunner runner)
{
    // The old runner is moved out before the new one is stored, so a caller can put it back
    // afterwards.
    MenuRunner previous = std::move(menuRunner());
    menuRunner() = std::move(runner);
    return previous;
}

QString CVEnumerationCell::emptyStringValue()
{
    // Translated on first use and then kept for the life of the process.
    static const QString placeholder = platform::tr("Select");
    return placeholder;
}

VAImage *CVEnumerationCell::popUpImage()
{
    static VAImage *image = VAImage::imageNamedInBundle(QStringLiteral("CVPopUp"));
    return image;
}

VAImage *CVEnumerationCell::highlightedPopUpImage()
{
    static VAImage *image = VAImage::imageNamedInBundle(QStringLiteral("CVPopUpHighlighted"));
    return image;
}

// ---- Values

void CVEnumerationCell::setRepresentedObjectBaseStyleAttributeMap(const CVObjectValue &value, VSStyle *baseStyle,
                                                                  VSAttributeMap *attributeMap)
{
    // The cell keeps its own copy because the base class is given the value for display, while
    // objectValue() must answer the member.
    m_objectValue = value;
    CVLiveTextFieldCell::setRepresentedObjectBaseStyleAttributeMap(value, baseStyle, attributeMap);
}

QVariant CVEnumerationCell::objectValue() const
{
    // No value is answered as an invalid variant, not as a variant wrapping an empty value.
    return m_objectValue.isNone() ? QVariant() : m_objectValue.toVariant();
}

void CVEnumerationCell::setObjectValue(const QVariant &value)
{
    // Only the member changes here; the base class is not called, so its text is not refreshed by
    // this.
    m_objectValue = CVObjectValue::fromVariant(value);
}

CVParsedValue CVEnumerationCell::objectValueFromFieldEditor(platform::TextView *)
{
    // The editor's text is ignored: only a menu choice can change the member, so there is nothing
    // to parse or reject.
    return CVParsedValue::accepted(m_objectValue);
}

// ---- Geometry

QRectF CVEnumerationCell::_popupRectForFrame(QRectF frame) const
{
    const QRectF title = titleRectForBounds(frame);
    // An empty title rectangle would leave nothing to click or to place the arrow in, hence the
    // whole frame.
    return title.width() > 0 && title.height() > 0 ? title : frame;
}

double CVEnumerationCell::arrowXForRect(QRectF rect, double textWidth, double arrowWidth, int alignment)
{
    // The arrow sits 2 points from the text and is held inside rect. For rect 0 to 100, text 40
    // wide and an arrow 10 wide, x is 48 when right aligned (left of the text), 72 when centred
    // and 42 otherwise. With text 95 wide, left alignment gives 88 instead of 97, so the arrow
    // covers the end of the text rather than leaving the cell.
    switch (alignment) {
    case platform::RightTextAlignment:
        return std::max(rect.x() + 2, rect.right() - textWidth - arrowWidth - 2);
    case platform::CenterTextAlignment:
        return std::min(std::floor(rect.right() - (rect.width() - textWidth) * 0.5) + 2, rect.right() - arrowWidth - 2);
    default:
        return std::min(rect.x() + textWidth + 2, rect.right() - arrowWidth - 2);
    }
}

// ---- Drawing

void CVEnumerationCell::outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(
    CVOutlineViewCellHost *view, CVOutlineRowCellHost *row, bool rowSelected, bool highlightCell, bool isEditingCell)
{
    // Kept because the draw call has no parameters for them; they must be set anew before each
    // draw.
    m_drawHighlighted = highlightCell;
    m_isEditing = isEditingCell;
    CVLiveTextFieldCell::outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(view, row, rowSelected,
                                                                                      highlightCell, isEditingCell);
}

void CVEnumerationCell::drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view,
                                                     CVOutlineRowCellHost *row, CVTableColumn *column)
{
    if (!painter)
        return;
    QRectF rect = _popupRectForFrame(frame);
    // A cell that is not editable, or is neither hovered nor edited, skips both arrow and
    // placeholder and is drawn as plain text.
    if ((m_isHovering || m_isEditing) && isEditable()) {
        double textWidth = 0;
        int alignment = platform::LeftTextAlignment;
        VSStyledTextStorage *storage = textStorage();
        if (storage && storage->length() > 0) {
            // Measured in the same rectangle that places the arrow, so the arrow follows the text
            // as laid out.
            textWidth = cellSizeForBounds(rect).width();
            if (storage->baseStyle())
                alignment = storage->baseStyle()->textAlignmentWithAttributeMap(storage->attributeMap());
        } else {
            // The placeholder takes its style from the row's item and column; without them nothing
            // is drawn, which loses nothing as the cell has no text.
            if (!row || !column || emptyStringValue().isEmpty())
                return;
            CVOutlineViewCellHost *host = row->outlineView();
            platform::Ref<VSStyle> cellStyle = host ? host->createStyleForItemColumn(row->item(), column) : nullptr;
            if (!cellStyle)
                return;
            // Greyed: the style's text colours halfway to its background.
            auto grey = platform::make<VSStyle>(cellStyle->context(), VSStyle::StyleList{cellStyle});
            const QColor background = colorValue(cellStyle.get(), VSBackgroundColorStyleAttribute);
            grey->setValueForAttribute(halfway(colorValue(cellStyle.get(), VSFontFillColorStyleAttribute), background),
                                       VSFontFillColorStyleAttribute);
            // The stroke colour is greyed only for outlined text.
            if (VSStyle::isStyleOutlinedAttributeMap(cellStyle.get(), nullptr))
                grey->setValueForAttribute(
                    halfway(colorValue(cellStyle.get(), VSFontStrokeColorStyleAttribute), background),
                    VSFontStrokeColorStyleAttribute);
            alignment = grey->textAlignmentWithAttributeMap(nullptr);
            // A temporary cell lays out and draws the placeholder, so the word "Select" never
            // enters this cell's own text or value.
            auto placeholder = platform::make<CVLiveTextFieldCell>(QString());
            placeholder->setRepresentedObjectBaseStyleAttributeMap(
                CVObjectValue(platform::make<CVTextStorage>(emptyStringValue(), grey.get(), nullptr)), grey.get(),
                nullptr);
            placeholder->heightForWidth(frame.width());
            // From here rect is the placeholder's, so the arrow is placed against the word
            // "Select" and not against the empty text.
            rect = placeholder->titleRectForBounds(frame);
            textWidth = placeholder->cellSizeForBounds(rect).width();
            placeholder->drawWithFrameInViewRowColumn(painter, rect, view, row, column);
        }
        VAImage *arrow = m_drawHighlighted ? highlightedPopUpImage() : popUpImage();
        if (arrow) {
            const QSizeF size = arrow->size();
            const double x = arrowXForRect(rect, textWidth, size.width(), alignment);
            // Centred by way of the bottom edge, with the odd point left above: in a height of 20
            // an arrow 9 high has its bottom at 15 and its top at 6.
            const double bottom = rect.y() + rect.height() - std::floor((rect.height() - size.height()) * 0.5);
            arrow->drawFlippedInRectFromRect(painter, QRectF(x, bottom - size.height(), size.width(), size.height()));
        }
    }
    // The cell's own text comes last, over the arrow where the two overlap. After a placeholder
    // this text is empty.
    CVLiveTextFieldCell::drawWithFrameInViewRowColumn(painter, rect, view, row, column);
}

// ---- Hovers and tracking

platform::Ref<CVHover> CVEnumerationCell::createHoverForPointInRectOfView(QPointF, QRectF frame, QWidget *view)
{
    // The flag is set as soon as a hover is made, wherever the point lies in the frame, and stays
    // until hoverInvalidated().
    m_isHovering = true;
    return CVHover::create(this, 0, view, frame);
}

void CVEnumerationCell::hoverInvalidated(unsigned)
{
    m_isHovering = false;
}

int CVEnumerationCell::shouldTrackMouseFromPointInViewCellFrame(QPointF point, QWidget *, QRectF frame)
{
    return isEditable() && _popupRectForFrame(frame).contains(point) ? CVCellShouldTrackMouse : CVCellShouldSelectRows;
}

QList<platform::Ref<CVEnumerationMember>> CVEnumerationCell::enumeratedObjectsForColumn(QWidget *view,
                                                                                       CVTableColumn *column)
{
    CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(view);
    CVOutlineViewCellProtocol *prototype = host && column ? host->dataCellPrototypeForColumn(column) : nullptr;
    // The prototype of a topic column wraps a title cell, and the list of members belongs to that
    // inner cell.
    if (auto *topic = dynamic_cast<CVOutlineCell *>(prototype))
        prototype = topic->titleCell();
    // The cast also yields null for a null prototype, so a missing host, column or list ends in an
    // empty answer; the menu then has only its blank item.
    if (auto *list = dynamic_cast<CVEnumerationPrototypeCell *>(prototype))
        return list->enumeratedObjects();
    return {};
}

QMenu *CVEnumerationCell::makeMenu(const QList<platform::Ref<CVEnumerationMember>> &members, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // This item gets no data, which _setObjectValueFromMenuAction() reads as no member, so
    // choosing it clears the value.
    auto *empty = menu->addAction(QString());
    empty->setCheckable(true);
    empty->setChecked(m_objectValue.isNone());
    // Blank on screen, as the cell is; a reader still needs a word for it.
    platform::setAccessibleNameOfMenuItem(empty, platform::tr("None"));
    CVEnumerationMember *current = m_objectValue.member();
    for (const platform::Ref<CVEnumerationMember> &member : members) {
        const CVObjectValue value(member.get());
        QString title;
        // The column's formatter decides the titles when there is one; the member's own name is
        // the fallback.
        if (CVFormatter *f = formatter())
            title = f->stringForObjectValue(value);
        else
            title = member ? member->name() : QString();
        QAction *item = menu->addAction(title);
        item->setCheckable(true);
        // Compared by identity: a different member object with the same name is not checked.
        item->setChecked(member.get() == current);
        item->setData(value.toVariant());
    }
    return menu;
}

void CVEnumerationCell::_setObjectValueFromMenuAction(QAction *action)
{
    // Null means the menu was dismissed and the value must stay. That differs from choosing the
    // blank item, which passes an action and clears the value.
    if (!action)
        return;
    CVEnumerationMember *member = memberOf(action->data());
    m_objectValue = member ? CVObjectValue(member) : CVObjectValue();
}

CVCellTrackingResult CVEnumerationCell::trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &event,
                                                                                 QWidget *view, QRectF frame,
                                                                                 QPointF *, CVTableColumn *column)
{
    // A left press or any key press opens the menu; which keys get this far is up to the caller.
    // Other events only beep and leave the value alone.
    const bool leftPress = event.type == platform::Event::MouseDown && event.button == Qt::LeftButton;
    if (!leftPress && event.type != platform::Event::KeyDown) {
        platform::beep();
        return CVCellTrackingActed;
    }
    const QRectF rect = _popupRectForFrame(frame);
    // The menu has both a parent widget and this pointer as owner. A QObject leaves its parent
    // when deleted, so freeing it here does not lead to a second delete.
    std::unique_ptr<QMenu> menu(makeMenu(enumeratedObjectsForColumn(view, column), view));
    QAction *current = nullptr;
    for (QAction *item : menu->actions()) {
        // The first checked item wins. Without a value that is the blank item, which comes first.
        if (item->isChecked()) {
            current = item;
            break;
        }
    }
    // A key pops the menu as a click at the text's origin would.
    // The frame is in the outline's points, scrolled: its widget's pixels are another place.
    QPoint global = rect.topLeft().toPoint();
    if (CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(view); host && host->outlineViewWidget())
        global = host->outlineViewWidget()->mapToGlobal(host->widgetPointForCellPoint(rect.topLeft()).toPoint());
    else if (view)
        global = view->mapToGlobal(global);
    // Open on the value, so that the keys and a reader start from it.
    if (current)
        QObject::connect(menu.get(), &QMenu::aboutToShow, menu.get(),
                         [shown = menu.get(), current] { shown->setActiveAction(current); }, Qt::QueuedConnection);
    // Blocks until the menu closes, so the value is final when this method returns. An empty
    // runner counts as a dismissed menu.
    QAction *chosen = menuRunner() ? menuRunner()(menu.get(), global, current) : nullptr;
    _setObjectValueFromMenuAction(chosen);
    return CVCellTrackingActed;
}
