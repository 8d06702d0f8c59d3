#pragma once

#include "Extensions/Views/CVHoverTarget.h"
#include "Editing/CVLiveTextFieldCell.h"

#include <QList>
#include <QPoint>

#include <functional>

class CVEnumerationMember;
class QAction;
class QMenu;
class VAImage;

// The cell of a pop-up list column: draws the chosen member as text and, while
// hovered or edited, a pop-up arrow; a click (or Space) pops up a menu of the
// column's members and the chosen one becomes the value, which the outline
// view then stores. Without a value a hovered editable cell shows a greyed
// "Select". Rows get theirs from a CVEnumerationPrototypeCell; this cell is
// never copied.
class CVEnumerationCell : public CVLiveTextFieldCell, public CVHoverTarget {
public:
    // Shows menu with current (may be null) over the point, in global
    // coordinates; answers the chosen action or null when dismissed. The menu's
    // own loop runs inside the click, so one choice is one stored value.
    using MenuRunner = std::function<QAction *(QMenu *menu, QPoint globalPosition, QAction *current)>;

    explicit CVEnumerationCell(const QString &text = QString());

    // None: rows copy the prototype, never a pop-up list cell.
    platform::Ref<platform::Cell> copy() const override;

    void setRepresentedObjectBaseStyleAttributeMap(const CVObjectValue &value, VSStyle *baseStyle,
                                                   VSAttributeMap *attributeMap) override;
    // The member itself, not text.
    QVariant objectValue() const override;
    void setObjectValue(const QVariant &value) override;
    const CVObjectValue &memberValue() const { return m_objectValue; }
    // The member chosen in the pop-up, whatever the field editor holds.
    CVParsedValue objectValueFromFieldEditor(platform::TextView *fieldEditor) override;

    static QString emptyStringValue();
    static VAImage *popUpImage();
    static VAImage *highlightedPopUpImage();

    bool isHovering() const { return m_isHovering; }
    bool isEditing() const { return m_isEditing; }
    bool drawHighlighted() const { return m_drawHighlighted; }

    // The text's rectangle in frame, or the whole frame when that is empty.
    QRectF _popupRectForFrame(QRectF frame) const;
    // The arrow's left edge for text of width textWidth aligned in rect.
    static double arrowXForRect(QRectF rect, double textWidth, double arrowWidth, int alignment);
    // The members a menu for column offers (its prototype's, or its topic prototype's title cell's).
    static QList<platform::Ref<CVEnumerationMember>> enumeratedObjectsForColumn(QWidget *view, CVTableColumn *column);
    // The menu's items: an empty one, then the members titled by the formatter;
    // the item of the value is checked. Each action's data is its member.
    QMenu *makeMenu(const QList<platform::Ref<CVEnumerationMember>> &members, QWidget *parent);
    // The chosen item's member becomes the value (none for the empty item).
    void _setObjectValueFromMenuAction(QAction *action);

    void outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(CVOutlineViewCellHost *view,
                                                                       CVOutlineRowCellHost *row, bool rowSelected,
                                                                       bool highlightCell, bool isEditingCell) override;
    void drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view, CVOutlineRowCellHost *row,
                                      CVTableColumn *column) override;
    platform::Ref<CVHover> createHoverForPointInRectOfView(QPointF point, QRectF frame, QWidget *view) override;
    void hoverInvalidated(unsigned tag) override;
    int shouldTrackMouseFromPointInViewCellFrame(QPointF point, QWidget *view, QRectF frame) override;
    CVCellTrackingResult trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &event, QWidget *view,
                                                                  QRectF frame, QPointF *dragOffset,
                                                                  CVTableColumn *column) override;

    // Tests replace the menu's loop; answers the previous runner.
    static MenuRunner setMenuRunner(MenuRunner runner);

protected:
    ~CVEnumerationCell() override;

private:
    CVObjectValue m_objectValue;
    bool m_isHovering = false;
    bool m_isEditing = false;
    bool m_drawHighlighted = false;
};
