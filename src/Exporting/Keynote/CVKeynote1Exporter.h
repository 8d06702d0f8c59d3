#pragma once

#include "Exporting/Keynote/CVKeynoteExporter.h"

class CVKeynote1ThemeFile;
class VFXMLElement;

// Writes an outline as a Keynote 1 presentation on a Keynote 1 theme: the
// theme's XML with its slide list replaced by slides made from the slide
// template that ships with the application.
class CVKeynote1Exporter : public CVKeynoteExporter {
public:
    CVKeynote1Exporter(CVOutline *outline, CVKeynote1ThemeFile *theme);
    ~CVKeynote1Exporter() override;

    // The shipped slide template (a "slide" with "bullets" and "notes"); null (logged) when unreadable.
    static platform::Ref<VFXMLElement> loadSlideTemplate();

private:
    bool _updatePresentation() override;
    void _setupSlideTemplate();
    void _updateMetaData();

    platform::Ref<VFXMLElement> m_slideTemplate;
};
