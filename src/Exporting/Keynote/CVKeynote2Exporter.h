#pragma once

#include "Exporting/Keynote/CVKeynoteExporter.h"

class CVKeynote2ThemeFile;
class VFXMLWhitespaceBehavior;

// Writes an outline as a Keynote 2 presentation on a Keynote 2 theme: the
// theme's XML turned into a presentation whose slides are numbered copies
// of the theme's master slides, written gzip-compressed.
class CVKeynote2Exporter : public CVKeynoteExporter {
public:
    CVKeynote2Exporter(CVOutline *outline, CVKeynote2ThemeFile *theme);
    ~CVKeynote2Exporter() override;

    // Whitespace kept exactly and nothing added (made once, kept).
    static const VFXMLWhitespaceBehavior *savingWhitespaceBehavior();

private:
    bool _updatePresentation() override;
    qsizetype _updateMetaData();
};
