#pragma once

#include "Exporting/Keynote/CVKeynoteThemeFile.h"

// A Keynote 1 theme: its XML is the plain "presentation.apxl".
class CVKeynote1ThemeFile : public CVKeynoteThemeFile {
public:
    // Null (logged) when the bundle is not a usable theme.
    static platform::Ref<CVKeynote1ThemeFile> create(CVKeynoteThemeLocation *location, const QString &path);
    CVKeynote1ThemeFile(CVKeynoteThemeLocation *location, const QString &path);

    static QString themeXMLFileName();         // "presentation.apxl"
    static QString themeRootElementName();     // "presentation"
    static QString themeOutputRootElementName(); // "presentation"
    // Whitespace between elements is not significant (made once, kept).
    static const VFXMLWhitespaceBehavior *themeLoadingWhitespaceBehavior();

    QString xmlFileName() const override { return themeXMLFileName(); }
    QString rootElementName() const override { return themeRootElementName(); }
    QString outputRootElementName() const override { return themeOutputRootElementName(); }
    const VFXMLWhitespaceBehavior *loadingWhitespaceBehavior() const override { return themeLoadingWhitespaceBehavior(); }
    void loadMasterSlides(VFXMLElement *rootElement) override;
    platform::Ref<CVKeynoteExporter> createExporterWithOutline(CVOutline *outline) override;
};
