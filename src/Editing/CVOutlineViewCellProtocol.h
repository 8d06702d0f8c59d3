#pragma once

#include "Editing/CVCellTrackingResult.h"
#include "Extensions/Views/CVHover.h"
#include "Editing/CVParsedValue.h"
#include "Model/CVObjectValue.h"
#include "Platform/AppKit/Cell.h"

#include <QRectF>

class CVLiveTextFieldCellDelegate;
class CVOutlineRowCellHost;
class CVOutlineViewCellHost;
class CVTableColumn;
class VSAttributeMap;
class VSStyle;

namespace platform {
struct Event;
class TextView;
} // namespace platform

// What the outline view, its rows and its header ask of the cell of one
// column in one row. Every message has a default answer here, so a cell
// replaces only what differs; the optional messages are sent only to cells
// whose optionalMessages() name them.
//
// Rows and columns may be null (header title cells, the expand animation):
// a cell then draws from its own state.
class CVOutlineViewCellProtocol : public platform::Cell {
public:
    enum OptionalMessage : unsigned {
        BindsWithStyle = 1u << 0,      // setRepresentedObjectBaseStyleAttributeMap
        DrawsFolded = 1u << 1,         // setShouldDrawFolded
        Animates = 1u << 2,            // setAnimationParameter
        HasDelegate = 1u << 3,         // setDelegate
    };

    using platform::Cell::Cell;

    // Which optional messages the cell answers (the view caches this per prototype).
    virtual unsigned optionalMessages() const { return 0; }
    // Asked of the column's prototype: whether the row places the cell at its
    // natural size on the topic's first line.
    virtual bool requireFirstLineCenterlineAlignment() const { return false; }

    // The cell's value as the model holds it (the represented object).
    CVObjectValue representedValue() const;
    // Binds a value the way a row does: nothing when it is already the
    // represented value; else the object value, then the three-argument
    // binding when the cell answers it, else the represented object.
    void bindObjectValue(const CVObjectValue &value, VSStyle *baseStyle, VSAttributeMap *attributeMap);

    // Drawing.
    virtual void outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(CVOutlineViewCellHost *view,
                                                                               CVOutlineRowCellHost *row,
                                                                               bool rowSelected, bool highlightCell,
                                                                               bool isEditingCell);
    // Draws through the platform cell by default.
    virtual void drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *view,
                                              CVOutlineRowCellHost *row, CVTableColumn *column);
    virtual bool requiresClippingRect() const { return false; }

    // Heights.
    virtual double heightForWidthYPositionInOutlineView(double width, double yPosition, CVOutlineViewCellHost *view);
    virtual double heightForWidth(double width);
    virtual double heightWhenEmpty();
    virtual double minimumHeightForWidth(double width);
    // From the frame's top to the centre line of the first text line.
    virtual double firstLineCenterlineOffset(QRectF frame);
    virtual QRectF editorFrameForRect(QRectF frame) { return frame; }

    // Values. A refusal is distinct from no value (see CVParsedValue).
    virtual CVParsedValue objectValueFromFieldEditor(platform::TextView *fieldEditor);
    virtual CVParsedValue objectValueFromString(const QString &string);
    // Raises the rejected-method error unless a cell formats values itself.
    virtual QString stringForObjectValue(const CVObjectValue &value);
    // For a commit: false (and logged) when the cell cannot format the value,
    // so the host keeps the old value instead of letting the error escape.
    bool formatObjectValueForCommit(const CVObjectValue &value, QString *string);

    // Mouse.
    virtual int shouldTrackMouseFromPointInViewCellFrame(QPointF point, QWidget *view, QRectF frame);
    virtual CVCellTrackingResult trackMouseInViewCellFrameDragOffsetColumn(const platform::Event &event, QWidget *view,
                                                                          QRectF frame, QPointF *dragOffset,
                                                                          CVTableColumn *column);
    virtual platform::Ref<CVHover> createHoverForPointInRectOfView(QPointF point, QRectF frame, QWidget *view);

    // Layout and removal notices.
    virtual void rowDidLayoutCellInRectColumn(CVOutlineRowCellHost *row, QRectF frame, CVTableColumn *column);
    virtual void rowWillStopDisplayingCell(CVOutlineRowCellHost *row);

    // Paging and the ruler.
    virtual double adjustPageBreakPositionInRectSkipTail(double proposedY, QRectF frame, bool skipTail);
    virtual _CVMeasureRange measureViewRangeInViewCellFrame(QWidget *ruler, QWidget *view, QRectF frame);

    // Optional messages (see optionalMessages()).
    virtual void setRepresentedObjectBaseStyleAttributeMap(const CVObjectValue &value, VSStyle *baseStyle,
                                                           VSAttributeMap *attributeMap);
    virtual void setShouldDrawFolded(bool) {}
    virtual void setAnimationParameter(double) {}
    virtual void setDelegate(CVLiveTextFieldCellDelegate *) {}

    // Parameterised accessibility answers of text cells; null when none.
    virtual QVariant accessibilityAttributeValueForParameterInViewCellFrame(const QString &attribute,
                                                                            const QVariant &parameter, QWidget *view,
                                                                            QRectF frame);

    // Row placement of a first-line-centred cell (cellSize) in frame, given
    // the topic's first-line centre c measured from the frame's top.
    static QRectF firstLineCenteredFrame(QRectF frame, QSizeF cellSize, double centerlineOffset);
    // The top of an element of height h placed by the same rule.
    static double firstLineCenteredY(QRectF frame, double height, double centerlineOffset);

protected:
    ~CVOutlineViewCellProtocol() override;
    CVOutlineViewCellProtocol(const CVOutlineViewCellProtocol &) = default;
};
