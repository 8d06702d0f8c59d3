#pragma once

#include "Varn/Foundation/VFXMLElement.h"

#include <QString>

// A read tree as one line, so two readings can be compared and a difference shown.
inline QString dumpXMLTree(const VFXMLElement *element)
{
    QString s = QStringLiteral("(") + element->name();
    for (const auto &[name, value] : element->attributes())
        s += QStringLiteral(" @%1=[%2]").arg(name, value);
    for (const VFXMLNode &child : element->children()) {
        if (child.isElement())
            s += QLatin1Char(' ') + dumpXMLTree(child.element());
        else
            s += QStringLiteral(" [%1]").arg(child.string());
    }
    return s + QLatin1Char(')');
}
