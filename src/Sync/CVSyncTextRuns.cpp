/*
 * Turns styled text into a list of run dictionaries and builds text again from such a list.
 * Writing walks the text one style range at a time and splits each range at its attachments, so a
 * run carries either a string or an attachment. Reading appends the runs in order to one
 * attributed string, with attributes worked out from the base style and the run's own values.
 * CVSyncStylePropertyList converts the styles in both directions.
 */
#include "Sync/CVSyncTextRuns.h"

#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVTextStorage.h"
#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncStylePropertyList.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyledTextStorage.h"

using platform::PropertyListDictionary;
using platform::Ref;

namespace {

const QString StringKey = QStringLiteral("string");
const QString StyleKey = QStringLiteral("style");
const QString AttachmentKey = QStringLiteral("attachment");

} // namespace

QVariant CVSyncTextRuns::createSyncPropertyLists(const VSStyledTextStorage *text)
{
    if (!text || text->length() == 0)
        return {};
    QVariantList runs;
    const platform::AttributedString &contents = text->attributedString();
    const QString &string = contents.string();
    qsizetype index = 0;
    while (index < text->length()) {
        platform::Range range;
        const Ref<VSStyle> style = text->styleAtIndex(index, &range);
        const PropertyListDictionary stylePlist = CVSyncStylePropertyList::createPropertyList(style.get());
        const qsizetype end = std::min(range.location + range.length, text->length());
        qsizetype start = index;
        // Writes the plain characters from start up to until. The stretch is empty between two
        // adjacent attachments, or when an attachment opens or ends the range, and then no run is
        // written.
        const auto emitString = [&](qsizetype until) {
            if (until <= start)
                return;
            PropertyListDictionary run;
            run.insert(StringKey, string.mid(start, until - start));
            if (!stylePlist.isEmpty())
                run.insert(StyleKey, stylePlist.toVariant());
            runs.append(run.toVariant());
        };
        for (qsizetype i = index; i < end; ++i) {
            // U+FFFC is the character that holds an attachment's place. In one style range, "ab",
            // an attachment and "cd" give three runs; a U+FFFC without a CVTextAttachment stays
            // inside the surrounding string.
            if (string.at(i) != QChar(0xFFFC))
                continue;
            const auto *attachment = dynamic_cast<const CVTextAttachment *>(contents.attachmentAtIndex(i).get());
            if (!attachment)
                continue;
            emitString(i);
            PropertyListDictionary run;
            run.insert(AttachmentKey, attachment->createPropertyListRepresentation().toVariant());
            if (!stylePlist.isEmpty())
                run.insert(StyleKey, stylePlist.toVariant());
            runs.append(run.toVariant());
            start = i + 1;
        }
        emitString(end);
        // Moves on by at least one character, so that an empty style range cannot keep the loop in
        // place.
        index = std::max(end, index + 1);
    }
    return runs;
}

Ref<CVTextStorage> CVSyncTextRuns::createTextStorage(const QVariant &runs, VSStyle *baseStyle, VSAttributeMap *attributeMap,
                                                     CVDocumentInterface *document)
{
    platform::MutableAttributedString text;
    // A null value converts to an empty list, so what an empty text was written as reads back as
    // an empty storage.
    for (const QVariant &entry : runs.toList()) {
        if (!PropertyListDictionary::isDictionary(entry))
            continue;
        const PropertyListDictionary run = PropertyListDictionary::fromVariant(entry);
        platform::AttributeDictionary attributes;
        if (baseStyle) {
            Ref<VSStyle> style;
            if (run.contains(StyleKey)) {
                // The run's style cascades from the base style, which lets removeRedundantValues
                // below drop what the base gives anyway. The attributes are made after that, from
                // the values that remain.
                style = platform::make<VSStyle>(baseStyle->context(), VSStyle::StyleList{Ref<VSStyle>(baseStyle)});
                style->disableUndo();
                const Ref<VSStyle> values =
                    CVSyncStylePropertyList::createStyle(PropertyListDictionary::fromVariant(run.value(StyleKey)), style.get());
                style->setStyle(values.get());
                style->removeRedundantValues();
                attributes = style->createTextAttributesWithAttributeMap(attributeMap);
                attributes.setValue(VSStyleAttributeName, QVariant::fromValue(style));
            } else {
                // Without values of its own, a run gets just the base style's attributes and no
                // style object under VSStyleAttributeName.
                attributes = baseStyle->createTextAttributesWithAttributeMap(attributeMap);
            }
        }
        if (run.contains(AttachmentKey)) {
            const Ref<CVTextAttachment> attachment = CVTextAttachment::createAttachmentFromPropertyListRepresentationDocument(
                PropertyListDictionary::fromVariant(run.value(AttachmentKey)), document);
            if (!attachment) {
                _CVSyncError("Model/Sync/VSStyledTextStorage-Sync", 473,
                             QStringLiteral("Unable to unarchive attachment from plist %1")
                                 .arg(platform::PropertyListSerialization::descriptionOfPropertyList(run.value(AttachmentKey))));
                continue;
            }
            text.appendAttributedString(CVTextAttachment::attributedStringWithAttachmentAttributes(attachment, attributes));
        } else {
            text.appendAttributedString(platform::AttributedString(run.value(StringKey).toString(), attributes));
        }
    }
    return platform::make<CVTextStorage>(text, baseStyle, attributeMap);
}
