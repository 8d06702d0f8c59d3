#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Varn/AppKit/VASpringLoadHelper.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <vector>

class CVOutlineRow;
class CVOutlineView;
class QPainter;

// Where a row drag over an outline view would drop (a parent row and a child
// index), with the insertion marker, scrolling near the top and bottom
// edges, and the spring-loaded expansion of a collapsed parent that lasts
// only while the drag does.
class CVRowDragDestination : public VASpringLoadHelperDelegate {
public:
    explicit CVRowDragDestination(CVOutlineView *view);
    ~CVRowDragDestination() override;
    CVRowDragDestination(const CVRowDragDestination &) = delete;
    CVRowDragDestination &operator=(const CVRowDragDestination &) = delete;

    // False when neither row nor index changed.
    bool setDestinationRowIndex(CVOutlineRow *row, unsigned index);
    CVOutlineRow *destinationRow() const { return m_destinationRow.get(); }
    unsigned destinationIndex() const { return m_destinationIndex; }
    platform::RefCounted *destinationItem() const;
    // No destination; rows spring loading opened are closed again (last first).
    void clearDestination();

    void startHoveringAtPoint(const QPointF &point);
    // Spring loading and scrolling, in view points.
    void dragUpdatedAtPoint(const QPointF &point);

    QPointF insertionPoint() const;
    void drawDraggingIndication(QPainter *painter) const;

    bool hasExpandedRows() const { return !m_temporarilyExpandedRows.empty(); }
    bool flashOn() const { return m_flashOn; }
    VASpringLoadHelper *springLoadHelper() const { return m_springLoadHelper.get(); }

    bool springLoadHelperShouldFlash(VASpringLoadHelper *helper) override;
    void springLoadHelperWantsFlash(VASpringLoadHelper *helper, bool flashOn) override;
    void springLoadHelperWantsSpringLoad(VASpringLoadHelper *helper) override;

private:
    void _startWindowSpringLoad();
    void _stopWindowSpringLoad();

    CVOutlineView *m_view;
    std::vector<platform::Ref<CVOutlineRow>> m_temporarilyExpandedRows;
    platform::Ref<CVOutlineRow> m_destinationRow;
    unsigned m_destinationIndex = 0;
    std::unique_ptr<VASpringLoadHelper> m_springLoadHelper;
    bool m_flashOn = false;
    QRectF m_scrollSlopRect; // relative to the visible area

    double m_scrollStartTime = 0;
};
