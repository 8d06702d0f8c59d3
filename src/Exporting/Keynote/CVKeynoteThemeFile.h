#pragma once

#include "Exporting/Keynote/CVKeynoteTheme.h"
#include "Exporting/Keynote/CVKeynoteThemeLocation.h"

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

class VFXMLElement;
class VFXMLWhitespaceBehavior;

namespace platform {
class FileWrapper;
}

// One theme bundle ("*.kth") in one size. Scanning reads only its name,
// metadata, localizations and preview; the theme's XML is read when master
// slides or an export first need it. Themes are outside input: every path
// taken from a theme stays inside its bundle and every read is bounded.
class CVKeynoteThemeFile : public CVKeynoteSingleSizedTheme {
public:
    // Bounds on what a theme may make us read.
    static constexpr qint64 MaximumSmallFileBytes = 1024 * 1024;          // names, metadata
    static constexpr qint64 MaximumImageFileBytes = 32 * 1024 * 1024;     // previews, thumbnails
    static constexpr qint64 MaximumXMLBytes = qint64(256) * 1024 * 1024;  // theme XML, after decompression

    ~CVKeynoteThemeFile() override;

    const QString &path() const { return m_path; }
    const QString &language() const { return m_language; }
    // Null once the location is gone (a folder location nobody keeps).
    CVKeynoteThemeLocation *location() const override { return m_location.get(); }
    // The location's identifier, kept for when the location is gone.
    const QString &locationIdentifier() const { return m_locationIdentifier; }
    QString identifier() const override { return m_identifier; }
    quint32 sortOrdering() const override { return m_sortOrdering; }
    QImage previewImage() const override { return m_previewImage; }
    QString displayName() const override { return m_displayName; }
    QSizeF size() const override { return m_size; }

    QList<platform::Ref<CVKeynoteMasterSlide>> masterSlides() override;
    CVKeynoteMasterSlide *masterSlideWithIdentifier(const QString &identifier) override;
    void addMasterSlide(CVKeynoteMasterSlide *masterSlide);
    // Master slide name to localized name (never fails: empty when unreadable).
    const QHash<QString, QString> &masterSlideNameLocalizations();

    // Reads the bundle and its XML into the root element.
    void load();
    VFXMLElement *rootElement() const { return m_rootElement.get(); }
    platform::FileWrapper *bundleWrapper() const { return m_bundleWrapper.get(); }
    // A copy of the theme's XML under the format's output root name, master
    // slides loaded first; null when the XML did not load. The caller owns it.
    platform::Ref<VFXMLElement> createOutputElement();

    // A file named inside the theme's XML, as a path inside the bundle; empty
    // when the name would leave the bundle (absolute, "..", a link out).
    QString pathForBundleItem(const QString &relativePath) const;
    // The image at such a path; null when it is missing, too large or unreadable.
    QImage imageForBundleItem(const QString &relativePath) const;
    // A master slide's thumbnail at such a path as the theme chooser shows
    // it (a white border and a shadow); null (logged) when it does not load.
    QImage masterSlideThumbnailForBundleItem(const QString &relativePath, const QString &masterSlideName) const;

    // What differs between the formats.
    virtual QString xmlFileName() const = 0;
    virtual QString rootElementName() const = 0;
    virtual QString outputRootElementName() const = 0;
    virtual const VFXMLWhitespaceBehavior *loadingWhitespaceBehavior() const = 0;
    virtual void loadMasterSlides(VFXMLElement *rootElement) = 0;

    // Small shared readers (also used by the location scan).
    static QImage readImageFile(const QString &path);
    static std::optional<QByteArray> readSmallFile(const QString &path, qint64 limit = MaximumSmallFileBytes);

protected:
    CVKeynoteThemeFile(CVKeynoteThemeLocation *location, const QString &path);
    // Name, metadata, localization and preview; false (logged) on failure.
    bool _initialize();

private:
    void _ensureMasterSlides();

    platform::WeakRef<CVKeynoteThemeLocation> m_location; // not owned
    QString m_locationIdentifier;
    QString m_path;
    QString m_language;
    QString m_identifier;
    quint32 m_sortOrdering = 0;
    QSizeF m_size;
    QString m_displayName;
    QImage m_previewImage;
    platform::Ref<platform::FileWrapper> m_bundleWrapper;
    platform::Ref<VFXMLElement> m_rootElement;
    std::optional<QHash<QString, QString>> m_masterSlideNameLocalizations;
    std::optional<QList<platform::Ref<CVKeynoteMasterSlide>>> m_masterSlides;
};
