/*
 * Keeps a prototype element with its depth, clamped to the unsigned 32-bit range: -1 becomes 0.
 */
#include "Exporting/Keynote/CVKeynote2Bullet.h"

#include "Varn/Foundation/VFXMLElement.h"

CVKeynote2Bullet::CVKeynote2Bullet(VFXMLElement *element)
    : m_element(element),
      m_level(quint32(qBound<qint64>(0, element->integerValueForAttribute(QStringLiteral("key:depth")), 0xFFFFFFFF)))
{
}

CVKeynote2Bullet::~CVKeynote2Bullet() = default;
