// The document's file belongs to the user: Save wrote over whatever another
// program had put there (or brought back a file the user had removed)
// without a word.
#include "CVDocumentTestSupport.h"

#include "Model/Attachments/CVTextAttachment.h"

#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace doctest;

namespace {

class FileOnDiskFixture : public DocumentFixture {
protected:
    // Bytes of a valid outline whose one row is `row`, as another program leaves them.
    QByteArray outlineBytes(const QString &row)
    {
        Ref<CVDocument> other = newDocument({row});
        other->setShouldWriteAsWrapper(false);
        const QString file = path(QStringLiteral("other-%1.cv3").arg(row));
        EXPECT_TRUE(save(other.get(), file));
        other->close();
        return bytes(file);
    }
};

void writeInPlace(const QString &file, const QByteArray &bytes)
{
    // The same inode: an editor that rewrites the file it opened.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
    f.write(bytes);
}

void replace(const QString &file, const QByteArray &bytes)
{
    QFile f(file + QStringLiteral(".new"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_EQ(std::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(file).constData()), 0);
}

// A file of 17 MiB, "big.bin", attached in the first row: a package past any size a stamp alone would do for.
bool attachBigFile(CVDocument *doc)
{
    auto big = platform::FileWrapper::createRegularFileWithContents(QByteArray(17 * 1024 * 1024, 'x'));
    big->setPreferredFilename(QStringLiteral("big.bin"));
    Ref<CVTextAttachment> attachment = CVTextAttachment::createWithFileWrapperDocument(big, doc);
    if (!attachment)
        return false;
    auto text = platform::make<CVTextStorage>(QStringLiteral("see "));
    text->insertAttachmentCharacterIndex(attachment.get(), text->length());
    doc->outline()->rootItem()->firstChild()->setValueForColumn(CVObjectValue(text), doc->outline()->outlineColumn());
    return true;
}

TEST_F(FileOnDiskFixture, SaveAsksBeforeWritingOverAnotherProgramsChange)
{
    enum class Other { None, ChangedInPlace, Replaced, SameSizeInPlace, Deleted };
    struct Case {
        const char *name;
        Other other;
        bool package;
        int answer;             // to the question, when one comes
        const char *question;   // part of its title; empty: no question
        const char *onDisk;     // the row in the file afterwards; empty: no file
        const char *inDocument; // the last row of the open document afterwards
        bool saved;
    };
    const Case cases[] = {
        {"unchanged", Other::None, false, 0, "", "mine", "mine", true},
        {"changed, Cancel", Other::ChangedInPlace, false, platform::Alert::DefaultReturn, "was changed by another program", "theirs", "mine", false},
        {"same size, Cancel", Other::SameSizeInPlace, false, platform::Alert::DefaultReturn, "was changed by another program", "FIRST", "mine", false},
        {"replaced, Save Anyway", Other::Replaced, false, platform::Alert::AlternateReturn, "was changed by another program", "mine", "mine", true},
        {"replaced, Revert", Other::Replaced, false, platform::Alert::OtherReturn, "was changed by another program", "theirs", "theirs", false},
        {"package changed, Cancel", Other::ChangedInPlace, true, platform::Alert::DefaultReturn, "was changed by another program", "theirs", "mine", false},
        {"deleted, Cancel", Other::Deleted, false, platform::Alert::DefaultReturn, "is no longer where it was", "", "mine", false},
        {"deleted, Save", Other::Deleted, false, platform::Alert::AlternateReturn, "is no longer where it was", "mine", "mine", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("%1.cv3").arg(QString::fromLatin1(c.name).replace(u',', u'-')));
        Ref<CVDocument> doc = newDocument({QStringLiteral("first")});
        doc->setShouldWriteAsWrapper(c.package);
        ASSERT_TRUE(save(doc.get(), file));
        addRow(doc.get(), QStringLiteral("mine"));
        doc->updateChangeCount(platform::Document::ChangeDone);

        const QString inside = c.package ? file + QStringLiteral("/contents.xml") : file;
        // Same size, same inode, written within the same second: only the time tells.
        const QByteArray theirs = c.other == Other::SameSizeInPlace ? QByteArray(bytes(inside)).replace("first", "FIRST")
                                                                    : outlineBytes(QStringLiteral("theirs"));
        switch (c.other) {
        case Other::None:
            break;
        case Other::ChangedInPlace:
        case Other::SameSizeInPlace:
            writeInPlace(inside, theirs);
            break;
        case Other::Replaced:
            replace(inside, theirs);
            break;
        case Other::Deleted:
            ASSERT_TRUE(QFile::remove(file));
            break;
        }

        user.alertTitles.clear();
        user.alertAnswers = {c.answer};
        bool saved = false;
        doc->saveDocumentWithDelegate([&](platform::Document *, bool success) { saved = success; });
        if (*c.question) {
            ASSERT_EQ(user.alertTitles.size(), 1) << user.alertTitles.join(u'\n').toStdString();
            EXPECT_TRUE(user.alertTitles.first().contains(QLatin1String(c.question))) << user.alertTitles.first().toStdString();
            EXPECT_TRUE(user.alertTitles.first().contains(QFileInfo(file).fileName()));
        } else {
            EXPECT_TRUE(user.alertTitles.isEmpty()) << user.alertTitles.join(u'\n').toStdString();
        }
        EXPECT_EQ(saved, c.saved);
        if (*c.onDisk) {
            ASSERT_TRUE(QFileInfo::exists(file));
            Ref<CVDocument> reread = open(file);
            ASSERT_TRUE(reread);
            EXPECT_EQ(rows(reread.get()).last(), QLatin1String(c.onDisk));
            reread->close();
        } else {
            EXPECT_FALSE(QFileInfo::exists(file)) << "a removed file is not brought back unasked";
        }
        if (c.answer == platform::Alert::DefaultReturn && c.other != Other::None && c.other != Other::Deleted)
            EXPECT_EQ(bytes(inside), theirs) << "Cancel leaves the other program's bytes";
        EXPECT_EQ(rows(doc.get()).last(), QLatin1String(c.inDocument));
        EXPECT_EQ(doc->isDocumentEdited(), QLatin1String(c.inDocument) == QLatin1String("mine") && !c.saved);

        // What Save wrote, or what Revert read, is the file as the document knows it now.
        if (c.saved || c.answer == platform::Alert::OtherReturn) {
            addRow(doc.get(), QStringLiteral("again"));
            user.alertTitles.clear();
            doc->saveDocumentWithDelegate(nullptr);
            EXPECT_TRUE(user.alertTitles.isEmpty()) << user.alertTitles.join(u'\n').toStdString();
        }
        doc->close();
    }
}

// A package's attachment that is a folder (an RTFD): the other program's change
// is inside that folder, which leaves the package folder's own entries as they were.
TEST_F(FileOnDiskFixture, SaveAsksAboutAChangeInsideAnAttachmentFolder)
{
    enum class Other { EditInPlace, AddFile, RemoveFile };
    const std::pair<const char *, Other> cases[] = {
        {"edited in place", Other::EditInPlace}, {"file added", Other::AddFile}, {"file removed", Other::RemoveFile}};
    for (const auto &[name, other] : cases) {
        SCOPED_TRACE(name);
        const QString file = path(QStringLiteral("%1.cv3").arg(QString::fromLatin1(name).replace(u' ', u'-')));
        Ref<CVDocument> doc = newDocument({QStringLiteral("first")});
        auto rtf = platform::FileWrapper::createRegularFileWithContents("{\\rtf1 notes}");
        auto picture = platform::FileWrapper::createRegularFileWithContents("picture");
        auto folder = platform::FileWrapper::createDirectoryWithFileWrappers(
            {{QStringLiteral("TXT.rtf"), rtf}, {QStringLiteral("picture.png"), picture}});
        folder->setPreferredFilename(QStringLiteral("notes.rtfd"));
        Ref<CVTextAttachment> attachment = CVTextAttachment::createWithFileWrapperDocument(folder, doc.get());
        ASSERT_TRUE(attachment);
        auto text = platform::make<CVTextStorage>(QStringLiteral("see "));
        text->insertAttachmentCharacterIndex(attachment.get(), text->length());
        doc->outline()->rootItem()->firstChild()->setValueForColumn(CVObjectValue(text), doc->outline()->outlineColumn());
        ASSERT_TRUE(save(doc.get(), file));
        const QString inside = file + QStringLiteral("/notes.rtfd");
        ASSERT_TRUE(QFileInfo(inside + QStringLiteral("/TXT.rtf")).isFile());
        addRow(doc.get(), QStringLiteral("mine"));

        switch (other) {
        case Other::EditInPlace:
            writeInPlace(inside + QStringLiteral("/TXT.rtf"), "{\\rtf1 NOTES}");
            break;
        case Other::AddFile: {
            QFile added(inside + QStringLiteral("/added.png"));
            ASSERT_TRUE(added.open(QIODevice::WriteOnly));
            added.write("theirs");
            break;
        }
        case Other::RemoveFile:
            ASSERT_TRUE(QFile::remove(inside + QStringLiteral("/picture.png")));
            break;
        }
        const QMap<QString, QByteArray> theirs = tree(file);

        user.alertTitles.clear();
        user.alertAnswers = {platform::Alert::DefaultReturn};
        bool saved = true;
        doc->saveDocumentWithDelegate([&](platform::Document *, bool success) { saved = success; });
        ASSERT_EQ(user.alertTitles.size(), 1) << "saved over the other program's change unasked";
        EXPECT_TRUE(user.alertTitles.first().contains(QLatin1String("was changed by another program"))) << user.alertTitles.first().toStdString();
        EXPECT_FALSE(saved);
        EXPECT_EQ(tree(file), theirs) << "Cancel leaves the other program's bytes";

        // Save Anyway writes; what it wrote is the package as the document knows it.
        user.alertTitles.clear();
        user.alertAnswers = {platform::Alert::AlternateReturn};
        doc->saveDocumentWithDelegate([&](platform::Document *, bool success) { saved = success; });
        EXPECT_TRUE(saved);
        EXPECT_EQ(tree(inside + QStringLiteral("/TXT.rtf")).value(QString()), QByteArray("{\\rtf1 notes}"));
        addRow(doc.get(), QStringLiteral("again"));
        user.alertTitles.clear();
        doc->saveDocumentWithDelegate(nullptr);
        EXPECT_TRUE(user.alertTitles.isEmpty()) << user.alertTitles.join(u'\n').toStdString();
        doc->close();
    }
}

// Another program that only touches the file (the same bytes under a new time,
// or written again by a sync) changed nothing of it: Save writes without a
// question that would say otherwise, a package whatever its size. Where the
// bytes cannot be compared (a package deeper than is walked), the question
// says what is known, and still asks.
TEST_F(FileOnDiskFixture, ATouchWithoutAChangeIsToldApartFromAChange)
{
    enum class Other { Touched, RewrittenAsIs, PackageTouched, LargePackageTouched, DeepPackageTouched };
    struct Case {
        const char *name;
        Other other;
        const char *question; // empty: no question
    };
    const Case cases[] = {
        {"touched", Other::Touched, ""},
        {"written again as it was", Other::RewrittenAsIs, ""},
        {"package touched", Other::PackageTouched, ""},
        {"large package touched", Other::LargePackageTouched, ""},
        {"deep package touched", Other::DeepPackageTouched, "has a newer modification date"},
    };
    // A later time than the save's, whatever the clock's grain.
    const auto touch = [](const QString &file) {
        struct timespec times[2];
        timespec_get(&times[0], TIME_UTC);
        times[0].tv_sec += 120;
        times[1] = times[0];
        return ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("%1.cv3").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
        Ref<CVDocument> doc = newDocument({QStringLiteral("first")});
        const bool package = c.other != Other::Touched && c.other != Other::RewrittenAsIs;
        doc->setShouldWriteAsWrapper(package);
        if (c.other == Other::LargePackageTouched) {
            ASSERT_TRUE(attachBigFile(doc.get()));
        }
        ASSERT_TRUE(save(doc.get(), file));
        if (c.other == Other::DeepPackageTouched) {
            // Folders another program keeps in the package, read again from there.
            ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/deep") + QStringLiteral("/d").repeated(40)));
            doc->close();
            doc = open(file);
            ASSERT_TRUE(doc);
        }
        addRow(doc.get(), QStringLiteral("mine"));
        const QString index = package ? file + QStringLiteral("/contents.xml") : file;
        const QByteArray before = bytes(index);
        if (c.other == Other::RewrittenAsIs)
            replace(file, before);
        else
            ASSERT_TRUE(touch(index));

        user.alertTitles.clear();
        user.alertMessages.clear();
        user.alertAnswers = {platform::Alert::DefaultReturn};
        bool saved = false;
        doc->saveDocumentWithDelegate([&](platform::Document *, bool success) { saved = success; });
        if (!*c.question) {
            EXPECT_TRUE(user.alertTitles.isEmpty()) << user.alertTitles.join(u'\n').toStdString();
            EXPECT_TRUE(saved);
            Ref<CVDocument> reread = open(file);
            ASSERT_TRUE(reread);
            EXPECT_EQ(rows(reread.get()).last(), QLatin1String("mine"));
            reread->close();
        } else {
            ASSERT_EQ(user.alertTitles.size(), 1);
            EXPECT_TRUE(user.alertTitles.first().contains(QLatin1String(c.question))) << user.alertTitles.first().toStdString();
            EXPECT_FALSE(user.alertTitles.first().contains(QLatin1String("changed by another program")))
                << "nothing says the bytes changed";
            EXPECT_FALSE(saved);
            EXPECT_EQ(bytes(index), before);
            // A script is told the same.
            const std::optional<QString> error = doc->handleSaveScriptCommand(CVDocument::SaveRequest{});
            ASSERT_TRUE(error.has_value());
            EXPECT_TRUE(error->contains(QLatin1String(c.question))) << error->toStdString();
        }
        doc->close();
    }
}

// A script cannot be asked: its save is refused and says why.
TEST_F(FileOnDiskFixture, AScriptsSaveOfAFileAnotherProgramChangedIsRefused)
{
    for (const bool deleted : {false, true}) {
        const QString file = path(deleted ? QStringLiteral("gone.cv3") : QStringLiteral("changed.cv3"));
        Ref<CVDocument> doc = newDocument({QStringLiteral("first")});
        doc->setShouldWriteAsWrapper(false);
        ASSERT_TRUE(save(doc.get(), file));
        addRow(doc.get(), QStringLiteral("mine"));
        doc->updateChangeCount(platform::Document::ChangeDone);
        const QByteArray theirs = outlineBytes(QStringLiteral("theirs"));
        if (deleted)
            ASSERT_TRUE(QFile::remove(file));
        else
            replace(file, theirs);

        user.alertTitles.clear();
        for (const QString &named : {QString(), file}) {
            CVDocument::SaveRequest request;
            request.file = named;
            const std::optional<QString> error = doc->handleSaveScriptCommand(request);
            ASSERT_TRUE(error.has_value());
            EXPECT_TRUE(error->contains(deleted ? QLatin1String("no longer where it was") : QLatin1String("changed by another program")))
                << error->toStdString();
        }
        EXPECT_TRUE(user.alertTitles.isEmpty()) << "a script never gets a question";
        if (deleted)
            EXPECT_FALSE(QFileInfo::exists(file));
        else
            EXPECT_EQ(bytes(file), theirs);
        EXPECT_TRUE(doc->isDocumentEdited());

        // Saved elsewhere, it is that file from now on, and saves there unasked.
        CVDocument::SaveRequest elsewhere;
        elsewhere.file = path(QStringLiteral("elsewhere.cv3"));
        EXPECT_FALSE(doc->handleSaveScriptCommand(elsewhere).has_value());
        addRow(doc.get(), QStringLiteral("again"));
        EXPECT_FALSE(doc->handleSaveScriptCommand(CVDocument::SaveRequest{}).has_value());
        doc->close();
        QFile::remove(path(QStringLiteral("elsewhere.cv3")));
    }
}

// Another program makes the file read-only, or readable by nobody, while it is
// open: Save wrote it back readable and writable by its owner (0644).
// Root reads any file: the file cannot be read only once this thread gives up
// that right, as a plain user's Corvel cannot read a file made 0000.
class WithoutReadingAnyFile {
public:
    WithoutReadingAnyFile()
    {
        syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &m_header, lowered);
    }
    ~WithoutReadingAnyFile() { syscall(SYS_capset, &m_header, m_saved); }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
};

TEST_F(FileOnDiskFixture, SaveKeepsTheModeAnotherProgramGaveTheFileAndAsksWhenItCannotReadIt)
{
    struct Case {
        const char *name;
        mode_t mode;
        bool package;
        bool unreadable; // Corvel may not read the file any more
    };
    const Case cases[] = {
        {"read-only", 0444, false, false},
        {"no permissions", 0000, false, false},
        {"package with no permissions", 0000, true, false},
        {"cannot be read", 0000, false, true},
        {"package that cannot be read", 0000, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("%1.cv3").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
        Ref<CVDocument> doc = newDocument({QStringLiteral("first")});
        doc->setShouldWriteAsWrapper(c.package);
        ASSERT_TRUE(save(doc.get(), file));
        addRow(doc.get(), QStringLiteral("mine"));
        doc->updateChangeCount(platform::Document::ChangeDone);
        const QString inside = c.package ? file + QStringLiteral("/contents.xml") : file;
        const QByteArray before = bytes(inside);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);

        user.alertTitles.clear();
        user.alertAnswers = {platform::Alert::DefaultReturn};
        bool saved = false;
        {
            std::optional<WithoutReadingAnyFile> plainUser;
            if (c.unreadable)
                plainUser.emplace();
            // Opened, not asked with access(), which grants root what it may take back.
            const int opened = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
            const bool readable = opened >= 0;
            if (opened >= 0)
                ::close(opened);
            ASSERT_EQ(readable, !c.unreadable) << "the file is readable only where the case says";
            doc->saveDocumentWithDelegate([&](platform::Document *, bool success) { saved = success; });
        }
        struct stat after = {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.mode) << std::oct << (after.st_mode & 07777);
        if (c.unreadable) {
            // Bytes it cannot compare are not known to be the ones it read.
            ASSERT_EQ(user.alertTitles.size(), 1) << user.alertTitles.join(u'\n').toStdString();
            EXPECT_TRUE(user.alertTitles.first().contains(QLatin1String("was changed by another program")))
                << user.alertTitles.first().toStdString();
            EXPECT_FALSE(saved);
            EXPECT_EQ(bytes(inside), before) << "Cancel leaves the file as it was";
            EXPECT_TRUE(doc->isDocumentEdited());
        } else {
            EXPECT_TRUE(user.alertTitles.isEmpty()) << user.alertTitles.join(u'\n').toStdString();
            EXPECT_TRUE(saved);
            Ref<CVDocument> reread = open(file);
            ASSERT_TRUE(reread);
            EXPECT_EQ(rows(reread.get()).last(), QLatin1String("mine"));
            reread->close();
        }
        doc->close();
        ::chmod(QFile::encodeName(file).constData(), c.package ? 0755 : 0644);
    }
}

// An outline of more than 16 MiB, flat or a package, changed in place to as
// many bytes within the file's time (cp -p, rsync -t --inplace, a file system
// of whole seconds): its bytes were not compared, and Save wrote over the
// change unasked, in a package the index or an attachment alike.
TEST_F(FileOnDiskFixture, SaveAsksAboutALargeFileChangedUnderTheSameStamp)
{
    struct Case {
        const char *name;
        bool package;
        const char *changed; // the file written in place, below a package
    };
    const Case cases[] = {
        {"flat", false, ""},
        {"package index", true, "contents.xml"},
        {"package attachment", true, "big.bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("large-%1.cv3").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
        Ref<CVDocument> doc = newDocument({QStringLiteral("first"), c.package ? QString() : QString(17 * 1024 * 1024, u'x')});
        doc->setShouldWriteAsWrapper(c.package);
        if (c.package) {
            ASSERT_TRUE(attachBigFile(doc.get()));
        }
        ASSERT_TRUE(save(doc.get(), file));
        const QString changed = c.package ? file + u'/' + QString::fromLatin1(c.changed) : file;
        ASSERT_TRUE(QFileInfo(changed).isFile());
        ASSERT_GT(QFileInfo(c.package ? file + QStringLiteral("/big.bin") : file).size(), 16 * 1024 * 1024);
        addRow(doc.get(), QStringLiteral("mine"));
        const QString timeOf = file + QStringLiteral(".time");
        QFile::copy(changed, timeOf);
        ASSERT_TRUE(sameTime(timeOf, changed));
        QByteArray theirs = bytes(changed);
        if (c.package && QByteArray(c.changed) == "big.bin")
            theirs.replace(0, 6, "THEIRS");
        else
            theirs.replace("first", "FIRST");
        ASSERT_NE(theirs, bytes(changed));
        writeInPlace(changed, theirs);
        ASSERT_TRUE(sameTime(changed, timeOf));

        user.alertTitles.clear();
        user.alertAnswers = {platform::Alert::DefaultReturn};
        bool saved = false;
        doc->saveDocumentWithDelegate([&](platform::Document *, bool success) { saved = success; });
        ASSERT_EQ(user.alertTitles.size(), 1) << "Save asks";
        EXPECT_TRUE(user.alertTitles.first().contains(QLatin1String("was changed by another program")))
            << user.alertTitles.first().toStdString();
        EXPECT_FALSE(saved);
        EXPECT_TRUE(bytes(changed) == theirs) << "Cancel leaves the other program's bytes";
        doc->close();
    }
}

} // namespace
