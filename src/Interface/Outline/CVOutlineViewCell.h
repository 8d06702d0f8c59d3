#pragma once

#include "Model/CVObjectValue.h"
#include "Platform/Foundation/RefCounted.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

class CVOutlineRow;
class CVOutlineView;
class CVTableColumn;
class QPainter;
class VSAttributeMap;
class VSStyle;

// What rows and the view ask of a cell: measuring, page breaking, drawing and
// the topic cell's heading and gutter metrics. The defaults are those of a
// plain cell; a cell answers only what it overrides. Temporary home until the
// editing layer's cell protocol lands; then this maps onto it one to one.
class CVOutlineViewCell : public platform::RefCounted {
public:
    ~CVOutlineViewCell() override;
    virtual platform::Ref<CVOutlineViewCell> copyCell() const = 0;

    // Values.
    virtual void setObjectValue(const CVObjectValue &value) { m_value = value; }
    const CVObjectValue &objectValue() const { return m_value; }
    virtual void setRepresentedObjectBaseStyleAttributeMap(const CVObjectValue &value, VSStyle *, VSAttributeMap *)
    {
        m_value = value;
    }
    virtual const CVObjectValue &representedObject() const { return m_value; }
    virtual QString stringValue() const { return m_value.stringValue(); }
    virtual void setEditable(bool flag) { m_editable = flag; }
    bool isEditable() const { return m_editable; }
    virtual void setShouldDrawFolded(bool flag) { m_folded = flag; }
    bool shouldDrawFolded() const { return m_folded; }
    virtual void setDelegate(CVOutlineRow *row) { m_delegate = row; }
    CVOutlineRow *delegate() const { return m_delegate; }
    virtual void setAlignment(int alignment) { m_alignment = alignment; }
    int alignment() const { return m_alignment; }

    // Measuring.
    virtual double heightForWidthYPositionInOutlineView(double width, double y, CVOutlineView *view) = 0;
    virtual double heightWhenEmpty() { return 0; }
    virtual QSizeF cellSizeForBounds(const QRectF &bounds) { return bounds.size(); }
    // Fixed-size cells (checkboxes) centre on the topic's first line.
    virtual bool requireFirstLineCenterlineAlignment() const { return false; }
    virtual double firstLineCenterlineOffset(const QRectF &frame) { return frame.height() / 2; }
    virtual double adjustPageBreakPositionInRectSkipTail(double y, const QRectF &frame, bool skipTail);
    virtual double minimumHeightForWidth(double width) { return heightForWidthYPositionInOutlineView(width, 0, nullptr); }
    virtual void rowDidLayoutCellInRectColumn(CVOutlineRow *, const QRectF &, CVTableColumn *) {}
    virtual void rowWillStopDisplayingCell(CVOutlineRow *) {}

    // Drawing.
    virtual void drawWithFrameInViewRowColumn(QPainter *, const QRectF &, CVOutlineView *, CVOutlineRow *, CVTableColumn *) {}

    // The topic cell of the outline column.
    virtual bool isOutlineCell() const { return false; }
    virtual void setRow(CVOutlineRow *row) { m_row = row; }
    CVOutlineRow *row() const { return m_row; }
    virtual void setCheckState(int state) { m_checkState = state; }
    int checkState() const { return m_checkState; }
    virtual void setHandleDrawingMode(int mode) { m_handleMode = mode; }
    int handleDrawingMode() const { return m_handleMode; }
    virtual void setHeading(const QString &heading) { m_heading = heading; }
    const QString &heading() const { return m_heading; }
    virtual QSizeF actualHeadingSize() const { return {}; }
    virtual double headingRenderingWidth() const { return m_headingWidth; }
    virtual void setHeadingRenderingWidth(double width) { m_headingWidth = width; }
    virtual double gutterWidthInView(CVOutlineView *) { return 0; }
    virtual double handleCenterXOffsetInView(CVOutlineView *) { return 0; }
    virtual QSizeF rowHandleSize() const { return {9, 9}; }

private:
    CVObjectValue m_value;
    QString m_heading;
    CVOutlineRow *m_delegate = nullptr;
    CVOutlineRow *m_row = nullptr;
    double m_headingWidth = 0;
    int m_checkState = 3;
    int m_handleMode = 0;
    int m_alignment = 0;
    bool m_editable = true;
    bool m_folded = false;
};
