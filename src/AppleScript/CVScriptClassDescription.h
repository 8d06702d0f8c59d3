#pragma once

#include "AppleScript/CVScriptObject.h"
#include "AppleScript/CVScriptSpecifier.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

class CVScriptCommand;

// What scripts may do with one class of objects, by key: properties with
// their getter and (when writable) setter, element lists with their lookups
// and changes, and the commands the class handles itself. The keys are the
// object model's; aliases give shorter words ("rows" for "children").
class CVScriptClassDescription {
public:
    using Getter = std::function<QVariant(const CVScriptObject &)>;
    using Setter = std::function<void(const CVScriptObject &, const QVariant &)>;
    using Handler = std::function<QVariant(const CVScriptObject &, CVScriptCommand &)>;

    struct Property {
        Getter get;
        Setter set; // empty: read only
    };

    // Indexes are 0-based here. Missing lookups fall back on the list.
    struct Element {
        QString elementClass; // what "make new" makes for this list
        std::function<QVariantList(const CVScriptObject &)> list;
        std::function<qsizetype(const CVScriptObject &)> count;
        std::function<QVariant(const CVScriptObject &, qsizetype)> atIndex;
        std::function<QVariant(const CVScriptObject &, const QString &)> withUniqueID;
        std::function<QVariant(const CVScriptObject &, const QString &)> withName;
        std::function<void(const CVScriptObject &, const QVariant &, qsizetype)> insertAtIndex;
        std::function<void(const CVScriptObject &, const QVariant &)> append;
        std::function<void(const CVScriptObject &, qsizetype)> removeAtIndex;
        std::function<void(const CVScriptObject &, const QVariant &, qsizetype)> replaceAtIndex;
        // "first thru last" (0-based, first <= last); without it, the list of those elements.
        std::function<QVariant(const CVScriptObject &, qsizetype, qsizetype)> range;
    };

    explicit CVScriptClassDescription(CVScriptObject::Kind kind) : m_kind(kind) {}

    CVScriptObject::Kind kind() const { return m_kind; }
    QString className() const { return CVScriptObject::classNameForKind(m_kind); }

    QHash<QString, Property> properties;
    QHash<QString, Element> elements;
    QHash<QString, Handler> commands;
    QHash<QString, QString> aliases;
    // The object's specifier; nothing for objects scripts cannot address.
    std::function<std::optional<CVScriptSpecifier>(const CVScriptObject &)> objectSpecifier;
    // Applies a record of properties (a class may order them).
    std::function<void(const CVScriptObject &, const QVariantMap &)> setScriptingProperties;

    QString resolvedKey(const QString &key) const { return aliases.value(key, key); }
    const Property *property(const QString &key) const;
    const Element *element(const QString &key) const;

    // The element helpers, with the fallbacks filled in.
    qsizetype countOf(const Element &element, const CVScriptObject &object) const;
    QVariant elementAtIndex(const Element &element, const CVScriptObject &object, qsizetype index) const;
    void applyProperties(const CVScriptObject &object, const QVariantMap &properties) const;

    static CVScriptClassDescription *forKind(CVScriptObject::Kind kind);
    static CVScriptClassDescription *forObject(const CVScriptObject &object) { return forKind(object.kind()); }
    // The registry takes ownership; a second registration replaces the first.
    static CVScriptClassDescription &registerClass(CVScriptObject::Kind kind);

private:
    CVScriptObject::Kind m_kind;
};
