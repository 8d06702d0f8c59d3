#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributedString.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace platform {

class FileWrapper;

// Bounds on what one RTF text may make the reader do. Input beyond them is
// refused with an error rather than read slowly or into unbounded memory.
struct RTFReaderLimits {
    int maxGroupDepth = 256;
    int maxControlWordLength = 40;   // letters; RTF's own words have at most 32
    int maxParameterDigits = 10;
    qsizetype maxOutputLength = qsizetype(1) << 26; // UTF-16 units of text
    int maxFontTableEntries = 10000;
    int maxColorTableEntries = 10000;
    int maxTabStopsPerParagraph = 256;
    int maxFields = 100000;
    qsizetype maxPictureBytes = qsizetype(64) << 20; // all pictures together
};

// Reads RTF into an attributed string and document attributes. It only
// looks at the bytes it is given: attachments (RTFD) come from the directory
// wrapper set beforehand, never from the file system.
class RTFReader {
public:
    explicit RTFReader(const RTFReaderLimits &limits = {});
    ~RTFReader();
    RTFReader(const RTFReader &) = delete;
    RTFReader &operator=(const RTFReader &) = delete;

    // The RTFD directory whose files the text's attachments name (may be null).
    void setAttachmentDirectory(const Ref<FileWrapper> &directory);

    // False (see errorString()) when the data is not RTF or breaks a bound.
    bool read(const QByteArray &data);

    const AttributedString &attributedString() const { return m_result; }
    const QVariantMap &documentAttributes() const { return m_documentAttributes; }
    QString errorString() const { return m_error; }

private:
    struct Parser;
    RTFReaderLimits m_limits;
    Ref<FileWrapper> m_directory;
    AttributedString m_result;
    QVariantMap m_documentAttributes;
    QString m_error;
};

} // namespace platform
