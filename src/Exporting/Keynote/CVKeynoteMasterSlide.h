#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QImage>
#include <QString>

// What the theme chooser shows of one master slide of a theme, and the key
// the export preferences store for it.
class CVKeynoteMasterSlide : public platform::RefCounted {
public:
    // The thumbnail; null when the theme has none that loads.
    virtual QImage previewImage() const = 0;
    virtual QString displayName() const = 0;
    // The master slide's name in the theme.
    virtual QString identifier() const = 0;
};
