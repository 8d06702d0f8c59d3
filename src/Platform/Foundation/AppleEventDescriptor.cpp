/*
 * Builds and reads typed script values that nest by value: strings, lists and keyed records.
 * fromVariant converts a whole Qt value recursively, using the same factories and insert methods
 * that other callers use. Lists live in one vector, while a record keeps its keywords and values
 * in two vectors that must stay the same length and order.
 */
#include "Platform/Foundation/AppleEventDescriptor.h"

#include <algorithm>

namespace platform {

AppleEventDescriptor AppleEventDescriptor::descriptorWithString(const QString &string)
{
    AppleEventDescriptor d(fourCharCode("utxt"));
    d.m_string = string;
    return d;
}

AppleEventDescriptor AppleEventDescriptor::listDescriptor()
{
    return AppleEventDescriptor(fourCharCode("list"));
}

AppleEventDescriptor AppleEventDescriptor::recordDescriptor()
{
    return AppleEventDescriptor(fourCharCode("reco"));
}

AppleEventDescriptor AppleEventDescriptor::nullDescriptor()
{
    return AppleEventDescriptor(fourCharCode("msng"));
}

AppleEventDescriptor AppleEventDescriptor::fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return descriptorWithString(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        AppleEventDescriptor list = listDescriptor();
        // Index 0 appends, so the items keep the order of the variant list.
        for (const QVariant &item : value.toList())
            list.insertDescriptorAtIndex(fromVariant(item), 0);
        return list;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        // Keys and values alternate in one flat list: {"a": "x", "b": "y"} becomes a, x, b, y
        // under 'usrf', in the map's sorted key order.
        AppleEventDescriptor fields = listDescriptor();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            fields.insertDescriptorAtIndex(descriptorWithString(it.key()), 0);
            fields.insertDescriptorAtIndex(fromVariant(it.value()), 0);
        }
        AppleEventDescriptor record = recordDescriptor();
        record.setDescriptorForKeyword(fields, fourCharCode("usrf"));
        return record;
    }
    default:
        return nullDescriptor();
    }
}

AppleEventDescriptor AppleEventDescriptor::descriptorAtIndex(int index) const
{
    // Script index 1 is vector slot 0. Zero, a negative index or one past the count gives a
    // default descriptor, whose type is 'null' and not the 'msng' of a missing value.
    return index >= 1 && index <= numberOfItems() ? m_items[size_t(index - 1)] : AppleEventDescriptor();
}

void AppleEventDescriptor::insertDescriptorAtIndex(const AppleEventDescriptor &item, int index)
{
    // An index outside 1 to the count appends. With three items, index 2 inserts before the second
    // one and index 4 goes to the end.
    if (index <= 0 || index > numberOfItems())
        m_items.push_back(item);
    else
        m_items.insert(m_items.begin() + (index - 1), item);
}

bool AppleEventDescriptor::hasKeyword(FourCharCode keyword) const
{
    return std::find(m_keywords.begin(), m_keywords.end(), keyword) != m_keywords.end();
}

AppleEventDescriptor AppleEventDescriptor::descriptorForKeyword(FourCharCode keyword) const
{
    const auto found = std::find(m_keywords.begin(), m_keywords.end(), keyword);
    return found == m_keywords.end() ? AppleEventDescriptor() : m_fields[size_t(found - m_keywords.begin())];
}

void AppleEventDescriptor::setDescriptorForKeyword(const AppleEventDescriptor &value, FourCharCode keyword)
{
    const auto found = std::find(m_keywords.begin(), m_keywords.end(), keyword);
    // A known keyword has its value replaced in place, so a keyword occurs once and the first
    // match is the right one.
    if (found != m_keywords.end()) {
        m_fields[size_t(found - m_keywords.begin())] = value;
        return;
    }
    // Both vectors grow together, because the position of a keyword is the position of its value.
    m_keywords.push_back(keyword);
    m_fields.push_back(value);
}

} // namespace platform
