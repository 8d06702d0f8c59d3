#pragma once

#include <QList>
#include <QString>

#include <compare>

// A dotted numeric version ("3.0.10", "v3", "301"), compared component by
// component as numbers, so "3.0.10" is newer than "3.0.9" and "3" equals "3.0".
// A string that is not such a version gives an invalid number (the old
// initialiser answered nil); invalid numbers compare below every valid one.
class VFVersionNumber {
public:
    VFVersionNumber() = default;
    // Accepts surrounding whitespace and one leading "v" or "V"; every
    // component is digits (at most 9 of them), at most 32 components.
    explicit VFVersionNumber(const QString &versionString);

    bool isValid() const { return !m_components.isEmpty(); }

    const QString &originalVersionString() const { return m_originalVersionString; }
    // The components joined by "." without leading zeros or the "v" ("v03.1" -> "3.1").
    QString cleanVersionString() const;

    int componentCount() const { return int(m_components.size()); }
    // Missing trailing components read as 0.
    unsigned componentAtIndex(int index) const;

    // -1, 0 or 1, like the old compareToVersionNumber:.
    int compareToVersionNumber(const VFVersionNumber &other) const;

    std::strong_ordering operator<=>(const VFVersionNumber &other) const;
    bool operator==(const VFVersionNumber &other) const { return compareToVersionNumber(other) == 0; }

private:
    QString m_originalVersionString;
    QList<unsigned> m_components;
};
