#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QtGlobal>

class VFXMLElement;

// A bullet prototype of a Keynote 2 master slide ("key:headline"): its element and level.
class CVKeynote2Bullet : public platform::RefCounted {
public:
    explicit CVKeynote2Bullet(VFXMLElement *element);
    ~CVKeynote2Bullet() override;

    VFXMLElement *element() const { return m_element.get(); }
    quint32 level() const { return m_level; }

private:
    platform::Ref<VFXMLElement> m_element;
    quint32 m_level = 0;
};
