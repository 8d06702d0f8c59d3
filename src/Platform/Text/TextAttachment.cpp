#include "Platform/Text/TextAttachment.h"

#include "Platform/Foundation/FileWrapper.h"

namespace platform {

TextAttachment::TextAttachment() = default;

TextAttachment::TextAttachment(const Ref<FileWrapper> &fileWrapper) : m_fileWrapper(fileWrapper) {}

TextAttachment::~TextAttachment() = default;

Ref<FileWrapper> TextAttachment::fileWrapper() const
{
    return m_fileWrapper;
}

void TextAttachment::setFileWrapper(const Ref<FileWrapper> &fileWrapper)
{
    m_fileWrapper = fileWrapper;
}

std::optional<AttributedString> TextAttachment::createCustomRTFRepresentationWithAttributes(
    const AttributeDictionary &) const
{
    return std::nullopt;
}

} // namespace platform
