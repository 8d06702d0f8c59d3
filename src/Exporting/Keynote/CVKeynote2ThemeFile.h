#pragma once

#include "Exporting/Keynote/CVKeynoteThemeFile.h"

// A Keynote 2 theme: its XML is the compressed "index.apxl.gz".
class CVKeynote2ThemeFile : public CVKeynoteThemeFile {
public:
    // Null (logged) when the bundle is not a usable theme.
    static platform::Ref<CVKeynote2ThemeFile> create(CVKeynoteThemeLocation *location, const QString &path);
    CVKeynote2ThemeFile(CVKeynoteThemeLocation *location, const QString &path);

    static QString themeXMLFileName();         // "index.apxl.gz"
    static QString themeRootElementName();     // "key:metatheme"
    static QString themeOutputRootElementName(); // "key:presentation"
    // Whitespace between elements is not significant (made once, kept).
    static const VFXMLWhitespaceBehavior *themeLoadingWhitespaceBehavior();

    QString xmlFileName() const override { return themeXMLFileName(); }
    QString rootElementName() const override { return themeRootElementName(); }
    QString outputRootElementName() const override { return themeOutputRootElementName(); }
    const VFXMLWhitespaceBehavior *loadingWhitespaceBehavior() const override { return themeLoadingWhitespaceBehavior(); }
    void loadMasterSlides(VFXMLElement *rootElement) override;
    platform::Ref<CVKeynoteExporter> createExporterWithOutline(CVOutline *outline) override;
};
