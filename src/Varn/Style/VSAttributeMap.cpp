#include "Varn/Style/VSAttributeMap.h"

#include "Platform/Foundation/Exception.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleAttribute.h"

VSAttributeMap::~VSAttributeMap()
{
    VSStyle::noteValuesChanged(); // another map may be made at this address
}

void VSAttributeMap::setAttributeForAttribute(const VSStyleAttribute *replacement, const VSStyleAttribute *attribute)
{
    if (!attribute)
        return;
    // A replacement of another kind would hand values to the wrong readers.
    if (replacement && replacement->kind() != attribute->kind())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("An attribute can only be mapped to one of its kind"));
    VSStyle::noteValuesChanged();
    if (!replacement || replacement == attribute)
        m_map.remove(attribute);
    else
        m_map.insert(attribute, replacement);
}
