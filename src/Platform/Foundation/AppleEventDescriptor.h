#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace platform {

using FourCharCode = quint32;
constexpr FourCharCode fourCharCode(const char (&code)[5])
{
    return (FourCharCode(quint8(code[0])) << 24) | (FourCharCode(quint8(code[1])) << 16)
           | (FourCharCode(quint8(code[2])) << 8) | FourCharCode(quint8(code[3]));
}

// A script reply as the scripting machinery hands it over: a typed value, a
// list of items, or a record of keyed fields (user-defined fields sit under
// 'usrf' as a list of keys and values, alternately).
class AppleEventDescriptor {
public:
    AppleEventDescriptor() = default;
    explicit AppleEventDescriptor(FourCharCode type) : m_type(type) {}
    static AppleEventDescriptor descriptorWithString(const QString &string); // 'utxt'
    static AppleEventDescriptor listDescriptor();
    static AppleEventDescriptor recordDescriptor();
    static AppleEventDescriptor nullDescriptor(); // 'msng'
    // Strings, lists and maps (a map becomes a record of user fields); anything
    // else a missing value.
    static AppleEventDescriptor fromVariant(const QVariant &value);

    FourCharCode descriptorType() const { return m_type; }
    QString stringValue() const { return m_string; }
    void setStringValue(const QString &string) { m_string = string; }

    // Lists count from 1, as scripts do.
    int numberOfItems() const { return int(m_items.size()); }
    AppleEventDescriptor descriptorAtIndex(int index) const;
    void insertDescriptorAtIndex(const AppleEventDescriptor &item, int index); // 0 appends

    bool hasKeyword(FourCharCode keyword) const;
    AppleEventDescriptor descriptorForKeyword(FourCharCode keyword) const;
    void setDescriptorForKeyword(const AppleEventDescriptor &value, FourCharCode keyword);

private:
    FourCharCode m_type = fourCharCode("null");
    QString m_string;
    // std::vector: the only standard containers that may hold the class being defined.
    std::vector<AppleEventDescriptor> m_items;
    std::vector<FourCharCode> m_keywords;
    std::vector<AppleEventDescriptor> m_fields; // beside m_keywords
};

} // namespace platform
