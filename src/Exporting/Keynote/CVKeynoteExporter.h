#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class CVItem;
class CVKeynoteMasterSlide;
class CVKeynoteSingleSizedTheme;
class CVKeynoteThemeFile;
class CVKeynoteThemeLocation;
class CVOutline;
class VFXMLElement;
class VFXMLWhitespaceBehavior;

namespace platform {
class FileWrapper;
}

// The front of Keynote export: the user's choice of theme, size and master
// slides, the theme locations, and the writer of the chosen theme's format
// (CVKeynote1Exporter or CVKeynote2Exporter), which makes a copy of the theme
// bundle whose presentation holds one slide per top-level row.
class CVKeynoteExporter : public platform::RefCounted {
public:
    // Defaults keys.
    static const QString ThemeIdentifierKey;              // "CVKeynoteExportThemeIdentifier"
    static const QString TitleOnlyMasterSlideKey;         // "CVKeynoteExportTitleOnlyMasterSlide"
    static const QString TitleAndBulletsMasterSlideKey;   // "CVKeynoteExportTitleAndBulletsMasterSlide"
    // Their registered values.
    static QVariantMap registeredDefaults();

    // The locations searched for themes, made once per process.
    static QList<platform::Ref<CVKeynoteThemeLocation>> themeLocations();
    // A cached location, else a new one for a folder at that path, else null.
    static platform::Ref<CVKeynoteThemeLocation> themeLocationWithIdentifier(const QString &identifier);

    static void setDefaultExportTheme(CVKeynoteSingleSizedTheme *theme);
    static platform::Ref<CVKeynoteSingleSizedTheme> defaultExportTheme();
    static void setDefaultTitleOnlyMasterSlide(CVKeynoteMasterSlide *masterSlide);
    static void setDefaultTitleAndBulletsMasterSlide(CVKeynoteMasterSlide *masterSlide);
    static platform::Ref<CVKeynoteMasterSlide> defaultTitleOnlyMasterSlide();
    static platform::Ref<CVKeynoteMasterSlide> defaultTitleAndBulletsMasterSlide();
    // Whether the "Keynote" type can be written now.
    static bool isDefaultThemeAvailable();

    // The master slide that a master slide preference names in a theme,
    // with the preference's fallbacks (its default value, the first master).
    static platform::Ref<CVKeynoteMasterSlide> masterSlideForPreferenceInTheme(const QString &key,
                                                                             CVKeynoteSingleSizedTheme *theme);

    // The Library folders whose theme folders are searched, in order; on
    // Linux the shared data folders (the user's first). Tests replace them.
    static QStringList libraryFolders();
    static void setLibraryFoldersForTesting(const QStringList &folders);
    // Forgets the cached locations (tests, after changing the folders).
    static void resetThemeLocationsForTesting();

    // Sizes as text ("{800, 600}") and back.
    static QString stringFromSize(const QSizeF &size);
    static QSizeF sizeFromString(const QString &text);

    // The writer for the default theme, or null without one.
    static platform::Ref<CVKeynoteExporter> create(CVOutline *outline);
    // The writer of the theme's format, or null without a theme.
    static platform::Ref<CVKeynoteExporter> create(CVOutline *outline, CVKeynoteSingleSizedTheme *theme);

    ~CVKeynoteExporter() override;

    CVOutline *outline() const { return m_outline.get(); }
    CVKeynoteSingleSizedTheme *theme() const { return m_theme.get(); }

    // The presentation: a copy of the theme bundle with the presentation XML
    // replaced; null (logged) on failure.
    platform::Ref<platform::FileWrapper> exportToFileWrapper();

    // The notes of a row and of its descendants (row first), empty ones
    // skipped, joined by a blank line: one slide's notes.
    static QString combinedNotesForItem(CVItem *item);

protected:
    // The result starts as a copy of the theme file's bundle.
    CVKeynoteExporter(CVOutline *outline, CVKeynoteThemeFile *theme);

    // Writes the outline's slides into the result element and puts the
    // presentation into the result wrapper; false (logged) on failure.
    virtual bool _updatePresentation() = 0;
    // Starts a presentation: the theme's XML as the result element and the
    // two master slides the preferences name in the theme being written, so
    // slides and theme always agree; false (logged) when any is missing.
    bool _beginPresentation();
    // The master a top-level row's slide is made from: title and bullets for
    // a row with children, else title only.
    CVKeynoteMasterSlide *_masterSlideForItem(const CVItem *row) const;
    // Puts the result element, written with the behaviour and passed through
    // encode, into the result wrapper under name; false (logged) when it
    // cannot be written.
    bool _replacePresentationInWrapper(const QString &name, const VFXMLWhitespaceBehavior *behavior,
                                       QByteArray (*encode)(const QByteArray &) = nullptr);

    CVKeynoteThemeFile *themeFile() const;
    VFXMLElement *resultElement() const { return m_resultElement.get(); }

private:
    platform::Ref<CVOutline> m_outline;
    platform::Ref<CVKeynoteSingleSizedTheme> m_theme;
    platform::Ref<platform::FileWrapper> m_resultWrapper;
    platform::Ref<VFXMLElement> m_resultElement;
    platform::Ref<CVKeynoteMasterSlide> m_titleOnlyMasterSlide;
    platform::Ref<CVKeynoteMasterSlide> m_titleAndBulletsMasterSlide;
};
