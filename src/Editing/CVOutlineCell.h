#pragma once

#include "Editing/CVOutlineViewCellProtocol.h"

#include <QList>

class CVCheckboxCell;
class CVSelection;
class CVLiveTextFieldCell;
class CVOutlineCellHandles;
class CVLayoutManager;

namespace platform {
class TextContainer;
}

// The topic column's cell. From left to right: the left margin
// (indentation), the row handle, the status checkbox, the heading and the
// title cell, which shows and edits the topic value. It decides which area
// a click hits (its tag says which), tracks the handle itself and hands the
// other areas to their cells. The row it draws is not retained: the row
// owns its cells and clears this when it replaces the cell.
class CVOutlineCell : public CVOutlineViewCellProtocol, public CVHoverTarget {
public:
    enum CVOutlineCellArea {
        NoArea = 0,
        LeftMarginArea = 1,
        HandleArea = 2,
        HeadingArea = 3,
        CheckboxArea = 4,
        StylesArea = 5,
        TitleArea = 6,
    };
    enum CVHandleDrawingMode { HandleAlways = 0, HandleNever = 1, HandleOnHover = 2 };

    CVOutlineCell();
    // The platform copy, sharing row and handles, with copies of the checkbox
    // and title cells and no heading.
    platform::Ref<platform::Cell> copy() const override;
    // The heading cell kind (+headingCellClass): subclasses make their own.
    virtual platform::Ref<CVLiveTextFieldCell> makeHeadingCell() const;

    unsigned optionalMessages() const override { return BindsWithStyle | DrawsFolded | Animates | HasDelegate; }

    CVOutlineRowCellHost *row() const { return m_row; }
    void setRow(CVOutlineRowCellHost *row) { m_row = row; }
    CVOutlineViewCellProtocol *titleCell() const { return m_titleCell.get(); }
    void setTitleCell(CVOutlineViewCellProtocol *cell);
    CVCheckboxCell *checkboxCell() const { return m_checkboxCell.get(); }
    CVLiveTextFieldCell *headingCell() const { return m_headingCell.get(); }
    CVOutlineCellHandles *handles() const { return m_handles.get(); }
    void setHandles(CVOutlineCellHandles *handles);
    int handleDrawingMode() const { return m_handleDrawingMode; }
    void setHandleDrawingMode(int mode) { m_handleDrawingMode = mode & 3; }
    bool shouldDrawTitle() const { return m_shouldDrawTitle; }
    void setShouldDrawTitle(bool draws) { m_shouldDrawTitle = draws; }
    double headingRenderingWidth() const { return m_headingRenderingWidth; }
    void setHeadingRenderingWidth(double width) { m_headingRenderingWidth = width; }
    QSizeF actualHeadingSize() const { return m_actualHeadingSize; }
    bool isHoveringOverHandle() const { return m_isHoveringOverHandle; }
    bool drawHighlighted() const { return m_drawHighlighted; }
    int animationParameter() const { return m_animationParameter; } // opacity 0 to 255

    void setTitleCellVerticalAlignment(int alignment);
    bool shouldDrawFolded() const { return m_shouldDrawFolded; }
    void setShouldDrawFolded(bool folded) override;
    // Empty removes the heading; a heading is 4 points wider than its text.
    void setHeading(const QString &heading);
    QString heading() const;
    // 0 unchecked, 1 mixed, 2 checked, 3 none.
    void setCheckState(int state);
    int checkState() const;
    void setAnimationParameter(double opacity) override;
    void hoverInvalidated(unsigned tag) override;

    // The chit side of the style shelf, which the empty height keeps on the screen.
    static double rowStylesMinimumHeight();
    static void setRowStylesMinimumHeight(double height);
    // The natural size of a status checkbox.
    static QSizeF checkboxCellSize();

    // Values go to the title cell.
    void setRepresentedObject(const QVariant &object) override; // only null
    void setRepresentedObjectBaseStyleAttributeMap(const CVObjectValue &value, VSStyle *baseStyle,
                                                   VSAttributeMap *attributeMap) override;
    QVariant objectValue() const override;
    void setObjectValue(const QVariant &value) override;
    QString stringValue() const override;
    platform::AttributedString attributedStringValue() const override;
    QFont font() const override;
    void setFont(const QFont &font) override;
    platform::TextAlignment alignment() const override;
    void setAlignment(platform::TextAlignment alignment) override;
    bool isEditable() const override;
    void setEditable(bool editable) override;
    void setDelegate(CVLiveTextFieldCellDelegate *delegate) override;
    CVLiveTextFieldCellDelegate *delegate() const;
    // The title's text system, when the title is a text cell.
    platform::TextContainer *textContainer() const;
    CVLayoutManager *layoutManager() const;

    // Geometry (view: the outline view, or null).
    double leftMarginInView(CVOutlineViewCellHost *view) const;
    double gutterWidthInView(CVOutlineViewCellHost *view) const;
    double handleCenterXOffsetInView(CVOutlineViewCellHost *view) const;
    QRectF _leftMarginRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view) const;
    QRectF _handleRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view);
    QRectF _checkboxRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view);
    virtual QRectF headingRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view);
    QRectF _titleRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view) const;
    QRectF titleRectForBounds(QRectF bounds) const override;
    QSizeF cellSizeForBounds(QRectF bounds) const override;
    QRectF editorFrameForRect(QRectF frame) override;

    // Outline-cell protocol.
    void outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(CVOutlineViewCellHost *view,
                                                                       CVOutlineRowCellHost *row, bool rowSelected,
                                                                       bool highlightCell, bool isEditingCell) override;
    void drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view, CVOutlineRowCellHost *row,
                                      CVTableColumn *column) override;
    bool requiresClippingRect() const override;
    double heightWhenEmpty() override;
    double heightForWidthYPositionInOutlineView(double width, double yPosition, CVOutlineViewCellHost *view) override;
    double minimumHeightForWidth(double width) override;
    double firstLineCenterlineOffset(QRectF frame) override;
    CVParsedValue objectValueFromFieldEditor(platform::TextView *fieldEditor) override;
    CVParsedValue objectValueFromString(const QString &string) override;
    QString stringForObjectValue(const CVObjectValue &value) override;
    int shouldTrackMouseFromPointInViewCellFrame(QPointF point, QWidget *view, QRectF frame) override;
    CVCellTrackingResult trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &event, QWidget *view,
                                                                  QRectF frame, QPointF *dragOffset,
                                                                  CVTableColumn *column) override;
    platform::Ref<CVHover> createHoverForPointInRectOfView(QPointF point, QRectF frame, QWidget *view) override;
    QMenu *menuForEventInRectOfView(const platform::Event &event, QRectF rect, QWidget *view) override;

    // ---- The style shelf (CVOutlineCellStyles.cpp): the row's chits at the
    // topic column's right end while the view shows its styles.
    QList<CVSelection> _createStyleSelections(CVOutlineViewCellHost *view) const;
    QRectF _stylesRectForBoundsInView(QRectF bounds, CVOutlineViewCellHost *view) const;
    // Moves the name bubble's indicator to the chit nearest the point; no hover.
    platform::Ref<CVHover> createRowStylesHoverForPointInViewCellFrame(QPointF point, CVOutlineViewCellHost *view,
                                                                       QRectF frame);
    // A style or colour dragged over the row: the nearest chit, else the row's own style.
    CVSelection selectionForDragLocationInViewFrame(QPointF point, CVOutlineViewCellHost *view, QRectF frame);
    void _drawRowStylesInView(QPainter *painter, QRectF frame, CVOutlineViewCellHost *view);
    void rowDidLayoutCellInRectColumn(CVOutlineRowCellHost *row, QRectF frame, CVTableColumn *column) override;
    void rowWillStopDisplayingCell(CVOutlineRowCellHost *row) override;
    double adjustPageBreakPositionInRectSkipTail(double proposedY, QRectF frame, bool skipTail) override;
    _CVMeasureRange measureViewRangeInViewCellFrame(QWidget *ruler, QWidget *view, QRectF frame) override;

protected:
    ~CVOutlineCell() override;
    CVOutlineCell(const CVOutlineCell &other);

private:
    CVOutlineViewCellHost *outlineViewFor(QWidget *view) const;
    CVOutlineViewCellHost *rowOutlineView() const;
    double firstLineY(QRectF bounds, double height);

    CVOutlineRowCellHost *m_row = nullptr;
    platform::Ref<CVCheckboxCell> m_checkboxCell;
    platform::Ref<CVOutlineViewCellProtocol> m_titleCell;
    platform::Ref<CVOutlineCellHandles> m_handles;
    platform::Ref<CVLiveTextFieldCell> m_headingCell;
    QSizeF m_actualHeadingSize;
    double m_headingRenderingWidth = 0;
    bool m_shouldDrawFolded = false;
    bool m_isHoveringOverHandle = false;
    bool m_drawHighlighted = false;
    int m_handleDrawingMode = HandleAlways;
    bool m_shouldDrawTitle = false;
    int m_animationParameter = 255;
};
