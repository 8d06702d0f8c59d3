/*
 * Converts attributed strings to and from RTF, and to and from RTFD, a folder holding the RTF text
 * beside its attachments. Writing RTFD builds the folder while the text is written, because each
 * attachment's final name must appear in the text. Reading goes from a path or serialized bytes to
 * a file wrapper, then to the text entry and an RTFReader. Readers return no value on failure and
 * explain why through the optional error pointer.
 */
#include "Platform/Text/RTFDocument.h"

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Text/DocumentAttributes.h"
#include "Platform/Text/RTFReader.h"
#include "Platform/Text/RTFWriter.h"

#include <QFileInfo>

namespace platform {

const QString RTFDTextFileName = QStringLiteral("TXT.rtf");

namespace {

// A copy the RTFD directory can name freely without renaming the
// attachment's own wrapper. Bounded like any wrapper tree.
Ref<FileWrapper> copyOfWrapper(const FileWrapper &wrapper, int depth = 0)
{
    Ref<FileWrapper> copy;
    switch (wrapper.kind()) {
    case FileWrapper::Kind::RegularFile:
        copy = FileWrapper::createRegularFileWithContents(wrapper.regularFileContents());
        break;
    case FileWrapper::Kind::SymbolicLink:
        copy = FileWrapper::createSymbolicLinkWithDestination(wrapper.symbolicLinkDestination());
        break;
    case FileWrapper::Kind::Directory:
        copy = FileWrapper::createDirectoryWithFileWrappers();
        // At the depth limit a folder is still copied, but empty, which ends the recursion.
        if (depth < FileWrapper::MaxDepth) {
            for (auto it = wrapper.fileWrappers().begin(); it != wrapper.fileWrappers().end(); ++it) {
                Ref<FileWrapper> child = copyOfWrapper(*it.value(), depth + 1);
                // The key is the name the entry has inside its folder, and it may differ from the
                // child's own preferred name. Using it keeps names in the copied tree the same.
                child->setPreferredFilename(it.key());
                copy->addFileWrapper(child.get());
            }
        }
        break;
    }
    QVariantMap attributes = wrapper.fileAttributes();
    // Size and type are left out of the copied attributes; the copy has its own contents and kind.
    attributes.remove(FileWrapper::FileSize);
    attributes.remove(FileWrapper::FileType);
    copy->setFileAttributes(attributes);
    return copy;
}

} // namespace

QByteArray RTFFromRangeDocumentAttributes(const AttributedString &string, Range range,
                                          const QVariantMap &documentAttributes)
{
    // No attachment namer is set on this writer, unlike in the RTFD function below, as there is no
    // folder to put files in.
    RTFWriter writer;
    return writer.write(string, range, documentAttributes);
}

Ref<FileWrapper> RTFDFileWrapperFromRangeDocumentAttributes(const AttributedString &string, Range range,
                                                            const QVariantMap &documentAttributes)
{
    Ref<FileWrapper> directory = FileWrapper::createDirectoryWithFileWrappers();
    // The text's own name is taken first so no attachment can have it.
    Ref<FileWrapper> placeholder = FileWrapper::createRegularFileWithContents({});
    placeholder->setPreferredFilename(RTFDTextFileName);
    directory->addFileWrapper(placeholder.get());
    RTFWriter writer;
    // Runs during writer.write(), once the placeholder holds the text's name. It adds a copy of
    // the attachment to the folder and returns the name to put in the text; an empty string means
    // that no file was stored.
    writer.setAttachmentNamer([&](const Ref<FileWrapper> &file) -> QString {
        QString name = file->preferredFilename();
        if (name.isEmpty())
            name = QFileInfo(file->filename()).fileName();
        // A name with two dots in a row anywhere is replaced, so "notes..txt" is stored as
        // "Attachment", just as "../notes" is.
        if (!FileWrapper::isSafeFileName(name) || name.contains(QLatin1String("..")))
            name = QStringLiteral("Attachment");
        Ref<FileWrapper> copy = copyOfWrapper(*file);
        copy->setPreferredFilename(name);
        // The folder decides the final key, which may differ from the requested name when that is
        // taken. The text must therefore use the returned key, not name.
        QString key = directory->addFileWrapper(copy.get());
        // A key the reader would refuse is not written at all.
        if (!FileWrapper::isSafeFileName(key) || key.contains(QLatin1String(".."))) {
            // Takes the copy out again so that the folder holds no file the text does not mention.
            directory->removeFileWrapper(copy.get());
            return QString();
        }
        return key;
    });
    // Attachments enter the folder as a side effect of this call, so it has to come before the
    // real text file is added.
    QByteArray rtf = writer.write(string, range, documentAttributes);
    // Frees the reserved name. If the placeholder were still there, the text would be added beside
    // it and might get another key than the one readers look up.
    directory->removeFileWrapper(placeholder.get());
    Ref<FileWrapper> text = FileWrapper::createRegularFileWithContents(rtf);
    text->setPreferredFilename(RTFDTextFileName);
    directory->addFileWrapper(text.get());
    return directory;
}

QByteArray RTFDFromRangeDocumentAttributes(const AttributedString &string, Range range,
                                           const QVariantMap &documentAttributes)
{
    return RTFDFileWrapperFromRangeDocumentAttributes(string, range, documentAttributes)->serializedRepresentation();
}

std::optional<AttributedString> attributedStringWithRTFDocumentAttributes(const QByteArray &data,
                                                                          QVariantMap *documentAttributes,
                                                                          QString *error)
{
    RTFReader reader;
    // On failure documentAttributes is left untouched; it is filled only after the whole text has
    // been read.
    if (!reader.read(data)) {
        if (error)
            *error = reader.errorString();
        return std::nullopt;
    }
    if (documentAttributes)
        *documentAttributes = reader.documentAttributes();
    return reader.attributedString();
}

std::optional<AttributedString> attributedStringWithRTFDFileWrapperDocumentAttributes(const FileWrapper &wrapper,
                                                                                      QVariantMap *documentAttributes,
                                                                                      QString *error)
{
    // A single file is read as plain RTF, with no folder to find attachments in, and keeps the
    // document attributes the reader reports.
    if (wrapper.isRegularFile())
        return attributedStringWithRTFDocumentAttributes(wrapper.regularFileContents(), documentAttributes, error);
    if (!wrapper.isDirectory()) {
        if (error)
            *error = QStringLiteral("An RTFD document is a folder or a file, not a link.");
        return std::nullopt;
    }
    auto text = wrapper.fileWrappers().find(RTFDTextFileName);
    // The entry must have exactly this name and be a file; a folder or link of that name is
    // refused with the same message.
    if (text == wrapper.fileWrappers().end() || !text.value()->isRegularFile()) {
        if (error)
            *error = QStringLiteral("The RTFD folder holds no %1.").arg(RTFDTextFileName);
        return std::nullopt;
    }
    RTFReader reader;
    // Ref takes a non-const pointer, hence the cast; the wrapper is not changed in this function.
    Ref<FileWrapper> directory(const_cast<FileWrapper *>(&wrapper));
    // Must be set before read(), which is when the reader needs the folder for the attachments
    // named in the text.
    reader.setAttachmentDirectory(directory);
    if (!reader.read(text.value()->regularFileContents())) {
        if (error)
            *error = reader.errorString();
        return std::nullopt;
    }
    if (documentAttributes) {
        *documentAttributes = reader.documentAttributes();
        // Replaces the type the reader reported, because the text inside an RTFD folder is itself
        // plain RTF.
        documentAttributes->insert(DocumentTypeDocumentAttribute, RTFDTextDocumentType);
    }
    return reader.attributedString();
}

std::optional<AttributedString> attributedStringWithRTFDDocumentAttributes(const QByteArray &data,
                                                                           QVariantMap *documentAttributes,
                                                                           QString *error)
{
    QString reason;
    Ref<FileWrapper> wrapper = FileWrapper::createWithSerializedRepresentation(data, &reason);
    // Damage to the container is told apart from faults in the RTF inside it, which the call below
    // reports in the reader's own words.
    if (!wrapper) {
        if (error)
            *error = QStringLiteral("The RTFD data is damaged: %1").arg(reason);
        return std::nullopt;
    }
    return attributedStringWithRTFDFileWrapperDocumentAttributes(*wrapper, documentAttributes, error);
}

std::optional<AttributedString> attributedStringWithPathDocumentAttributes(const QString &path,
                                                                           QVariantMap *documentAttributes,
                                                                           QString *error)
{
    QString reason;
    // Handles both forms: a path to a folder is read as RTFD, a path to a single file as RTF.
    // Which one applies is decided by the wrapper's kind, not by the file extension.
    Ref<FileWrapper> wrapper = FileWrapper::createWithPath(path, &reason);
    if (!wrapper) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    return attributedStringWithRTFDFileWrapperDocumentAttributes(*wrapper, documentAttributes, error);
}

} // namespace platform
