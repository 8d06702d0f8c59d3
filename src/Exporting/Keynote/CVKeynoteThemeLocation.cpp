/*
 * Finds theme bundles under a folder and turns them into the sorted list a location serves. Both
 * factories make an empty location and run _scan on it; the application one first resolves a
 * bundle identifier to a resource folder through the installed lookup. _scan collects bundle
 * paths, opens each in one of two formats, gathers themes with equal identifiers into groups and
 * sorts the groups. An unusable bundle is skipped; the scan fails when no group is left.
 */
#include "Exporting/Keynote/CVKeynoteThemeLocation.h"

#include "Exporting/Keynote/CVKeynote1ThemeFile.h"
#include "Exporting/Keynote/CVKeynote2ThemeFile.h"
#include "Exporting/Keynote/CVKeynoteMultiSizeTheme.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

using platform::Ref;

namespace {

// Built on first use, so a lookup can be installed even during static initialization; until then
// the function is empty.
CVKeynoteThemeLocation::ApplicationPathLookup &applicationPathLookup()
{
    static CVKeynoteThemeLocation::ApplicationPathLookup lookup;
    return lookup;
}

// The walk: theme bundles are not entered, links are not followed, and depth
// and the number of entries are bounded.
void collectThemeBundles(const QString &folder, int depth, int &entries, QStringList &bundles)
{
    if (depth > CVKeynoteThemeLocation::MaximumDepth)
        return;
    const QFileInfoList list =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &info : list) {
        // The counter is shared by the whole recursion and raised before the entry is examined, so
        // links and plain files count too. Entry 20001 stops this folder, and each calling level
        // stops at its own next entry; bundles found so far are kept.
        if (++entries > CVKeynoteThemeLocation::MaximumEntries)
            return;
        if (info.isSymLink())
            continue;
        if (info.suffix() == QLatin1String("kth")) {
            if (info.isDir())
                bundles.append(info.filePath());
            continue;
        }
        if (info.isDir())
            collectThemeBundles(info.filePath(), depth + 1, entries, bundles);
    }
}

} // namespace

void CVKeynoteThemeLocation::setApplicationPathLookup(ApplicationPathLookup lookup)
{
    applicationPathLookup() = std::move(lookup);
}

// Defined here, where CVKeynoteMultiSizeTheme is a complete type, because destroying m_themes
// releases references to it.
CVKeynoteThemeLocation::~CVKeynoteThemeLocation() = default;

Ref<CVKeynoteThemeLocation> CVKeynoteThemeLocation::createWithApplicationBundleIdentifier(const QString &bundleIdentifier,
                                                                                        const QString &resourceSubpath)
{
    // Calling an empty std::function would throw, so without a lookup the path stays empty and the
    // result is null, unlogged.
    const QString applicationPath = applicationPathLookup() ? applicationPathLookup()(bundleIdentifier) : QString();
    if (applicationPath.isEmpty())
        return nullptr;
    const QDir contents(QDir(applicationPath).filePath(QStringLiteral("Contents")));
    if (!QFileInfo(applicationPath).isDir() || !contents.exists()) {
        platform::log(QStringLiteral("Couldn't create bundle instance from path '%1' for identifier '%2'")
                          .arg(applicationPath, bundleIdentifier));
        return nullptr;
    }
    const QString resourcePath = contents.filePath(QStringLiteral("Resources/") + resourceSubpath);
    // An empty subpath would select the whole Resources folder. The dots are looked for in the
    // plain text, so a name such as a..b is refused too.
    if (resourceSubpath.isEmpty() || resourceSubpath.contains(QLatin1String("..")) || !QFileInfo::exists(resourcePath)) {
        platform::log(QStringLiteral("No '%1' resource found inside the bundle at '%2'").arg(resourceSubpath, applicationPath));
        return nullptr;
    }
    const QVariant info = platform::PropertyListSerialization::propertyListWithContentsOfFile(
        contents.filePath(QStringLiteral("Info.plist")));
    const platform::PropertyListDictionary dictionary = platform::PropertyListDictionary::fromVariant(info);
    // Both values go in with one arg call, so a percent sign in the name is not taken for a place
    // marker. Keynote and 5.0 give "Built-in Keynote 5.0 Themes".
    const QString displayName = QStringLiteral("Built-in %1 %2 Themes")
                                    .arg(dictionary.value(QStringLiteral("CFBundleName")).toString(),
                                         dictionary.value(QStringLiteral("CFBundleShortVersionString")).toString());
    Ref<CVKeynoteThemeLocation> location = platform::make<CVKeynoteThemeLocation>();
    // Set before the scan, which hands this location to the themes it creates.
    location->m_isApplication = true;
    if (!location->_scan(bundleIdentifier, displayName, resourcePath))
        return nullptr;
    return location;
}

Ref<CVKeynoteThemeLocation> CVKeynoteThemeLocation::createWithIdentifier(const QString &identifier,
                                                                       const QString &displayName, const QString &path)
{
    Ref<CVKeynoteThemeLocation> location = platform::make<CVKeynoteThemeLocation>();
    if (!location->_scan(identifier, displayName, path))
        return nullptr;
    return location;
}

bool CVKeynoteThemeLocation::_scan(const QString &identifier, const QString &displayName, const QString &path)
{
    m_identifier = identifier;
    m_displayName = displayName;
    m_path = path;
    QStringList bundles;
    int entries = 0;
    if (QFileInfo(path).isDir())
        collectThemeBundles(path, 0, entries, bundles);

    QList<Ref<CVKeynoteMultiSizeTheme>> groups;
    QHash<QString, CVKeynoteMultiSizeTheme *> byIdentifier;
    for (const QString &bundle : bundles) {
        const QDir dir(bundle);
        Ref<CVKeynoteThemeFile> theme;
        // Tested first, so a bundle holding both files is opened in this format.
        if (QFileInfo(dir.filePath(QStringLiteral("presentation.apxl"))).isFile()) {
            theme = CVKeynote1ThemeFile::create(this, bundle);
        } else if (QFileInfo(dir.filePath(QStringLiteral("index.apxl.gz"))).isFile()) {
            theme = CVKeynote2ThemeFile::create(this, bundle);
        } else {
            platform::log(QStringLiteral("Unknown Keynote theme file format in '%1'").arg(bundle));
            continue;
        }
        if (!theme)
            continue;
        // Bundles with the same identifier become one theme in several sizes: identifiers A, B, A
        // give two groups, the first with two themes. The map holds plain pointers, valid because
        // groups keeps the references.
        CVKeynoteMultiSizeTheme *group = byIdentifier.value(theme->identifier());
        if (!group) {
            Ref<CVKeynoteMultiSizeTheme> made = platform::make<CVKeynoteMultiSizeTheme>(this, theme->identifier());
            group = made.get();
            byIdentifier.insert(theme->identifier(), group);
            groups.append(made);
        }
        group->addTheme(theme.get());
    }
    for (const Ref<CVKeynoteMultiSizeTheme> &group : groups)
        group->finishedAddingThemes();
    // The sort is stable, so groups with equal ordering keep the order in which the walk first met
    // them.
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
        return a->compareBySortOrdering(b.get()) < 0;
    });
    m_themes = groups;
    return !m_themes.isEmpty();
}

CVKeynoteMultiSizeTheme *CVKeynoteThemeLocation::themeWithIdentifier(const QString &identifier) const
{
    for (qsizetype i = m_themes.size() - 1; i >= 0; --i)
        if (m_themes.at(i)->identifier() == identifier)
            return m_themes.at(i).get();
    return nullptr;
}

QVariantMap CVKeynoteThemeLocation::debugDictionary() const
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("class"), QStringLiteral("CVKeynoteThemeLocation"));
    dictionary.insert(QStringLiteral("identifier"), m_identifier);
    dictionary.insert(QStringLiteral("displayName"), m_displayName);
    dictionary.insert(QStringLiteral("path"), m_path);
    QStringList themes;
    for (const Ref<CVKeynoteMultiSizeTheme> &theme : m_themes)
        themes.append(theme->shortDescription());
    dictionary.insert(QStringLiteral("themes"), themes);
    return dictionary;
}
