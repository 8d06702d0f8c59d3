// Links and their alias records, the attachment's cell, pasteboard data,
// temporary copies and the text forms.
#include "AttachmentTestDocument.h"
#include "Model/Attachments/CVAttachmentCellProxyBase.h"
#include "Model/Attachments/CVAttachmentXMLReadContext.h"
#include "Model/Attachments/CVAttachmentXMLWriteContext.h"
#include "Model/Attachments/CVURLTextAttachment.h"
#include "Model/CVDocumentTemporaryFileOwner.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Foundation/VFAlias.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::FileWrapper;
using platform::Ref;

namespace {

// Acts as both the writing and the reading side for elements without a stored file: no wrapper
// gets an identifier and no identifier finds a wrapper, so what passes through is the link and its
// attributes.
struct NoPackage : CVAttachmentXMLWriteContext, CVAttachmentXMLReadContext {
    QString identifierForFileWrapper(const FileWrapper *) const override { return QString(); }
    Ref<FileWrapper> fileWrapperForIdentifier(const QString &) const override { return {}; }
};

// The attachment writes its attributes on the document's current element, here the root "cell",
// and they are read back from there. QMap sorts its keys, so lists of keys are compared
// alphabetically, not in the order written.
QMap<QString, QString> written(const CVTextAttachment *attachment)
{
    NoPackage package;
    auto document = platform::make<VFXMLDocument>(QStringLiteral("cell"), QUrl(), QString(), nullptr,
                                                  VFXMLDocument::UTF8StringEncoding);
    attachment->appendXMLContext(document.get(), &package);
    QMap<QString, QString> attributes;
    for (const QString &name : document->rootElement()->attributeNames())
        attributes.insert(name, document->rootElement()->attributeNamed(name));
    return attributes;
}

// Reads a single element given as text, with the cursor starting at the root of the parsed
// document. The package is a local that ends with this call, so it can serve only during the read.
Ref<CVTextAttachment> readElement(const QString &xml, CVDocumentInterface *document)
{
    NoPackage package;
    auto parsed = platform::make<VFXMLDocument>(xml.toUtf8(), nullptr);
    VFXMLCursor cursor(parsed.get());
    return CVTextAttachment::readAttachmentFromXMLCursorAttachmentsContext(&cursor, &package, document);
}

// Creates the file or replaces its contents; the file is closed, and so written out, before the
// caller goes on. A failed ASSERT here returns from this helper only, and the calling test
// continues with the failure recorded.
void touch(const QString &path, const QByteArray &contents = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Records what an attachment tells the cell the text system sees.
QStringList *s_cellLog = nullptr;

// Appends one word to the shared log for each call it receives. The log must be installed for as
// long as such a cell is in use, which ProxyCellsInstalled takes care of.
class RecordingProxyCell : public CVAttachmentCellProxyBase {
public:
    static std::unique_ptr<CVAttachmentCellProxyBase> make() { return std::make_unique<RecordingProxyCell>(); }
    void setAttachment(CVTextAttachment *attachment) override
    {
        // A plain pointer, not a reference that keeps the attachment alive. The null passed at the
        // attachment's end clears it and is logged as "cleared".
        m_attachment = attachment;
        s_cellLog->append(attachment ? QStringLiteral("set") : QStringLiteral("cleared"));
    }
    CVTextAttachment *attachment() const { return m_attachment; }
    void attachmentChanged() override { s_cellLog->append(QStringLiteral("changed")); }
    // The flag is kept apart in the log, so a test can tell a discard that also asks for new
    // layout from one that does not.
    void discardCellsAndInvalidateLayout(bool invalidate) override
    {
        s_cellLog->append(invalidate ? QStringLiteral("discard+layout") : QStringLiteral("discard"));
    }

private:
    CVTextAttachment *m_attachment = nullptr;
};

// Puts the recording cells in place for one scope. Declare it before the attachments under test,
// so that they end, and log their end, while the log still exists.
struct ProxyCellsInstalled {
    QStringList log;
    // Initialised before the constructor's body runs, so it holds the factory that was in force
    // before the recording one replaced it.
    CVAttachmentCellProxyBase::Factory previous = CVAttachmentCellProxyBase::factory();
    ProxyCellsInstalled()
    {
        // The factory is a plain function with no place for a log of its own, hence the file-wide
        // pointer. It is set before the factory, so a cell cannot be made without a log to write
        // to.
        s_cellLog = &log;
        CVAttachmentCellProxyBase::setFactory(&RecordingProxyCell::make);
    }
    ~ProxyCellsInstalled()
    {
        // The factory goes back first, so no further recording cell is made once the log pointer
        // is cleared.
        CVAttachmentCellProxyBase::setFactory(previous);
        s_cellLog = nullptr;
    }
};

// Does nothing when told of a deletion. The test only needs its address, to see which owner is
// recorded with a file.
class TemporaryOwner : public CVDocumentTemporaryFileOwner {
public:
    void documentDeletedTemporaryFileIsClosing(CVDocumentInterface *, const QString &, bool) override {}
};

// Builds an embedded file in memory. The type code is added to the wrapper's existing attributes
// instead of replacing them, and without one the attributes are left alone, so the name is then
// the only hint of the kind.
Ref<FileWrapper> fileNamed(const QString &name, const QByteArray &contents = "bytes",
                           std::optional<quint32> type = std::nullopt)
{
    auto wrapper = FileWrapper::createRegularFileWithContents(contents);
    wrapper->setPreferredFilename(name);
    if (type) {
        QVariantMap attributes = wrapper->fileAttributes();
        attributes.insert(FileWrapper::FileHFSTypeCode, *type);
        wrapper->setFileAttributes(attributes);
    }
    return wrapper;
}

} // namespace

// An alias holds serialised data and finds the file again each time path() is asked: the same
// object gives the first path, then the new one after a move into a subfolder under another name,
// then an empty string once the file is deleted.
TEST(AliasTest, FindsARenamedFileAndRefusesDataItDidNotWrite)
{
    QTemporaryDir folder;
    const QString original = folder.filePath(QStringLiteral("draft.txt"));
    touch(original);
    Ref<VFAlias> alias = VFAlias::createWithPath(original);
    ASSERT_TRUE(alias);
    // The round trip must reproduce the bytes exactly, because documents store this data and write
    // it out again.
    Ref<VFAlias> again = VFAlias::createWithData(alias->data());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data(), alias->data());
    EXPECT_EQ(again->path(), original);

    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("kept")));
    const QString moved = folder.filePath(QStringLiteral("kept/final.txt"));
    ASSERT_TRUE(QFile::rename(original, moved));
    EXPECT_EQ(again->path(), moved);
    ASSERT_TRUE(QFile::remove(moved));
    EXPECT_TRUE(again->path().isEmpty());

    // Both an empty path and a relative one are refused with a null reference, since an alias
    // needs an absolute path.
    EXPECT_FALSE(VFAlias::createWithPath(QString()));
    EXPECT_FALSE(VFAlias::createWithPath(QStringLiteral("relative/path")));
    QByteArray truncated = alias->data();
    truncated.chop(1);
    QByteArray relative = alias->data();
    // The path is the last thing in the data, so counting back its UTF-8 length lands on its first
    // byte. With a path of 20 bytes that is the byte at size - 20, the leading slash.
    relative[relative.size() - original.toUtf8().size()] = 'x'; // the path no longer starts with "/"
    QByteArray longer = alias->data() + "tail";
    // The data has to fit exactly: one byte too few and four too many are both refused, as are
    // empty data and a header with nothing after it.
    for (const QByteArray &bad : {QByteArray(), QByteArray("VFAL"), truncated, relative, longer,
                                  QByteArray("garbage that is not an alias at all")})
        EXPECT_FALSE(VFAlias::createWithData(bad)) << bad.toHex().constData();
}

TEST(TextAttachmentLinkTest, LinkedFilesCarryAnAliasThatFollowsTheFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("plan.txt"));
    touch(path);
    AttachmentTestDocument document;
    // Creating a link to a local file records its alias at once, while the file is there to be
    // found.
    auto linked = CVURLTextAttachment::create({}, QUrl::fromLocalFile(path), &document);
    ASSERT_TRUE(linked->externalAlias());
    EXPECT_EQ(linked->externalAlias()->path(), path);
    // Web links have none.
    EXPECT_FALSE(CVURLTextAttachment::create({}, QUrl(QStringLiteral("http://example.org/")), &document)->externalAlias());

    const auto attributes = written(linked.get());
    EXPECT_EQ(attributes.keys(), (QStringList{"alias", "href", "name"}));
    const QString aliasText = attributes.value("alias");
    // The attribute is the alias data in Base64. Comparing optionals means that text which fails
    // to decode counts as unequal instead of passing as empty data.
    EXPECT_EQ(platform::dataFromBase64String(aliasText), std::optional<QByteArray>(linked->externalAlias()->data()));

    // The file moves; the element still names the old place and the alias finds the new one.
    const QString moved = folder.filePath(QStringLiteral("plan-final.txt"));
    ASSERT_TRUE(QFile::rename(path, moved));
    // Both values go into a single arg call, which replaces the placeholders in one pass. With
    // chained calls a percent escape in the encoded URL could be mistaken for another placeholder.
    const QString element = QStringLiteral(R"(<cell href="%1" alias="%2" expanded="yes"/>)")
                                .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), aliasText);
    auto back = readElement(element, &document);
    ASSERT_TRUE(back);
    // When href and alias disagree, the place found through the alias wins.
    EXPECT_EQ(back->externalURL(), QUrl::fromLocalFile(moved));
    EXPECT_TRUE(back->isExpanded());
    ASSERT_TRUE(back->externalAlias());
    EXPECT_EQ(back->externalAlias()->data(), linked->externalAlias()->data()); // the stored alias, not a new one

    // Without an alias attribute the link has none, so writing it again adds nothing.
    auto plain = readElement(QStringLiteral(R"(<cell href="%1" name="Plan"/>)")
                                 .arg(QUrl::fromLocalFile(moved).toString(QUrl::FullyEncoded)),
                             &document);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->externalAlias());
    EXPECT_EQ(written(plain.get()).keys(), (QStringList{"href", "name"}));

    // A damaged alias is no alias; the link stays as written.
    auto damaged = readElement(QStringLiteral(R"(<cell href="%1" alias="!!notbase64"/>)")
                                   .arg(QUrl::fromLocalFile(moved).toString(QUrl::FullyEncoded)),
                               &document);
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(damaged->externalAlias());
    EXPECT_EQ(damaged->externalURL(), QUrl::fromLocalFile(moved));

    // The property list carries the same alias.
    const auto record = linked->createPropertyListRepresentation();
    // The record gives its keys in its own order, href first, unlike the sorted map used for the
    // XML attributes above.
    EXPECT_EQ(record.keys(), (QStringList{"href", "alias", "name"}));
    auto fromRecord = CVTextAttachment::createAttachmentFromPropertyListRepresentationDocument(record, &document);
    ASSERT_TRUE(fromRecord);
    EXPECT_EQ(fromRecord->externalURL(), QUrl::fromLocalFile(moved));
}

// Searching for moved files costs a document's load one search's worth of
// directory entries in all; links it could not afford are looked for when opened.
TEST(TextAttachmentLinkTest, OneDocumentLoadSharesOneSearchBudget)
{
    QTemporaryDir folder;
    QDir root(folder.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("crowded")) && root.mkdir(QStringLiteral("quiet")));
    // The fillers make a search in this folder expensive. Five missing files, each sought among
    // 1200 entries, come to about 6000 entries, enough to use up the budget, as the check for zero
    // confirms.
    for (int i = 0; i < 1200; ++i)
        touch(folder.filePath(QStringLiteral("crowded/filler-%1").arg(i)));
    // Gone for good: each of these searches reads the whole crowded folder.
    QStringList elements;
    for (int i = 0; i < 5; ++i) {
        const QString path = folder.filePath(QStringLiteral("crowded/gone-%1.txt").arg(i));
        touch(path);
        const Ref<VFAlias> alias = VFAlias::createWithPath(path);
        // The alias is made while the file exists and the file is removed straight after, so the
        // folder holds nothing but fillers when the elements are read.
        ASSERT_TRUE(QFile::remove(path));
        elements << QStringLiteral(R"(<cell href="%1" alias="%2"/>)")
                        .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                             platform::base64EncodedString(alias->data()));
    }
    // Renamed next door: cheap to find, but read after the budget is spent.
    const QString before = folder.filePath(QStringLiteral("quiet/draft.txt"));
    const QString after = folder.filePath(QStringLiteral("quiet/final.txt"));
    touch(before);
    const Ref<VFAlias> movedAlias = VFAlias::createWithPath(before);
    ASSERT_TRUE(QFile::rename(before, after));
    elements << QStringLiteral(R"(<cell href="%1" alias="%2"/>)")
                    .arg(QUrl::fromLocalFile(before).toString(QUrl::FullyEncoded),
                         platform::base64EncodedString(movedAlias->data()));

    AttachmentTestDocument document;
    QList<Ref<CVTextAttachment>> read;
    // Order is the point: the five hopeless links are read first and use up the shared budget, and
    // the one that could be found comes last.
    for (const QString &element : elements)
        read.append(readElement(element, &document));
    ASSERT_EQ(read.size(), 6);
    // The budget ends at exactly zero, so a search stops when it runs out rather than running past
    // it.
    EXPECT_EQ(document.aliasSearchEntriesLeft(), 0);
    ASSERT_TRUE(read.last());
    // With no budget left the link keeps the old place from href, but it also keeps its alias, so
    // the file is not lost for good.
    EXPECT_EQ(read.last()->externalURL(), QUrl::fromLocalFile(before)) << "searched past the document's budget";
    // Opening it searches again, with a budget of its own.
    ASSERT_TRUE(read.last()->externalAlias());
    EXPECT_EQ(read.last()->externalAlias()->path(), after);

    // Another document has its own budget.
    AttachmentTestDocument other;
    // The same element finds the moved file at once when it is the first one a document reads.
    EXPECT_EQ(readElement(elements.last(), &other)->externalURL(), QUrl::fromLocalFile(after));
}

TEST(TextAttachmentLinkTest, ExpansionReadsOnlyLowerCaseYesAndNeverForAMissingFile)
{
    QTemporaryDir folder;
    const QString present = folder.filePath(QStringLiteral("here.txt"));
    touch(present);
    const QString presentURL = QUrl::fromLocalFile(present).toString(QUrl::FullyEncoded);
    const QString missingURL = QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.txt"))).toString(QUrl::FullyEncoded);
    AttachmentTestDocument document;
    struct Case {
        QString attributes;
        bool expanded;
    };
    // Only the exact text "yes" expands, so "YES" does not. "disclosed" counts when "expanded" is
    // absent, but "expanded" wins when both are given. A link to a file that does not exist stays
    // closed, while a web link is expanded as written.
    const Case cases[] = {
        {QStringLiteral(R"(href="%1" expanded="yes")").arg(presentURL), true},
        {QStringLiteral(R"(href="%1" expanded="YES")").arg(presentURL), false},
        {QStringLiteral(R"(href="%1" disclosed="yes")").arg(presentURL), true},
        {QStringLiteral(R"(href="%1" expanded="no" disclosed="yes")").arg(presentURL), false},
        {QStringLiteral(R"(href="%1" expanded="yes")").arg(missingURL), false},
        {QStringLiteral(R"(href="http://example.org/" expanded="yes")"), true},
    };
    for (const Case &c : cases) {
        auto attachment = readElement(QStringLiteral("<cell %1/>").arg(c.attributes), &document);
        ASSERT_TRUE(attachment) << c.attributes.toStdString();
        EXPECT_EQ(attachment->isExpanded(), c.expanded) << c.attributes.toStdString();
    }
}

// Three steps are run but two undos are enough to return to the first file, so the refused string
// must not leave an undo step behind. If it did, the second undo would stop at two.txt.
TEST(TextAttachmentLinkTest, SettingTheURLRebuildsTheAliasAndIsUndoable)
{
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("one.txt"));
    const QString second = folder.filePath(QStringLiteral("two.txt"));
    touch(first);
    touch(second);
    AttachmentTestDocument document;
    auto linked = CVURLTextAttachment::create({}, QUrl::fromLocalFile(first), &document);
    document.clearUndo();
    document.step([&] { linked->setExternalURL(QUrl::fromLocalFile(second)); });
    EXPECT_EQ(linked->externalAlias()->path(), second);
    // The space in the host makes the string invalid. The setter reports false and the link keeps
    // its URL.
    document.step([&] { EXPECT_FALSE(linked->setExternalURLFromString(QStringLiteral("http://exa mple/"))); });
    EXPECT_EQ(linked->externalURL(), QUrl::fromLocalFile(second));
    document.step([&] { EXPECT_TRUE(linked->setExternalURLFromString(QStringLiteral("http://example.org/x"))); });
    EXPECT_EQ(linked->externalURLString(), QStringLiteral("http://example.org/x"));
    // Moving to a web address drops the alias, which has meaning only for a file.
    EXPECT_FALSE(linked->externalAlias());
    document.undoManager()->undo();
    document.undoManager()->undo();
    EXPECT_EQ(linked->externalURL(), QUrl::fromLocalFile(first));
    // The alias must come back along with the URL; otherwise an undone link could no longer follow
    // its file.
    ASSERT_TRUE(linked->externalAlias());
    EXPECT_EQ(linked->externalAlias()->path(), first);
}

TEST(TextAttachmentCellTest, TheProxyCellHearsOfChangesAndOfTheAttachmentsEnd)
{
    ProxyCellsInstalled cells;
    AttachmentTestDocument document;
    {
        auto attachment = CVURLTextAttachment::create(fileNamed(QStringLiteral("a.txt")), QUrl(), &document);
        // The cell is made by this call, not when the attachment is created, and being handed its
        // attachment puts the first "set" in the log.
        ASSERT_NE(attachment->attachmentCell(), nullptr); // made on first need
        EXPECT_EQ(attachment->attachmentCell(), attachment->proxyCell());
        // The cast holds because the factory was replaced before the attachment asked for its
        // cell.
        EXPECT_EQ(static_cast<RecordingProxyCell *>(attachment->proxyCell())->attachment(), attachment.get());
        attachment->setName(QStringLiteral("Renamed"));
        attachment->setIsExpanded(true);
        attachment->setIsExpanded(true); // unchanged: nothing
        attachment->setFileWrapper(fileNamed(QStringLiteral("b.txt")));
        EXPECT_EQ(attachment->attachmentCellClass(), QStringLiteral("CVURLAttachmentCell"));
    }
    // In order: the cell is made, renaming and expanding each log "changed", the repeated
    // expansion logs nothing, the new file discards the cells and asks for layout, and the end of
    // the scope clears the attachment. Asking for the cell class leaves no trace.
    EXPECT_EQ(cells.log, (QStringList{"set", "changed", "changed", "discard+layout", "cleared"}));
    // Over the attachment's whole life the document hears of a single metadata change, fewer than
    // the changes its cell hears of.
    EXPECT_EQ(document.metadataChanges, 1);
}

TEST(TextAttachmentCellTest, ReplacingAnAttachmentSwapsItInTheTextAndUndoSwapsBack)
{
    AttachmentTestDocument document;
    auto text = document.text(QStringLiteral("ab"));
    auto first = CVURLTextAttachment::create({}, QUrl(QStringLiteral("http://example.org/1")), &document);
    auto second = CVURLTextAttachment::create({}, QUrl(QStringLiteral("http://example.org/2")), &document);
    // The empty range at index 1 inserts without replacing, so the text is a, the attachment, b,
    // and the attachment is the character at index 1.
    text->replaceCharactersInRangeWithAttributedString(
        platform::Range(1, 0), CVTextAttachment::attributedStringWithAttachmentAttributes(first, {}));
    // Forgets the insertion, so the one undo below can only take back the replacement.
    document.clearUndo();
    document.step([&] { first->replaceWithAttachmentTextStorageCharacterIndex(second.get(), text.get(), 1); });
    EXPECT_EQ(text->attributedString().attachmentAtIndex(1).get(), second.get());
    document.undoManager()->undo();
    EXPECT_EQ(text->attributedString().attachmentAtIndex(1).get(), first.get());
}

TEST(TextAttachmentPasteboardTest, EmbeddedFilesOfferTheirContentsAndOnePictureType)
{
    AttachmentTestDocument document;
    struct Case {
        const char *name;
        std::optional<quint32> type;
        QStringList offered;
    };
    const QString contents = platform::FileContentsPboardType;
    // The typed entry repeats the extension exactly as the name spells it, so "SCAN.TIF" gives
    // "TIF", while the picture type is recognised in either case. Without an extension there is no
    // typed entry, but the type code still brings the picture type. A text file gets no picture
    // type.
    const Case cases[] = {
        {"scan.tiff", std::nullopt, {"NSTypedFileContentsPboardType:tiff", contents, platform::TIFFPboardType}},
        {"SCAN.TIF", std::nullopt, {"NSTypedFileContentsPboardType:TIF", contents, platform::TIFFPboardType}},
        {"scan", 0x54494646, {contents, platform::TIFFPboardType}}, // 'TIFF'
        {"paper.pdf", std::nullopt, {"NSTypedFileContentsPboardType:pdf", contents, platform::PDFPboardType}},
        {"figure.EPS", std::nullopt, {"NSTypedFileContentsPboardType:EPS", contents, platform::PostScriptPboardType}},
        {"notes.txt", std::nullopt, {"NSTypedFileContentsPboardType:txt", contents}},
    };
    for (const Case &c : cases) {
        auto wrapper = fileNamed(QString::fromLatin1(c.name), "payload", c.type);
        auto attachment = CVURLTextAttachment::create(wrapper, QUrl(), &document);
        Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        // Declaring no types empties the pasteboard first, so the types seen afterwards are those
        // the attachment added.
        pasteboard->declareTypesOwner({}, nullptr);
        attachment->writeNonPromiseDataToPasteboard(*pasteboard);
        EXPECT_EQ(pasteboard->types(), c.offered) << c.name;
        EXPECT_EQ(pasteboard->dataForType(contents), wrapper->serializedRepresentation()) << c.name;
        // Three offers mean that a picture type is among them. For PDF and PostScript it must hold
        // the file's own bytes; the TIFF cases are left to the checks that follow the loop.
        if (c.offered.size() == 3 && c.offered.last() != platform::TIFFPboardType)
            EXPECT_EQ(pasteboard->dataForType(c.offered.last()), QByteArray("payload")) << c.name;
    }

    // A TIFF known only by its type code has no file type "tiff", so the picture comes from the kind's image: none here.
    auto coded = CVURLTextAttachment::create(fileNamed(QStringLiteral("scan"), "payload", 0x54494646), QUrl(), &document);
    Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner({}, nullptr);
    coded->writeNonPromiseDataToPasteboard(*pasteboard);
    EXPECT_TRUE(pasteboard->dataForType(platform::TIFFPboardType).isEmpty());
    // This one has the extension, so its stored bytes are passed on as they are, without an image
    // being made.
    auto real = CVURLTextAttachment::create(fileNamed(QStringLiteral("scan.tif"), "II*\0"), QUrl(), &document);
    pasteboard->declareTypesOwner({}, nullptr);
    real->writeNonPromiseDataToPasteboard(*pasteboard);
    EXPECT_EQ(pasteboard->dataForType(platform::TIFFPboardType), QByteArray("II*\0"));

    QStringList logged;
    // The handler captures a local list by reference, so the previous one is put back right after
    // the single call it is meant to hear.
    auto previous = platform::setLogHandler([&](const QString &text) { logged.append(text); });
    // Data is written when the attachment is put on the pasteboard, so a later request for a type
    // is unexpected; it is logged and nothing else is asked of it.
    real->pasteboardProvideDataForType(*pasteboard, QStringLiteral("public.unknown"));
    platform::setLogHandler(previous);
    EXPECT_EQ(logged, QStringList{"not expecting to have to provide pasteboard data of type: public.unknown"});
}

// The data can be read back straight after the write, with no later request to the attachment. A
// web link offers its URL alone; a file link adds the list of file names.
TEST(TextAttachmentPasteboardTest, LinksWriteTheirURLAndFilePathAtOnce)
{
    AttachmentTestDocument document;
    auto web = CVURLTextAttachment::create({}, QUrl(QStringLiteral("http://example.org/page")), &document);
    Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner({}, nullptr);
    web->writeNonPromiseDataToPasteboard(*pasteboard);
    EXPECT_EQ(pasteboard->types(), QStringList{platform::URLPboardType});
    EXPECT_EQ(platform::URLFromPasteboard(*pasteboard), QUrl(QStringLiteral("http://example.org/page")));

    auto file = CVURLTextAttachment::create({}, QUrl::fromLocalFile(QStringLiteral("/tmp/some file.txt")), &document);
    pasteboard->declareTypesOwner({}, nullptr);
    file->writeNonPromiseDataToPasteboard(*pasteboard);
    EXPECT_EQ(pasteboard->types(), (QStringList{platform::URLPboardType, platform::FilenamesPboardType}));
    // The path is the decoded one, with a plain space where the URL form would have %20. The test
    // does not create the file, since the path comes from the URL.
    EXPECT_EQ(pasteboard->propertyListForType(platform::FilenamesPboardType).toStringList(),
              QStringList{"/tmp/some file.txt"});
}

TEST(TextAttachmentTemporaryFileTest, CopiesStayInsideAPrivateFolderWhateverTheName)
{
    AttachmentTestDocument document;
    TemporaryOwner owner;
    // Names that would lead out of the folder, name a folder, be hidden or be missing. The last
    // one leaves the wrapper without a preferred name.
    const QString hostile[] = {QStringLiteral("../../escape.txt"), QStringLiteral("/etc/passwd"), QStringLiteral(".."),
                               QStringLiteral(".hidden"), QString()};
    QStringList paths;
    for (const QString &name : hostile) {
        auto wrapper = FileWrapper::createRegularFileWithContents("movie");
        if (!name.isEmpty())
            wrapper->setPreferredFilename(name);
        auto attachment = CVURLTextAttachment::create(wrapper, QUrl(), &document);
        QString error;
        const QString path = attachment->writeTemporaryFileOwner(&owner, &error);
        ASSERT_FALSE(path.isEmpty()) << error.toStdString();
        paths.append(path);
        const QFileInfo info(path);
        // The layout is temporary folder, then the process's private folder, then a folder for
        // this copy, then the file, so two steps up from the copy's folder must be the temporary
        // folder.
        const QString folder = info.path();
        // Inside the process's private folder in the temporary folder.
        EXPECT_EQ(QFileInfo(QFileInfo(folder).path()).path(), QDir::tempPath()) << path.toStdString();
        EXPECT_TRUE(QFileInfo(QFileInfo(folder).path()).fileName().startsWith(QLatin1String("Corvel-"))) << path.toStdString();
        EXPECT_TRUE(info.fileName() != QLatin1String("..") && !info.fileName().startsWith(u'.')) << path.toStdString();
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
        // The mask drops the file-type bits and leaves the permissions: the folder is open to its
        // owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        QFile copy(path);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray("movie"));
        // The file for its owner, then the folder, go to the document to delete.
        ASSERT_GE(document.filesToDelete.size(), 2);
        // The file comes before its folder, so the folder is empty by the time its turn comes. The
        // folder has no owner to be told.
        EXPECT_EQ(document.filesToDelete.at(document.filesToDelete.size() - 2),
                  (QPair<QString, CVDocumentTemporaryFileOwner *>(path, &owner)));
        EXPECT_EQ(document.filesToDelete.last(), (QPair<QString, CVDocumentTemporaryFileOwner *>(folder, nullptr)));
    }
    // Only the last part of a path-like name is used, so "../../escape.txt" becomes "escape.txt".
    EXPECT_EQ(QFileInfo(paths.at(0)).fileName(), QStringLiteral("escape.txt"));
    EXPECT_EQ(QFileInfo(paths.at(1)).fileName(), QStringLiteral("passwd"));
    // The attachments are gone: the document no longer tells their owner.
    for (const auto &entry : document.filesToDelete)
        EXPECT_EQ(entry.second, nullptr);
    for (const QString &path : paths)
        QDir(QFileInfo(path).path()).removeRecursively();

    // A link has no contents to copy, so it gives an empty path; the error argument may be left
    // out.
    auto linked = CVURLTextAttachment::create({}, QUrl(QStringLiteral("http://example.org/")), &document);
    EXPECT_TRUE(linked->writeTemporaryFileOwner(&owner).isEmpty());
}

TEST(TextAttachmentTextTest, PlainAndRichTextStandIns)
{
    AttachmentTestDocument document;
    auto unnamed = CVURLTextAttachment::create(fileNamed(QStringLiteral("photo.jpg")), QUrl(), &document);
    // Clearing the stored name leaves name() to fall back on the file's base name, but the plain
    // text goes by the stored name and so uses a fixed phrase.
    unnamed->setName(QString());
    EXPECT_EQ(unnamed->name(), QStringLiteral("photo")); // the kind's fallback
    EXPECT_EQ(unnamed->createPlainTextRepresentation(), QStringLiteral("Unnamed Attachment")); // the stored name
    auto report = CVURLTextAttachment::create({}, QUrl(QStringLiteral("http://example.org/r")), &document);
    report->setName(QStringLiteral("Report"));
    EXPECT_EQ(report->createPlainTextRepresentation(), QStringLiteral("Report <http://example.org/r>"));

    platform::AttributeDictionary attributes;
    // The link's rich text must lose this attachment attribute and gain a link in its place, so
    // readers that know nothing of attachments still get a clickable name.
    attributes.setValue(platform::AttachmentAttributeName, platform::attachmentAttributeValue(report));
    const auto rich = report->createCustomRTFRepresentationWithAttributes(attributes);
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->string(), QStringLiteral("Report"));
    EXPECT_FALSE(rich->attributesAtIndex(0).contains(platform::AttachmentAttributeName));
    EXPECT_EQ(rich->attributesAtIndex(0).value(platform::LinkAttributeName).toUrl(), QUrl("http://example.org/r"));
    // The dictionary still names report's attachment. The result must nevertheless be a single
    // attachment character carrying unnamed's own file.
    const auto embedded = unnamed->createCustomRTFRepresentationWithAttributes(attributes);
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->length(), 1);
    EXPECT_EQ(embedded->attachmentAtIndex(0)->fileWrapper().get(), unnamed->fileWrapper().get());
}

// A copy shares the file wrapper, compared by pointer, but belongs to the new document and is
// listed there. The expanded state goes with it.
TEST(TextAttachmentCopyTest, CopiesShareTheFileAndMakeANewAlias)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shared.txt"));
    touch(path);
    AttachmentTestDocument one;
    AttachmentTestDocument two;
    auto wrapper = fileNamed(QStringLiteral("x.bin"));
    auto embedded = CVURLTextAttachment::create(wrapper, QUrl(), &one);
    embedded->setIsExpanded(true);
    // With no stored name the copy must have none either; taking over the displayed fallback would
    // turn it into a name somebody had set.
    embedded->setName(QString());
    auto copy = embedded->copyWithDocument(&two);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->fileWrapper().get(), wrapper.get());
    EXPECT_EQ(copy->document(), &two);
    EXPECT_TRUE(two.attachments.contains(copy.get()));
    EXPECT_TRUE(copy->isExpanded());
    EXPECT_TRUE(copy->storedName().isNull());

    auto linked = CVURLTextAttachment::create({}, QUrl::fromLocalFile(path), &one);
    auto linkedCopy = linked->copyWithDocument(&two);
    ASSERT_TRUE(linkedCopy->externalAlias());
    // Compared as references: the copy has an alias object of its own, although both lead to the
    // same file.
    EXPECT_NE(linkedCopy->externalAlias(), linked->externalAlias());
    EXPECT_EQ(linkedCopy->externalAlias()->path(), path);
}
