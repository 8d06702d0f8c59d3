/*
 * Holds the changes pulled from a sync session until the mapping code has applied them. The
 * constructor queues each change under its record identifier and has outline proxies made or
 * marked deleted on the way. Pull code then looks changes up and reports them as handled, which
 * tells the session and takes them off the queue. What is still queued when finishedProcessing
 * runs was not dealt with and is logged.
 */
#include "Sync/CVSyncChanges.h"

#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncSchema.h"
#include "Sync/CVSynchronizedDocumentProxy.h"
#include "Platform/Foundation/Exception.h"

namespace {

const QString ServicePrefix = QStringLiteral("com.apple.syncservices:");

QString entityOf(const ISyncChange &change, ISyncRecordSnapshot *snapshot)
{
    QString entity = change.record.value(ISyncRecordEntityNameKey).toString();
    if (entity.isEmpty() && snapshot)
        entity = snapshot->recordsWithIdentifiers({change.recordIdentifier})
                     .value(change.recordIdentifier)
                     .value(ISyncRecordEntityNameKey)
                     .toString();
    return entity;
}

} // namespace

CVSyncChanges::CVSyncChanges(ISyncSession *session, ISyncRecordSnapshot *snapshot, const QStringList &entityNames,
                             const ProxyFinder &proxyForIdentifier)
    : m_session(session)
{
    for (const ISyncChange &change : session->changeEnumeratorForEntityNames(entityNames)) {
        QString key = change.recordIdentifier;
        // A record the service named itself carries our identifier under "_id"; without one the
        // key stays empty, which for an added outline raises the exception below.
        if (key.startsWith(ServicePrefix)) {
            key = change.record.value(QStringLiteral("_id")).toString();
            if (!key.isEmpty())
                m_identifierToSyncID.insert(key, change.recordIdentifier);
        }
        if (change.type == ISyncChange::Add && entityOf(change, snapshot) == ISyncEntity_com_varngroup_corvel_outline) {
            if (key.isEmpty() || !proxyForIdentifier || !proxyForIdentifier(key, true))
                throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"),
                                          QStringLiteral("Unable to create outline with identifier '%1'").arg(key));
        } else if (change.type == ISyncChange::Delete && proxyForIdentifier) {
            // The entity is not checked, so the finder is asked about deleted rows and columns too
            // and may answer null.
            if (CVSynchronizedDocumentProxy *proxy = proxyForIdentifier(key, false))
                proxy->markDeleted();
        }
        _CVSyncInfo(QStringLiteral("Queuing change %1 = %2").arg(key, change.recordIdentifier));
        m_syncIDToChange.insert(change.recordIdentifier, change);
    }
}

QString CVSyncChanges::syncIdentifier(const QString &identifier) const
{
    return m_identifierToSyncID.value(identifier, identifier);
}

// The pointer leads into the queue, so it must not be used once handledChangeForIdentifier has
// removed that entry.
const ISyncChange *CVSyncChanges::changeForIdentifier(const QString &identifier) const
{
    const auto it = m_syncIDToChange.constFind(syncIdentifier(identifier));
    return it == m_syncIDToChange.constEnd() ? nullptr : &it.value();
}

void CVSyncChanges::handledChangeForIdentifier(const QString &identifier)
{
    const QString syncID = syncIdentifier(identifier);
    m_session->clientAcceptedChangesForRecordWithIdentifierFormattedRecordNewRecordIdentifier(syncID, {}, identifier);
    m_syncIDToChange.remove(syncID);
}

QStringList CVSyncChanges::remainingIdentifiers() const
{
    // Sorted because a QHash gives its keys in no fixed order.
    QStringList identifiers = m_syncIDToChange.keys();
    identifiers.sort();
    return identifiers;
}

void CVSyncChanges::finishedProcessing()
{
    if (!m_syncIDToChange.isEmpty())
        _CVSyncError("Model/Sync/CVSyncChanges", 109,
                     QStringLiteral("Didn't handle these pulled changes: %1").arg(remainingIdentifiers().join(u", ")));
}
