#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>

#include <functional>

// Text that is already quoted for XML and is written as it stands: entity and
// character references, CDATA sections. Make it with createWithUnquotedString
// or with text from VFXMLCreateStringWithEntityReferencesInCFEncoding; the
// writer trusts it to be well-formed character data.
class VFXMLString : public platform::RefCounted {
public:
    explicit VFXMLString(const QString &quotedString) : m_quotedString(quotedString) {}
    static platform::Ref<VFXMLString> createWithUnquotedString(const QString &string, unsigned entityMask,
                                                               const QString &newlineReplacement = QString());

    const QString &quotedString() const { return m_quotedString; }
    // The text a reader would see: references resolved, CDATA unwrapped;
    // an unknown entity reference is dropped.
    QString unquotedString() const;

private:
    QString m_quotedString;
};

// Quoting masks: "&" and "<" are always quoted, and ">" when it would close
// "]]>"; the bits add the rest. Characters that XML cannot carry at all
// (most control characters, lone surrogates) are dropped.
enum VFXMLEntityMask : unsigned {
    VFXMLBasicEntityMask = 1,        // "&amp;", "&lt;" (always on)
    VFXMLGreaterThanEntityMask = 2,  // every ">" as "&gt;"
    VFXMLQuotEntityMask = 4,         // '"' as "&quot;"
    VFXMLAposEntityMask = 8,         // "'" as "&apos;"
    VFXMLCharacterReferenceEntityMask = 16, // characters the encoding cannot hold as "&#N;"
};

// Printable ASCII other than markup characters: every encoding holds it and
// no text or attribute value needs it quoted, so writers copy it as it is.
inline bool VFXMLIsPlainASCII(char16_t c)
{
    return c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

// The string quoted for XML under the mask. A non-null `newlineReplacement`
// replaces every line feed (a CR LF pair counts as one); carriage returns left
// alone are written "&#13;" so that they survive parsing. `stringEncoding` is a
// string-encoding code (0x08000100 UTF-8, 0x0600 ASCII, 0x0201 ISO Latin 1,
// 0x0100 UTF-16); an encoding not among these is treated as ASCII.
QString VFXMLCreateStringWithEntityReferencesInCFEncoding(const QString &string, unsigned entityMask,
                                                         const QString &newlineReplacement,
                                                         quint32 stringEncoding);
// The same appended to `out`, without a string of its own.
void VFXMLAppendStringWithEntityReferencesInCFEncoding(QString &out, const QString &string, unsigned entityMask,
                                                       const QString &newlineReplacement, quint32 stringEncoding);
// The same for a writer whose encoding only it knows: `holds` answers whether
// a character beyond ASCII goes as itself (else as a character reference,
// under VFXMLCharacterReferenceEntityMask).
void VFXMLAppendStringWithEntityReferences(QString &out, const QString &string, unsigned entityMask,
                                           const QString &newlineReplacement, const std::function<bool(char32_t)> &holds);

// Resolves the references in text taken from raw XML ("&amp;", "&#10;",
// "&#x2026;", HTML names); null when a reference cannot be resolved.
QString VFXMLCreateParsedEntityString(const QString &string);

// The character an entity name stands for: the five of XML and the HTML
// named characters of Latin-1 and a few more; null for an unknown name.
QString VFStringForEntityName(const QString &entityName);

// Whether the encoding can hold the character (see the codes above).
bool VFXMLEncodingCanHold(quint32 stringEncoding, char32_t c);
