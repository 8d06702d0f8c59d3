/*
 * Gives document tests a temporary folder, a fresh shared document controller with its native
 * types, and a scripted user who answers alerts and panels. Tests build documents with
 * newDocument, write them with save, read them with open, and compare results through rows, bytes
 * or tree. Much of the setup is process-wide state, so SetUp installs it and TearDown or the
 * scripted user's destructor takes it back. A derived fixture has to call the base SetUp first and
 * the base TearDown last.
 */
#pragma once

#include "Application/CVAutosaveBackups.h"
#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Application/CVDocumentWindowDelegate.h"
#include "Application/CVFileWrapperNaming.h"
#include "Application/CVSavePanel.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/Panel.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace doctest {

using platform::Ref;

// The window controller's stand-in: what the document tells its window.
class WindowDouble : public CVDocumentWindowDelegate {
public:
    void setDocumentEdited(bool edited) override { editedCalls << edited; }
    // The first title and later changes go into one list, which keeps the order in which they were
    // sent.
    void startLongOperation(const QString &title) override { titles << title; }
    void setLongOperationTitle(const QString &title) override { titles << title; }
    void longOperationProgressTick() override { ++ticks; }
    void repositionColumns() override { ++repositions; }
    QList<bool> editedCalls;
    QStringList titles;
    int ticks = 0;
    int repositions = 0;
};

// Answers alerts and panels in the user's place, in order, and remembers them.
struct ScriptedUser {
    // Used up from the front, one for each alert. When the list is empty, the alert gets its
    // default answer.
    QList<int> alertAnswers;
    QStringList alertTitles;
    QStringList alertMessages;
    QList<platform::Panel::Answer> panelAnswers;

    // Both drivers capture this object, so it must stay where it is while they are installed. A
    // test that sets its own panel driver replaces the one from here, and panelAnswers is then no
    // longer consulted.
    ScriptedUser()
    {
        platform::Alert::setDriver([this](const platform::Alert &alert) -> std::optional<int> {
            alertTitles << alert.title();
            alertMessages << alert.message();
            return alertAnswers.isEmpty() ? platform::Alert::DefaultReturn : alertAnswers.takeFirst();
        });
        platform::Panel::setDriver([this](platform::Panel &) -> std::optional<platform::Panel::Answer> {
            // A panel nobody queued an answer for is cancelled, so an unexpected one chooses no
            // file.
            if (panelAnswers.isEmpty())
                return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
            return panelAnswers.takeFirst();
        });
    }
    // Clears whichever drivers are installed at that point, including one a test has set itself.
    ~ScriptedUser()
    {
        platform::Alert::setDriver(nullptr);
        platform::Panel::setDriver(nullptr);
    }
};

class DocumentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything below depends on the temporary folder, so a failure here leaves SetUp at
        // once.
        ASSERT_TRUE(dir.isValid());
        CVFileWrapperNaming::performPosing();
        CVSavePanel::performPosing();
        // Backups go into the test's own folder and disappear with it.
        CVAutosaveBackups::setDirectoryForTesting(dir.filePath(QStringLiteral(".autosave")));
        auto *controller = new platform::DocumentController;
        controller->setShouldCreateUI(false);
        auto add = [&](const QString &name, const QStringList &extensions, bool package) {
            platform::DocumentType type;
            type.name = name;
            type.extensions = extensions;
            type.isNative = true;
            type.isPackage = package;
            type.factory = [] { return Ref<platform::Document>(platform::make<CVDocument>()); };
            controller->registerDocumentType(type);
        };
        // The package flag does not rule out a plain file: a .cv3 document can be written as one
        // file or as a folder, depending on its storage form.
        add(CVXMLDocumentType, {QStringLiteral("cv3")}, true);
        add(CVXMLTemplateDocumentType, {QStringLiteral("cv3template")}, true);
        add(CVOutlineDocumentType, {QStringLiteral("cv2")}, false);
        platform::DocumentController::setShared(controller);
    }
    void TearDown() override
    {
        // The controller, the backup directory and the file wrapper hooks are static state, so
        // they are reset to keep them from reaching the next test.
        platform::DocumentController::setShared(nullptr);
        CVAutosaveBackups::setDirectoryForTesting(QString());
        platform::FileWrapper::setPreferredFilenameHook(nullptr);
        platform::FileWrapper::setAddFileWrapperHook(nullptr);
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    static Ref<CVDocument> newDocument(const QStringList &rows = {QStringLiteral("one"), QStringLiteral("two")})
    {
        auto doc = platform::make<CVDocument>();
        doc->setFileType(CVXMLDocumentType);
        for (const QString &row : rows)
            addRow(doc.get(), row);
        // Forgets the steps of building the rows, so a test starts with nothing to undo and can
        // count from there.
        doc->undoManager()->removeAllActions();
        return doc;
    }
    static CVItem *addRow(CVDocument *doc, const QString &text)
    {
        CVOutline *outline = doc->outline();
        Ref<CVItem> item = outline->newItem();
        outline->rootItem()->addChildItem(item.get());
        item->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text)), outline->outlineColumn());
        // The pointer is borrowed and relies on the outline holding the row once the local
        // reference is gone.
        return item.get();
    }
    // Lists the top-level rows in order; nested rows are left out.
    static QStringList rows(CVDocument *doc)
    {
        QStringList result;
        for (const auto &child : doc->outline()->rootItem()->children())
            result << child->stringValueForOutlineColumn();
        return result;
    }
    static bool save(CVDocument *doc, const QString &file, platform::Document::SaveOperation op = platform::Document::SaveOperationPlain)
    {
        // Stays false unless the callback reports success before saveToFile returns.
        bool ok = false;
        doc->saveToFile(file, op, [&](platform::Document *, bool success) { ok = success; });
        return ok;
    }
    static Ref<CVDocument> open(const QString &file, const QString &type = CVXMLDocumentType)
    {
        Ref<platform::Document> doc = platform::DocumentController::shared()->makeDocumentWithContentsOfFileOfType(file, type);
        // Gives null when nothing was opened or when the document is not a CVDocument, so callers
        // check the result first.
        return Ref<CVDocument>(dynamic_cast<CVDocument *>(doc.get()));
    }
    // Backdated by the path, so it works on a package folder too; a QFile
    // that is not open sets no time at all.
    static bool backdate(const QString &path, int seconds = 60)
    {
        const QByteArray name = QFile::encodeName(path);
        struct timespec times[2];
        timespec_get(&times[0], TIME_UTC);
        // Access and modification time are both set, by default to 60 seconds before now.
        times[0].tv_sec -= seconds;
        times[1] = times[0];
        return ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
    }

    // Gives path the modification time of like.
    static bool sameTime(const QString &path, const QString &like)
    {
        // Copies both times with their nanoseconds. If like cannot be read, path is left untouched
        // and the result is false.
        struct stat st;
        if (::stat(QFile::encodeName(like).constData(), &st) != 0)
            return false;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    }

    static QByteArray bytes(const QString &file)
    {
        QFile f(file);
        // The marker keeps an unreadable file distinct from an empty one in comparisons.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Every file under a path with its bytes, for byte-for-byte comparisons.
    static QMap<QString, QByteArray> tree(const QString &root)
    {
        QMap<QString, QByteArray> files;
        if (QFileInfo(root).isFile()) {
            // A single file is entered under an empty key, so two files with different names can
            // still compare equal.
            files.insert(QString(), bytes(root));
            return files;
        }
        const QDir base(root);
        std::function<void(const QString &)> walk = [&](const QString &folder) {
            // Hidden files are included, while an empty folder leaves no entry. Keys are relative
            // to the root, so a file b.txt in a subfolder a becomes "a/b.txt".
            for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)) {
                if (info.isDir())
                    walk(info.filePath());
                else
                    files.insert(base.relativeFilePath(info.filePath()), bytes(info.filePath()));
            }
        };
        walk(root);
        return files;
    }

    // Members are destroyed in reverse order, so the scripted user removes its drivers before the
    // folder is deleted.
    QTemporaryDir dir;
    ScriptedUser user;
};

} // namespace doctest
