#pragma once

#include <QString>
#include <QtGlobal>

// An identifier in one word. Identifiers the system makes (up to twelve
// lower-case letters and digits, like "r0000000012") are packed into the word
// itself; any other string is kept in a block of its own. Packing is canonical,
// so two identifiers are equal exactly when their strings are.
class VSCompactIdentifier {
public:
    VSCompactIdentifier() = default;
    explicit VSCompactIdentifier(const QString &identifier);
    VSCompactIdentifier(const VSCompactIdentifier &other);
    VSCompactIdentifier(VSCompactIdentifier &&other) noexcept : m_bits(other.m_bits) { other.m_bits = 0; }
    VSCompactIdentifier &operator=(const VSCompactIdentifier &other);
    VSCompactIdentifier &operator=(VSCompactIdentifier &&other) noexcept;
    ~VSCompactIdentifier();

    // The string as given (a null string stays null, an empty one empty).
    QString toString() const;
    // Equal as the strings are (a null and an empty string are equal).
    bool operator==(const QString &identifier) const;
    bool operator!=(const QString &identifier) const { return !(*this == identifier); }

    // The packed word of an identifier that packs; false for any other string.
    static bool pack(QStringView identifier, quint64 *code);
    static QString unpack(quint64 code);

private:
    // 0: null; odd: a packed identifier; otherwise a QString* of our own.
    quint64 m_bits = 0;
    bool isPacked() const { return m_bits & 1; }
    const QString *string() const { return reinterpret_cast<const QString *>(quintptr(m_bits)); }
};
