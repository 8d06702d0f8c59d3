/*
 * Keeps one description of scriptable behaviour per object kind in a process-wide registry and
 * answers key lookups on it. A key passes through the alias table before the property or element
 * table is searched, so callers may use either word. The element helpers prefer the class's own
 * count or index lookup and otherwise work from its full list. A record of properties goes to the
 * class's own setter if it has one, or else key by key.
 */
#include "AppleScript/CVScriptClassDescription.h"

#include "AppleScript/CVScriptErrors.h"
#include "Platform/Foundation/Exception.h"

#include <map>
#include <memory>

namespace {

std::map<CVScriptObject::Kind, std::unique_ptr<CVScriptClassDescription>> &registry()
{
    // Made on the first call, so a class may register from a static initialiser in another file
    // without depending on initialisation order.
    static std::map<CVScriptObject::Kind, std::unique_ptr<CVScriptClassDescription>> classes;
    return classes;
}

} // namespace

const CVScriptClassDescription::Property *CVScriptClassDescription::property(const QString &key) const
{
    auto it = properties.constFind(resolvedKey(key));
    return it == properties.constEnd() ? nullptr : &it.value();
}

const CVScriptClassDescription::Element *CVScriptClassDescription::element(const QString &key) const
{
    auto it = elements.constFind(resolvedKey(key));
    return it == elements.constEnd() ? nullptr : &it.value();
}

qsizetype CVScriptClassDescription::countOf(const Element &element, const CVScriptObject &object) const
{
    if (element.count)
        return element.count(object);
    // With neither a count nor a list, the element counts as empty.
    return element.list ? element.list(object).size() : 0;
}

QVariant CVScriptClassDescription::elementAtIndex(const Element &element, const CVScriptObject &object,
                                                  qsizetype index) const
{
    // The class's own lookup gets the index unchecked; the bounds test below covers the list
    // fallback alone.
    if (element.atIndex)
        return element.atIndex(object, index);
    const QVariantList all = element.list ? element.list(object) : QVariantList();
    if (index < 0 || index >= all.size())
        platform::Exception::raise(platform::Exception::RangeException,
                                   QStringLiteral("Index %1 beyond bounds [0 .. %2]")
                                       .arg(QString::number(index), QString::number(all.size() - 1)));
    return all.at(index);
}

void CVScriptClassDescription::applyProperties(const CVScriptObject &object, const QVariantMap &values) const
{
    if (setScriptingProperties) {
        setScriptingProperties(object, values);
        return;
    }
    // Keys go in the map's sorted order, and a refused key ends the loop with the earlier ones
    // already set.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const Property *p = property(it.key());
        if (!p)
            CVScriptErrors::raise(CVScriptErrors::UnknownKey,
                                  QStringLiteral("The %1 has no property '%2'.").arg(className(), it.key()));
        if (!p->set)
            CVScriptErrors::raise(CVScriptErrors::WriteDenied,
                                  QStringLiteral("The '%1' property of a %2 is read only.").arg(it.key(), className()));
        p->set(object, it.value());
    }
}

CVScriptClassDescription *CVScriptClassDescription::forKind(CVScriptObject::Kind kind)
{
    auto it = registry().find(kind);
    return it == registry().end() ? nullptr : it->second.get();
}

CVScriptClassDescription &CVScriptClassDescription::registerClass(CVScriptObject::Kind kind)
{
    // A second registration destroys the former description, so pointers that forKind() gave out
    // for this kind end with it.
    auto &slot = registry()[kind];
    slot = std::make_unique<CVScriptClassDescription>(kind);
    return *slot;
}
