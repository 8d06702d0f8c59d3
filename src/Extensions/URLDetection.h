#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <functional>

class QRegularExpression;
class QUrl;

namespace platform {
class TextAttachment;
class TextStorage;
class UndoManager;
} // namespace platform

// Turning web addresses, mail addresses and link runs in rich text into URL
// attachments.
namespace ext {

// The boolean preference that switches automatic conversion on (the default).
extern const QString CVTextAttachmentURLifyEnabledKey; // "CVTextAttachmentURLifyEnabled"
bool automaticURLifyEnabled();

// The shared expression for addresses (optionally in angle brackets); built once.
const QRegularExpression &urlRegularExpression();
// A cheap test: false means the expression cannot match, so the search is skipped.
bool mightMatchURLRegularExpression(const QString &string);
// Completes a matched text into the URL string to parse: brackets dropped,
// scheme lower-cased, "http://", "ftp://" or "mailto:" added where implied.
QString urlStringFromString(const QString &string);

// Where detection happens and how it reports. Without a document nothing is
// converted; nor while the document's undo manager undoes or redoes, since the
// restored text must stay as it was.
struct URLDetectionContext {
    bool hasDocument = false;
    platform::UndoManager *undoManager = nullptr; // the document's; may be null
    // Makes the attachment for a URL (named with the link text for link runs,
    // a null name otherwise). Nothing is converted without it.
    std::function<platform::Ref<platform::TextAttachment>(const QUrl &url, const QString &name)> makeAttachment;
    // Asked before a replacement of 'range' by the one-character 'replacement';
    // false leaves that text alone. Told after the replacement.
    std::function<bool(platform::Range range, const QString &replacement)> start;
    std::function<void(platform::Range range, const QString &replacement)> end;
};

// Converts link runs first, then every address the expression finds.
void findURLAttachments(platform::TextStorage &text, const URLDetectionContext &context);
// Converts the runs that carry a link attribute only.
void findLinkAttachments(platform::TextStorage &text, const URLDetectionContext &context);

} // namespace ext
