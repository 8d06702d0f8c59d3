// Styles and styled text on the pasteboard.

#include "Varn/Style/VSStyle.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/RTFDocument.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyledTextStorage.h"

using platform::Ref;

// writeToPasteboard and attributedStringFromPasteboard meet on this exact string; data put under
// an earlier spelling would no longer be found.
const QString VSStyledTextStoragePboardType = QStringLiteral("com.varngroup.VarnStyle.styled-text");

namespace {

const QString StylesRootName = QStringLiteral("styles");
const QString StyledTextRootName = QStringLiteral("styled-text");

// Whitespace is ignored except where the text storage says it counts, so the layout of the XML
// falls away while the spaces of the text itself survive. Writing and parsing both use it and must
// go on agreeing.
Ref<VFXMLWhitespaceBehavior> pasteboardWhitespaceBehavior()
{
    Ref<VFXMLWhitespaceBehavior> behavior = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Ignore);
    VSStyledTextStorage::addXMLWhitespaceBehaviors(behavior.get());
    return behavior;
}

// An empty document with the given root, which is also what parse checks on the way in.
Ref<VFXMLDocument> newDocument(const QString &rootName)
{
    return platform::make<VFXMLDocument>(rootName, QUrl(), QString(), pasteboardWhitespaceBehavior().get(),
                                         VFXMLDocument::UTF8StringEncoding);
}

// The parsed data when its root is the one asked for; null (logged) otherwise.
Ref<VFXMLDocument> parse(const QByteArray &data, const QString &rootName)
{
    // Having no data of this type is an ordinary case, so it gives null without a log entry.
    if (data.isEmpty())
        return {};
    // Malformed XML raises an exception, which is logged here and turned into null, so callers
    // have one failure to test for.
    try {
        Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(data, pasteboardWhitespaceBehavior().get());
        if (document->rootElement()->name() == rootName)
            return document;
        platform::log(QStringLiteral("Pasteboard data has the root \"%1\" in place of \"%2\"")
                          .arg(document->rootElement()->name(), rootName));
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Unable to read pasteboard data: %1").arg(e.reason()));
    }
    return {};
}

// The type has to be announced before its data is set. With declare the pasteboard's types start
// over with this one; without it the type joins those already there. No owner is named because the
// data is supplied at once.
void writeData(platform::Pasteboard *pasteboard, const QString &type, const QByteArray &data, bool declare)
{
    if (declare)
        pasteboard->declareTypesOwner({type}, nullptr);
    else
        pasteboard->addTypesOwner({type}, nullptr);
    pasteboard->setDataForType(data, type);
}

} // namespace

// Writes the styles as one XML document. Unless flattened, the context's named styles go first, so
// that a reader has merged them before it meets styles that may refer to them. The context is
// taken from the first style, so the list should come from a single context. An empty list still
// replaces the pasteboard's contents, with a bare root.
void VSStyle::writeStylesToPasteboardFlatten(const StyleList &styles, platform::Pasteboard *pasteboard, bool flatten)
{
    Ref<VFXMLDocument> document = newDocument(StylesRootName);
    VSStyleContext *context = styles.isEmpty() ? nullptr : styles.first()->context();
    if (!flatten && context && context->namedStyleList() && context->namedStyleList()->count() > 0)
        context->namedStyleList()->appendXML(document.get());
    for (const Ref<VSStyle> &style : styles) {
        if (flatten)
            style->createFlattenedStyle()->appendXML(document.get());
        else
            style->appendXML(document.get());
    }
    writeData(pasteboard, VSStylesPasteboardType, document->xmlData(), true);
}

// Reads what writeStylesToPasteboardFlatten wrote, in document order. Missing or unreadable data
// gives an empty list.
VSStyle::StyleList VSStyle::readStylesFromPasteboardContext(platform::Pasteboard *pasteboard, VSStyleContext *context)
{
    StyleList styles;
    Ref<VFXMLDocument> document = parse(pasteboard->dataForType(VSStylesPasteboardType), StylesRootName);
    if (!document)
        return styles;
    try {
        VFXMLCursor cursor(document.get());
        while (VFXMLElement *element = cursor.nextChildElement()) {
            // Named styles can be merged only into a context that has a list; without one the
            // element is rejected like an unknown one and the styles after it are still read.
            if (element->name() == VSNamedStyleList::XMLElementName && context && context->namedStyleList()) {
                cursor.openElement();
                context->namedStyleList()->mergeFromXML(&cursor);
                cursor.closeElement();
            } else if (element->name() == XMLElementName) {
                Ref<VSStyle> style = platform::make<VSStyle>(context);
                // Opening and closing must pair up, or the cursor would carry on among this
                // element's children and not its siblings.
                cursor.openElement();
                style->loadXML(&cursor);
                cursor.closeElement();
                styles.append(style);
            } else {
                VFXMLRejectElement(&cursor);
            }
        }
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Unable to read styles from the pasteboard: %1").arg(e.reason()));
        // All or nothing for the styles: those loaded before the error are dropped too. Named
        // styles already merged into the context stay there.
        styles.clear();
    }
    return styles;
}

// ---- VSStyledTextStorage ----

QStringList VSStyledTextStorage::readablePasteboardTypes()
{
    // Ordered from the fullest form to the plainest, since the first type available is the one
    // that gets read.
    return {VSStyledTextStoragePboardType, platform::RTFPboardType, platform::StringPboardType};
}

// Puts the text on the pasteboard in its own XML form, led by the context's named styles, and on
// request as plain text beside it.
void VSStyledTextStorage::writeToPasteboard(platform::Pasteboard *pasteboard, VSStyledTextAttachmentCoder *coder,
                                            bool includePlainText) const
{
    Ref<VFXMLDocument> document = newDocument(StyledTextRootName);
    VSStyleContext *context = m_baseStyle->context();
    if (context && context->namedStyleList() && context->namedStyleList()->count() > 0)
        context->namedStyleList()->appendXML(document.get());
    appendXML(document.get(), coder);
    writeData(pasteboard, VSStyledTextStoragePboardType, document->xmlData(), true);
    if (includePlainText) {
        // Added, not declared, because declaring again would drop the styled text just written.
        pasteboard->addTypesOwner({platform::StringPboardType}, nullptr);
        QString plain = string();
        // Attachments stand in the string as a placeholder character that means nothing in plain
        // text, so an "a", an attachment and a "b" come out as "ab".
        plain.remove(QChar(platform::AttachmentCharacter));
        pasteboard->setStringForType(plain, platform::StringPboardType);
    }
}

// Reads the richest form on offer. Once a type is chosen there is no falling back: styled text
// that cannot be read gives no value, even if RTF or plain text lies beside it.
std::optional<platform::AttributedString>
VSStyledTextStorage::attributedStringFromPasteboard(platform::Pasteboard *pasteboard, VSStyleContext *context,
                                                    VSStyledTextAttachmentCoder *coder)
{
    const QString type = pasteboard->availableTypeFromArray(readablePasteboardTypes());
    if (type == VSStyledTextStoragePboardType) {
        Ref<VFXMLDocument> document = parse(pasteboard->dataForType(type), StyledTextRootName);
        if (!document)
            return std::nullopt;
        try {
            VFXMLCursor cursor(document.get());
            // Steps over whatever precedes the text, merging named styles on the way so that they
            // are in place when the text is read. Running out of elements means that there is no
            // text.
            while (!canCreateFromNextChildXML(&cursor)) {
                VFXMLElement *element = cursor.nextChildElement();
                if (!element)
                    return std::nullopt;
                if (element->name() == VSNamedStyleList::XMLElementName && context && context->namedStyleList()) {
                    cursor.openElement();
                    context->namedStyleList()->mergeFromXML(&cursor);
                    cursor.closeElement();
                } else {
                    VFXMLRejectElement(&cursor);
                }
            }
            // Only the first text element is read; anything after it is left alone.
            return attributedStringFromNextChildXML(&cursor, context, nullptr, coder, false);
        } catch (const platform::Exception &e) {
            platform::log(QStringLiteral("Unable to read styled text from the pasteboard: %1").arg(e.reason()));
            return std::nullopt;
        }
    }
    if (type == platform::RTFPboardType) {
        QString error;
        const std::optional<platform::AttributedString> string =
            platform::attributedStringWithRTFDocumentAttributes(pasteboard->dataForType(type), nullptr, &error);
        // The reason is logged here, and the empty optional then goes back to the caller as it is.
        if (!string)
            platform::log(QStringLiteral("Unable to read RTF from the pasteboard: %1").arg(error));
        return string;
    }
    if (type == platform::StringPboardType)
        return platform::AttributedString(pasteboard->stringForType(type));
    return std::nullopt;
}
