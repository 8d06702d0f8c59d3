/*
 * Passes style requests on to the row at the same index, through a different CVItem call for each
 * kind of request. From construction to destruction the list also listens for item changes of the
 * outline and answers them with stylesMayHaveChanged().
 */
#include "Interface/Inspectors/CVSelectedRowStyles.h"

#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Varn/Style/VSStyle.h"

CVSelectedRowStyles::CVSelectedRowStyles(CVOutline *outline, std::vector<platform::Ref<CVItem>> rows,
                                         const QString &selectionName)
    : m_rows(std::move(rows)), m_selectionName(selectionName)
{
    // Without an outline nothing is registered and m_observer stays 0, which the destructor reads
    // as nothing to remove.
    if (outline)
        m_observer = platform::NotificationCenter::defaultCenter().addObserver(
            this, CVOutlineItemDidChangeNotification, dynamic_cast<const void *>(static_cast<platform::RefCounted *>(outline)),
            [this](const platform::Notification &) { stylesMayHaveChanged(); });
}

CVSelectedRowStyles::~CVSelectedRowStyles()
{
    if (m_observer)
        platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

VSStyle *CVSelectedRowStyles::styleAtIndex(qsizetype index)
{
    // The index must be below count(); it is not checked here.
    VSStyle *style = m_rows[size_t(index)]->style();
    if (style && !m_selectionName.isEmpty())
        style->setSelectionRelativeName(m_selectionName);
    return style;
}

VSStyle *CVSelectedRowStyles::madeStyleAtIndex(qsizetype index) const
{
    return m_rows[size_t(index)]->madeStyleForDepth(0);
}

VSStyle *CVSelectedRowStyles::readingStyleAtIndex(qsizetype index)
{
    return m_rows[size_t(index)]->styleForReadingAtDepth(0);
}
