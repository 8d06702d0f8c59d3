#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class CVKeynoteMultiSizeTheme;

// One folder searched for Keynote themes: a theme folder of the user's or
// the themes inside an installed Keynote application. Never empty: a folder
// without a usable theme gives no location.
class CVKeynoteThemeLocation : public platform::RefCounted {
public:
    // Bounds of the folder walk: themes are looked for, not whole disks read.
    static constexpr int MaximumDepth = 16;
    static constexpr int MaximumEntries = 20000;

    // The themes inside the application with that bundle identifier, or null
    // (no such application, no bundle, no resource, no theme).
    static platform::Ref<CVKeynoteThemeLocation> createWithApplicationBundleIdentifier(const QString &bundleIdentifier,
                                                                                     const QString &resourceSubpath);
    // The themes of a folder (walked recursively), or null when it holds none.
    static platform::Ref<CVKeynoteThemeLocation> createWithIdentifier(const QString &identifier,
                                                                    const QString &displayName, const QString &path);

    // Where an application of a bundle identifier is installed; nothing
    // answers on Linux unless a caller installs a lookup (tests do).
    using ApplicationPathLookup = std::function<QString(const QString &bundleIdentifier)>;
    static void setApplicationPathLookup(ApplicationPathLookup lookup);

    ~CVKeynoteThemeLocation() override;

    bool isApplication() const { return m_isApplication; }
    const QString &identifier() const { return m_identifier; }
    const QString &displayName() const { return m_displayName; }
    const QString &path() const { return m_path; }
    const QList<platform::Ref<CVKeynoteMultiSizeTheme>> &themes() const { return m_themes; }
    CVKeynoteMultiSizeTheme *themeWithIdentifier(const QString &identifier) const;

    QVariantMap debugDictionary() const;

    // Empty; the factories above fill it.
    CVKeynoteThemeLocation() = default;

private:
    bool _scan(const QString &identifier, const QString &displayName, const QString &path);

    bool m_isApplication = false;
    QString m_identifier;
    QString m_displayName;
    QString m_path;
    QList<platform::Ref<CVKeynoteMultiSizeTheme>> m_themes;
};
