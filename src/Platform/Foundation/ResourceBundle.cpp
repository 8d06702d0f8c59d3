/*
 * Looks up resource folders by the identifier in their description, and answers questions about
 * that description and their strings tables. A lookup tries the bundles made so far, then makes
 * one for each new candidate folder until the identifier matches. The bundles stay in a
 * process-wide list, so pointers handed out remain valid. Strings tables are read on first use and
 * kept with their bundle. The shared lists have no lock.
 */
#include "Platform/Foundation/ResourceBundle.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform {

namespace {

std::vector<std::unique_ptr<ResourceBundle>> &loaded()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static auto &bundles = *new std::vector<std::unique_ptr<ResourceBundle>>;
    return bundles;
}

QStringList &extraFolders()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QStringList &folders = *new QStringList;
    return folders;
}

QStringList candidateFolders()
{
    // Registered folders come first, so among folders not loaded yet they win over an "Automator"
    // one with the same identifier.
    QStringList folders = extraFolders();
    const QDir actions(Bundle::resourcePath() + QStringLiteral("/Automator"));
    for (const QString &name : actions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        folders << actions.filePath(name);
    return folders;
}

// Descriptions and tables are small; anything larger is not one of ours.
constexpr qint64 MaximumResourceBytes = 1024 * 1024;

QVariant readPropertyList(const QString &path)
{
    // An invalid QVariant stands for a file that cannot be opened or is too large; a file of
    // exactly 1048576 bytes is still read.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaximumResourceBytes)
        return QVariant();
    return PropertyListSerialization::propertyListWithData(file.readAll());
}

} // namespace

ResourceBundle::ResourceBundle(const QString &path)
    : m_path(path), m_info(readPropertyList(path + QStringLiteral("/Info.plist")))
{
}

ResourceBundle *ResourceBundle::bundleWithIdentifier(const QString &identifier)
{
    for (const auto &bundle : loaded())
        if (bundle->bundleIdentifier() == identifier)
            return bundle.get();
    for (const QString &folder : candidateFolders()) {
        // Made absolute because known bundles are recognised by comparing path text.
        const QString path = QDir(folder).absolutePath();
        const bool known = std::any_of(loaded().begin(), loaded().end(),
                                       [&path](const auto &bundle) { return bundle->bundlePath() == path; });
        if (known)
            continue;
        // Kept even when the identifier differs, so later lookups do not read this folder's
        // description again. The private constructor rules out std::make_unique.
        loaded().push_back(std::unique_ptr<ResourceBundle>(new ResourceBundle(path)));
        if (loaded().back()->bundleIdentifier() == identifier)
            return loaded().back().get();
    }
    return nullptr;
}

void ResourceBundle::registerBundleFolder(const QString &path)
{
    if (!extraFolders().contains(path))
        extraFolders().prepend(path);
}

QString ResourceBundle::bundleIdentifier() const
{
    return objectForInfoDictionaryKey(QStringLiteral("CFBundleIdentifier")).toString();
}

QVariant ResourceBundle::objectForInfoDictionaryKey(const QString &key) const
{
    return m_info.value<PropertyListDictionary>().value(key);
}

QString ResourceBundle::localizedStringForKeyValueTable(const QString &key, const QString &value,
                                                        const QString &table) const
{
    // A table that could not be read is stored too, as an invalid value, so its file is tried once
    // per bundle.
    auto found = m_tables.find(table);
    if (found == m_tables.end())
        found = m_tables.insert(table, readPropertyList(m_path + QStringLiteral("/Resources/") + table
                                                        + QStringLiteral(".strings")));
    const QVariant text = found->value<PropertyListDictionary>().value(key);
    // An entry that is an empty string still counts as text; other types fall through. With key
    // "Run" and no entry, an empty value gives "Run".
    if (text.typeId() == QMetaType::QString)
        return text.toString();
    return value.isEmpty() ? key : value;
}

} // namespace platform
