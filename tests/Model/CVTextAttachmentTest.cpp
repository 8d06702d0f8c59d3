/*
 * Checks how file, link and variable attachments are created, named, tied to a document, and
 * stored as XML or property lists. Small helpers build file wrappers, play the part of the file
 * package, and carry an attachment out to a cell element or back from one, so that a test can
 * compare plain attribute maps. Writing looks up an identifier by wrapper, and reading looks up a
 * wrapper by identifier. An attachment reaches the undo manager and the set of live attachments
 * through its document, so the document is declared before the attachments that use it.
 */
#include "AttachmentTestDocument.h"
#include "Model/Attachments/CVAttachmentCoder.h"
#include "Model/Attachments/CVAttachmentXMLReadContext.h"
#include "Model/Attachments/CVAttachmentXMLWriteContext.h"
#include "Model/Attachments/CVURLTextAttachment.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVVariableIdentifiers.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"

#include <QHash>

#include <gtest/gtest.h>

using platform::FileWrapper;
using platform::Ref;

namespace {

// An image kind that takes JPEG files only, as the attachment subsystem's would.
class FakeImage : public CVURLTextAttachment {
public:
    using CVURLTextAttachment::CVURLTextAttachment;
    // The adopted reference lives until the end of the statement, so the base-class Ref has taken
    // its own before the temporary lets go. The signature has to fit what registerKind expects for
    // a maker.
    static Ref<CVTextAttachment> make(const Ref<FileWrapper> &w, const QUrl &u, CVDocumentInterface *d)
    {
        return Ref<CVTextAttachment>(Ref<FakeImage>::adopt(new FakeImage(w, u, d)).get());
    }
    QString xmlCellType() const override { return QStringLiteral("image"); }
};

// Registers the image kind for as long as the object lives. The registration is static, shared by
// the whole test program, so the destructor has to undo it or later tests would get FakeImage for
// their files.
struct KindsInstalled {
    KindsInstalled()
    {
        // The predicate has to accept both spellings of a type: the HFS code in single quotes, and
        // a bare filename extension. Without the quoted form, a file named just "photo" with a
        // JPEG code would not be taken as an image.
        CVTextAttachment::registerKind(CVTextAttachment::Kind::Image, &FakeImage::make, [](const QString &type) {
            return type == "'JPEG'" || type == "jpg" || type == "jpeg";
        });
    }
    // Registering empty braces in place of a maker clears the slot for the image kind.
    ~KindsInstalled() { CVTextAttachment::registerKind(CVTextAttachment::Kind::Image, {}); }
};

// Makes a regular file holding "bytes". Without a type the wrapper gets no HFS code, which is a
// different case from having a code of zero.
Ref<FileWrapper> file(const QString &name, std::optional<quint32> type = std::nullopt)
{
    auto wrapper = FileWrapper::createRegularFileWithContents("bytes");
    wrapper->setPreferredFilename(name);
    if (type) {
        // This is a local copy of the map, so the insert has no effect on the wrapper until
        // setFileAttributes hands it back. Starting from the present attributes keeps the ones
        // already there.
        QVariantMap attributes = wrapper->fileAttributes();
        attributes.insert(FileWrapper::FileHFSTypeCode, *type);
        wrapper->setFileAttributes(attributes);
    }
    return wrapper;
}

// Serves as both the write and the read context. The two tables are independent: a test can write
// one wrapper under "a1" and have "a1" read back as a different wrapper. An unknown wrapper
// answers a null string and an unknown identifier a null Ref, which is how a missing file is
// played out.
struct Package : CVAttachmentXMLWriteContext, CVAttachmentXMLReadContext {
    // Keyed by the wrapper's address, so a second wrapper with the same filename and contents is
    // still unknown. The key holds no reference to the wrapper.
    QHash<const FileWrapper *, QString> ids;
    QHash<QString, Ref<FileWrapper>> files;
    bool directory = false;
    QString identifierForFileWrapper(const FileWrapper *w) const override { return ids.value(w); }
    bool writeDirectoryContainingAttachments() const override { return directory; }
    Ref<FileWrapper> fileWrapperForIdentifier(const QString &id) const override { return files.value(id); }
};

// Writes the attachment into a fresh <cell> and answers its attributes.
QMap<QString, QString> written(const CVTextAttachment *attachment, const Package &package)
{
    auto document = platform::make<VFXMLDocument>(QStringLiteral("cell"), QUrl(), QString(), nullptr,
                                                  VFXMLDocument::UTF8StringEncoding);
    attachment->appendXMLContext(document.get(), &package);
    QMap<QString, QString> attributes;
    VFXMLElement *cell = document->rootElement();
    // Copying into a QMap sorts the names, so comparisons don't depend on the order in which
    // attributes were written.
    for (const QString &name : cell->attributeNames())
        attributes.insert(name, cell->attributeNamed(name));
    return attributes;
}

// Parses the text and reads one attachment from a cursor on the result. The parsed document must
// outlive the cursor, which gets only a raw pointer to it. A null result means the element
// describes no usable attachment, and several tests rely on that.
Ref<CVTextAttachment> readBack(const QByteArray &xml, const Package &package, CVDocumentInterface *document)
{
    auto parsed = platform::make<VFXMLDocument>(xml, nullptr);
    VFXMLCursor cursor(parsed.get());
    return CVTextAttachment::readAttachmentFromXMLCursorAttachmentsContext(&cursor, &package, document);
}

} // namespace

TEST(TextAttachmentTest, ClusterPicksTheKindAndNamesFilesKnownByTypeCode)
{
    // Must stay in scope for the whole test, since the registered kinds are consulted when
    // createWithFileWrapperDocument picks a class.
    KindsInstalled kinds;
    AttachmentTestDocument document;
    struct Case {
        const char *name;
        std::optional<quint32> type;
        const char *cellType;
        const char *finalName;
    };
    // The code decides the extension and the old name is kept in front of it: "photo.jpeg" does
    // not end in "jpg" and so becomes "photo.jpeg.jpg", while "photo.jpg" already fits and stays.
    // With no code the name is left alone, even when its extension is "jpeg".
    const Case cases[] = {
        {"photo.jpeg", 0x4A504547, "image", "photo.jpeg.jpg"}, // 'JPEG' picks jpg exactly
        {"photo", 0x4A504547, "image", "photo.jpg"},
        {"photo.jpg", 0x4A504547, "image", "photo.jpg"},
        {"photo.jpeg", std::nullopt, "image", "photo.jpeg"},
        {"notes.txt", std::nullopt, "link", "notes.txt"},
    };
    for (const Case &c : cases) {
        auto wrapper = file(QString::fromLatin1(c.name), c.type);
        auto attachment = CVTextAttachment::createWithFileWrapperDocument(wrapper, &document);
        // Stops here on null, because the checks below dereference the attachment.
        ASSERT_TRUE(attachment) << c.name;
        EXPECT_EQ(attachment->xmlCellType(), QString::fromLatin1(c.cellType)) << c.name;
        // Looks at the wrapper passed in, not at a copy: creating the attachment renames the
        // caller's own file wrapper.
        EXPECT_EQ(wrapper->preferredFilename(), QString::fromLatin1(c.finalName)) << c.name;
        EXPECT_EQ(attachment->document(), &document);
    }

    // A file URL with an empty path stands for "/".
    auto root = CVTextAttachment::createWithURLDocument(QUrl(QStringLiteral("file:")), &document);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->externalURL(), QUrl::fromLocalFile(QStringLiteral("/")));
    EXPECT_FALSE(root->name().isEmpty());
    // A path with no file behind it gives a null result rather than an attachment that points
    // nowhere.
    EXPECT_FALSE(CVTextAttachment::createWithPathDocument(QStringLiteral("/nonexistent/corvel/file"), &document));
}

TEST(TextAttachmentTest, NamingIsUndoableAndTheDocumentTracksItsAttachments)
{
    AttachmentTestDocument document;
    // Kept only to look the attachment up in the set after the inner block has released it. By
    // then the object is gone, so the pointer may be compared but not dereferenced.
    CVTextAttachment *address = nullptr;
    {
        auto attachment = CVURLTextAttachment::create({}, QUrl(QStringLiteral("http://example.org/a")), &document);
        address = attachment.get();
        EXPECT_TRUE(document.attachments.contains(address));
        // Drops whatever creation may have recorded, so the check after the next step speaks for
        // setName alone.
        document.clearUndo();
        document.step([&] { attachment->setName(attachment->name()); });
        EXPECT_FALSE(document.undoManager()->canUndo()); // equal name: nothing recorded
        const QString first = attachment->storedName();
        // A null name is a real value for storedName, and setting it is recorded like any other
        // change: the undo below brings back the name made from the URL.
        document.step([&] { attachment->setName(QString()); });
        EXPECT_TRUE(attachment->storedName().isNull());
        document.undoManager()->undo();
        EXPECT_EQ(attachment->storedName(), first);
        // Leaves an action on the stack on purpose, so that the last check has something to find
        // removed. Recorded actions must not keep the attachment alive either, or it would still
        // be in the document's set after the block.
        document.step([&] { attachment->setName(QStringLiteral("Renamed")); });
        EXPECT_TRUE(document.undoManager()->canUndo());
    }
    // Gone: out of the set, and its actions off the stack.
    EXPECT_FALSE(document.attachments.contains(address));
    EXPECT_FALSE(document.undoManager()->canUndo());
}

TEST(TextAttachmentTest, DocumentCallbacksTrackTheFileInThePackage)
{
    AttachmentTestDocument document;
    auto wrapper = file(QStringLiteral("a.txt"));
    auto attachment = CVURLTextAttachment::create(wrapper, QUrl(), &document);
    auto package = FileWrapper::createDirectoryWithFileWrappers({{QStringLiteral("a.txt"), wrapper}});
    auto other = FileWrapper::createDirectoryWithFileWrappers({});

    attachment->documentDidLoadFromAutosave(&document, true);
    EXPECT_FALSE(attachment->isRepresentedOnFilesystem());
    attachment->documentDidLoadFromAutosave(&document, false);
    EXPECT_TRUE(attachment->isRepresentedOnFilesystem());
    // The flag is true before this call and the package passed lacks the file, so a call that was
    // not ignored would turn it false. The autosave call below works the same way.
    attachment->documentDidSaveSaveTypeIsAutosaveMainFileWrapper(&document, 2, false, other.get()); // save-to: ignored
    EXPECT_TRUE(attachment->isRepresentedOnFilesystem());
    attachment->documentDidSaveSaveTypeIsAutosaveMainFileWrapper(&document, 1, true, other.get()); // autosave: ignored
    EXPECT_TRUE(attachment->isRepresentedOnFilesystem());
    // A save that counts compares the package with the attachment's wrapper: false here, where the
    // directory is empty, and true again below, where the directory holds that wrapper.
    attachment->documentDidSaveSaveTypeIsAutosaveMainFileWrapper(&document, 0, false, other.get());
    EXPECT_FALSE(attachment->isRepresentedOnFilesystem());
    attachment->documentDidSaveSaveTypeIsAutosaveMainFileWrapper(&document, 1, false, package.get());
    EXPECT_TRUE(attachment->isRepresentedOnFilesystem());

    // After closing, both the document and the undo manager are null, so code that runs on an
    // attachment later has to allow for that.
    attachment->documentClosing(&document);
    EXPECT_EQ(attachment->document(), nullptr);
    EXPECT_EQ(attachment->undoManager(), nullptr);
}

TEST(TextAttachmentTest, XMLWritesWhatReadingNeedsAndReadsItBack)
{
    AttachmentTestDocument document;
    Package package;
    // This wrapper carries a type code, while the one filed under "a1" for reading has none. The
    // code seen after reading can therefore only have come from the XML attribute.
    auto wrapper = file(QStringLiteral("report.pdf"), 0x50444620); // 'PDF '
    package.ids.insert(wrapper.get(), QStringLiteral("a1"));
    package.files.insert(QStringLiteral("a1"), file(QStringLiteral("report.pdf")));

    auto embedded = CVURLTextAttachment::create(wrapper, QUrl(), &document);
    embedded->setIsExpanded(true);
    const auto attributes = written(embedded.get(), package);
    // The whole map is compared, so an unexpected attribute fails too. The name is written without
    // the extension of "report.pdf", and the quotes around the type code keep its trailing space
    // visible.
    EXPECT_EQ(attributes, (QMap<QString, QString>{
                              {"refid", "a1"}, {"hfs-type", "'PDF '"}, {"name", "report"}, {"expanded", "yes"}}));

    // Without a file of its own in the package: a placeholder refid only for folder exports.
    auto loose = CVURLTextAttachment::create(file(QStringLiteral("x.bin")), QUrl(), &document);
    EXPECT_FALSE(written(loose.get(), package).contains("refid"));
    package.directory = true;
    EXPECT_EQ(written(loose.get(), package).value("refid"), QStringLiteral("NoneBecauseOfPboard"));

    auto linked = CVURLTextAttachment::create({}, QUrl(QStringLiteral("http://example.org/page")), &document);
    linked->setName(QStringLiteral("Example"));
    // No "expanded" attribute appears for an attachment that was not expanded; the reader must
    // take its absence as collapsed.
    EXPECT_EQ(written(linked.get(), package),
              (QMap<QString, QString>{{"href", "http://example.org/page"}, {"name", "Example"}}));

    // Only the variable is written. The name comes from the document's variable domain, so storing
    // it would keep a value that can go stale.
    auto placeholder = CVVariableTextAttachment::create(CVPageNumberVariableIdentifier, &document);
    EXPECT_EQ(written(placeholder.get(), package),
              (QMap<QString, QString>{{"variable", "CVPageNumberVariableIdentifier"}}));

    // Reading.
    auto back = readBack(R"(<cell refid="a1" hfs-type="'PDF '" name="Report" disclosed="yes"/>)", package, &document);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fileWrapper().get(), package.files.value("a1").get());
    EXPECT_EQ(back->fileWrapper()->hfsTypeCode(), std::optional<quint32>(0x50444620)); // restored on the file
    EXPECT_EQ(back->name(), QStringLiteral("Report"));
    // The element said "disclosed", not the "expanded" that writing produces: reading accepts both
    // spellings.
    EXPECT_TRUE(back->isExpanded());

    auto link = readBack(R"(<cell href="http://example.org/page" expanded="no"/>)", package, &document);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->externalURL(), QUrl(QStringLiteral("http://example.org/page")));
    EXPECT_TRUE(link->storedName().isNull()); // a missing name clears the one made from the URL
    EXPECT_FALSE(link->isExpanded());

    // The value has to be in the domain for the placeholder to show "3". The name attribute in the
    // element loses to it.
    document.domain()->takeValueForIdentifier(3, CVPageNumberVariableIdentifier);
    auto variable = readBack(R"(<cell variable="CVPageNumberVariableIdentifier" name="ignored"/>)", package, &document);
    auto *asPlaceholder = dynamic_cast<CVVariableTextAttachment *>(variable.get());
    ASSERT_NE(asPlaceholder, nullptr);
    EXPECT_EQ(asPlaceholder->name(), QStringLiteral("3"));

    // A refid that leads to no file gives null, and so does a cell without any attributes. That
    // includes the placeholder refid written for folder exports, which names no file in the
    // package.
    EXPECT_FALSE(readBack(R"(<cell refid="NoneBecauseOfPboard"/>)", package, &document));
    EXPECT_FALSE(readBack(R"(<cell refid="missing"/>)", package, &document));
    EXPECT_FALSE(readBack(R"(<cell/>)", package, &document));
    // Text that is no URL makes no link; with a file it stays an embedded attachment.
    EXPECT_FALSE(readBack(R"(<cell href="http://exa mple/"/>)", package, &document));
    auto fileOnly = readBack(R"(<cell refid="a1" href="http://exa mple/"/>)", package, &document);
    ASSERT_TRUE(fileOnly);
    EXPECT_TRUE(fileOnly->externalURL().isEmpty());
}

TEST(TextAttachmentTest, PropertyListsKeepFileCodesLinkNameAndVariable)
{
    AttachmentTestDocument document;
    auto wrapper = file(QStringLiteral("photo.bin"), 0x4A504547);
    auto embedded = CVURLTextAttachment::create(wrapper, QUrl(), &document);
    embedded->setName(QStringLiteral("Photo"));
    const platform::PropertyListDictionary record = embedded->createPropertyListRepresentation();
    EXPECT_EQ(record.keys(), (QStringList{"file-wrapper-data", "hfs-type", "name"}));

    auto back = CVTextAttachment::createAttachmentFromPropertyListRepresentationDocument(record, &document);
    ASSERT_TRUE(back);
    // The property list holds the file's archived data, so reading makes a new wrapper with equal
    // contents. Reading XML, by contrast, returns the package's own wrapper.
    EXPECT_NE(back->fileWrapper().get(), wrapper.get());
    EXPECT_EQ(back->fileWrapper()->regularFileContents(), QByteArray("bytes"));
    EXPECT_EQ(back->fileWrapper()->hfsTypeCode(), std::optional<quint32>(0x4A504547));
    EXPECT_EQ(back->name(), QStringLiteral("Photo"));

    auto linked = CVURLTextAttachment::create({}, QUrl(QStringLiteral("http://example.org/")), &document);
    EXPECT_EQ(linked->createPropertyListRepresentation().keys(), (QStringList{"href", "name"}));
    auto placeholder = CVVariableTextAttachment::create(CVPageCountVariableIdentifier, &document);
    const auto variableRecord = placeholder->createPropertyListRepresentation();
    EXPECT_EQ(variableRecord.value("variable").toString(), CVPageCountVariableIdentifier);
    // The "variable" key alone selects the class; no separate kind is stored in the record.
    EXPECT_TRUE(dynamic_cast<CVVariableTextAttachment *>(
        CVTextAttachment::createAttachmentFromPropertyListRepresentationDocument(variableRecord, &document).get()));

    QStringList logged;
    // The handler captures a local by reference, so the previous one must be put back before that
    // local dies. The checks in between are EXPECTs, which don't leave the test early and skip the
    // restore.
    auto previous = platform::setLogHandler([&](const QString &text) { logged.append(text); });
    platform::PropertyListDictionary damaged;
    damaged.insert(QStringLiteral("file-wrapper-data"), QByteArray("not a wrapper"));
    // Damaged data is reported by a null result and one log line, so callers have to check the
    // result.
    EXPECT_FALSE(CVTextAttachment::createAttachmentFromPropertyListRepresentationDocument(damaged, &document));
    platform::setLogHandler(previous);
    EXPECT_EQ(logged, QStringList{"Unable to unarchive file wrapper data"});
}

TEST(TextAttachmentTest, CoderWritesAndReadsTheSystemsAttachmentsInStyledText)
{
    AttachmentTestDocument document;
    CVAttachmentCoder coder(&document);
    auto linked = CVURLTextAttachment::create({}, QUrl(QStringLiteral("http://example.org/")), &document);
    linked->setName(QStringLiteral("Example"));
    auto xml = platform::make<VFXMLDocument>(QStringLiteral("cell"), QUrl(), QString(), nullptr,
                                             VFXMLDocument::UTF8StringEncoding);
    coder.appendXMLForAttachment(linked.get(), xml.get());
    EXPECT_EQ(xml->rootElement()->attributeNamed(QStringLiteral("href")), QStringLiteral("http://example.org/"));

    // A foreign attachment leaves its element empty.
    auto foreign = platform::make<platform::TextAttachment>();
    auto empty = platform::make<VFXMLDocument>(QStringLiteral("cell"), QUrl(), QString(), nullptr,
                                               VFXMLDocument::UTF8StringEncoding);
    coder.appendXMLForAttachment(foreign.get(), empty.get());
    EXPECT_FALSE(empty->rootElement()->hasAttributes());

    // Parses the serialised bytes rather than reusing the tree, so the round trip covers the
    // output a file would hold.
    auto parsed = platform::make<VFXMLDocument>(xml->xmlData(), nullptr);
    VFXMLCursor cursor(parsed.get());
    // A link needs no file from a package, so a null read context is enough here. The document
    // comes from the coder, as the last check shows.
    Ref<platform::TextAttachment> back = coder.readAttachmentFromXMLCursor(&cursor, nullptr);
    auto *read = dynamic_cast<CVURLTextAttachment *>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name(), QStringLiteral("Example"));
    EXPECT_EQ(read->document(), &document);
}
