/*
 * Answers two questions about a text storage from its attributes, without changing it: which
 * attachment a character carries, and whether one background colour covers the whole text.
 */
#include "Extensions/TextStorageExtensions.h"

#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"

namespace ext {

platform::Ref<platform::TextAttachment> attachmentAtCharacterIndex(const platform::TextStorage &storage,
                                                                   qsizetype index)
{
    if (index < 0 || index >= storage.length())
        return nullptr;
    return storage.attributesAtIndex(index).attachment();
}

QColor fullRangeBackgroundColor(const platform::TextStorage &storage)
{
    const qsizetype length = storage.length();
    if (length == 0)
        return QColor();
    platform::Range range;
    // The longest range joins neighbouring runs of the same colour, so a font change midway does
    // not shorten it. A run of 5 in 9 characters fails the length test below.
    const QVariant value = storage.attributeAtIndexLongestEffectiveRangeInRange(
        platform::BackgroundColorAttributeName, 0, &range, platform::Range(0, length));
    if (range.length != length || value.typeId() != QMetaType::QColor)
        return QColor();
    return value.value<QColor>();
}

} // namespace ext
