#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CVSyncDocument;
class CVSyncDocumentHost;
class CVSynchronizedDocumentProxy;
class ISyncClient;
class ISyncSession;

// The link between outlines and the platform's record-synchronisation
// service: a folder of synchronised outlines, a state file listing them,
// the registered client and the synchronisation runs.
//
// On this system the service never becomes supported: the one shared
// object is made by a start that sets nothing, and every guarded operation
// logs "Synchronization not supported!" and answers nothing. A supported
// object is made only by tests, with their own folder and state file.
class CVSyncServices {
public:
    enum Mode { Fast = 0, Slow = 1, Refresh = 2, PushTruth = 3, PullTruth = 4 };
    static QString nameForMode(int mode); // "fast", ...; unknown modes read as "slow"

    static CVSyncServices *sharedSyncServices();

    struct Configuration {
        QString syncedDocumentsDirectory; // made when missing
        QString syncStatePath;
        QString clientIdentifier;
        QString clientSuffix;
        QString clientDescriptionPath;
        QString nativeExtension = QStringLiteral("cv3");
        CVSyncDocumentHost *host = nullptr;
    };
    // A supported service over the configuration; null when its folder cannot be made.
    static std::unique_ptr<CVSyncServices> createSupportedForTesting(const Configuration &configuration);
    ~CVSyncServices();

    bool synchronizationSupported() const { return m_supported; }
    QString clientIdentifier() const;
    // Nothing when unsupported.
    std::optional<QList<CVSynchronizedDocumentProxy *>> documentProxies() const;
    platform::Ref<CVSynchronizedDocumentProxy> createSynchronizedDocumentWithTemplate(const QString &templatePath);
    void deleteSynchronizedDocument(CVSynchronizedDocumentProxy *proxy);
    bool synchronizeWithMode(int mode);
    void resetLocalStateAndReregisterClient();

    // Told whenever the list of proxies changes (the preference pane's table).
    void setDocumentProxiesObserver(std::function<void()> observer) { m_proxiesObserver = std::move(observer); }
    // Pass a document's life on to the proxies. The service never starts, so
    // the application calls none of these; only the tests drive them.
    void documentDidOpen(CVSyncDocument *document);
    void documentWillClose(CVSyncDocument *document);
    void documentWillSave(CVSyncDocument *document);

    QStringList documentIdentifiersToDeleteOnNextSync() const { return m_documentIdentifiersToDeleteOnNextSync; }
    int lastRequestedSyncMode() const { return m_lastRequestedSyncMode; }
    const QString &syncedDocumentsDirectory() const { return m_syncedDocumentsDirectory; }
    const QString &syncStatePath() const { return m_syncStatePath; }

    // The folder of synchronised outlines under a base folder, with "-" and the suffix when there is one.
    static QString synchronizedOutlinesFolder(const QString &baseFolder, const QString &clientSuffix);

    void _performSyncStateWrite();
    void _readSyncState();
    void _synchronizeWithSessionEntityNamesMode(ISyncSession *session, const QStringList &entityNames, int mode);
    CVSynchronizedDocumentProxy *_proxyWithIdentifierCreateIfMissing(const QString &identifier, bool create);
    ISyncClient *_syncClient();
    void _clientMightWantToSyncEntityNames(ISyncClient *client, const QStringList &entityNames);
    QString _createSynchedDocumentsDirectory();
    QString _pathForDocumentWithIdentifier(const QString &identifier) const;
    platform::Ref<CVSynchronizedDocumentProxy> _createSynchronizedDocumentWithIdentifierTemplatePath(
        const QString &identifier, const QString &templatePath);
    void _insertProxyAtIndexWrite(CVSynchronizedDocumentProxy *proxy, qsizetype index, bool write);
    bool _obliterateAndResetLocalData();

private:
    CVSyncServices() = default; // the start that sets nothing
    bool guard(int line) const;
    void proxiesChanged();
    void observeProxy(CVSynchronizedDocumentProxy *proxy, bool observe);

    bool m_supported = false;
    QString m_clientSuffix;
    QString m_clientIdentifier;
    QString m_syncedDocumentsDirectory;
    QString m_syncStatePath;
    QString m_clientDescriptionPath;
    QString m_nativeExtension = QStringLiteral("cv3");
    CVSyncDocumentHost *m_host = nullptr;
    platform::Ref<ISyncClient> m_client;
    QList<platform::Ref<CVSynchronizedDocumentProxy>> m_documentProxies;
    QStringList m_documentIdentifiersToDeleteOnNextSync;
    int m_lastRequestedSyncMode = 0;
    std::function<void()> m_proxiesObserver;
};
