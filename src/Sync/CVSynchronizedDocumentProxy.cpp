/*
 * Stands for one synchronised outline and carries its display name, last synchronised date and
 * pending-change flags through a run. The document may be open or closed: the open and close calls
 * set and clear the pointer to it, and document() opens it through the host when a push or pull
 * needs the outline. prepareToSynchronize must come before the records are exchanged and
 * finishedSyncing after, because the first turns automatic level styles off and the second sets
 * them again, stamps the date and clears the flags. The observer hears when the stored property
 * list falls out of date or has been written.
 */
#include "Sync/CVSynchronizedDocumentProxy.h"

#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Sync/CVOutlineSync.h"
#include "Sync/CVSyncChangeRecords.h"
#include "Sync/CVSyncDocumentHost.h"
#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncChanges.h"
#include "Sync/CVSyncPull.h"
#include "Sync/CVSyncSchema.h"
#include "Sync/CVSyncServicesInterface.h"
#include "Sync/CVSyncStylePropertyList.h"

#include <QCoreApplication>
#include <QDir>

namespace {

const QString DisplayNameKey = QStringLiteral("displayName");
const QString LastSynchronizedDateKey = QStringLiteral("lastSynchronizedDate");
const QString DocumentInfoKey = QStringLiteral("documentInfoNeedsSynchronization");
const QString DocumentFileKey = QStringLiteral("documentFileChangesNeedingSynchronization");

} // namespace

// A new proxy starts out as changed, because its property list has not been written yet. The flag
// is set directly, without a call to an observer. A document already open at the path is taken
// over at once.
CVSynchronizedDocumentProxy::CVSynchronizedDocumentProxy(CVSyncDocumentHost *host, const QString &documentPath,
                                                         const QString &identifier)
    : m_host(host), m_documentPath(documentPath), m_identifier(identifier),
      m_displayName(QCoreApplication::translate("CVDocument", "Untitled")), m_propertyListChanged(true)
{
    if (m_host) {
        if (CVSyncDocument *open = m_host->documentForPath(documentPath)) {
            m_document = open;
            _pushStateToDocument();
        }
    }
}

// Restores a proxy from its stored list. The constructor it delegates to runs first and gives an
// already open document the default name, so the stored name has to be passed on again at the end.
// The values came from the list, so the proxy does not count as changed.
CVSynchronizedDocumentProxy::CVSynchronizedDocumentProxy(CVSyncDocumentHost *host, const QString &documentPath,
                                                         const QString &identifier,
                                                         const platform::PropertyListDictionary &propertyList)
    : CVSynchronizedDocumentProxy(host, documentPath, identifier)
{
    const QVariant name = propertyList.value(DisplayNameKey);
    if (name.typeId() == QMetaType::QString)
        m_displayName = name.toString();
    // A missing or invalid date leaves the proxy without one, and the next push then sends the
    // outline as new.
    const QVariant date = propertyList.value(LastSynchronizedDateKey);
    if (date.typeId() == QMetaType::QDateTime && date.toDateTime().isValid())
        m_lastSynchronizedDate = date.toDateTime();
    m_documentInfoNeedsSynchronization = propertyList.value(DocumentInfoKey).toBool();
    m_documentFileChangesNeedingSynchronization = propertyList.value(DocumentFileKey).toBool();
    m_propertyListChanged = false;
    if (m_document)
        m_document->setSynchronizationDisplayName(m_displayName);
}

CVSynchronizedDocumentProxy::~CVSynchronizedDocumentProxy()
{
    m_document = nullptr;
}

void CVSynchronizedDocumentProxy::setDisplayName(const QString &name)
{
    // Setting the name already held must not mark the outline for another push.
    if ((name.isNull() && m_displayName.isNull()) || name == m_displayName)
        return;
    m_displayName = name;
    m_documentInfoNeedsSynchronization = true;
    _markPropertyListChanged();
    if (m_document)
        m_document->setSynchronizationDisplayName(m_displayName);
}

void CVSynchronizedDocumentProxy::setLastSynchronizedDate(const QDateTime &date)
{
    if (date == m_lastSynchronizedDate)
        return;
    m_lastSynchronizedDate = date;
    _markPropertyListChanged();
}

void CVSynchronizedDocumentProxy::_setPropertyListChanged(bool flag)
{
    // The observer is told only when the flag flips, so several changes before the next write make
    // a single call.
    if (m_propertyListChanged == flag)
        return;
    m_propertyListChanged = flag;
    if (m_observer)
        m_observer(this, flag);
}

void CVSynchronizedDocumentProxy::_markPropertyListChanged()
{
    if (!m_propertyListChanged)
        _setPropertyListChanged(true);
}

void CVSynchronizedDocumentProxy::propertyListWritten()
{
    _setPropertyListChanged(false);
}

platform::PropertyListDictionary CVSynchronizedDocumentProxy::copyPropertyList() const
{
    platform::PropertyListDictionary list;
    // A null name is stored as an empty string, so the entry still has the string type that the
    // reading constructor asks for.
    list.insert(DisplayNameKey, m_displayName.isNull() ? QString(QLatin1String("")) : m_displayName);
    if (m_lastSynchronizedDate.isValid())
        list.insert(LastSynchronizedDateKey, m_lastSynchronizedDate);
    if (m_documentInfoNeedsSynchronization)
        list.insert(DocumentInfoKey, true);
    if (m_documentFileChangesNeedingSynchronization)
        list.insert(DocumentFileKey, true);
    return list;
}

CVSyncDocument *CVSynchronizedDocumentProxy::document()
{
    // A failed open leaves the pointer null, so the next call tries again and callers must check
    // for null.
    if (!m_document && m_host) {
        QString error;
        m_document = m_host->openDocumentWithoutDisplay(m_documentPath, &error);
        if (!m_document)
            _CVSyncError("Model/Sync/CVSynchronizedDocumentProxy", 151,
                         QStringLiteral("Unable to load document from '%1', error = %2")
                             .arg(QUrl::fromLocalFile(m_documentPath).toString(), error));
        else
            _pushStateToDocument();
    }
    return m_document;
}

void CVSynchronizedDocumentProxy::displayDocument()
{
    if (CVSyncDocument *open = document())
        open->showWindows();
}

void CVSynchronizedDocumentProxy::closeDocumentWithoutSaving()
{
    if (CVSyncDocument *open = m_document) {
        // Cleared before the close, so that anything the close calls back into no longer finds the
        // document here.
        m_document = nullptr;
        open->closeWithoutSaving();
    }
}

void CVSynchronizedDocumentProxy::_pushStateToDocument()
{
    if (!m_document)
        return;
    m_document->setSynchronizationIdentifier(m_identifier);
    m_document->setSynchronizationDisplayName(m_displayName);
}

void CVSynchronizedDocumentProxy::_rememberAndDisableLevelStyles()
{
    CVOutline *outline = m_document ? m_document->outline() : nullptr;
    if (!outline)
        return;
    // The earlier answer is kept because a second call in the same run reads the false set below.
    // If the first call found true, the second computes true || false and the setting is not lost.
    m_disabledAutomaticLevelStyles = m_disabledAutomaticLevelStyles || outline->autogenerateLevelStyles();
    outline->setAutogenerateLevelStyles(false);
}

void CVSynchronizedDocumentProxy::_documentDidOpen(CVSyncDocument *opened)
{
    // Both paths are cleaned before they are compared, so "/a/./b" matches "/a/b". A proxy that
    // already has a document ignores further ones.
    if (m_document || !opened || QDir::cleanPath(opened->fileName()) != QDir::cleanPath(m_documentPath))
        return;
    m_document = opened;
    _pushStateToDocument();
    // This document was not yet open when prepareToSynchronize ran, so its level styles are dealt
    // with now.
    if (m_isSynchronizing)
        _rememberAndDisableLevelStyles();
}

void CVSynchronizedDocumentProxy::_documentWillClose(CVSyncDocument *closing)
{
    if (closing == m_document)
        m_document = nullptr;
}

void CVSynchronizedDocumentProxy::_documentWillSave(CVSyncDocument *saving)
{
    if (saving != m_document || m_documentFileChangesNeedingSynchronization)
        return;
    m_documentFileChangesNeedingSynchronization = true;
    _markPropertyListChanged();
}

void CVSynchronizedDocumentProxy::prepareToSynchronize()
{
    m_isSynchronizing = true;
    if (m_document) {
        if (m_document->isDocumentEdited()) {
            // Marked before the save, because a saved document no longer counts as edited and the
            // push would miss the change. If the save reports back through _documentWillSave, that
            // second call returns early.
            _documentWillSave(m_document);
            m_document->saveDocument();
        }
        _rememberAndDisableLevelStyles();
    }
}

void CVSynchronizedDocumentProxy::pushSyncRecordsToSessionSnapshotQualifier(ISyncSession *session,
                                                                            ISyncRecordSnapshot *snapshot, int qualifier)
{
    if (m_isBeingDeleted)
        return;
    const bool fileChanged = m_documentFileChangesNeedingSynchronization ||
                             (m_document && m_document->isDocumentEdited()) || !m_lastSynchronizedDate.isValid() ||
                             qualifier == 2;
    // With qualifier 1 an untouched outline sends nothing. A rename alone passes this test, but
    // then only the entity, identifier and name are sent.
    if (qualifier == 1 && !m_documentInfoNeedsSynchronization && !fileChanged)
        return;
    // An outline that was never synchronised has no record to modify, so its push is raised to 2
    // and becomes an Add. The test above cannot stop it, since a missing date already made
    // fileChanged true.
    if (!m_lastSynchronizedDate.isValid())
        qualifier = 2;
    QVariantList changes;
    CVAppendEntityChangeRecord(changes, ISyncEntity_com_varngroup_corvel_outline);
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_outline_identifier, m_identifier);
    CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_outline_name, m_displayName);
    // document() is reached only when the file changed, so a rename alone does not open the
    // outline.
    CVOutline *outline = fileChanged && document() ? m_document->outline() : nullptr;
    if (outline) {
        const platform::PropertyListDictionary baseStyle =
            CVSyncStylePropertyList::createPropertyList(outline->baseStyle());
        // Named styles, columns and items are pushed before the outline's own record, because the
        // lists these calls return fill its relationship attributes below.
        const QStringList namedStyles =
            CVOutlineSync::pushNamedStyleSyncRecords(outline, session, snapshot, qualifier, m_identifier);
        const QStringList columns = CVOutlineSync::pushColumnSyncRecords(outline, session, snapshot, qualifier, m_identifier);
        const QStringList children = CVOutlineSync::pushItemSyncRecords(outline, session, snapshot, qualifier, m_identifier);
        CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_outline_baseStyle,
                             baseStyle.isEmpty() ? QVariant() : baseStyle.toVariant());
        CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_outline_children, children);
        CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_outline_columns, columns);
        CVAppendChangeRecord(changes, ISyncAttribute_com_varngroup_corvel_outline_named_styles, namedStyles);
    }
    ISyncChange change;
    change.type = qualifier == 2 ? ISyncChange::Add : ISyncChange::Modify;
    change.recordIdentifier = m_identifier;
    change.changes = changes;
    _CVSyncInfo(QStringLiteral("change = %1").arg(m_identifier));
    // An exception raised here passes out of this method. The pending flags are cleared only in
    // finishedSyncing, so the changes stay marked for a later run.
    session->pushChange(change);
}

void CVSynchronizedDocumentProxy::pullSyncChangesPullSnapshot(CVSyncChanges *changes, ISyncRecordSnapshot *snapshot)
{
    const ISyncChange *change = changes ? changes->changeForIdentifier(m_identifier) : nullptr;
    if (change) {
        // Walked from last to first, so the earliest entry wins if the name occurs twice: with "A"
        // then "B" in the list, "B" is set first and "A" remains.
        for (auto it = change->changes.crbegin(); it != change->changes.crend(); ++it) {
            const QVariantMap attribute = it->toMap();
            if (attribute.value(ISyncChangePropertyNameKey).toString() == ISyncAttribute_com_varngroup_corvel_outline_name)
                setDisplayName(attribute.value(ISyncChangePropertyValueKey).toString());
        }
    }
    // The document is opened even when the outline's own record has no change, since records below
    // it may have some. The change passed on below can therefore be null.
    CVOutline *outline = document() ? m_document->outline() : nullptr;
    if (!outline)
        return;
    outline->startQueuingNotifications();
    CVSyncPull::pullOutlineChange(outline, change, changes, snapshot, m_identifier);
}

void CVSynchronizedDocumentProxy::finishedSyncing(const QDateTime &date)
{
    if (m_isBeingDeleted)
        return;
    if (m_document) {
        if (CVOutline *outline = m_document->outline()) {
            // The remembered setting goes back before the save, so that it is what reaches the
            // file. It is then reset, or the next run would combine its own answer with an old
            // true.
            outline->setAutogenerateLevelStyles(m_disabledAutomaticLevelStyles);
            m_disabledAutomaticLevelStyles = false;
            m_document->saveDocument();
            CVOutlineSync::finishedSyncing(outline, date);
        }
    }
    setLastSynchronizedDate(date);
    // Cleared after the save above, because saving can set the file flag again through
    // _documentWillSave. Clearing it earlier could leave a finished run with a change still to
    // push.
    if (m_documentInfoNeedsSynchronization || m_documentFileChangesNeedingSynchronization) {
        m_documentInfoNeedsSynchronization = false;
        m_documentFileChangesNeedingSynchronization = false;
        _markPropertyListChanged();
    }
    m_isSynchronizing = false;
}
