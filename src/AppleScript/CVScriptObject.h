#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

// A scriptable object as commands pass it around: its class and a retained
// reference to it (the application has none). Values that are not objects
// travel as plain QVariants; the null object is a QVariant of nullptr.
class CVScriptObject {
public:
    enum class Kind { Invalid, Application, Document, Row, Column, Member, NamedStyle, Style, Cell, XSLPlugin, Placeholder, Text };

    CVScriptObject() = default;
    CVScriptObject(Kind kind, platform::RefCounted *object);
    static CVScriptObject application();

    Kind kind() const { return m_kind; }
    bool isValid() const { return m_kind != Kind::Invalid; }
    platform::RefCounted *object() const { return m_object.get(); }
    template <class T>
    T *as() const
    {
        return static_cast<T *>(m_object.get());
    }
    // The script class name: "document", "row", "column", ...
    QString className() const;
    static QString classNameForKind(Kind kind);

    // Cells are addresses: two cells of the same row and column are equal;
    // so are two texts of the same stretch of one value.
    bool operator==(const CVScriptObject &other) const;

    QVariant toVariant() const { return QVariant::fromValue(*this); }
    // Invalid for anything that is not an object.
    static CVScriptObject fromVariant(const QVariant &value);
    static bool isObject(const QVariant &value);

    // The null object ("missing value" of a script).
    static QVariant null();
    static bool isNull(const QVariant &value);

private:
    Kind m_kind = Kind::Invalid;
    platform::Ref<platform::RefCounted> m_object;
};

Q_DECLARE_METATYPE(CVScriptObject)
