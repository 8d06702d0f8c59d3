#pragma once

#include "Sync/CVSyncServicesInterface.h"

#include <QHash>
#include <QString>

#include <functional>

class CVSynchronizedDocumentProxy;

// The changes pulled in one run, by record identifier. Records the service
// identified itself are kept under their "_id", mapped back to the
// service's identifier when they are reported handled.
class CVSyncChanges : public platform::RefCounted {
public:
    // proxyForIdentifier finds or makes the proxy of an added outline record.
    using ProxyFinder = std::function<CVSynchronizedDocumentProxy *(const QString &identifier, bool create)>;
    // Raises NSInternalInconsistencyException for an added outline that gets no proxy.
    CVSyncChanges(ISyncSession *session, ISyncRecordSnapshot *snapshot, const QStringList &entityNames,
                  const ProxyFinder &proxyForIdentifier);

    const ISyncChange *changeForIdentifier(const QString &identifier) const;
    void handledChangeForIdentifier(const QString &identifier);
    void finishedProcessing();
    QStringList remainingIdentifiers() const;

private:
    QString syncIdentifier(const QString &identifier) const;

    ISyncSession *m_session;
    QHash<QString, ISyncChange> m_syncIDToChange;
    QHash<QString, QString> m_identifierToSyncID;
};
