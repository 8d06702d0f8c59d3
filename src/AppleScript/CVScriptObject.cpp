/*
 * Pairs a kind with a retained pointer so that a scriptable object can travel inside a QVariant,
 * and decides when two such pairs mean the same thing. The evaluator finds positions by searching
 * lists of these variants, so its results rest on operator== here.
 */
#include "AppleScript/CVScriptObject.h"

#include "AppleScript/CVCell.h"
#include "AppleScript/CVScriptText.h"

// A null pointer turns any kind but Application into Invalid, so callers can test isValid() alone.
// The kind is not checked against the object's real class; as() relies on the caller having paired
// them correctly.
CVScriptObject::CVScriptObject(Kind kind, platform::RefCounted *object) : m_kind(kind), m_object(object)
{
    if (!object && kind != Kind::Application)
        m_kind = Kind::Invalid;
}

CVScriptObject CVScriptObject::application()
{
    return CVScriptObject(Kind::Application, nullptr);
}

QString CVScriptObject::className() const
{
    return classNameForKind(m_kind);
}

QString CVScriptObject::classNameForKind(Kind kind)
{
    switch (kind) {
    case Kind::Invalid:
        return QStringLiteral("missing value");
    case Kind::Application:
        return QStringLiteral("application");
    case Kind::Document:
        return QStringLiteral("document");
    case Kind::Row:
        return QStringLiteral("row");
    case Kind::Column:
        return QStringLiteral("column");
    case Kind::Member:
        return QStringLiteral("pop-up member");
    case Kind::NamedStyle:
        return QStringLiteral("named style");
    case Kind::Style:
        return QStringLiteral("style");
    case Kind::Cell:
        return QStringLiteral("cell");
    case Kind::XSLPlugin:
        return QStringLiteral("xsl transform");
    case Kind::Placeholder:
        return QStringLiteral("placeholder");
    case Kind::Text:
        return QStringLiteral("text");
    }
    return QString();
}

// There is no conversion: plain values, lists and the null object all give an Invalid wrapper.
CVScriptObject CVScriptObject::fromVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<CVScriptObject>())
        return value.value<CVScriptObject>();
    return CVScriptObject();
}

bool CVScriptObject::isObject(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<CVScriptObject>();
}

QVariant CVScriptObject::null()
{
    return QVariant::fromValue(nullptr);
}

// An empty QVariant is something else and gives false here; only one that holds a nullptr counts.
bool CVScriptObject::isNull(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

bool CVScriptObject::operator==(const CVScriptObject &other) const
{
    if (m_kind != other.m_kind)
        return false;
    // Two cell objects made separately for one row and column differ as pointers, so the address
    // they stand for is compared instead.
    if (m_kind == Kind::Cell && m_object && other.m_object)
        return as<CVCell>()->item() == other.as<CVCell>()->item() && as<CVCell>()->column() == other.as<CVCell>()->column();
    if (m_kind == Kind::Text && m_object && other.m_object)
        return as<CVScriptText>()->proxy() == other.as<CVScriptText>()->proxy()
               && as<CVScriptText>()->range() == other.as<CVScriptText>()->range();
    // Other kinds are equal only when they wrap the same object. Two results of application() are
    // equal too, as both hold a null pointer.
    return m_object == other.m_object;
}
