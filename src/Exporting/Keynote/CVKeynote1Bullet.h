#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QtGlobal>

class VFXMLElement;

// A bullet prototype of a Keynote 1 master slide: its element and level.
class CVKeynote1Bullet : public platform::RefCounted {
public:
    explicit CVKeynote1Bullet(VFXMLElement *element);
    ~CVKeynote1Bullet() override;

    VFXMLElement *element() const { return m_element.get(); }
    quint32 level() const { return m_level; }

private:
    platform::Ref<VFXMLElement> m_element;
    quint32 m_level = 0;
};
