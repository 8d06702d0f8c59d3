// Styles and colours dropped on the column titles: the header finds the
// column under the pointer and lets the outline view's style drop do the rest.
#include "Interface/Outline/CVHeaderView.h"

#include "Editing/CVRowStylesCell.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVSelection.h"
#include "Platform/AppKit/DraggingDestination.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/AppKit/DropTarget.h"
#include "Varn/Style/VSStyledTextStorage.h"

// The header as a drop target of the platform layer.
class CVHeaderView::DropAdapter : public platform::DraggingDestination {
public:
    explicit DropAdapter(CVHeaderView *header) : m_header(header) {}
    platform::DragOperation draggingEntered(platform::DraggingInfo &info) override
    {
        return platform::DragOperation(m_header->draggingEntered(info));
    }
    platform::DragOperation draggingUpdated(platform::DraggingInfo &info) override
    {
        return platform::DragOperation(m_header->draggingUpdated(info));
    }
    void draggingExited(platform::DraggingInfo &info) override { m_header->draggingExited(&info); }
    bool performDragOperation(platform::DraggingInfo &info) override { return m_header->performDragOperation(info); }

private:
    CVHeaderView *m_header; // owns this
};

void CVHeaderView::_registerForDraggedTypes()
{
    // Unregistering first makes this method repeatable: a call with no outline view leaves the
    // header registered for nothing, and a call after a change of view starts afresh.
    platform::DropTarget::unregisterDraggedTypes(this);
    if (!m_outlineView)
        return;
    // One adapter serves every registration. The drop target receives a bare pointer to it, so the
    // header must keep it in m_dropAdapter until the destructor has unregistered.
    if (!m_dropAdapter)
        m_dropAdapter = std::make_shared<DropAdapter>(this);
    platform::DropTarget::registerForDraggedTypes(this, CVOutlineView::styleDragTypes(), m_dropAdapter.get());
}

bool CVHeaderView::isStyleDrag(const platform::DraggingInfo &info)
{
    // Styled text carries its styles too, but it is text, not a style.
    const QStringList offered = info.types();
    // The text types are tested first, so a drag offering both a text type and a style type
    // answers false. Swapping the two loops would turn dragged text into a style drop.
    for (const QString &type : VSStyledTextStorage::readablePasteboardTypes())
        if (offered.contains(type))
            return false;
    for (const QString &type : CVOutlineView::styleDragTypes())
        if (offered.contains(type))
            return true;
    return false;
}

// Turns a pointer place into the selection a drop would style: a chit of the shelf, a column named
// by its identifier, or an empty selection for no destination. It also moves the shelf's drop
// indicator, although it is const.
CVSelection CVHeaderView::_updateDragDestination(QPointF pixels) const
{
    if (!m_outlineView)
        return CVSelection();
    const QPointF point = pointFromWidget(pixels);
    // Over the shelf the drop goes to the chit under the pointer.
    if (_rowStylesVisible()) {
        const QRectF styles = configureStylesCell();
        if (styles.contains(point)) {
            // Inside the shelf's rect the search ends here. A chit missing from m_styleSelections
            // gives an empty selection and no indicator, not the column whose title lies beneath.
            const CVSelection chit = CVRowStylesCell::sharedStylesCell()->selectionForDragLocation(point, styles);
            const qsizetype index = m_styleSelections.indexOf(chit);
            if (index >= 0)
                CVRowStylesCell::updateDragIndicator(point, styles, _shelfHost(), m_styleSelections, int(index));
            return index >= 0 ? chit : CVSelection();
        }
    }
    CVTableColumn *column = tableColumnAtPoint(point);
    if (!column || !column->identifier())
        return CVSelection();
    return CVSelection(nullptr, column->identifier(), 0);
}

unsigned CVHeaderView::draggingEntered(platform::DraggingInfo &info)
{
    // A view whose styles may not change refuses on entry, before a destination is worked out.
    // Otherwise entering counts as the first update.
    if (!m_outlineView || !m_outlineView->canChangeOutlineStyle())
        return platform::DragOperationNone;
    return draggingUpdated(info);
}

unsigned CVHeaderView::draggingUpdated(platform::DraggingInfo &info)
{
    if (!m_outlineView || !isStyleDrag(info))
        return platform::DragOperationNone;
    // The destination is worked out afresh on every update, because the pointer may have crossed
    // to another title or chit.
    const unsigned operation =
        m_outlineView->styleDraggingUpdatedSelection(info, _updateDragDestination(info.draggingLocation()));
    update();
    return operation;
}

void CVHeaderView::draggingExited(platform::DraggingInfo *info)
{
    CVRowStylesCell::clearDragIndicator();
    if (m_outlineView)
        m_outlineView->draggingExited(info);
    update();
}

bool CVHeaderView::performDragOperation(platform::DraggingInfo &info)
{
    // Cleared before the checks, so that a refused drop leaves no indicator behind either.
    CVRowStylesCell::clearDragIndicator();
    if (!m_outlineView || !isStyleDrag(info))
        return false;
    const bool done = m_outlineView->performDragOperation(info);
    update();
    return done;
}
