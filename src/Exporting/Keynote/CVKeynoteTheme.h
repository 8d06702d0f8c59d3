#pragma once

#include "Exporting/Keynote/CVKeynoteMasterSlide.h"
#include "Platform/Foundation/RefCounted.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

class CVKeynoteThemeLocation;

// What the theme chooser shows of a theme, in one size or in several.
class CVKeynoteTheme : public platform::RefCounted {
public:
    virtual QString displayName() const = 0;
    virtual QImage previewImage() const = 0;
    virtual quint32 sortOrdering() const = 0;
    virtual QString identifier() const = 0;
    virtual CVKeynoteThemeLocation *location() const = 0;
};

class CVOutline;
class CVKeynoteExporter;

// A theme in one slide size: the unit an export runs on.
class CVKeynoteSingleSizedTheme : public CVKeynoteTheme {
public:
    // Master slides are read from the theme on first use.
    virtual CVKeynoteMasterSlide *masterSlideWithIdentifier(const QString &identifier) = 0;
    virtual QList<platform::Ref<CVKeynoteMasterSlide>> masterSlides() = 0;
    virtual QSizeF size() const = 0;
    // The writer of the theme's format for the outline (the "exporter class"
    // made and initialised in one step).
    virtual platform::Ref<CVKeynoteExporter> createExporterWithOutline(CVOutline *outline) = 0;
};
