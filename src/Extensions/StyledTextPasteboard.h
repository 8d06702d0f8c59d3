#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Text/AttributedString.h"

#include <QString>

#include <optional>

namespace platform {
class ParagraphStyle;
class Pasteboard;
class TextStorage;
} // namespace platform

// Styled text (the style kit's pasteboard type) for the text view's rich
// pasteboard formats. The application registers these two with
// platform::TextPasteboardFormats under VSStyledTextStoragePboardType, so the
// platform's view reads and writes styled text without depending on the style kit.
namespace ext {

// The pasteboard's styled text fitted to target, a styled storage (its named
// styles join the target's context); nullopt for other storages or unreadable data.
std::optional<platform::AttributedString> readStyledTextFromPasteboard(const platform::Pasteboard &pasteboard,
                                                                        const QString &type,
                                                                        platform::TextStorage *target);
// Writes range of source, a styled storage, under type of the (declared)
// pasteboard, leaving its other types alone; false for other storages.
bool writeStyledTextToPasteboard(platform::Pasteboard &pasteboard, const QString &type, platform::TextStorage *source,
                                 platform::Range range);

// A ruler (one paragraph's settings) under a type of the (declared) pasteboard,
// as that type has always carried it: RTF of one paragraph. Reading answers
// nullopt when the type holds no readable RTF.
bool setParagraphStyleForType(platform::Pasteboard &pasteboard, const platform::ParagraphStyle &style, const QString &type);
std::optional<platform::ParagraphStyle> paragraphStyleForType(const platform::Pasteboard &pasteboard, const QString &type);

} // namespace ext
