#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace platform {

class AttributedString;
class FileWrapper;

// Writes an attributed string as RTF: fonts, sizes, weights, colours,
// underline and strikethrough, super- and subscripts, links (HYPERLINK
// fields), paragraph alignment, indents, spacing and tab stops of every
// kind, and the document attributes for page size, margins and information.
// Text beyond ASCII is written as \uN with a fallback byte in the code page
// of the document's character encoding (Windows Latin 1 unless it says
// otherwise). An attachment's custom RTF representation is written in its
// place; otherwise, with an attachment namer (RTFD), an attachment holding a
// file becomes a reference to the file the namer stores and names; otherwise
// its plain-text representation, or nothing, is written.
class RTFWriter {
public:
    // Stores the file and answers the name it goes by, or an empty name
    // when it cannot be stored.
    using AttachmentNamer = std::function<QString(const Ref<FileWrapper> &file)>;

    RTFWriter() = default;

    void setAttachmentNamer(AttachmentNamer namer) { m_namer = std::move(namer); }

    QByteArray write(const AttributedString &string, Range range, const QVariantMap &documentAttributes = {});

private:
    struct Writer;
    AttachmentNamer m_namer;
};

} // namespace platform
