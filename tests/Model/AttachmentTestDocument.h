/*
 * Stands in for a document in tests that need attachments, temporary files or variables. A text
 * made by text() has the document as its delegate, so what the text reports comes back as calls
 * that fill the public fields, which a test then reads. Temporary files are only noted while the
 * test runs and are removed from disk in the destructor. A separate recorder keeps the string a
 * text holds at each fast-delegate call, in call order.
 */
#pragma once

#include "Model/CVTextStorage.h"
#include "Model/CVTextStorageDelegate.h"
#include "Model/CVTextStorageFastDelegate.h"
#include "Model/CVVariableDomain.h"
#include "Model/CVVariableManager.h"
#include "TestDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSet>

// A document double with variables and an attachment set, and a delegate
// through which a free-standing text names it.
class AttachmentTestDocument : public TestDocument, public CVTextStorageDelegate {
public:
    AttachmentTestDocument()
        : m_manager(platform::make<CVVariableManager>()), m_domain(platform::make<CVVariableDomain>())
    {
        m_manager->addVariableDomain(m_domain.get());
    }
    // As a close does: private copies of attachments go with the document.
    ~AttachmentTestDocument() override
    {
        // A copy may be a directory, which QFile::remove cannot delete, so directories go through
        // removeRecursively instead.
        for (const auto &entry : filesToDelete)
            QFileInfo(entry.first).isDir() ? QDir(entry.first).removeRecursively() : QFile::remove(entry.first);
    }

    CVVariableManager *variableManager() const override { return m_manager.get(); }
    void addAttachment(CVTextAttachment *attachment) override { attachments.insert(attachment); }
    void removeAttachment(CVTextAttachment *attachment) override { attachments.remove(attachment); }
    CVDocumentInterface *document() const override { return const_cast<AttachmentTestDocument *>(this); }
    void addFileToDeleteOnSaveOrClose(const QString &path, CVDocumentTemporaryFileOwner *owner) override
    {
        filesToDelete.append({path, owner});
    }
    // Only the owner pointer is cleared. The path stays in the list, so the file is still deleted
    // with the document.
    void removeTemporaryFileOwner(CVDocumentTemporaryFileOwner *owner) override
    {
        for (auto &entry : filesToDelete) {
            if (entry.second == owner)
                entry.second = nullptr;
        }
    }
    void metadataChanged() override { ++metadataChanges; }

    CVVariableDomain *domain() const { return m_domain.get(); }

    // A text that records on this document.
    platform::Ref<CVTextStorage> text(const QString &string = QString())
    {
        auto storage = platform::make<CVTextStorage>(string);
        // The delegate is attached after construction, so the initial string is in place before
        // this document can receive a call.
        storage->setDelegate(this);
        return storage;
    }

    QSet<CVTextAttachment *> attachments;
    QList<QPair<QString, CVDocumentTemporaryFileOwner *>> filesToDelete;
    int metadataChanges = 0;

private:
    platform::Ref<CVVariableManager> m_manager;
    platform::Ref<CVVariableDomain> m_domain;
};

// Records what a text tells its fast delegate.
class RecordingFastDelegate : public CVTextStorageFastDelegate {
public:
    void fastDelegateTextStorageDidProcessEditing(CVTextStorage *text) override
    {
        events.append(QStringLiteral("did:") + text->string());
    }
    void fastDelegateTextStorageWillUndoOrRedo(CVTextStorage *text) override
    {
        events.append(QStringLiteral("will:") + text->string());
    }
    QStringList events;
};
