#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>

namespace platform {
class FileWrapper;
}

// What an attachment asks of the read it takes part in: the package file that
// an element's identifier names.
class CVAttachmentXMLReadContext {
public:
    // Null when the package holds no file for the identifier.
    virtual platform::Ref<platform::FileWrapper> fileWrapperForIdentifier(const QString &identifier) const = 0;

protected:
    ~CVAttachmentXMLReadContext() = default;
};
