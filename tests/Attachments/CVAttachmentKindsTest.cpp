/*
 * Checks how files, links, contact cards and variable placeholders turn into attachments of the
 * right kind, and what those attachments then report. Most tests build bytes in memory, wrap them
 * in a named file wrapper or write them to a temporary folder, create an attachment from them and
 * look at its size, name, URL or XML. A document double keeps the list of temporary files and
 * plays the part of a save, and an in-memory address book stands in for the shared one. The log
 * handler, the shared address book and the registered kinds are process-wide state, so the first
 * two are put back after use.
 */
#include "AttachmentKindFixtures.h"
#include "Attachments/CVAddressBook.h"
#include "Attachments/CVAddressBookPerson.h"
#include "Attachments/CVAddressBookTextAttachment.h"
#include "Attachments/CVAttachmentKinds.h"
#include "Attachments/CVImageTextAttachment.h"
#include "Attachments/CVMovieTextAttachment.h"
#include "Attachments/CVVariableAttachmentCell.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Extensions/MovieExtensions.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/Attachments/CVURLTextAttachment.h"
#include "Model/CVDocumentTemporaryFileOwner.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileWrapper;
using platform::Ref;

namespace {

// Wraps bytes as a regular file that carries a name. The name matters as much as the bytes: the
// tests below give the same movie bytes once as "m.mov", which is accepted, and once as
// "notes.TXT", which is refused.
Ref<FileWrapper> file(const QByteArray &bytes, const QString &name)
{
    Ref<FileWrapper> wrapper = FileWrapper::createRegularFileWithContents(bytes);
    wrapper->setPreferredFilename(name);
    return wrapper;
}

// A document that keeps the files it is to delete, as the real one does.
class MovieDocument : public AttachmentTestDocument {
public:
    // Removes whatever is still listed when a test ends without a save, so neither a movie copy
    // nor its folder is left in the temporary folder. Owners are not told here.
    ~MovieDocument() override
    {
        for (const auto &entry : files)
            QFileInfo(entry.first).isDir() ? QDir(entry.first).removeRecursively() : QFile::remove(entry.first);
    }
    void addFileToDeleteOnSaveOrClose(const QString &path, CVDocumentTemporaryFileOwner *owner) override
    {
        files.append({path, owner});
    }
    void removeTemporaryFileOwner(CVDocumentTemporaryFileOwner *owner) override
    {
        // The entry stays and only its owner is cleared: the file must still be deleted at the
        // next save, but nobody may be called back through a pointer to a destroyed object.
        for (auto &entry : files)
            if (entry.second == owner)
                entry.second = nullptr;
    }
    void markChangeDone() override { ++changesDone; }
    // What a save does: delete every file and tell its owner.
    void save(bool closing = false)
    {
        // Works on a copy of the list and empties the real one first, because an owner told of the
        // deletion may register a new file at once through addFileToDeleteOnSaveOrClose. That new
        // entry has to survive this save and must not disturb the loop.
        const auto entries = files;
        files.clear();
        for (const auto &[path, owner] : entries) {
            if (QFileInfo(path).isDir())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
            // The owner hears of the deletion after the file is gone, so it can write a fresh copy
            // straight away. Entries without an owner, such as a copy's folder, are deleted
            // silently.
            if (owner)
                owner->documentDeletedTemporaryFileIsClosing(this, path, closing);
        }
    }
    // Path and owner in the order of registration, which is also the order of deletion. The owner
    // is a plain pointer that does not keep the object alive, and it may be null.
    QList<QPair<QString, CVDocumentTemporaryFileOwner *>> files;
    int changesDone = 0;
};

// Shared set-up for the attachment tests. The document is declared after the folder and so is
// destroyed before it. Attachments held in a test body's local variables go before both, while the
// document can still be told that they are leaving.
class Kinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVRegisterAttachmentKinds();
        // The handler captures this fixture, so TearDown has to restore the previous one before
        // the fixture is destroyed. Otherwise a later log message would write into a dead list.
        previousLog = platform::setLogHandler([this](const QString &text) { logs.append(text); });
    }
    void TearDown() override { platform::setLogHandler(previousLog); }
    QTemporaryDir folder;
    MovieDocument document;
    QStringList logs;
    platform::LogHandler previousLog;
};

} // namespace

// ---- Images

TEST_F(Kinds, ImagesAreSizedInWholePointsAndRefusedWithoutExtent)
{
    // 13 x 26 pixels at 90 dpi are 10.4 x 20.8 points: shown as 11 x 21.
    auto image = CVImageTextAttachment::create(file(fixtures::png(13, 26, 3543), "photo.png"), {}, &document);
    ASSERT_TRUE(image);
    // 3543 dots per metre times 0.0254 is about 90 dpi, so the width is 13 * 72 / 90 = 10.4
    // points. Expecting 11 pins down rounding up, since rounding to the nearest point would give
    // 10.
    EXPECT_EQ(image->imageSize(), QSizeF(11, 21));
    EXPECT_EQ(image->name(), QStringLiteral("photo"));
    EXPECT_EQ(image->xmlCellType(), QStringLiteral("image"));

    // Creation reports failure by an empty reference. The three cases differ in cause: bytes that
    // do not decode, a URL that is not a local file, and a local file that does not exist.
    EXPECT_FALSE(CVImageTextAttachment::create(file("not a picture", "x.png"), {}, &document));
    EXPECT_FALSE(CVImageTextAttachment::create({}, QUrl(QStringLiteral("http://example.com/a.png")), &document));
    EXPECT_FALSE(CVImageTextAttachment::create({}, QUrl::fromLocalFile(folder.filePath("missing.png")), &document));

    const QString path = folder.filePath("linked.png");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(fixtures::png(4, 3));
    // Closing flushes the buffered bytes; the attachment reads the file by its path in the next
    // step and could otherwise find it empty or cut short.
    out.close();
    auto linked = CVImageTextAttachment::create({}, QUrl::fromLocalFile(path), &document);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->imageSize(), QSizeF(4, 3));
}

// Loading probes a linked file only when it is a regular file: a pipe would
// block the read until someone writes to it.
TEST_F(Kinds, LinksToPipesAreNeverReadWhileLoading)
{
    for (const char *name : {"pipe.png", "pipe.jpg", "pipe.mov"}) {
        SCOPED_TRACE(name);
        const QString path = folder.filePath(QString::fromLatin1(name));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Should the load block on the pipe, a writer comes by after a while and
        // ends the read, so the fault fails the test instead of hanging it.
        std::atomic<bool> loaded{false}, rescued{false};
        // The watchdog looks every 50 ms for at most 100 ticks, about 5 seconds. The first 40
        // ticks only wait, so a rescue is tried after roughly 2 seconds at the earliest, and a
        // normal load ends the loop long before that.
        std::thread watchdog([&] {
            for (int tick = 0; tick < 100 && !loaded; ++tick) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (tick < 40)
                    continue;
                // Opening a pipe for writing with O_NONBLOCK fails while nobody has it open for
                // reading. A valid descriptor therefore proves that the load is reading the pipe,
                // and closing it again gives that reader its end of file.
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    rescued = true;
                    ::close(fd);
                }
            }
        });
        Ref<CVTextAttachment> link = CVTextAttachment::createWithURLDocument(QUrl::fromLocalFile(path), &document);
        // Set before the join so that the watchdog leaves its loop early. The join must come
        // before the end of this pass, because the thread uses the path and both flags by
        // reference.
        loaded = true;
        watchdog.join();
        EXPECT_FALSE(rescued) << "the load read the pipe";
        ASSERT_TRUE(link);
        // The extension alone would suggest an image or a movie, but without a look at the content
        // neither kind may claim the link. It still has to load as some other attachment that
        // keeps its URL.
        EXPECT_FALSE(dynamic_cast<CVImageTextAttachment *>(link.get()));
        EXPECT_FALSE(dynamic_cast<CVMovieTextAttachment *>(link.get()));
        EXPECT_EQ(link->externalURL(), QUrl::fromLocalFile(path));
    }
}

// The general creation calls choose the class from what they are given, so the results are checked
// by dynamic_cast. A null reference would fail these checks too, as the cast then yields null.
TEST_F(Kinds, TheClusterMakesImagesMoviesAndFallsBackToLinks)
{
    EXPECT_TRUE(CVImageTextAttachment::isSupportedImageFileType(QStringLiteral("png")));
    EXPECT_TRUE(CVImageTextAttachment::isSupportedImageFileType(QStringLiteral("'ESPD'")));
    EXPECT_FALSE(CVImageTextAttachment::isSupportedImageFileType(QStringLiteral("txt")));

    auto picture = CVTextAttachment::createWithFileWrapperDocument(file(fixtures::png(2, 2), "a.png"), &document);
    EXPECT_TRUE(dynamic_cast<CVImageTextAttachment *>(picture.get()));
    // A ".png" that is no picture is not a movie either: the generic kind keeps it.
    auto broken = CVTextAttachment::createWithFileWrapperDocument(file("junk", "b.png"), &document);
    EXPECT_TRUE(dynamic_cast<CVURLTextAttachment *>(broken.get()));
    auto movie = CVTextAttachment::createWithFileWrapperDocument(file(fixtures::quickTimeMovie(320, 240), "m.mov"), &document);
    EXPECT_TRUE(dynamic_cast<CVMovieTextAttachment *>(movie.get()));
    auto web = CVTextAttachment::createWithURLDocument(QUrl(QStringLiteral("https://example.com/")), &document);
    EXPECT_TRUE(dynamic_cast<CVURLTextAttachment *>(web.get()));
}

TEST_F(Kinds, ImageXMLNamesItsSizeAndSettingAWrapperShowsItsPicture)
{
    auto image = CVImageTextAttachment::create(file(fixtures::png(5, 7), "a.png"), {}, &document);
    ASSERT_TRUE(image);
    int changes = 0;
    image->setChangeHandler([&](CVTextAttachment *) { ++changes; });
    auto xml = platform::make<VFXMLDocument>(QStringLiteral("cell"), QUrl(), QString(), nullptr, VFXMLDocument::UTF8StringEncoding);
    image->appendXMLForNonDefaultCellInformation(xml.get());
    const QString text = QString::fromUtf8(xml->xmlData());
    // The closing quotes are left out of the searched text, so a size written as "5" passes and so
    // does one written as "5.0".
    EXPECT_TRUE(text.contains(QLatin1String("width=\"5")) && text.contains(QLatin1String("height=\"7"))) << text.toStdString();

    // A new file wrapper replaces the picture as well, so the size goes from 5 x 7 to 9 x 4, and
    // the change handler runs exactly once for the whole replacement.
    image->setFileWrapper(file(fixtures::png(9, 4), "b.png"));
    EXPECT_EQ(image->imageSize(), QSizeF(9, 4));
    EXPECT_EQ(changes, 1);
    image->setImage(image->image()); // the same picture: no notice
    EXPECT_EQ(changes, 1);
}

// ---- Movie files

TEST(MovieFileInfo, ContainersAndPictureSizes)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        bool isMovie;
        QSizeF size;
    };
    // The literal is 32 bytes long and ends with the avih chunk's length, 0x38 = 56, which is the
    // number of zero bytes added after it. Width and height then go in little-endian at offsets 32
    // and 36 of that content, so the total offsets are 64 and 68.
    QByteArray avi = QByteArray("RIFF\0\0\0\0AVI LIST\0\0\0\0hdrlavih\x38\0\0\0", 32) + QByteArray(56, '\0');
    qToLittleEndian<quint32>(640, avi.data() + 32 + 32);
    qToLittleEndian<quint32>(480, avi.data() + 32 + 36);
    // An MPEG sequence header holds width and height as 12 bits each, packed into three bytes: 16
    // 00 F0 splits into 0x160 = 352 and 0x0F0 = 240. The explicit lengths are needed because the
    // literals contain zero bytes.
    const QByteArray mpeg = QByteArray("\x00\x00\x01\xBA", 4) + QByteArray(10, '\0') + QByteArray("\x00\x00\x01\xB3\x16\x00\xF0", 7);
    // In the truncated case the ftyp atom takes 8 + 12 = 20 bytes, so the first 30 bytes end two
    // bytes into the movie atom's content. That is enough to recognise a movie but leaves no track
    // header, hence a size of 0 x 0 and not a refusal.
    const Case cases[] = {
        {"QuickTime", fixtures::quickTimeMovie(320, 240), true, QSizeF(320, 240)},
        {"QuickTime, 64-bit track header", fixtures::quickTimeMovie(160, 90, false, 1), true, QSizeF(160, 90)},
        {"movie atom after the data", fixtures::quickTimeMovie(32, 16, true), true, QSizeF(32, 16)},
        {"sound only", fixtures::quickTimeMovie(0, 0), true, QSizeF(0, 0)},
        {"wave", fixtures::wave(), true, QSizeF(0, 0)},
        {"avi", avi, true, QSizeF(640, 480)},
        {"mpeg", mpeg, true, QSizeF(352, 240)},
        {"matroska", QByteArray::fromHex("1A45DFA3844286810118538067FF1654AE6B8CAE8AE088B0820140BA8200F0"), true, QSizeF(320, 240)},
        {"text", "just some words in a file", false, QSizeF(0, 0)},
        {"empty", QByteArray(), false, QSizeF(0, 0)},
        {"truncated atom", fixtures::quickTimeMovie(320, 240).left(30), true, QSizeF(0, 0)},
    };
    for (const Case &c : cases) {
        const ext::MovieFileInfo info = ext::movieFileInfo(c.bytes);
        EXPECT_EQ(info.isMovie, c.isMovie) << c.what;
        EXPECT_EQ(info.movieSize.toSize(), c.size.toSize()) << c.what;
    }
}

// ---- Movies

TEST_F(Kinds, MoviesRefuseTextFoldersMissingFilesAndNonFileURLs)
{
    const QByteArray movie = fixtures::quickTimeMovie(320, 240);
    // These bytes are a valid movie, so the name alone causes the refusal, and the capitals show
    // that the extension is compared without regard to case. The "plain words" case below is the
    // reverse: a movie's name does not help when the content is none.
    EXPECT_FALSE(CVMovieTextAttachment::create(file(movie, "notes.TXT"), {}, &document));
    EXPECT_FALSE(CVMovieTextAttachment::create(FileWrapper::createDirectoryWithFileWrappers(), {}, &document));
    EXPECT_FALSE(CVMovieTextAttachment::create({}, QUrl(QStringLiteral("http://example.com/a.mov")), &document));
    EXPECT_FALSE(CVMovieTextAttachment::create({}, QUrl::fromLocalFile(folder.filePath("gone.mov")), &document));
    EXPECT_FALSE(CVMovieTextAttachment::create(file("plain words", "a.mov"), {}, &document));
    EXPECT_FALSE(CVMovieTextAttachment::create({}, {}, &document)); // only a recording may start empty

    const QString path = folder.filePath("clip.mov");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(movie);
    out.close();
    auto linked = CVMovieTextAttachment::create({}, QUrl::fromLocalFile(path), &document);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->activeMovieURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(linked->movieSize(), QSizeF(320, 240));
    EXPECT_TRUE(document.files.isEmpty()); // a linked movie plays from its own file
}

TEST_F(Kinds, AnEmbeddedMoviePlaysFromACopyThatComesBackAfterEachSave)
{
    const QByteArray bytes = fixtures::quickTimeMovie(64, 48);
    auto movie = CVMovieTextAttachment::create(file(bytes, "../../escape.mov"), {}, &document);
    ASSERT_TRUE(movie);
    const QString first = movie->activeMovieURL().toLocalFile();
    ASSERT_FALSE(first.isEmpty());
    // An unsafe name from the file never steers the copy out of its own
    // private folder, which the document deletes with the copy.
    const QFileInfo copyInfo(first);
    EXPECT_EQ(copyInfo.fileName(), QStringLiteral("escape.mov"));
    const QString copyFolder = copyInfo.dir().absolutePath();
    // It lies in the process's private folder in the temporary folder.
    const QFileInfo privateFolder(QFileInfo(copyFolder).dir().absolutePath());
    EXPECT_EQ(privateFolder.dir().absolutePath(), QDir(QDir::tempPath()).absolutePath());
    EXPECT_TRUE(privateFolder.fileName().startsWith(QLatin1String("Corvel-"))) << copyFolder.toStdString();
    EXPECT_EQ(QFileInfo(copyFolder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                      QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    // The copy comes first with the movie as its owner, its folder second with none. This order
    // lets the file be deleted and the movie be told once, and the old folder is then removed in
    // its turn.
    ASSERT_EQ(document.files.size(), 2);
    EXPECT_EQ(document.files[0], qMakePair(first, static_cast<CVDocumentTemporaryFileOwner *>(movie.get())));
    EXPECT_EQ(document.files[1], qMakePair(copyFolder, static_cast<CVDocumentTemporaryFileOwner *>(nullptr)));

    // Saving deletes the first copy and calls the movie back, which writes another copy and
    // registers it with its folder. That is why the list holds two entries again below and not
    // zero or four.
    document.save();
    const QString second = movie->activeMovieURL().toLocalFile();
    ASSERT_TRUE(QFile::exists(second));
    QFile copy(second);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    ASSERT_EQ(document.files.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(copyFolder)); // the first copy's folder went with it

    // Closing deletes the copy and writes none.
    document.save(true);
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(second).absolutePath()));
    EXPECT_TRUE(document.files.isEmpty());

    // A movie gone before the save: the document no longer tells it.
    auto other = CVMovieTextAttachment::create(file(bytes, "b.mov"), {}, &document);
    ASSERT_TRUE(other);
    // Dropping the reference destroys the movie while its copy is still listed. The next save has
    // to delete that copy and its folder without calling the movie.
    other = nullptr;
    document.save();
    EXPECT_TRUE(document.files.isEmpty());
}

TEST_F(Kinds, MovieXMLAndNames)
{
    auto movie = CVMovieTextAttachment::create(file(fixtures::quickTimeMovie(200, 100), "clip.mov"), {}, &document);
    ASSERT_TRUE(movie);
    // With its own name cleared, the movie falls back to the file's name including the extension,
    // unlike an image, which starts out as "photo" for "photo.png".
    movie->setName(QString());
    EXPECT_EQ(movie->name(), QStringLiteral("clip.mov"));
    auto xml = platform::make<VFXMLDocument>(QStringLiteral("cell"), QUrl(), QString(), nullptr, VFXMLDocument::UTF8StringEncoding);
    movie->appendXMLForNonDefaultCellInformation(xml.get());
    const QString text = QString::fromUtf8(xml->xmlData());
    EXPECT_TRUE(text.contains(QLatin1String("controller-visibile=\"yes\""))) << text.toStdString();
    // The picture is 200 x 100, yet the cell's height is written as 116: with the controller
    // visible the cell is 16 points taller than the picture.
    EXPECT_TRUE(text.contains(QLatin1String("height=\"116"))) << text.toStdString();
}

// ---- Contacts

namespace {

const QByteArray Card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nORG:Acme\r\n"
                        "EMAIL;TYPE=INTERNET:jane@example.com\r\nURL:http://jane.example.com/\r\n"
                        "UID:1234-ABCD\r\nEND:VCARD\r\n";

// An address book in memory.
class MemoryBook : public CVAddressBook {
public:
    // QHash::value returns an empty reference for an unknown id, which is how this book says that
    // it has no such person.
    Ref<CVAddressBookPerson> recordForUniqueId(const QString &uniqueId) override { return people.value(uniqueId); }
    bool addRecord(CVAddressBookPerson *person) override
    {
        if (failAdd)
            return false;
        // The id has to be set before the insert, since it is the key. With one person already in
        // the book, the next one gets "NEW-2:ABPerson". A refused add returns earlier and leaves
        // the person's own id untouched.
        person->setUniqueId(QStringLiteral("NEW-%1:ABPerson").arg(people.size() + 1));
        people.insert(person->uniqueId(), Ref<CVAddressBookPerson>(person));
        return true;
    }
    bool save() override { return true; }
    int beginLoadingImageDataForClient(CVAddressBookPerson *, ImageClient client) override
    {
        // The client is kept and not called, so a test decides when the picture arrives by calling
        // pending itself. Tags count up from 1, and a newer request replaces the client of the one
        // before.
        pending = std::move(client);
        return ++lastTag;
    }
    void cancelLoadingImageDataForTag(int tag) override { cancelled.append(tag); }
    QHash<QString, Ref<CVAddressBookPerson>> people;
    ImageClient pending;
    int lastTag = 0;
    QList<int> cancelled;
    bool failAdd = false;
};

} // namespace

TEST(VCard, ReadsNamesAddressesAndPictures)
{
    auto person = CVAddressBookPerson::createWithVCardRepresentation(Card);
    ASSERT_TRUE(person);
    EXPECT_EQ(person->firstName(), QStringLiteral("Jane"));
    EXPECT_EQ(person->lastName(), QStringLiteral("Doe"));
    EXPECT_EQ(person->organization(), QStringLiteral("Acme"));
    EXPECT_EQ(person->emails(), QStringList{QStringLiteral("jane@example.com")});
    EXPECT_EQ(person->uniqueId(), QStringLiteral("1234-ABCD"));

    // Folded lines, escapes, groups, quoted-printable and a base64 picture.
    const QByteArray old = "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8:M\\;ller;Ren\n \xC3\xA9\n"
                           "item1.EMAIL:r@example.org\nORG;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9 Co\n"
                           "PHOTO;ENCODING=b;TYPE=PNG:" + fixtures::png(2, 2).toBase64() + "\nEND:VCARD\n";
    auto other = CVAddressBookPerson::createWithVCardRepresentation(old);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->lastName(), QStringLiteral("M;ller"));
    EXPECT_EQ(other->firstName(), QStringLiteral("Ren\u00e9"));
    EXPECT_EQ(other->emails().value(0), QStringLiteral("r@example.org"));
    EXPECT_EQ(other->organization(), QStringLiteral("Caf\u00e9 Co"));
    EXPECT_FALSE(QImage::fromData(other->imageData()).isNull());

    EXPECT_FALSE(CVAddressBookPerson::createWithVCardRepresentation("BEGIN:VCARD\nN:x;y\n")); // never ends
    EXPECT_FALSE(CVAddressBookPerson::createWithVCardRepresentation("hello"));
}

TEST_F(Kinds, PasteboardStringsMustNameOnePerson)
{
    // The string must be an id and a type with one colon between them. Three parts fail on the
    // form, two parts with another type fail on the type, and the logged message tells the two
    // refusals apart.
    EXPECT_FALSE(CVAddressBookTextAttachment::createWithPasteboardString(QStringLiteral("a:b:ABPerson"), &document));
    EXPECT_TRUE(logs.last().contains(QLatin1String("Invalid pasteboard string 'a:b:ABPerson'.")));
    EXPECT_FALSE(CVAddressBookTextAttachment::createWithPasteboardString(QStringLiteral("a:ABGroup"), &document));
    EXPECT_TRUE(logs.last().contains(QLatin1String("doesn't represent a ABPerson.")));
}

TEST_F(Kinds, WithoutAnAddressBookTheCardItCarriesStandsIn)
{
    // The rest of this test holds only while no address book is shared, so one left behind by
    // another test stops it here.
    ASSERT_EQ(CVAddressBook::sharedAddressBook(), nullptr);
    auto contact = CVAddressBookTextAttachment::createWithVCardData(Card, &document);
    ASSERT_TRUE(contact) << logs.join(u'\n').toStdString();
    EXPECT_EQ(contact->name(), QStringLiteral("Jane Doe"));
    EXPECT_FALSE(contact->isDefinedInAddressBook());
    // The card's UID gains the ":ABPerson" suffix on its way into the URL: "1234-ABCD" becomes
    // "addressbook:1234-ABCD:ABPerson".
    EXPECT_EQ(contact->externalURL().toString(), QStringLiteral("addressbook:1234-ABCD:ABPerson"));
    EXPECT_EQ(contact->fileWrapper()->preferredFilename(), QStringLiteral("Jane Doe.vcf"));
    EXPECT_EQ(contact->createPlainTextRepresentation(), QStringLiteral("Jane Doe <jane@example.com>"));
    EXPECT_FALSE(contact->addToAddressBook());
    EXPECT_TRUE(document.undoManager()->undoActionName().isEmpty());
    EXPECT_FALSE(document.undoManager()->canUndo()); // making one names it without an undo step

    // The generic cluster hands addressbook URLs with their card to this kind.
    auto read = CVTextAttachment::createWithURLDocument(QUrl(QStringLiteral("addressbook:nobody:ABPerson")), &document);
    EXPECT_TRUE(dynamic_cast<CVURLTextAttachment *>(read.get())); // no card, no book: only a link

    // A name with a slash gives the card file a blank in its place.
    EXPECT_EQ(CVAddressBookTextAttachment::vCardFileNameForName(QStringLiteral("AC/DC Fan")), QStringLiteral("AC DC Fan.vcf"));
}

TEST_F(Kinds, ContactsNamesAndTextFormsFollowWhatTheCardHolds)
{
    struct Case {
        QByteArray fields;
        const char *name;
        const char *plain;
    };
    // The name comes from the person, then from the organization, then from the fixed word
    // "Unnamed". The plain text puts in angle brackets the e-mail address, else the web address,
    // else the address book URL. The last case has both an e-mail and a web address and shows that
    // the e-mail wins.
    const Case cases[] = {
        {"N:;;;;\nORG:Acme\n", "Acme", "Acme <addressbook:X1:ABPerson>"},
        {"N:;;;;\n", "Unnamed", "Unnamed <addressbook:X1:ABPerson>"},
        {"N:Doe;;;;\nURL:http://doe.example/\n", "Doe", "Doe <http://doe.example/>"},
        {"N:;Ann;;;\nEMAIL:a@b.c\nURL:http://x/\n", "Ann", "Ann <a@b.c>"},
    };
    for (const Case &c : cases) {
        const QByteArray card = "BEGIN:VCARD\nVERSION:3.0\nUID:X1\n" + c.fields + "END:VCARD\n";
        auto contact = CVAddressBookTextAttachment::createWithVCardData(card, &document);
        ASSERT_TRUE(contact) << c.name;
        EXPECT_EQ(contact->name(), QString::fromUtf8(c.name));
        EXPECT_EQ(contact->createPlainTextRepresentation(), QString::fromUtf8(c.plain));
    }
}

TEST_F(Kinds, AContactInTheBookIsDefinedAndAddingAnUnknownOneMarksTheDocument)
{
    MemoryBook book;
    CVAddressBook::setSharedAddressBook(&book);
    auto known = CVAddressBookPerson::createWithVCardRepresentation(Card);
    // The book is searched by the full id with its type suffix, while the card's UID lacks it. The
    // key must match the pasteboard string used below, or the contact would not be found.
    known->setUniqueId(QStringLiteral("1234-ABCD:ABPerson"));
    book.people.insert(known->uniqueId(), known);

    auto contact = CVAddressBookTextAttachment::createWithPasteboardString(QStringLiteral("1234-ABCD:ABPerson"), &document);
    ASSERT_TRUE(contact);
    EXPECT_TRUE(contact->isDefinedInAddressBook());
    EXPECT_EQ(contact->fileWrapper()->preferredFilename(), QStringLiteral("Jane Doe.vcf"));
    // The picture arrives later, for the request still pending.
    ASSERT_TRUE(book.pending);
    book.pending(fixtures::png(3, 3), book.lastTag);
    EXPECT_EQ(contact->customImage().size(), QSize(3, 3));
    auto rich = contact->createCustomRTFRepresentationWithAttributes({});
    ASSERT_TRUE(rich);
    // U+FFFC is Unicode's object replacement character, which marks the place of an object
    // embedded in text. Two of them stand before the name.
    EXPECT_EQ(rich->string(), QString(QChar(0xFFFC)) + QChar(0xFFFC) + QStringLiteral("Jane Doe"));

    // Renamed in the book: the next external change renames the attachment.
    known->setNames(QStringLiteral("Janet"), QStringLiteral("Doe"), QString());
    platform::NotificationCenter::defaultCenter().postNotificationName(CVAddressBook::DatabaseChangedExternallyNotification, nullptr);
    EXPECT_EQ(contact->name(), QStringLiteral("Janet Doe"));

    // A card the book lacks: undefined until added, which marks the document edited.
    const QByteArray stranger = "BEGIN:VCARD\nVERSION:3.0\nN:Roe;Rick;;;\nUID:ZZ\nEND:VCARD\n";
    auto other = CVAddressBookTextAttachment::createWithVCardData(stranger, &document);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->isDefinedInAddressBook());
    book.failAdd = true;
    EXPECT_FALSE(other->addToAddressBook());
    // The refused add must leave the document unmarked. The count also covers everything earlier
    // in this test, so creating, renaming and loading a picture did not mark it either.
    EXPECT_EQ(document.changesDone, 0);
    book.failAdd = false;
    EXPECT_TRUE(other->addToAddressBook());
    EXPECT_TRUE(other->isDefinedInAddressBook());
    EXPECT_EQ(document.changesDone, 1);
    EXPECT_TRUE(other->externalURL().toString().startsWith(QLatin1String("addressbook:NEW-")));
    EXPECT_FALSE(document.undoManager()->canUndo());

    // Deleted from the book: the card brings the contact back, undefined.
    book.people.clear();
    platform::NotificationCenter::defaultCenter().postNotificationName(CVAddressBook::DatabaseChangedExternallyNotification, nullptr);
    EXPECT_FALSE(contact->isDefinedInAddressBook());
    // The name must still be "Janet", although the first card said "Jane": falling back to the
    // carried card may not undo the rename taken over from the book.
    EXPECT_EQ(contact->name(), QStringLiteral("Janet Doe"));
    // The book is a local variable, so the shared pointer has to be cleared before it goes out of
    // scope. Tests that expect no shared book depend on this as well.
    CVAddressBook::setSharedAddressBook(nullptr);
}

// A variable's placeholder draws with its own cell, which neither opens,
// expands nor renames.
TEST(VariableAttachmentCell, PlaceholdersGetACellThatOnlyShowsTheirText)
{
    // This test does not use the Kinds fixture, so it has to register the kinds itself before it
    // asks for a cell by its class.
    CVRegisterAttachmentKinds();
    platform::Ref<CVVariableTextAttachment> placeholder =
        CVVariableTextAttachment::create(QStringLiteral("CVPageNumberVariable"), nullptr);
    platform::Ref<CVAttachmentCell> cell =
        CVAttachmentCell::createCellOfClass(placeholder->attachmentCellClass(), placeholder.get());
    // Asserted and not just expected, because the checks below go through this pointer and would
    // crash on a null cell.
    ASSERT_NE(dynamic_cast<CVVariableAttachmentCell *>(cell.get()), nullptr);
    EXPECT_FALSE(cell->canExpand());
    EXPECT_FALSE(cell->canActivate());
    EXPECT_FALSE(cell->isNameEditable());
}
