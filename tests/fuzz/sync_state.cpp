// Feeds arbitrary bytes as the synchronisation state file to a supported
// service (made for the test): no crash, proxies only for identifiers that
// stay inside the folder, and the state writes back and reads again alike.
#include "Sync/CVSyncServices.h"
#include "Sync/CVSynchronizedDocumentProxy.h"
#include "Platform/Foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
// Set once in the initialiser to the static directory there, which owns the folder; this is only a
// pointer to it, valid for each run.
QTemporaryDir *folder;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_sync_state";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    static QTemporaryDir dir;
    folder = &dir;
    platform::setLogHandler([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CVSyncServices::Configuration configuration;
    configuration.syncedDocumentsDirectory = folder->filePath(QStringLiteral("outlines"));
    configuration.syncStatePath = folder->filePath(QStringLiteral("state.plist"));
    {
        // The block closes the file before the service is created, so that all bytes are on disk
        // when the state is read. Truncating removes what an earlier run left.
        QFile state(configuration.syncStatePath);
        if (!state.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        state.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    auto services = CVSyncServices::createSupportedForTesting(configuration);
    if (!services)
        std::abort();
    // The trailing slash matters: without it a sibling such as "outlines2/a" would pass as lying
    // inside "outlines".
    const QString inside = QDir(configuration.syncedDocumentsDirectory).absolutePath() + u'/';
    QStringList identifiers;
    const QList<CVSynchronizedDocumentProxy *> proxies = services->documentProxies().value();
    for (CVSynchronizedDocumentProxy *proxy : proxies) {
        // The path is cleaned first, because "outlines/../a" starts with the right prefix but
        // leads out of the folder.
        if (!QDir::cleanPath(proxy->documentPath()).startsWith(inside))
            std::abort();
        identifiers << proxy->identifier();
    }
    // Replaces the fuzzed bytes with the state as the service writes it, which the second service
    // then reads.
    services->_performSyncStateWrite();
    auto again = CVSyncServices::createSupportedForTesting(configuration);
    if (!again)
        std::abort();
    const QList<CVSynchronizedDocumentProxy *> read = again->documentProxies().value();
    // The sizes must agree before the loop indexes both lists; the loop then also requires the
    // same order.
    if (read.size() != identifiers.size())
        std::abort();
    for (qsizetype i = 0; i < identifiers.size(); ++i)
        if (read[i]->identifier() != identifiers[i])
            std::abort();
    return 0;
}
