/*
 * Test doubles for the interfaces on both sides of the synchronisation code. On one side Host
 * hands out Documents; on the other Session answers questions about pushing and pulling and
 * supplies a Snapshot. Tests steer them through public fields set before a call, such as failOpen
 * or pushModes, and afterwards read the fields that the calls filled in. Host owns its documents,
 * so the pointers it returns last as long as it does. LogCatcher stands apart and collects log
 * lines while it is in scope.
 */
#pragma once

// A document host, documents and a session that record what the
// synchronisation mapping asks of them.

#include "Model/AttachmentTestDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Sync/CVSyncDocumentHost.h"
#include "Sync/CVSyncServicesInterface.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <vector>

namespace syncfakes {

struct LogCatcher {
    // Must stay declared before the handler below: members are initialised in order, and the
    // handler appends to this list as soon as it is installed.
    QStringList lines;
    // The initialiser installs the new handler and keeps the one it replaced. The lambda holds
    // this object's address, so a catcher must not be copied or moved.
    platform::LogHandler previous = platform::setLogHandler([this](const QString &line) { lines << line; });
    // Nested catchers have to end in reverse order, as scopes do, or an older handler would be put
    // back too early.
    ~LogCatcher() { platform::setLogHandler(previous); }
};

struct Document : CVSyncDocument {
    AttachmentTestDocument test;
    // Built on the test document above, which therefore has to be declared first and is destroyed
    // after the model.
    platform::Ref<CVOutline> model = platform::make<CVOutline>(&test);
    QString path;
    QString identifier, displayName;
    bool edited = false, closed = false, shown = false;
    int saves = 0;
    bool failSave = false;

    ~Document() override
    {
        // Both calls run while the members still exist; releasing them follows once the body is
        // done.
        test.clearUndo();
        model->invalidate();
    }
    CVOutline *outline() const override { return model.get(); }
    QString fileName() const override { return path; }
    bool isDocumentEdited() const override { return edited; }
    // Succeeds even when failSave is set; that switch affects only saveToPath.
    bool saveDocument() override
    {
        ++saves;
        edited = false;
        return true;
    }
    // Failure leaves the path as it was and writes through the error pointer, which must therefore
    // not be null. A successful call creates a real file, so tests can check for it on disk, but
    // doesn't add to saves.
    bool saveToPath(const QString &target, QString *error) override
    {
        if (failSave) {
            *error = QStringLiteral("disk full");
            return false;
        }
        path = target;
        QFile file(target);
        return file.open(QIODevice::WriteOnly) && file.write("outline") > 0;
    }
    void clearFileWrapperToWrite() override {}
    void setSynchronizationIdentifier(const QString &value) override
    {
        // The first identifier sticks: setting "A" and then "B" leaves "A". The display name, by
        // contrast, is replaced on each call.
        if (identifier.isEmpty())
            identifier = value;
    }
    void setSynchronizationDisplayName(const QString &name) override { displayName = name; }
    // Only sets a flag. The object stays in the host's list, where lookups by path then pass over
    // it.
    void closeWithoutSaving() override { closed = true; }
    void showWindows() override { shown = true; }
};

struct Host : CVSyncDocumentHost {
    // Held through pointers so that growth of the vector doesn't move the documents callers
    // already point to.
    std::vector<std::unique_ptr<Document>> documents;
    bool failOpen = false;

    // Without a path the document counts as unsaved, and documentForPath can't find it until
    // saveToPath gives it one.
    Document *make(const QString &path = QString())
    {
        documents.push_back(std::make_unique<Document>());
        documents.back()->path = path;
        return documents.back().get();
    }
    CVSyncDocument *documentForPath(const QString &path) override
    {
        // Both paths are cleaned, so "/tmp/x/../a.cv3" finds "/tmp/a.cv3". The test for an empty
        // path is needed because an empty request would otherwise match unsaved documents.
        for (const auto &document : documents)
            if (!document->closed && !path.isEmpty() && QDir::cleanPath(document->path) == QDir::cleanPath(path))
                return document.get();
        return nullptr;
    }
    // Looks neither at the disk nor at documents already made, so opening one path twice yields
    // two objects.
    CVSyncDocument *openDocumentWithoutDisplay(const QString &path, QString *error) override
    {
        if (failOpen) {
            *error = QStringLiteral("no such file");
            return nullptr;
        }
        return make(path);
    }
    CVSyncDocument *createDocument(const QString &) override { return make(); }
};

struct Snapshot : ISyncRecordSnapshot {
    QHash<QString, QHash<QString, QStringList>> targets; // source -> relationship -> targets
    QHash<QString, QVariantMap> records;
    QStringList targetIdentifiersForRelationshipNameWithSourceIdentifier(const QString &relationship,
                                                                         const QString &source) const override
    {
        // An unknown source or relationship gives an empty list, since a hash lookup falls back to
        // a default value.
        return targets.value(source).value(relationship);
    }
    // Identifiers without a record are left out, so the result can be smaller than the request.
    QHash<QString, QVariantMap> recordsWithIdentifiers(const QStringList &identifiers) const override
    {
        QHash<QString, QVariantMap> found;
        for (const QString &identifier : identifiers)
            if (records.contains(identifier))
                found.insert(identifier, records.value(identifier));
        return found;
    }
};

struct Session : ISyncSession {
    // 0 pushes nothing, 1 pushes changes and 2 pushes all records. An entity not listed counts as
    // 1.
    QHash<QString, int> pushModes; // entity -> 0, 1, 2
    // Applies to all entities alike: 0 pulls nothing, 1 pulls changes, and 2 also replaces the
    // client's records.
    int pullMode = 0;
    std::vector<ISyncChange> pushed;
    // Events keep the order of the calls, so a test can check, for example, that "committed" comes
    // before "finished".
    QStringList deleted, accepted, events;
    QList<ISyncChange> pulled;
    platform::Ref<Snapshot> snapshot = platform::make<Snapshot>();
    bool raiseOnPush = false;

    bool shouldPushChangesForEntityName(const QString &e) override { return pushModes.value(e, 1) != 0; }
    bool shouldPushAllRecordsForEntityName(const QString &e) override { return pushModes.value(e, 1) == 2; }
    bool shouldReplaceAllRecordsOnClientForEntityName(const QString &) override { return pullMode == 2; }
    bool shouldPullChangesForEntityName(const QString &) override { return pullMode >= 1; }
    void clientWantsToPushAllRecordsForEntityNames(const QStringList &) override { events << QStringLiteral("push all"); }
    void clientDidResetEntityNames(const QStringList &) override { events << QStringLiteral("reset"); }
    void pushChange(const ISyncChange &change) override
    {
        // Throws before recording, so a refused change never shows up in pushed.
        if (raiseOnPush)
            throw platform::Exception(QStringLiteral("NSGenericException"), QStringLiteral("refused"));
        pushed.push_back(change);
    }
    void deleteRecordWithIdentifier(const QString &identifier) override { deleted << identifier; }
    platform::Ref<ISyncRecordSnapshot> snapshotOfRecordsInTruth() override { return snapshot; }
    bool prepareToPullChangesForEntityNamesBeforeDate(const QStringList &, const QDateTime &) override { return true; }
    // Returns the prepared list whatever entity names are asked for, so tests must fill it with
    // fitting changes.
    QList<ISyncChange> changeEnumeratorForEntityNames(const QStringList &) override { return pulled; }
    void clientAcceptedChangesForRecordWithIdentifierFormattedRecordNewRecordIdentifier(const QString &identifier,
                                                                                        const QVariantMap &,
                                                                                        const QString &newIdentifier) override
    {
        // An unchanged identifier is noted alone; a new one is noted as "A -> B". The formatted
        // record is not kept.
        accepted << (identifier == newIdentifier ? identifier : identifier + QStringLiteral(" -> ") + newIdentifier);
    }
    void clientCommittedAcceptedChanges() override { events << QStringLiteral("committed"); }
    void finishSyncing() override { events << QStringLiteral("finished"); }
    void cancelSyncing() override { events << QStringLiteral("cancelled"); }

    // "add id" / "modify id" per pushed change.
    QStringList pushedSummary() const
    {
        QStringList out;
        for (const ISyncChange &change : pushed)
            out << QStringLiteral("%1 %2").arg(change.type == ISyncChange::Add ? QStringLiteral("add") : QStringLiteral("modify"),
                                               change.recordIdentifier);
        return out;
    }
};

// The value an attribute change sets, or an invalid QVariant for clear/absent.
inline QVariant attribute(const ISyncChange &change, const QString &name)
{
    // The first entry with the name decides. The action isn't looked at, only whether the entry
    // carries a value.
    for (const QVariant &entry : change.changes) {
        const QVariantMap map = entry.toMap();
        if (map.value(ISyncChangePropertyNameKey).toString() == name)
            return map.value(ISyncChangePropertyValueKey);
    }
    return {};
}

// Uses the same keys that attribute() reads, so an entry built here for "name" and "x" is read
// back as "x".
inline QVariantMap setChange(const QString &name, const QVariant &value)
{
    return {{ISyncChangePropertyActionKey, ISyncChangePropertySet}, {ISyncChangePropertyNameKey, name},
            {ISyncChangePropertyValueKey, value}};
}

} // namespace syncfakes
