// What the style-name bubble asks of the view.
#include "Interface/Outline/CVOutlineView.h"

#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"

void CVOutlineView::updateSelectionRelativeStyleNames(const CVSelection &selection)
{
    if (m_dataSource)
        m_dataSource->outlineViewUpdateSelectionRelativeStyleNames(this, selection);
}
