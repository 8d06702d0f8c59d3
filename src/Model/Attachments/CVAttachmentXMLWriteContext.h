#pragma once

#include <QString>

namespace platform {
class FileWrapper;
}

// What an attachment asks of the write it takes part in: the identifier under
// which the package holds its file, and what the export wants written.
class CVAttachmentXMLWriteContext {
public:
    // Empty when the write holds no file for the wrapper.
    virtual QString identifierForFileWrapper(const platform::FileWrapper *fileWrapper) const = 0;
    // The export writes a folder holding the attachments.
    virtual bool writeDirectoryContainingAttachments() const { return false; }
    // The export wants every attribute of an attachment, not just what reading needs.
    virtual bool writeAllAttachmentInfo() const { return false; }

protected:
    ~CVAttachmentXMLWriteContext() = default;
};
