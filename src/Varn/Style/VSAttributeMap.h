#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>

class VSStyleAttribute;

// Redirects attributes for one use of a style: where a text is shown with a
// map, reading or setting attribute A reads or sets the attribute mapped to
// it instead (a column could keep its own text colour apart from the rows').
// A null map leaves every attribute as it is.
class VSAttributeMap : public platform::RefCounted {
public:
    VSAttributeMap() = default;

    void setAttributeForAttribute(const VSStyleAttribute *replacement, const VSStyleAttribute *attribute);
    const VSStyleAttribute *attributeForAttribute(const VSStyleAttribute *attribute) const
    {
        return m_map.value(attribute, attribute);
    }
    bool isEmpty() const { return m_map.isEmpty(); }

    static const VSStyleAttribute *mapped(const VSAttributeMap *map, const VSStyleAttribute *attribute)
    {
        return map ? map->attributeForAttribute(attribute) : attribute;
    }

private:
    ~VSAttributeMap() override;
    QHash<const VSStyleAttribute *, const VSStyleAttribute *> m_map;
};
