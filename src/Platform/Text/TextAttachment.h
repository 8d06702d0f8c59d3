#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributedString.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

class FileWrapper;
class TextAttachmentCell;

// The object behind an attachment character (U+FFFC). The text system only
// carries it; the layers above subclass it with what they embed and draw
// (file contents, links, variables) and give it the cell that draws it.
// Equality is identity.
class TextAttachment : public RefCounted {
public:
    TextAttachment();
    // An attachment of the given file's contents (RTFD reading makes these).
    explicit TextAttachment(const Ref<FileWrapper> &fileWrapper);
    TextAttachment(const TextAttachment &other);
    TextAttachment &operator=(const TextAttachment &) = default;

    // How many attachments exist in the process, of every kind. None means no
    // text anywhere holds one, so a walk looking for them can be left out.
    static qint64 livingCount();

    // The cell that measures and draws the attachment; null when it has none.
    virtual TextAttachmentCell *attachmentCell() const { return nullptr; }
    // Text standing in for the attachment where only characters fit (plain text export, accessibility).
    virtual QString plainTextRepresentation() const { return QString(); }
    // The file the attachment holds; RTFD carries it beside the text. Null when none.
    virtual Ref<FileWrapper> fileWrapper() const;
    virtual void setFileWrapper(const Ref<FileWrapper> &fileWrapper);
    // Text the RTF writers put in place of the attachment character, with the
    // attributes at the attachment; nullopt lets them write the attachment itself.
    virtual std::optional<AttributedString> createCustomRTFRepresentationWithAttributes(
        const AttributeDictionary &attributes) const;

protected:
    ~TextAttachment() override;

private:
    Ref<FileWrapper> m_fileWrapper;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Ref<platform::TextAttachment>)

namespace platform {

// The value of the attachment attribute. Always store attachments through
// this (or as Ref<TextAttachment>): QVariant::fromValue of a Ref to a
// subclass makes a different variant type that readers do not recognise.
inline QVariant attachmentAttributeValue(const Ref<TextAttachment> &attachment)
{
    return attachment ? QVariant::fromValue(attachment) : QVariant();
}

} // namespace platform
