#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QMetaType>
#include <QString>

namespace platform {

class TextAttachmentCell;

// The object behind an attachment character (U+FFFC). The text system only
// carries it; the layers above subclass it with what they embed and draw
// (file contents, links, variables) and give it the cell that draws it.
// Equality is identity.
class TextAttachment : public RefCounted {
public:
    TextAttachment() = default;

    // The cell that measures and draws the attachment; null when it has none.
    virtual TextAttachmentCell *attachmentCell() const { return nullptr; }
    // Text standing in for the attachment where only characters fit (plain text export, accessibility).
    virtual QString plainTextRepresentation() const { return QString(); }

protected:
    ~TextAttachment() override;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Ref<platform::TextAttachment>)
