/*
 * Moves styled text and single paragraph styles to and from a pasteboard. Styled text passes
 * through a temporary pasteboard in both directions, because VSStyledTextStorage reads from and
 * writes to a whole pasteboard while callers here deal with one type. Paragraph styles travel as
 * RTF of a one-character text, written by RTFWriter and read back by RTFReader.
 */
#include "Extensions/StyledTextPasteboard.h"

#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/RTFReader.h"
#include "Platform/Text/RTFWriter.h"
#include "Varn/Style/VSStyledTextStorage.h"

namespace ext {

std::optional<platform::AttributedString> readStyledTextFromPasteboard(const platform::Pasteboard &pasteboard,
                                                                        const QString &type,
                                                                        platform::TextStorage *target)
{
    auto *styled = dynamic_cast<VSStyledTextStorage *>(target);
    if (!styled || type != VSStyledTextStoragePboardType)
        return std::nullopt;
    const QByteArray data = pasteboard.dataForType(type);
    if (data.isEmpty())
        return std::nullopt;
    // A pasteboard of its own holding only this type, so the reader cannot fall back to another.
    platform::Ref<platform::Pasteboard> scratch = platform::Pasteboard::pasteboardWithUniqueName();
    scratch->declareTypesOwner({type}, nullptr);
    scratch->setDataForType(data, type);
    // The context comes from the target's base style, which may be null.
    VSStyle *base = styled->baseStyle();
    return VSStyledTextStorage::attributedStringFromPasteboard(scratch.get(), base ? base->context() : nullptr,
                                                               nullptr);
}

bool writeStyledTextToPasteboard(platform::Pasteboard &pasteboard, const QString &type, platform::TextStorage *source,
                                 platform::Range range)
{
    auto *styled = dynamic_cast<VSStyledTextStorage *>(source);
    // The range is checked before the substring is made; one that ends past the text fails without
    // touching the pasteboard.
    if (!styled || type != VSStyledTextStoragePboardType || range.end() > styled->length())
        return false;
    // The storage declares what it writes; write it aside and copy the one type over.
    platform::Ref<platform::Pasteboard> scratch = platform::Pasteboard::pasteboardWithUniqueName();
    styled->createStyledSubstringFromRange(range)->writeToPasteboard(scratch.get(), nullptr, false);
    const QByteArray data = scratch->dataForType(type);
    // Empty data means the storage wrote nothing under this type; the destination then keeps what
    // it had.
    return !data.isEmpty() && pasteboard.setDataForType(data, type);
}

bool setParagraphStyleForType(platform::Pasteboard &pasteboard, const platform::ParagraphStyle &style, const QString &type)
{
    // A paragraph style needs a character to sit on, and a lone newline is the smallest paragraph.
    const platform::AttributedString paragraph(QStringLiteral("\n"),
                                               {{platform::ParagraphStyleAttributeName, QVariant::fromValue(style)}});
    platform::RTFWriter writer;
    return pasteboard.setDataForType(writer.write(paragraph, platform::Range(0, paragraph.length())), type);
}

std::optional<platform::ParagraphStyle> paragraphStyleForType(const platform::Pasteboard &pasteboard, const QString &type)
{
    const QByteArray data = pasteboard.dataForType(type);
    platform::RTFReader reader;
    if (data.isEmpty() || !reader.read(data) || reader.attributedString().length() == 0)
        return std::nullopt;
    // Index 0 exists because the length was tested above.
    const platform::AttributeDictionary attributes = reader.attributedString().attributesAtIndex(0);
    // Readable RTF without a paragraph style counts as the default style; nullopt is kept for data
    // that is empty, unreadable or without text.
    if (!attributes.hasParagraphStyle())
        return platform::ParagraphStyle::defaultParagraphStyle();
    return attributes.paragraphStyle();
}

} // namespace ext
