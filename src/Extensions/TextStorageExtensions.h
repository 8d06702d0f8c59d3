#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QColor>

namespace platform {
class TextAttachment;
class TextStorage;
} // namespace platform

// The system's additions to text storages.
namespace ext {

// The attachment of the character at index; null when it has none or when
// index is outside the text.
platform::Ref<platform::TextAttachment> attachmentAtCharacterIndex(const platform::TextStorage &storage,
                                                                   qsizetype index);

// The background colour when one colour covers the whole text in one stretch;
// an invalid colour otherwise, and for an empty text.
QColor fullRangeBackgroundColor(const platform::TextStorage &storage);

} // namespace ext
