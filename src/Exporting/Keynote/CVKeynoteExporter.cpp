/*
 * Turns the stored choice of theme and master slides into live objects, falling back step by step
 * when a stored name no longer matches, and holds the steps that the format writers share. An
 * export enters through exportToFileWrapper(), which calls the subclass's _updatePresentation().
 * There _beginPresentation() has to come first, because it fills the result element and the two
 * masters that _masterSlideForItem() and _replacePresentationInWrapper() rely on. The searched
 * theme locations are kept in a process-wide cache until it is reset.
 */
#include "Exporting/Keynote/CVKeynoteExporter.h"

#include "Exporting/Keynote/CVKeynoteMasterSlide.h"
#include "Exporting/Keynote/CVKeynoteMultiSizeTheme.h"
#include "Exporting/Keynote/CVKeynoteThemeFile.h"
#include "Exporting/Keynote/CVKeynoteThemeLocation.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFPreference.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

using platform::Ref;

const QString CVKeynoteExporter::ThemeIdentifierKey = QStringLiteral("CVKeynoteExportThemeIdentifier");
const QString CVKeynoteExporter::TitleOnlyMasterSlideKey = QStringLiteral("CVKeynoteExportTitleOnlyMasterSlide");
const QString CVKeynoteExporter::TitleAndBulletsMasterSlideKey =
    QStringLiteral("CVKeynoteExportTitleAndBulletsMasterSlide");

namespace {

std::optional<QList<Ref<CVKeynoteThemeLocation>>> &cachedLocations()
{
    // The optional tells "not searched yet" from "searched and found nothing", so an empty result
    // is not searched for again.
    static std::optional<QList<Ref<CVKeynoteThemeLocation>>> locations;
    return locations;
}

std::optional<QStringList> &libraryFoldersOverride()
{
    // Unset means the system's folders are used, while a set but empty list means no library
    // folders at all.
    static std::optional<QStringList> folders;
    return folders;
}

// The preferences are taken once, the first time any of them is needed;
// their values are registered with the defaults then, unless the
// application registered its own.
VFPreference *preference(const QString &key)
{
    // The static initialiser makes registration happen once and before the first preference is
    // handed out; the bool itself carries no information.
    static const bool registered = [] {
        platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
        const QVariantMap values = CVKeynoteExporter::registeredDefaults();
        QVariantMap missing;
        // A key that already has a valid default keeps it; only the remaining ones are registered.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (!VFPreference(it.key(), defaults).defaultObjectValue().isValid())
                missing.insert(it.key(), it.value());
        defaults.registerDefaults(missing);
        return true;
    }();
    (void)registered;
    return VFPreference::preferenceForKey(key);
}

QString abbreviatedPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the test so that a sibling folder does not match: with home
    // "/home/user", "/home/user/x" becomes "~/x" but "/home/user2/x" stays as it is.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// Accepts the two shapes a theme preference can have: a list of location identifier, theme
// identifier and size text, as setDefaultExportTheme() stores it, or a bare theme identifier such
// as the registered "Gradient". Any other type or list length gives null, which makes
// defaultExportTheme() move on to the default value.
Ref<CVKeynoteSingleSizedTheme> resolveThemeValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        if (list.size() != 3)
            return nullptr;
        const Ref<CVKeynoteThemeLocation> location = CVKeynoteExporter::themeLocationWithIdentifier(list.at(0).toString());
        CVKeynoteMultiSizeTheme *theme = location ? location->themeWithIdentifier(list.at(1).toString()) : nullptr;
        if (!theme)
            return nullptr;
        // A size that is no longer there falls back to the theme's first size, so the user keeps
        // the chosen theme.
        if (CVKeynoteThemeFile *sized = theme->themeWithSize(CVKeynoteExporter::sizeFromString(list.at(2).toString())))
            return Ref<CVKeynoteSingleSizedTheme>(sized);
        return Ref<CVKeynoteSingleSizedTheme>(theme->themeAtIndex(0));
    }
    if (value.typeId() == QMetaType::QString) {
        // A bare identifier names no location, so the first location in search order that has the
        // theme wins.
        for (const Ref<CVKeynoteThemeLocation> &location : CVKeynoteExporter::themeLocations())
            if (CVKeynoteMultiSizeTheme *theme = location->themeWithIdentifier(value.toString()))
                return Ref<CVKeynoteSingleSizedTheme>(theme->themeAtIndex(0));
    }
    return nullptr;
}

} // namespace

QVariantMap CVKeynoteExporter::registeredDefaults()
{
    return {
        {ThemeIdentifierKey, QStringLiteral("Gradient")},
        {TitleOnlyMasterSlideKey, QStringLiteral("Title - Center")},
        {TitleAndBulletsMasterSlideKey, QStringLiteral("Title & Bullets")},
    };
}

QStringList CVKeynoteExporter::libraryFolders()
{
    if (libraryFoldersOverride())
        return *libraryFoldersOverride();
    return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
}

void CVKeynoteExporter::setLibraryFoldersForTesting(const QStringList &folders)
{
    libraryFoldersOverride() = folders;
}

void CVKeynoteExporter::resetThemeLocationsForTesting()
{
    cachedLocations().reset();
}

QList<Ref<CVKeynoteThemeLocation>> CVKeynoteExporter::themeLocations()
{
    if (cachedLocations())
        return *cachedLocations();
    // The order of the blocks below is the search order: Keynote 2 application themes, Keynote 2
    // library folders, then the same pair for Keynote 1. It decides which theme a bare identifier
    // finds.
    QList<Ref<CVKeynoteThemeLocation>> locations;
    // The kind arrives as a marked but untranslated literal and is translated here, at run time.
    // The full folder path serves as both identifier and path, and a folder that gives no location
    // is left out.
    auto addLibraryLocations = [&locations](const QStringList &components, const char *kind) {
        for (const QString &library : libraryFolders()) {
            // The shared data folders stand where "Application Support" did.
            QString path = QDir(library).absolutePath();
            for (const QString &component : components)
                path = QDir(path).filePath(component);
            const QString name = platform::tr("%1 - %2").arg(platform::tr(kind), abbreviatedPath(library));
            if (Ref<CVKeynoteThemeLocation> location = CVKeynoteThemeLocation::createWithIdentifier(path, name, path))
                locations.append(location);
        }
    };
    if (Ref<CVKeynoteThemeLocation> location =
            CVKeynoteThemeLocation::createWithApplicationBundleIdentifier(QStringLiteral("com.apple.iWork.Keynote"),
                                                                          QStringLiteral("Themes")))
        locations.append(location);
    addLibraryLocations({QStringLiteral("iWork"), QStringLiteral("Keynote"), QStringLiteral("Themes")},
                        QT_TRANSLATE_NOOP("", "Custom Keynote 2 Themes"));
    if (Ref<CVKeynoteThemeLocation> location = CVKeynoteThemeLocation::createWithApplicationBundleIdentifier(
            QStringLiteral("com.apple.Keynote"), QStringLiteral("Themes")))
        locations.append(location);
    addLibraryLocations({QStringLiteral("Keynote"), QStringLiteral("Themes")},
                        QT_TRANSLATE_NOOP("", "Custom Keynote 1 Themes"));
    cachedLocations() = locations;
    return locations;
}

Ref<CVKeynoteThemeLocation> CVKeynoteExporter::themeLocationWithIdentifier(const QString &identifier)
{
    const QList<Ref<CVKeynoteThemeLocation>> locations = themeLocations();
    // Searching from the back makes the last location win among equal identifiers.
    for (qsizetype i = locations.size() - 1; i >= 0; --i)
        if (locations.at(i)->identifier() == identifier)
            return locations.at(i);
    // An identifier that is not cached may itself be a folder path, so a stored theme can come
    // from outside the searched folders. Such a location is not added to the cache, and each call
    // makes a new one.
    if (identifier.isEmpty() || !QFileInfo(identifier).isDir())
        return nullptr;
    // Cleaning drops a trailing slash, which would otherwise leave the file name empty. With home
    // "/home/user", "/home/user/My Themes/" is shown as "My Themes - ~". The root folder has no
    // last part and is shown by its identifier.
    const QFileInfo folder(QDir::cleanPath(QFileInfo(identifier).absoluteFilePath()));
    const QString last = folder.fileName();
    const QString parent = abbreviatedPath(QDir::cleanPath(folder.path()));
    const QString displayName =
        last.isEmpty() || parent.isEmpty() ? identifier : QStringLiteral("%1 - %2").arg(last, parent);
    return CVKeynoteThemeLocation::createWithIdentifier(identifier, displayName, identifier);
}

void CVKeynoteExporter::setDefaultExportTheme(CVKeynoteSingleSizedTheme *theme)
{
    VFPreference *themePreference = preference(ThemeIdentifierKey);
    // Null means going back to the registered theme, unlike the two master slide setters, which
    // ignore null.
    if (!theme) {
        themePreference->restoreDefaultValue();
        return;
    }
    // A theme file keeps its own copy of the location's identifier, which is used when location()
    // gives null.
    const auto *file = dynamic_cast<CVKeynoteThemeFile *>(theme);
    const QString locationIdentifier =
        theme->location() ? theme->location()->identifier() : file ? file->locationIdentifier() : QString();
    // The order of these three strings must match what resolveThemeValue() reads back.
    themePreference->setObjectValue(QStringList{locationIdentifier, theme->identifier(), stringFromSize(theme->size())});
}

Ref<CVKeynoteSingleSizedTheme> CVKeynoteExporter::defaultExportTheme()
{
    VFPreference *themePreference = preference(ThemeIdentifierKey);
    // The stored value goes first; if it no longer leads to a theme, the default is resolved the
    // same way. The result is null when neither is found.
    if (Ref<CVKeynoteSingleSizedTheme> theme = resolveThemeValue(themePreference->objectValue()))
        return theme;
    return resolveThemeValue(themePreference->defaultObjectValue());
}

Ref<CVKeynoteMasterSlide> CVKeynoteExporter::masterSlideForPreferenceInTheme(const QString &key,
                                                                           CVKeynoteSingleSizedTheme *theme)
{
    if (!theme)
        return nullptr;
    VFPreference *masterPreference = preference(key);
    if (CVKeynoteMasterSlide *master = theme->masterSlideWithIdentifier(masterPreference->stringValue()))
        return Ref<CVKeynoteMasterSlide>(master);
    if (CVKeynoteMasterSlide *master = theme->masterSlideWithIdentifier(masterPreference->defaultObjectValue().toString()))
        return Ref<CVKeynoteMasterSlide>(master);
    // The last resort keeps a theme with unfamiliar master names usable; null is left for a theme
    // without any masters.
    const QList<Ref<CVKeynoteMasterSlide>> masters = theme->masterSlides();
    return masters.isEmpty() ? nullptr : masters.first();
}

void CVKeynoteExporter::setDefaultTitleOnlyMasterSlide(CVKeynoteMasterSlide *masterSlide)
{
    // Null leaves the stored choice untouched.
    if (masterSlide)
        preference(TitleOnlyMasterSlideKey)->setStringValue(masterSlide->identifier());
}

void CVKeynoteExporter::setDefaultTitleAndBulletsMasterSlide(CVKeynoteMasterSlide *masterSlide)
{
    if (masterSlide)
        preference(TitleAndBulletsMasterSlideKey)->setStringValue(masterSlide->identifier());
}

Ref<CVKeynoteMasterSlide> CVKeynoteExporter::defaultTitleOnlyMasterSlide()
{
    // The temporary reference from defaultExportTheme() lives until the call returns, so the bare
    // pointer stays valid during the lookup.
    return masterSlideForPreferenceInTheme(TitleOnlyMasterSlideKey, defaultExportTheme().get());
}

Ref<CVKeynoteMasterSlide> CVKeynoteExporter::defaultTitleAndBulletsMasterSlide()
{
    return masterSlideForPreferenceInTheme(TitleAndBulletsMasterSlideKey, defaultExportTheme().get());
}

bool CVKeynoteExporter::isDefaultThemeAvailable()
{
    // Holding the theme in a local keeps it alive and makes both master checks look at the same
    // theme.
    const Ref<CVKeynoteSingleSizedTheme> theme = defaultExportTheme();
    return theme && masterSlideForPreferenceInTheme(TitleOnlyMasterSlideKey, theme.get())
        && masterSlideForPreferenceInTheme(TitleAndBulletsMasterSlideKey, theme.get());
}

QString CVKeynoteExporter::stringFromSize(const QSizeF &size)
{
    // Seventeen significant digits bring any finite double back unchanged, so a stored size still
    // matches the theme's. Whole numbers stay short: 800 by 600 gives "{800, 600}".
    return QStringLiteral("{%1, %2}").arg(QString::number(size.width(), 'g', 17), QString::number(size.height(), 'g', 17));
}

QSizeF CVKeynoteExporter::sizeFromString(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*\\{?\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*\\}?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    // Unreadable text is reported as 0 by 0, not as an invalid size.
    if (!match.hasMatch())
        return QSizeF(0, 0);
    return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

Ref<CVKeynoteExporter> CVKeynoteExporter::create(CVOutline *outline)
{
    return create(outline, defaultExportTheme().get());
}

Ref<CVKeynoteExporter> CVKeynoteExporter::create(CVOutline *outline, CVKeynoteSingleSizedTheme *theme)
{
    if (!theme)
        return nullptr;
    // The theme picks the writer, so nothing here needs to know the formats.
    return theme->createExporterWithOutline(outline);
}

CVKeynoteExporter::CVKeynoteExporter(CVOutline *outline, CVKeynoteThemeFile *theme)
    : m_outline(outline), m_theme(theme)
{
    // A bundle that cannot be opened is not reported here; _beginPresentation() finds the missing
    // wrapper and refuses the export.
    if (theme)
        m_resultWrapper = platform::FileWrapper::createWithPath(theme->path());
}

CVKeynoteExporter::~CVKeynoteExporter() = default;

CVKeynoteThemeFile *CVKeynoteExporter::themeFile() const
{
    // The cast holds because the constructor takes a CVKeynoteThemeFile and is where m_theme is
    // set.
    return static_cast<CVKeynoteThemeFile *>(m_theme.get());
}

Ref<platform::FileWrapper> CVKeynoteExporter::exportToFileWrapper()
{
    bool success = false;
    // A platform exception from any step of the writer ends as a logged failure and a null result;
    // other exception types pass through to the caller.
    try {
        success = _updatePresentation();
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Keynote export failed: %1").arg(e.reason()));
        success = false;
    }
    // The tree is needed only while writing, so it is dropped on success and on failure alike.
    m_resultElement = nullptr;
    return success ? m_resultWrapper : nullptr;
}

bool CVKeynoteExporter::_beginPresentation()
{
    CVKeynoteThemeFile *theme = themeFile();
    if (!theme || !m_resultWrapper || !m_resultWrapper->isDirectory() || !outline())
        return false;
    // This is a deep copy, so the slides a writer adds do not end up in the tree the theme keeps.
    m_resultElement = theme->createOutputElement();
    if (!m_resultElement) {
        platform::log(QStringLiteral("Couldn't create output element from theme file %1.").arg(theme->path()));
        return false;
    }
    // The masters are looked up in the theme being written, not in the default one, which may
    // differ when the caller passed a theme to create().
    m_titleOnlyMasterSlide = masterSlideForPreferenceInTheme(TitleOnlyMasterSlideKey, theme);
    m_titleAndBulletsMasterSlide = masterSlideForPreferenceInTheme(TitleAndBulletsMasterSlideKey, theme);
    if (!m_titleOnlyMasterSlide || !m_titleAndBulletsMasterSlide) {
        platform::log(QStringLiteral("Couldn't set up master slides."));
        return false;
    }
    return true;
}

CVKeynoteMasterSlide *CVKeynoteExporter::_masterSlideForItem(const CVItem *row) const
{
    // Only children count here: a row with a note but no children still gets the title-only
    // master. The row must not be null.
    return row->hasChildren() ? m_titleAndBulletsMasterSlide.get() : m_titleOnlyMasterSlide.get();
}

bool CVKeynoteExporter::_replacePresentationInWrapper(const QString &name, const VFXMLWhitespaceBehavior *behavior,
                                                      QByteArray (*encode)(const QByteArray &))
{
    const Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(m_resultElement.get(), QUrl(), QString(), behavior,
                                                                      VFXMLDocument::UTF8StringEncoding);
    const QByteArray data = document->xmlData();
    // This check comes before the old entry is removed, so a failed write leaves the wrapper as it
    // was.
    if (data.isEmpty()) {
        platform::log(QStringLiteral("Couldn't create XML data from tree."));
        return false;
    }
    // The theme bundle brings its own entry of this name, which has to go so that the new one is
    // the only one under it.
    if (platform::FileWrapper *old = m_resultWrapper->fileWrappers().value(name).get())
        m_resultWrapper->removeFileWrapper(old);
    Ref<platform::FileWrapper> presentation =
        platform::FileWrapper::createRegularFileWithContents(encode ? encode(data) : data);
    // The fresh wrapper was made from contents alone, so it needs its name before it is added to
    // the directory.
    presentation->setPreferredFilename(name);
    m_resultWrapper->addFileWrapper(presentation.get());
    return true;
}

namespace {

// Walks the subtree depth first and appends to one shared list, so notes come out in outline
// order. A row without a note adds nothing, but its children are still visited.
void addNotes(CVItem *item, QStringList &notes)
{
    const QString note = item->stringValueForNoteColumn();
    if (!note.isEmpty())
        notes.append(note);
    for (const Ref<CVItem> &child : item->children())
        addNotes(child.get(), notes);
}

} // namespace

QString CVKeynoteExporter::combinedNotesForItem(CVItem *item)
{
    QStringList notes;
    if (item)
        addNotes(item, notes);
    // With notes "A" on the row, none on its child and "B" on the grandchild, the result is "A", a
    // blank line, then "B". A null item gives an empty string.
    return notes.join(QStringLiteral("\n\n"));
}
