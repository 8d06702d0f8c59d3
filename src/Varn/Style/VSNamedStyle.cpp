/*
 * Gives a style a name and works out the digit key that applies it, leaving renaming and the
 * question of its place to the list it is in.
 */
#include "Varn/Style/VSNamedStyle.h"

#include "Varn/Style/VSNamedStyleList.h"

VSNamedStyle::VSNamedStyle(VSStyleContext *context, const QString &name, const QString &identifier)
    : VSStyle(context, false), m_name(name), m_identifier(identifier)
{
    enableUndo();
}

VSNamedStyle::~VSNamedStyle() = default;

bool VSNamedStyle::setName(const QString &name)
{
    if (m_list)
        return m_list->setNameOfNamedStyle(name, this);
    m_name = name;
    return true;
}

QString VSNamedStyle::keyEquivalent() const
{
    const int index = m_list ? m_list->indexOfNamedStyle(this) : -1;
    if (index < 0 || index > 9)
        return QString();
    // Places 0 to 8 give "1" to "9", and place 9 gives "0".
    return QString::number((index + 1) % 10);
}
