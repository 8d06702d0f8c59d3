/*
 * Keeps a folder of synchronized outline documents in step with a sync manager, through one proxy
 * per document. The proxy list and the identifiers awaiting deletion are the shared state, written
 * together to a property list and read back from it. A sync opens a session, pushes, pulls,
 * commits and then writes that state; a platform exception on the way cancels the session.
 * Creating and deleting documents, and change notices from proxies, end in the same write. Calls
 * such as synchronizeWithMode are turned away by guard() until the object is marked supported.
 */
#include "Sync/CVSyncServices.h"

#include "Sync/CVSyncChanges.h"
#include "Sync/CVSyncDocumentHost.h"
#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncQualifierSet.h"
#include "Sync/CVSyncSchema.h"
#include "Sync/CVSyncServicesBinding.h"
#include "Sync/CVSyncServicesInterface.h"
#include "Sync/CVSynchronizedDocumentProxy.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

using platform::PropertyListDictionary;
using platform::Ref;

namespace {

constexpr const char *SourcePath = "Model/Sync/CVSyncServices";
const QString DocumentsKey = QStringLiteral("documents");
const QString DeleteKey = QStringLiteral("documentIdentifiersToDeleteOnNextSync");

// Throws the type that synchronizeWithMode catches, so a raise during a session ends in
// cancelSyncing and a false result.
[[noreturn]] void raiseInconsistency(const QString &reason)
{
    throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), reason);
}

} // namespace

// Slow has no case of its own: it shares the default with values outside the known modes, which
// therefore also read "slow".
QString CVSyncServices::nameForMode(int mode)
{
    switch (mode) {
    case Fast: return QStringLiteral("fast");
    case Refresh: return QStringLiteral("refresh");
    case PushTruth: return QStringLiteral("push-truth");
    case PullTruth: return QStringLiteral("pull-truth");
    default: return QStringLiteral("slow");
    }
}

CVSyncServices *CVSyncServices::sharedSyncServices()
{
    // The lambda runs on the first call alone; the language makes concurrent first callers wait
    // and then share the one object.
    static CVSyncServices *shared = [] {
        CVSyncLogLevel::level(); // read once, as the class starts
        return new CVSyncServices; // lives as long as the process
    }();
    return shared;
}

// Fills the fields, then secures the folder, then reads the state, because proxy paths are built
// from the folder. Reading may come before m_supported is set since it inserts with write = false
// and so never reaches the guarded write. Answers null if the folder cannot be had.
std::unique_ptr<CVSyncServices> CVSyncServices::createSupportedForTesting(const Configuration &configuration)
{
    std::unique_ptr<CVSyncServices> services(new CVSyncServices);
    services->m_clientSuffix = configuration.clientSuffix;
    services->m_clientIdentifier = configuration.clientIdentifier;
    services->m_syncStatePath = configuration.syncStatePath;
    services->m_clientDescriptionPath = configuration.clientDescriptionPath;
    services->m_nativeExtension = configuration.nativeExtension;
    services->m_host = configuration.host;
    services->m_syncedDocumentsDirectory = configuration.syncedDocumentsDirectory;
    services->m_syncedDocumentsDirectory = services->_createSynchedDocumentsDirectory();
    if (services->m_syncedDocumentsDirectory.isEmpty())
        return nullptr;
    services->_readSyncState();
    services->m_supported = true;
    return services;
}

CVSyncServices::~CVSyncServices()
{
    // The observers capture this object, and a proxy can outlive it through a reference held by a
    // caller, so each one is detached here.
    for (const Ref<CVSynchronizedDocumentProxy> &proxy : m_documentProxies)
        proxy->setPropertyListChangedObserver({});
}

// Base "/a" with suffix "x" gives "/a/Synchronized Outlines-x"; an empty suffix adds no hyphen.
QString CVSyncServices::synchronizedOutlinesFolder(const QString &baseFolder, const QString &clientSuffix)
{
    QString path = QDir(baseFolder).filePath(QStringLiteral("Synchronized Outlines"));
    if (!clientSuffix.isEmpty())
        path += u'-' + clientSuffix;
    return QDir::cleanPath(path);
}

// The number passed in goes only into the log entry. Each caller chooses its own refusal value,
// such as an empty string, null or false.
bool CVSyncServices::guard(int line) const
{
    if (!m_supported)
        _CVSyncError(SourcePath, line, QStringLiteral("Synchronization not supported!"));
    return m_supported;
}

void CVSyncServices::proxiesChanged()
{
    if (m_proxiesObserver)
        m_proxiesObserver();
}

QString CVSyncServices::clientIdentifier() const
{
    return guard(182) ? m_clientIdentifier : QString();
}

// No value means synchronization is unsupported, while an empty list means there are no documents.
// The pointers are borrowed: they last only while the list or some other reference holds the
// proxy.
std::optional<QList<CVSynchronizedDocumentProxy *>> CVSyncServices::documentProxies() const
{
    if (!guard(192))
        return std::nullopt;
    QList<CVSynchronizedDocumentProxy *> proxies;
    for (const Ref<CVSynchronizedDocumentProxy> &proxy : m_documentProxies)
        proxies.append(proxy.get());
    return proxies;
}

Ref<CVSynchronizedDocumentProxy> CVSyncServices::createSynchronizedDocumentWithTemplate(const QString &templatePath)
{
    if (!guard(202))
        return nullptr;
    // The identifier serves as file name and as key in the written state. Lookups compare it
    // exactly, so letter case counts.
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return _createSynchronizedDocumentWithIdentifierTemplatePath(identifier, templatePath);
}

// Identifier "A1" with extension "ext" gives "A1.ext" in the folder. _readSyncState rebuilds paths
// this way from the identifier alone.
QString CVSyncServices::_pathForDocumentWithIdentifier(const QString &identifier) const
{
    return QDir::cleanPath(QDir(m_syncedDocumentsDirectory).filePath(identifier + u'.' + m_nativeExtension));
}

// Builds the document through the host, saves it and only then adds a proxy, so a failure leaves
// no entry in the list. A file already at the path is not overwritten. Once the document exists,
// each failure closes it without saving and answers null.
Ref<CVSynchronizedDocumentProxy> CVSyncServices::_createSynchronizedDocumentWithIdentifierTemplatePath(
    const QString &identifier, const QString &templatePath)
{
    CVSyncDocument *document = m_host ? m_host->createDocument(templatePath) : nullptr;
    if (!document)
        return nullptr;
    const QString path = _pathForDocumentWithIdentifier(identifier);
    if (QFileInfo::exists(path)) {
        _CVSyncError(SourcePath, 766, QStringLiteral("There is already a file at '%1'").arg(path));
        document->closeWithoutSaving();
        return nullptr;
    }
    document->setSynchronizationIdentifier(identifier);
    QString error;
    if (!document->saveToPath(path, &error)) {
        _CVSyncError(SourcePath, 777,
                     QStringLiteral("Unable to save new synchronized document to '%1' -- error = '%2'")
                         .arg(QUrl::fromLocalFile(path).toString(), error));
        document->closeWithoutSaving();
        return nullptr;
    }
    document->clearFileWrapperToWrite();
    const Ref<CVSynchronizedDocumentProxy> proxy = platform::make<CVSynchronizedDocumentProxy>(m_host, path, identifier);
    _insertProxyAtIndexWrite(proxy.get(), m_documentProxies.size(), true);
    return proxy;
}

void CVSyncServices::observeProxy(CVSynchronizedDocumentProxy *proxy, bool observe)
{
    if (!observe) {
        proxy->setPropertyListChangedObserver({});
        return;
    }
    // Only a notice with the flag set, from a proxy still in the list, causes a write. The whole
    // state is rewritten, not just the entry that changed.
    proxy->setPropertyListChangedObserver([this](CVSynchronizedDocumentProxy *changed, bool flag) {
        bool present = false;
        for (const Ref<CVSynchronizedDocumentProxy> &p : m_documentProxies)
            present = present || p.get() == changed;
        if (flag && present)
            _performSyncStateWrite();
    });
}

void CVSyncServices::_insertProxyAtIndexWrite(CVSynchronizedDocumentProxy *proxy, qsizetype index, bool write)
{
    // An index out of range is clamped: 9 in a list of three inserts at 3, and a negative one at
    // 0.
    m_documentProxies.insert(std::clamp<qsizetype>(index, 0, m_documentProxies.size()), Ref<CVSynchronizedDocumentProxy>(proxy));
    proxiesChanged();
    if (write)
        _performSyncStateWrite();
    // Observing starts after the write, so a notice the new proxy sends while it is being written
    // does not set off a second write.
    observeProxy(proxy, true);
}

void CVSyncServices::deleteSynchronizedDocument(CVSynchronizedDocumentProxy *proxy)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_documentProxies.size(); ++i)
        if (m_documentProxies[i].get() == proxy)
            index = i;
    if (index < 0)
        return;
    // This reference keeps the proxy alive when removeAt drops the list's own.
    const Ref<CVSynchronizedDocumentProxy> held = m_documentProxies[index];
    observeProxy(proxy, false);
    // A document that has never been synchronized has no valid date and is simply forgotten;
    // others are queued so that a later push can delete their record.
    if (proxy->lastSynchronizedDate().isValid())
        m_documentIdentifiersToDeleteOnNextSync.append(proxy->identifier());
    proxy->closeDocumentWithoutSaving();
    // QFile::remove does not take directories, so a document stored as one falls through to
    // removeRecursively. An error is logged only if both fail, and the proxy leaves the list
    // either way.
    if (QFileInfo::exists(proxy->documentPath()) && !QFile::remove(proxy->documentPath()) &&
        !QDir(proxy->documentPath()).removeRecursively())
        _CVSyncError(SourcePath, 513, QStringLiteral("File manager %1").arg(proxy->documentPath()));
    m_documentProxies.removeAt(index);
    proxiesChanged();
    _performSyncStateWrite();
}

// Searches from the end, so the newest match wins. A missing document is created from an empty
// template path when asked for. The raw pointer outlives the temporary reference because the new
// proxy is already in m_documentProxies; it is null if creation failed.
CVSynchronizedDocumentProxy *CVSyncServices::_proxyWithIdentifierCreateIfMissing(const QString &identifier, bool create)
{
    for (qsizetype i = m_documentProxies.size() - 1; i >= 0; --i)
        if (m_documentProxies[i]->identifier() == identifier)
            return m_documentProxies[i].get();
    if (!create)
        return nullptr;
    _CVSyncInfo(QStringLiteral("Creating new outline with identifier '%1'").arg(identifier));
    return _createSynchronizedDocumentWithIdentifierTemplatePath(identifier, QString()).get();
}

void CVSyncServices::_performSyncStateWrite()
{
    if (!guard(810))
        return;
    _CVSyncInfo(QStringLiteral("Starting write of synchronization state to '%1'").arg(m_syncStatePath));
    PropertyListDictionary documents;
    for (const Ref<CVSynchronizedDocumentProxy> &proxy : m_documentProxies)
        documents.insert(proxy->identifier(), proxy->copyPropertyList().toVariant());
    PropertyListDictionary state;
    state.insert(DocumentsKey, documents.toVariant());
    // The key is left out when nothing awaits deletion; on reading, a missing key gives an empty
    // list.
    if (!m_documentIdentifiersToDeleteOnNextSync.isEmpty())
        state.insert(DeleteKey, QVariant(m_documentIdentifiersToDeleteOnNextSync));
    if (!platform::PropertyListSerialization::writePropertyListToFile(state.toVariant(), m_syncStatePath,
                                                                     platform::PropertyListXMLFormat_v1_0))
        _CVSyncError(SourcePath, 838, QStringLiteral("Unable to write synchronization state to '%1'").arg(m_syncStatePath));
    for (const Ref<CVSynchronizedDocumentProxy> &proxy : m_documentProxies)
        proxy->propertyListWritten();
    _CVSyncInfo(QStringLiteral("Finished write of synchronization state to '%1'").arg(m_syncStatePath));
}

void CVSyncServices::_readSyncState()
{
    _CVSyncInfo(QStringLiteral("Reading sync state from '%1'").arg(m_syncStatePath));
    platform::PropertyListLimits limits;
    // The limits are 16 * 1024 * 1024 = 16,777,216 bytes and 16 levels of nesting.
    limits.maxBytes = 16 * 1024 * 1024;
    limits.maxDepth = 16;
    const QVariant state =
        platform::PropertyListSerialization::propertyListWithContentsOfFile(m_syncStatePath, nullptr, nullptr, limits);
    // Content that is not a dictionary is treated like a missing file: it is logged, and the
    // proxies and pending deletions stay as they were.
    if (PropertyListDictionary::isDictionary(state)) {
        const PropertyListDictionary dictionary = PropertyListDictionary::fromVariant(state);
        // An identifier that already has a proxy is skipped too, so the proxy in memory wins over
        // the entry in the file.
        for (const auto &[identifier, entry] : PropertyListDictionary::fromVariant(dictionary.value(DocumentsKey))) {
            // An identifier names a file in the folder: nothing that leaves it.
            if (identifier.isEmpty() || identifier.contains(u'/') || identifier.startsWith(u'.') ||
                _proxyWithIdentifierCreateIfMissing(identifier, false))
                continue;
            const Ref<CVSynchronizedDocumentProxy> proxy = platform::make<CVSynchronizedDocumentProxy>(
                m_host, _pathForDocumentWithIdentifier(identifier), identifier, PropertyListDictionary::fromVariant(entry));
            // No write here: these entries come from the state file, and writing after each would
            // replace it with a half-filled list.
            _insertProxyAtIndexWrite(proxy.get(), m_documentProxies.size(), false);
        }
        for (const QVariant &identifier : dictionary.value(DeleteKey).toList())
            if (identifier.typeId() == QMetaType::QString)
                m_documentIdentifiersToDeleteOnNextSync.append(identifier.toString());
    } else {
        _CVSyncInfo(QStringLiteral("No sync state located at '%1'").arg(m_syncStatePath));
    }
    _CVSyncInfo(QStringLiteral("Finished reading sync state from '%1'").arg(m_syncStatePath));
}

// Answers the folder's path, or an empty string as the sign of failure that callers test for. An
// existing directory is taken as it is, a plain file in its place is refused, and mkpath also
// creates missing parents.
QString CVSyncServices::_createSynchedDocumentsDirectory()
{
    const QString path = m_syncedDocumentsDirectory;
    const QFileInfo info(path);
    if (path.isEmpty())
        return QString();
    if (info.exists()) {
        if (info.isDir())
            return path;
        _CVSyncError(SourcePath, 726,
                     QStringLiteral("'%1' exists but isn't a directory.  Can't create synchronized documents from here!")
                         .arg(path));
        return QString();
    }
    if (!QDir().mkpath(path)) {
        _CVSyncError(SourcePath, 733, QStringLiteral("Unable to create synchronized outlines directory: %1").arg(path));
        return QString();
    }
    return path;
}

bool CVSyncServices::_obliterateAndResetLocalData()
{
    // Documents are closed before their files are removed below. Observers are detached because a
    // running sync may still hold these proxies in its own copy of the list.
    for (const Ref<CVSynchronizedDocumentProxy> &proxy : m_documentProxies) {
        proxy->closeDocumentWithoutSaving();
        observeProxy(proxy.get(), false);
    }
    m_documentProxies.clear();
    proxiesChanged();
    // An unset folder is no folder: removing "" would remove the current directory.
    if (m_syncedDocumentsDirectory.isEmpty() || !QDir(m_syncedDocumentsDirectory).removeRecursively()) {
        _CVSyncError(SourcePath, 902,
                     QStringLiteral("Unable to delete the synchronized documents directory for a pull-the-truth sync"));
        return false;
    }
    // The removal took the folder itself, so it must be made again before a document can be saved
    // there. The field is both input and result: after a failure it stays empty, and a later reset
    // stops at the check above.
    m_syncedDocumentsDirectory = _createSynchedDocumentsDirectory();
    if (m_syncedDocumentsDirectory.isEmpty())
        return false;
    _readSyncState();
    return true;
}

// Registers on first use and keeps the client. A failure is not remembered, so the next call tries
// again; null means no manager, no description path or a refused registration.
ISyncClient *CVSyncServices::_syncClient()
{
    if (m_client)
        return m_client.get();
    ISyncManager *manager = CVSyncServicesBinding::sharedManager();
    if (!manager)
        return nullptr;
    _CVSyncInfo(QStringLiteral("Getting client with identifier '%1'").arg(m_clientIdentifier));
    QString description = m_clientDescriptionPath;
    if (description.isEmpty()) {
        _CVSyncError(SourcePath, 666, QStringLiteral("Unable to find CVSyncServicesClientDescription.plist in '%1'.")
                                          .arg(QString()));
        return nullptr;
    }
    if (!m_clientSuffix.isEmpty())
        description += u'-' + m_clientSuffix;
    _CVSyncInfo(QStringLiteral("Registering client"));
    m_client = manager->registerClientWithIdentifierDescriptionFilePath(m_clientIdentifier, description);
    if (!m_client) {
        _CVSyncError(SourcePath, 679, QStringLiteral("Unable to register client"));
        return nullptr;
    }
    _CVSyncInfo(QStringLiteral("Registered client %1").arg(m_clientIdentifier));
    m_client->setSyncAlertHandler([this](ISyncClient *client, const QStringList &entities) {
        _clientMightWantToSyncEntityNames(client, entities);
    });
    if (CVSyncLogLevel::level() > 1)
        _CVSyncDebug(QStringLiteral("client has snapshot %1").arg(m_client->snapshotDescription()));
    return m_client.get();
}

// The alert's entity names are not used: a fast sync over all supported entities follows, and its
// result is dropped.
void CVSyncServices::_clientMightWantToSyncEntityNames(ISyncClient *, const QStringList &)
{
    synchronizeWithMode(Fast);
}

// Re-registration goes ahead even if the local reset fails. If no client has been registered yet,
// nothing is done about it here, and the next sync registers one.
void CVSyncServices::resetLocalStateAndReregisterClient()
{
    _obliterateAndResetLocalData();
    if (!m_client)
        return;
    _CVSyncInfo(QStringLiteral("Unregistering existing client %1").arg(m_clientIdentifier));
    if (ISyncManager *manager = CVSyncServicesBinding::sharedManager())
        manager->unregisterClient(m_client.get());
    // Must be cleared first, or _syncClient would hand back the client just unregistered.
    m_client = nullptr;
    _syncClient();
}

// True means that the whole session finished. Unsupported, disabled, no client, no session and an
// exception caught below all answer false.
bool CVSyncServices::synchronizeWithMode(int mode)
{
    if (!guard(389))
        return false;
    _CVSyncInfo(QStringLiteral("Starting sync session; requested mode = %1").arg(nameForMode(mode)));
    ISyncManager *manager = CVSyncServicesBinding::sharedManager();
    if (!manager || !manager->isEnabled()) {
        _CVSyncInfo(QStringLiteral("ISyncManager is not enabled; bailing"));
        return false;
    }
    m_lastRequestedSyncMode = mode;
    _CVSyncInfo(QStringLiteral("Using sync mode %1").arg(nameForMode(mode)));
    ISyncClient *client = _syncClient();
    if (!client)
        return false;
    const QStringList entityNames = client->supportedEntityNames();
    // Pull-truth is requested on the client before the session opens; slow, push-truth and refresh
    // are announced on the session itself, and fast asks for nothing special.
    if (mode == PullTruth)
        client->setShouldReplaceClientRecordsForEntityNames(true, entityNames);
    // The session has to begin within five seconds of now; otherwise null is expected and the sync
    // is given up.
    const Ref<ISyncSession> session =
        manager->beginSessionWithClientEntityNamesBeforeDate(client, entityNames, QDateTime::currentDateTimeUtc().addSecs(5));
    if (!session) {
        _CVSyncInfo(QStringLiteral("Unable to create session; probably timed out"));
        return false;
    }
    try {
        _synchronizeWithSessionEntityNamesMode(session.get(), entityNames, mode);
        session->finishSyncing();
        // Puts the emptied deletion list and the proxies' state after the sync on disk. An
        // exception skips this write.
        _performSyncStateWrite();
        return true;
    } catch (const platform::Exception &exception) {
        session->cancelSyncing();
        _CVSyncError(SourcePath, 466, QStringLiteral("Exception while syncing: %1").arg(exception.reason()));
        return false;
    }
}

// Runs one session in a fixed order: prepare, announce the mode, push, pull, finish the proxies,
// commit. Raising at any step leaves the commit undone, and the caller cancels the session.
void CVSyncServices::_synchronizeWithSessionEntityNamesMode(ISyncSession *session, const QStringList &entityNames, int mode)
{
    // A copy holding references, so the loops below neither depend on the live list nor lose a
    // proxy that leaves it.
    const QList<Ref<CVSynchronizedDocumentProxy>> proxies = m_documentProxies;
    for (const Ref<CVSynchronizedDocumentProxy> &proxy : proxies)
        proxy->prepareToSynchronize();
    if (mode == Slow || mode == PushTruth)
        session->clientWantsToPushAllRecordsForEntityNames(entityNames);
    else if (mode == Refresh)
        session->clientDidResetEntityNames(entityNames);

    Ref<ISyncRecordSnapshot> snapshot = session->snapshotOfRecordsInTruth();
    const CVSyncQualifierSet push(true, session, entityNames);
    // One qualifier drives every proxy, so the entities must agree. For example, 1 for one entity
    // and 2 for another gives minimum 1 and maximum 2, and raises.
    if (push.minimumQualifier() != push.maximumQualifier())
        raiseInconsistency(QStringLiteral("Unable to synchronize with differing push modes on different entities"));
    const int qualifier = push.maximumQualifier();
    if (qualifier != 0) {
        // Single deletions are sent only when changes are pushed, not when all records are.
        if (qualifier == 1)
            for (qsizetype i = m_documentIdentifiersToDeleteOnNextSync.size() - 1; i >= 0; --i) {
                _CVSyncInfo(QStringLiteral("Deleting document %1").arg(m_documentIdentifiersToDeleteOnNextSync[i]));
                session->deleteRecordWithIdentifier(m_documentIdentifiersToDeleteOnNextSync[i]);
            }
        for (const Ref<CVSynchronizedDocumentProxy> &proxy : proxies)
            proxy->pushSyncRecordsToSessionSnapshotQualifier(session, snapshot.get(), qualifier);
    }

    _CVSyncInfo(QStringLiteral("Preparing to pull"));
    if (!session->prepareToPullChangesForEntityNamesBeforeDate(entityNames, QDateTime())) {
        _CVSyncInfo(QStringLiteral("Session declined our pull."));
    } else {
        const CVSyncQualifierSet pull(false, session, entityNames);
        if (pull.minimumQualifier() != pull.maximumQualifier())
            raiseInconsistency(QStringLiteral("Unable to synchronize with differing pull modes on different entities"));
        if (pull.maximumQualifier() == 0) {
            _CVSyncInfo(QStringLiteral("Not pulling any entities!"));
        } else {
            // Qualifier 2 replaces everything held locally, so the old documents go before the
            // changes are applied. If they cannot be removed, the sync is abandoned rather than
            // mixing old and new.
            if (pull.maximumQualifier() == 2 && !_obliterateAndResetLocalData())
                raiseInconsistency(QStringLiteral("Unable to reset local sync data store"));
            // Taken again because the push may have altered the truth since the first snapshot.
            snapshot = session->snapshotOfRecordsInTruth();
            const Ref<CVSyncChanges> changes = platform::make<CVSyncChanges>(
                session, snapshot.get(), entityNames,
                [this](const QString &identifier, bool create) { return _proxyWithIdentifierCreateIfMissing(identifier, create); });
            // Copied after CVSyncChanges is built, so outlines created through its callback by
            // then are pulled as well. The copy also lets deleteSynchronizedDocument shrink the
            // live list during the loop.
            const QList<Ref<CVSynchronizedDocumentProxy>> pulled = m_documentProxies;
            for (qsizetype i = pulled.size() - 1; i >= 0; --i) {
                if (pulled[i]->isMarkedDeleted()) {
                    changes->handledChangeForIdentifier(pulled[i]->identifier());
                    deleteSynchronizedDocument(pulled[i].get());
                } else {
                    pulled[i]->pullSyncChangesPullSnapshot(changes.get(), snapshot.get());
                }
            }
            changes->finishedProcessing();
        }
    }
    _CVSyncInfo(QStringLiteral("Saving to local store"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Copied afresh, since the pull may have added or removed documents. All of them get the same
    // time.
    const QList<Ref<CVSynchronizedDocumentProxy>> finishing = m_documentProxies;
    for (qsizetype i = finishing.size() - 1; i >= 0; --i)
        finishing[i]->finishedSyncing(now);
    // Also drops identifiers that deleteSynchronizedDocument queued during the pull, so a deletion
    // that came from the session is not pushed back next time.
    m_documentIdentifiersToDeleteOnNextSync.clear();
    _CVSyncInfo(QStringLiteral("Marking accepted changes as committed"));
    session->clientCommittedAcceptedChanges();
}

// Every proxy is told, and nothing here picks the one the document belongs to; closing and saving
// are passed on in the same way.
void CVSyncServices::documentDidOpen(CVSyncDocument *document)
{
    for (const Ref<CVSynchronizedDocumentProxy> &proxy : m_documentProxies)
        proxy->_documentDidOpen(document);
}

void CVSyncServices::documentWillClose(CVSyncDocument *document)
{
    for (const Ref<CVSynchronizedDocumentProxy> &proxy : m_documentProxies)
        proxy->_documentWillClose(document);
}

void CVSyncServices::documentWillSave(CVSyncDocument *document)
{
    for (const Ref<CVSynchronizedDocumentProxy> &proxy : m_documentProxies)
        proxy->_documentWillSave(document);
}
