#pragma once

#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/RefCounted.h"

#include <QDateTime>
#include <QString>

#include <functional>

class CVSyncChanges;
class CVSyncDocument;
class CVSyncDocumentHost;
class ISyncRecordSnapshot;
class ISyncSession;

// One synchronised outline: its native file in the folder of synchronised
// outlines and its synchronisation state, kept in the service's state file
// as a property list. It follows the outline's document while it is open,
// without owning it.
class CVSynchronizedDocumentProxy : public platform::RefCounted {
public:
    // A new outline's proxy (its property list counts as changed).
    CVSynchronizedDocumentProxy(CVSyncDocumentHost *host, const QString &documentPath, const QString &identifier);
    // A proxy read from the state file (its property list counts as unchanged).
    CVSynchronizedDocumentProxy(CVSyncDocumentHost *host, const QString &documentPath, const QString &identifier,
                                const platform::PropertyListDictionary &propertyList);

    static QString propertyListChangedKey() { return QStringLiteral("propertyListChanged"); }

    const QString &documentPath() const { return m_documentPath; }
    const QString &identifier() const { return m_identifier; }
    const QString &displayName() const { return m_displayName; }
    const QDateTime &lastSynchronizedDate() const { return m_lastSynchronizedDate; }
    void setDisplayName(const QString &name);
    void setLastSynchronizedDate(const QDateTime &date);
    bool propertyListChanged() const { return m_propertyListChanged; }
    bool documentInfoNeedsSynchronization() const { return m_documentInfoNeedsSynchronization; }
    bool documentFileChangesNeedingSynchronization() const { return m_documentFileChangesNeedingSynchronization; }
    bool isSynchronizing() const { return m_isSynchronizing; }

    // Told when "propertyListChanged" changes (the service writes its state file).
    void setPropertyListChangedObserver(std::function<void(CVSynchronizedDocumentProxy *, bool)> observer)
    {
        m_observer = std::move(observer);
    }

    // The open document, opening it unseen when needed; null when it cannot be opened.
    CVSyncDocument *document();
    CVSyncDocument *attachedDocument() const { return m_document; }
    void displayDocument();
    void closeDocumentWithoutSaving();

    platform::PropertyListDictionary copyPropertyList() const;
    void propertyListWritten();

    void prepareToSynchronize();
    // Raises what the session raises.
    void pushSyncRecordsToSessionSnapshotQualifier(ISyncSession *session, ISyncRecordSnapshot *snapshot, int qualifier);
    void pullSyncChangesPullSnapshot(CVSyncChanges *changes, ISyncRecordSnapshot *snapshot);
    void finishedSyncing(const QDateTime &date);

    void markDeleted() { m_isBeingDeleted = true; }
    bool isMarkedDeleted() const { return m_isBeingDeleted; }

    // What the document tells its proxy (forwarded by the service).
    void _documentDidOpen(CVSyncDocument *document);
    void _documentWillClose(CVSyncDocument *document);
    void _documentWillSave(CVSyncDocument *document);

private:
    ~CVSynchronizedDocumentProxy() override;
    void _pushStateToDocument();
    void _markPropertyListChanged();
    void _setPropertyListChanged(bool flag);
    void _rememberAndDisableLevelStyles();

    CVSyncDocumentHost *m_host;
    QString m_documentPath;
    CVSyncDocument *m_document = nullptr;
    QString m_identifier;
    QString m_displayName;
    QDateTime m_lastSynchronizedDate;
    bool m_propertyListChanged = false;
    bool m_documentInfoNeedsSynchronization = false;
    bool m_documentFileChangesNeedingSynchronization = false;
    bool m_isSynchronizing = false;
    bool m_disabledAutomaticLevelStyles = false;
    bool m_isBeingDeleted = false;
    std::function<void(CVSynchronizedDocumentProxy *, bool)> m_observer;
};
