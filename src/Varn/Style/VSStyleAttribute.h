#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QVariant>

class VSStyleAttributeLocalizationDelegate;

// The span of values a number attribute accepts: [location, location + length].
struct VSValueRange {
    double location = 0;
    double length = 0;
    constexpr double end() const { return location + length; }
    constexpr bool operator==(const VSValueRange &) const = default;
};

// One formatting property a style can hold: its key (also its XML name), its
// kind, its default and how the inspector groups it. Attributes live for the
// process; every attribute gets a process-wide index at construction so that
// styles can keep their values in a flat array and look them up without hashing.
class VSStyleAttribute : public platform::RefCounted {
public:
    enum class Kind { Number, Boolean, Color, String, Enumeration, FontFamily, Vector, TabStops };

    const QString &key() const { return m_key; }
    // The name in written files; the key unless a subclass says otherwise.
    const QString &xmlName() const { return m_key; }
    const QString &groupName() const { return m_groupName; }
    const QString &displayName() const { return m_displayName; }
    const QVariant &defaultValue() const { return m_defaultValue; }
    Kind kind() const { return m_kind; }
    int index() const { return m_index; }

    // Non-text attributes shape rows, not characters: they never go into text runs.
    bool nonText() const { return m_nonText; }
    void setNonText(bool flag) { m_nonText = flag; }
    // Internal attributes are kept by the system and never shown or randomised.
    bool internal() const { return m_internal; }
    void setInternal(bool flag) { m_internal = flag; }

    VSStyleAttributeLocalizationDelegate *localizationDelegate() const { return m_localizationDelegate; }
    void setLocalizationDelegate(VSStyleAttributeLocalizationDelegate *delegate) { m_localizationDelegate = delegate; }

    // The value in the attribute's own representation (numbers as double, colours
    // as QColor, names as QString, ...); an invalid QVariant for a value of the
    // wrong kind, which callers treat as bad input.
    virtual QVariant normalizedValue(const QVariant &value) const = 0;
    // Equality of two values of this attribute; two absent values are equal.
    virtual bool valuesEqual(const QVariant &a, const QVariant &b) const;
    // The text a value shows as in the interface.
    virtual QString displayStringForValue(const QVariant &value) const;

    static int registeredIndexCount();

protected:
    VSStyleAttribute(Kind kind, const QString &key, const QString &groupName, const QString &displayName);
    ~VSStyleAttribute() override;
    // Subclasses set the default once their own state is ready.
    void setDefaultValue(const QVariant &value) { m_defaultValue = value; }

private:
    QString m_key;
    QString m_groupName;
    QString m_displayName;
    QVariant m_defaultValue;
    VSStyleAttributeLocalizationDelegate *m_localizationDelegate = nullptr;
    Kind m_kind;
    int m_index;
    bool m_nonText = false;
    bool m_internal = false;
};

// Gives display strings for the values of a string attribute (a heading
// scheme's localised name for its key, for instance).
class VSStyleAttributeLocalizationDelegate {
public:
    virtual ~VSStyleAttributeLocalizationDelegate() = default;
    virtual QString stringStyleAttributeDisplayStringForValue(const VSStyleAttribute *attribute, const QVariant &value) = 0;
};
