/*
 * Stores an attachment's file wrapper and counts the attachments alive in the process. Every
 * constructor adds one to a shared atomic counter and the destructor takes one away, so objects of
 * subclasses are counted through this base.
 */
#include "Platform/Text/TextAttachment.h"

#include "Platform/Foundation/FileWrapper.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<qint64> livingAttachments{0};
} // namespace

TextAttachment::TextAttachment()
{
    livingAttachments.fetch_add(1, std::memory_order_relaxed);
}

TextAttachment::TextAttachment(const Ref<FileWrapper> &fileWrapper) : m_fileWrapper(fileWrapper)
{
    livingAttachments.fetch_add(1, std::memory_order_relaxed);
}

// The copy shares the file wrapper but is an object of its own, which the destructor will
// subtract, so it has to be counted here too.
TextAttachment::TextAttachment(const TextAttachment &other) : RefCounted(other), m_fileWrapper(other.m_fileWrapper)
{
    livingAttachments.fetch_add(1, std::memory_order_relaxed);
}

TextAttachment::~TextAttachment()
{
    livingAttachments.fetch_sub(1, std::memory_order_relaxed);
}

qint64 TextAttachment::livingCount()
{
    return livingAttachments.load(std::memory_order_relaxed);
}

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
