#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QString>

namespace platform {
class FileWrapper;
}
class VFXMLCursor;
class VFXMLDocument;

// The attachments list of a package: which identifier stands for which file
// beside the XML. Writing lists the files of the package's folder and gives
// each file wrapper its identifier in the XML document, where attachments
// writing themselves later look it up (identifierForObject). Reading keeps
// the list for the attachments read after it.
class VSStyledTextStorageAttachments : public platform::RefCounted {
public:
    static const QString XMLElementName;           // "attachments"
    static const QString AttachmentXMLElementName; // "attachment"

    // <attachments> with one <attachment id="a1" file="name"/> per file of
    // the folder, in name order; empty without a folder.
    static void appendXMLForFileWrapper(VFXMLDocument *document, const platform::FileWrapper *mainFileWrapper);

    // Reads the entered list element. Entries without an identifier, with an
    // unsafe file name or with an identifier used before are logged and left out.
    VSStyledTextStorageAttachments(VFXMLCursor *cursor, platform::FileWrapper *mainFileWrapper);

    platform::FileWrapper *mainFileWrapper() const { return m_mainFileWrapper.get(); }
    // No entries: every look-up finds nothing, as without a list.
    bool isEmpty() const { return m_names.isEmpty(); }
    // The package file name recorded for an identifier; null when none.
    QString attachmentNameForId(const QString &identifier) const { return m_names.value(identifier); }
    // The file of the package for an identifier; null when the list or the package lacks it.
    platform::Ref<platform::FileWrapper> fileWrapperForId(const QString &identifier) const;

private:
    ~VSStyledTextStorageAttachments() override;

    platform::Ref<platform::FileWrapper> m_mainFileWrapper;
    QHash<QString, QString> m_names;
};
