#pragma once

#include "Platform/Text/AttributedString.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace platform {

// HTML (pasted or dropped) as an attributed string: paragraphs with their
// alignment, margins and tab stops; fonts, colours, underline, strikethrough,
// super- and subscripts and links; list items with their markers. Nothing
// the HTML refers to is ever loaded: images, style sheets and every other
// resource are refused (refusedResources, when given, receives what was
// asked for), so no file is read and no network is touched. Images become
// nothing. The character set comes from a byte-order mark or a meta tag,
// else UTF-8.
std::optional<AttributedString> attributedStringWithHTMLDocumentAttributes(const QByteArray &data,
                                                                           QVariantMap *documentAttributes = nullptr,
                                                                           QString *error = nullptr,
                                                                           QList<QUrl> *refusedResources = nullptr);

// HTML larger than this is refused.
inline constexpr qsizetype MaxHTMLImportBytes = qsizetype(64) << 20;

} // namespace platform
