/*
 * Reads a bullet's level from its element once, clamped to the quint32 range: -1 becomes 0.
 */
#include "Exporting/Keynote/CVKeynote1Bullet.h"

#include "Varn/Foundation/VFXMLElement.h"

CVKeynote1Bullet::CVKeynote1Bullet(VFXMLElement *element)
    : m_element(element),
      m_level(quint32(qBound<qint64>(0, element->integerValueForAttribute(QStringLiteral("level")), 0xFFFFFFFF)))
{
}

CVKeynote1Bullet::~CVKeynote1Bullet() = default;
