// The synchronisation service: the dormant shared object, its log, and a
// supported service (made only here) keeping its state file and folder.
#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncServices.h"
#include "Sync/CVSyncServicesBinding.h"
#include "Sync/CVSynchronizedDocumentProxy.h"
#include "Sync/SyncFakes.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using syncfakes::LogCatcher;

namespace {

// Sets the log level for one scope. The destructor removes the key instead of putting back an
// earlier value, so these don't nest: when an inner one ends, the outer one's level is gone too.
struct LogLevel {
    explicit LogLevel(int level)
    {
        // The default has to be stored before the reload, because the reload is what makes the new
        // value take effect.
        platform::UserDefaults::standardUserDefaults().setIntegerForKey(level, CVSyncLogLevel::DefaultsKey);
        CVSyncLogLevel::reloadForTesting();
    }
    ~LogLevel()
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVSyncLogLevel::DefaultsKey);
        CVSyncLogLevel::reloadForTesting();
    }
};

// Builds the exact text of the refusal. The line number is part of the message, so 192 gives
// "SYNC: ERROR at Model/Sync/CVSyncServices:192 - Synchronization not supported!" and the numbers
// in the case table must match what the service reports.
QString notSupported(int line)
{
    return QStringLiteral("SYNC: ERROR at Model/Sync/CVSyncServices:%1 - Synchronization not supported!").arg(line);
}

} // namespace

TEST(SyncServices, TheSharedServiceIsUnsupportedAndEveryGuardedOperationLogsOnce)
{
    CVSyncServices *services = CVSyncServices::sharedSyncServices();
    // Both calls must return the same object, so whatever a test does to it is still there for
    // later tests in the process.
    ASSERT_EQ(services, CVSyncServices::sharedSyncServices());
    {
        // This catcher has its own scope so that the earlier log handler is back before the loop
        // below installs others. Merely asking whether synchronisation is supported must not log.
        LogCatcher log;
        EXPECT_FALSE(services->synchronizationSupported());
        EXPECT_TRUE(log.lines.isEmpty());
    }
    struct Case {
        const char *name;
        std::function<bool()> call; // true when the answer is empty
        int line;
    };
    // The state write has no result to check, so its lambda returns true and only the logged line
    // decides that case.
    const Case cases[] = {
        {"documentProxies", [&] { return !services->documentProxies().has_value(); }, 192},
        {"clientIdentifier", [&] { return services->clientIdentifier().isNull(); }, 182},
        {"create", [&] { return !services->createSynchronizedDocumentWithTemplate(QString()); }, 202},
        {"synchronize", [&] { return !services->synchronizeWithMode(CVSyncServices::Fast); }, 389},
        {"state write", [&] { services->_performSyncStateWrite(); return true; }, 810},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new catcher per case keeps the lines of one operation apart from the next. Comparing
        // with a one-entry list then fails both when nothing is logged and when the refusal is
        // logged twice.
        LogCatcher log;
        EXPECT_TRUE(c.call());
        EXPECT_EQ(log.lines, QStringList{notSupported(c.line)});
    }
}

TEST(SyncServices, RemovingTheLocalStoreOfTheDormantServiceRemovesNothing)
{
    // The unset folder must never be taken for the current directory.
    QTemporaryDir dir;
    const QString keep = dir.filePath(QStringLiteral("keep.txt"));
    QFile file(keep);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString previous = QDir::currentPath();
    // With the temporary folder current, an empty or relative path would resolve to the place
    // where keep.txt lies, so a wrong removal shows up as a missing file. The assertion on opening
    // the file comes earlier, so a failure there returns with the directory unchanged.
    QDir::setCurrent(dir.path());
    LogCatcher log;
    CVSyncServices::sharedSyncServices()->resetLocalStateAndReregisterClient();
    // Restored before the checks and before the temporary folder is deleted, so that later tests
    // don't run in a directory that has gone.
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFile::exists(keep));
    // The filter matches substrings, so other log lines are tolerated, but this message must
    // appear exactly once.
    EXPECT_EQ(log.lines.filter(QStringLiteral("CVSyncServices:902 - Unable to delete the synchronized documents directory"))
                  .size(),
              1);
}

TEST(SyncServices, LogLevelsAndTheAbsentPlatformService)
{
    {
        // At level 0 the information line and the notice about the absent bundle are both dropped,
        // while the error still gets through.
        LogLevel level(0);
        LogCatcher log;
        _CVSyncInfo(QStringLiteral("info"));
        EXPECT_FALSE(CVSyncServicesBinding::_LoadSyncServices());
        _CVSyncError("Model/Sync/X", 7, QStringLiteral("bad"));
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("SYNC: ERROR at Model/Sync/X:7 - bad")});
        EXPECT_EQ(CVSyncServicesBinding::sharedManager(), nullptr);
    }
    {
        // The same two calls at level 1 both leave a line, in call order.
        LogLevel level(1);
        LogCatcher log;
        _CVSyncInfo(QStringLiteral("info"));
        EXPECT_FALSE(CVSyncServicesBinding::_LoadSyncServices());
        EXPECT_EQ(log.lines, (QStringList{QStringLiteral("SYNC: info"),
                                          QStringLiteral("SYNC: Unable to locate the system SyncServices bundle!")}));
        // Has to be read while the scoped level is alive, since its destructor removes the
        // setting.
        EXPECT_EQ(CVSyncLogLevel::level(), 1);
    }
}

TEST(SyncServices, TheStateFileKeepsTheProxiesAndTheDeletionsToSend)
{
    QTemporaryDir dir;
    syncfakes::Host host;
    CVSyncServices::Configuration configuration;
    configuration.syncedDocumentsDirectory = CVSyncServices::synchronizedOutlinesFolder(dir.path(), QStringLiteral("work"));
    configuration.syncStatePath = dir.filePath(QStringLiteral("state.plist"));
    // The configuration holds a plain pointer, so the host is declared ahead of the services in
    // this test and outlives them.
    configuration.host = &host;
    // A non-empty name is appended after a hyphen, "work" giving "Synchronized Outlines-work"; an
    // empty one adds neither hyphen nor suffix.
    EXPECT_TRUE(configuration.syncedDocumentsDirectory.endsWith(QStringLiteral("/Synchronized Outlines-work")));
    EXPECT_TRUE(CVSyncServices::synchronizedOutlinesFolder(dir.path(), QString()).endsWith(QStringLiteral("/Synchronized Outlines")));
    {
        LogCatcher log;
        auto services = CVSyncServices::createSupportedForTesting(configuration);
        ASSERT_TRUE(services);
        EXPECT_TRUE(QFileInfo(configuration.syncedDocumentsDirectory).isDir());
        const platform::Ref<CVSynchronizedDocumentProxy> first = services->createSynchronizedDocumentWithTemplate(QString());
        const platform::Ref<CVSynchronizedDocumentProxy> second = services->createSynchronizedDocumentWithTemplate(QString());
        const platform::Ref<CVSynchronizedDocumentProxy> third = services->createSynchronizedDocumentWithTemplate(QString());
        ASSERT_TRUE(first && second && third);
        EXPECT_TRUE(QFile::exists(first->documentPath()));
        // The host keeps documents in order of creation, so index 0 is the one made for the first
        // proxy.
        EXPECT_EQ(host.documents[0]->identifier, first->identifier());
        // Every change of a proxy's stored state rewrites the file.
        first->setDisplayName(QStringLiteral("Plans"));
        // The valid date is what sets this proxy apart from the third one when both are deleted
        // below.
        second->setLastSynchronizedDate(QDateTime(QDate(2005, 4, 1), QTime(12, 0), Qt::UTC));
        // The flag is already down again after the rename, because the change has been written out
        // by then.
        EXPECT_FALSE(first->propertyListChanged());
        // Deleting one never synchronised sends nothing; one that was is deleted at the next run.
        services->deleteSynchronizedDocument(third.get());
        services->deleteSynchronizedDocument(second.get());
        // The local references keep the deleted proxies alive, so their path and identifier can
        // still be read here.
        EXPECT_FALSE(QFile::exists(second->documentPath()));
        EXPECT_EQ(services->documentIdentifiersToDeleteOnNextSync(), QStringList{second->identifier()});
        // Three were created and two deleted, which leaves the renamed one.
        EXPECT_EQ(services->documentProxies()->size(), 1);
    }
    // Read only after the service has been destroyed, so this is the state a later start would
    // find.
    const QVariant state = platform::PropertyListSerialization::propertyListWithContentsOfFile(configuration.syncStatePath);
    const platform::PropertyListDictionary documents =
        platform::PropertyListDictionary::fromVariant(platform::PropertyListDictionary::fromVariant(state).value(QStringLiteral("documents")));
    ASSERT_EQ(documents.size(), 1);
    // Entries are keyed by identifier: the first half of the pair is the identifier, the second
    // the proxy's own property list.
    const platform::PropertyListDictionary entry = platform::PropertyListDictionary::fromVariant(documents.at(0).second);
    EXPECT_EQ(entry.value(QStringLiteral("displayName")).toString(), QStringLiteral("Plans"));
    EXPECT_TRUE(entry.value(QStringLiteral("documentInfoNeedsSynchronization")).toBool());
    // A flag that isn't set is left out of the file instead of being stored as false; the reading
    // side below takes its absence as false.
    EXPECT_FALSE(entry.contains(QStringLiteral("documentFileChangesNeedingSynchronization")));

    // A later start reads them back.
    auto again = CVSyncServices::createSupportedForTesting(configuration);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->documentProxies()->size(), 1);
    CVSynchronizedDocumentProxy *read = again->documentProxies()->first();
    EXPECT_EQ(read->identifier(), documents.at(0).first);
    EXPECT_EQ(read->displayName(), QStringLiteral("Plans"));
    EXPECT_TRUE(read->documentInfoNeedsSynchronization());
    EXPECT_FALSE(read->documentFileChangesNeedingSynchronization());
    // Loading must not count as a change, or a start would mark proxies as needing another write.
    EXPECT_FALSE(read->propertyListChanged());
    // The deletion queued for the second proxy survives the restart.
    EXPECT_EQ(again->documentIdentifiersToDeleteOnNextSync().size(), 1);
}

TEST(SyncServices, DamagedStateFilesAndFoldersTakenByFiles)
{
    QTemporaryDir dir;
    syncfakes::Host host;
    CVSyncServices::Configuration configuration;
    configuration.syncedDocumentsDirectory = dir.filePath(QStringLiteral("taken"));
    configuration.syncStatePath = dir.filePath(QStringLiteral("state.plist"));
    configuration.host = &host;
    // An ordinary file at the folder's path makes it impossible to create the folder there.
    QFile taken(configuration.syncedDocumentsDirectory);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    {
        LogCatcher log;
        // Creation gives back nothing in this case, so callers have to test the result before
        // using it.
        EXPECT_FALSE(CVSyncServices::createSupportedForTesting(configuration));
        EXPECT_EQ(log.lines.filter(QStringLiteral("CVSyncServices:726 - '%1' exists but isn't a directory.  Can't create "
                                                  "synchronized documents from here!")
                                       .arg(configuration.syncedDocumentsDirectory))
                      .size(),
                  1);
    }
    // Identifiers that would leave the folder, and entries of the wrong kind, are passed over.
    configuration.syncedDocumentsDirectory = dir.filePath(QStringLiteral("folder"));
    QFile state(configuration.syncStatePath);
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    // Of the three documents only "ok" survives: "../../etc" would climb out of the folder and the
    // empty key names nothing. Its list-valued name and non-date value don't cost "ok" its entry.
    // In the deletion list the string a is kept and the nested list is dropped.
    state.write(R"({ documents = { "../../etc" = { displayName = x; }; "ok" = { displayName = ( 1 ); lastSynchronizedDate = 3; };
                   "" = {}; }; documentIdentifiersToDeleteOnNextSync = ( a, ( b ) ); })");
    // Closing flushes the buffered text to disk, which must happen before the service reads the
    // file.
    state.close();
    auto services = CVSyncServices::createSupportedForTesting(configuration);
    ASSERT_TRUE(services);
    ASSERT_EQ(services->documentProxies()->size(), 1);
    CVSynchronizedDocumentProxy *proxy = services->documentProxies()->first();
    EXPECT_EQ(proxy->identifier(), QStringLiteral("ok"));
    // A value that isn't a date is read as no date at all, so the proxy counts as never
    // synchronised.
    EXPECT_FALSE(proxy->lastSynchronizedDate().isValid());
    EXPECT_EQ(services->documentIdentifiersToDeleteOnNextSync(), QStringList{QStringLiteral("a")});
}

TEST(SyncProxy, PropertyListsNamesAndFlags)
{
    syncfakes::Host host;
    const auto fromList = platform::make<CVSynchronizedDocumentProxy>(&host, QStringLiteral("/tmp/a.cv3"), QStringLiteral("A"),
                                                                      platform::PropertyListDictionary{{QStringLiteral("displayName"), QStringLiteral("Trip")}});
    EXPECT_FALSE(fromList->documentInfoNeedsSynchronization());
    EXPECT_FALSE(fromList->documentFileChangesNeedingSynchronization());
    // Only the name is listed: flags that are down and a missing date add no keys.
    EXPECT_EQ(fromList->copyPropertyList().keys(), QStringList{QStringLiteral("displayName")});

    int marks = 0;
    // Counts only the calls that raise the flag. The lambda refers to a local variable and stays
    // installed for the rest of the test.
    fromList->setPropertyListChangedObserver([&](CVSynchronizedDocumentProxy *, bool flag) { marks += flag ? 1 : 0; });
    fromList->setDisplayName(QStringLiteral("Trip")); // the same name changes nothing
    EXPECT_EQ(marks, 0);
    fromList->setDisplayName(QStringLiteral("Journey"));
    fromList->setDisplayName(QStringLiteral("Journey"));
    // Going from "Trip" to "Journey" counts once; the repeated "Journey" adds nothing.
    EXPECT_EQ(marks, 1);
    EXPECT_TRUE(fromList->documentInfoNeedsSynchronization());

    const auto nameless = platform::make<CVSynchronizedDocumentProxy>(&host, QStringLiteral("/tmp/b.cv3"), QStringLiteral("B"),
                                                                      platform::PropertyListDictionary{});
    // A null name on a proxy that had none is still listed, as an empty string.
    nameless->setDisplayName(QString());
    EXPECT_EQ(nameless->copyPropertyList().value(QStringLiteral("displayName")), QVariant(QStringLiteral("")));

    // Opening the outline's file attaches it and gives it the identifier and name; closing detaches it.
    syncfakes::Document *document = host.make(QStringLiteral("/tmp/a.cv3"));
    fromList->_documentDidOpen(document);
    EXPECT_EQ(fromList->attachedDocument(), document);
    EXPECT_EQ(document->identifier, QStringLiteral("A"));
    EXPECT_EQ(document->displayName, QStringLiteral("Journey"));
    // The save notice alone marks the file's contents as needing synchronisation; nothing is
    // written to disk here.
    fromList->_documentWillSave(document);
    EXPECT_TRUE(fromList->documentFileChangesNeedingSynchronization());
    fromList->_documentWillClose(document);
    EXPECT_EQ(fromList->attachedDocument(), nullptr);

    // With no document attached any more, the proxy must have the host open the file. The refusal
    // has to come back as null together with one logged line.
    host.failOpen = true;
    LogCatcher log;
    EXPECT_EQ(fromList->document(), nullptr);
    EXPECT_EQ(log.lines.filter(QStringLiteral("CVSynchronizedDocumentProxy:151 - Unable to load document from")).size(), 1);
}
