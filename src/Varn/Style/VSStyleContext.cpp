/*
 * Ties one document's styles to their shared services. The undo manager, both registries and the
 * named-style list are retained, while the owner and data source are plain pointers.
 * Application-defined styles are fetched from the data source on each call, and reloading them
 * only posts a notice.
 */
#include "Varn/Style/VSStyleContext.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSIdentifierRegistry.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyleContextApplicationDefinedStyleDataSource.h"

const QString VSStyleContextApplicationDefinedStylesChanged = QStringLiteral("VSStyleContextApplicationDefinedStylesChanged");

VSStyleContext::VSStyleContext(platform::UndoManager *undoManager, VSStyleOwner *owner, const QString &containerKey,
                               VSIdentifierRegistry *identifierRegistry)
    : m_undoManager(undoManager), m_owner(owner), m_containerKey(containerKey),
      m_identifierRegistry(identifierRegistry), m_registry(VSStyleAttributeRegistry::sharedRegistry())
{
    if (!m_identifierRegistry)
        m_identifierRegistry = platform::make<VSIdentifierRegistry>();
    // Made last, because the list is handed this context while it is still being constructed and
    // the other members are set by then.
    m_namedStyleList = platform::make<VSNamedStyleList>(this);
}

VSStyleContext::~VSStyleContext()
{
    // Someone else may still hold the list, so it is told to let go of this context before the
    // context is gone.
    if (m_namedStyleList)
        m_namedStyleList->_detachFromContext();
}

void VSStyleContext::setUndoManager(platform::UndoManager *undoManager)
{
    m_undoManager = undoManager;
}

void VSStyleContext::setApplicationDefinedStyleDataSource(VSStyleContextApplicationDefinedStyleDataSource *dataSource)
{
    m_dataSource = dataSource;
}

void VSStyleContext::reloadApplicationDefinedStyles()
{
    platform::NotificationCenter::defaultCenter().postNotificationName(VSStyleContextApplicationDefinedStylesChanged,
                                                                       static_cast<const platform::RefCounted *>(this));
}

QList<platform::Ref<VSStyle>> VSStyleContext::applicationDefinedStyles()
{
    QList<platform::Ref<VSStyle>> styles;
    if (m_dataSource) {
        const int count = m_dataSource->applicationDefinedStyleCountForStyleContext(this);
        for (int i = 0; i < count; ++i) {
            // Null answers are skipped, so the result can be shorter than the count: three slots
            // with one null give two styles.
            if (VSStyle *style = m_dataSource->styleContextApplicationDefinedStyleAtIndex(this, i))
                styles.append(platform::Ref<VSStyle>(style));
        }
    }
    return styles;
}

bool VSStyleContext::shouldAllowUserEdits()
{
    return m_dataSource ? m_dataSource->styleContextShouldAllowUserEdits(this) : true;
}

void VSStyleContext::invalidate()
{
    // Keeps the context alive to the end of this method, in case detaching the list drops the last
    // other reference.
    platform::Ref<VSStyleContext> protect(this);
    m_valid = false;
    m_owner = nullptr;
    m_dataSource = nullptr;
    // The list is detached but stays in m_namedStyleList, so the destructor detaches it again and
    // _detachFromContext() has to bear a second call.
    if (m_namedStyleList)
        m_namedStyleList->_detachFromContext();
}
