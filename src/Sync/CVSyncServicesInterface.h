#pragma once

// Our own small stand-in for the platform's record-synchronisation service:
// the calls the synchronisation mapping makes of a session, its snapshot of
// the records in truth, a registered client and the manager. No such
// service exists on Linux: the binding (CVSyncServicesBinding) never finds
// one, so none of these is ever made at run time; tests drive the mapping
// through fakes of them.

#include "Platform/Foundation/RefCounted.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// Keys of an attribute change and of a record.
extern const QString ISyncChangePropertyActionKey; // "action"
extern const QString ISyncChangePropertySet;       // "set"
extern const QString ISyncChangePropertyClear;     // "clear"
extern const QString ISyncChangePropertyNameKey;   // "name"
extern const QString ISyncChangePropertyValueKey;  // "value"
extern const QString ISyncRecordEntityNameKey;     // "_entity"
extern const QString ISyncAvailabilityChangedNotification;

// One record's change: pushed as add or modify with its attribute changes,
// pulled as add, modify or delete with the record as the service holds it.
struct ISyncChange {
    enum Type { Add = 1, Modify = 2, Delete = 3 };
    Type type = Add;
    QString recordIdentifier;
    QVariantList changes; // attribute changes (QVariantMap each), in order
    QVariantMap record;   // pulled changes: the record's attributes
};

class ISyncRecordSnapshot : public platform::RefCounted {
public:
    virtual QStringList targetIdentifiersForRelationshipNameWithSourceIdentifier(const QString &relationship,
                                                                                 const QString &source) const = 0;
    // The records among the identifiers that the snapshot holds.
    virtual QHash<QString, QVariantMap> recordsWithIdentifiers(const QStringList &identifiers) const = 0;
    virtual QString description() const { return QString(); }
};

class ISyncSession : public platform::RefCounted {
public:
    virtual bool shouldPushChangesForEntityName(const QString &entity) = 0;
    virtual bool shouldPushAllRecordsForEntityName(const QString &entity) = 0;
    virtual bool shouldReplaceAllRecordsOnClientForEntityName(const QString &entity) = 0;
    virtual bool shouldPullChangesForEntityName(const QString &entity) = 0;
    virtual void clientWantsToPushAllRecordsForEntityNames(const QStringList &entities) = 0;
    virtual void clientDidResetEntityNames(const QStringList &entities) = 0;
    // May raise platform::Exception, which ends the run.
    virtual void pushChange(const ISyncChange &change) = 0;
    virtual void deleteRecordWithIdentifier(const QString &identifier) = 0;
    virtual platform::Ref<ISyncRecordSnapshot> snapshotOfRecordsInTruth() = 0;
    virtual bool prepareToPullChangesForEntityNamesBeforeDate(const QStringList &entities, const QDateTime &date) = 0;
    virtual QList<ISyncChange> changeEnumeratorForEntityNames(const QStringList &entities) = 0;
    virtual void clientAcceptedChangesForRecordWithIdentifierFormattedRecordNewRecordIdentifier(
        const QString &identifier, const QVariantMap &formattedRecord, const QString &newIdentifier) = 0;
    virtual void clientCommittedAcceptedChanges() = 0;
    virtual void finishSyncing() = 0;
    virtual void cancelSyncing() = 0;
};

class ISyncClient : public platform::RefCounted {
public:
    virtual QStringList supportedEntityNames() const = 0;
    virtual void setShouldReplaceClientRecordsForEntityNames(bool flag, const QStringList &entities) = 0;
    using AlertHandler = std::function<void(ISyncClient *client, const QStringList &entities)>;
    virtual void setSyncAlertHandler(AlertHandler handler) = 0;
    virtual QString snapshotDescription() const { return QString(); }
};

class ISyncManager {
public:
    virtual ~ISyncManager() = default;
    virtual bool isEnabled() const = 0;
    virtual platform::Ref<ISyncClient> registerClientWithIdentifierDescriptionFilePath(const QString &identifier,
                                                                                       const QString &path) = 0;
    virtual void unregisterClient(ISyncClient *client) = 0;
    // Null when no session began within the time limit.
    virtual platform::Ref<ISyncSession> beginSessionWithClientEntityNamesBeforeDate(ISyncClient *client,
                                                                                    const QStringList &entities,
                                                                                    const QDateTime &date) = 0;
};
