#pragma once

#include <QString>
#include <QHash>
#include <QVariant>

namespace platform {

// A folder of resources with its own description: "Info.plist" (with
// "CFBundleIdentifier") and strings tables in "Resources/<table>.strings".
// The automation actions ship as such folders under the application's
// "Automator" resources.
class ResourceBundle {
public:
    // The bundle of that identifier among the application's action bundles (or a
    // folder registered for tests); null when there is none. Bundles live for
    // the process.
    static ResourceBundle *bundleWithIdentifier(const QString &identifier);
    static void registerBundleFolder(const QString &path);

    const QString &bundlePath() const { return m_path; }
    QString bundleIdentifier() const;
    const QVariant &infoDictionary() const { return m_info; }
    QVariant objectForInfoDictionaryKey(const QString &key) const;
    // The table's text for the key, else the value, else the key.
    QString localizedStringForKeyValueTable(const QString &key, const QString &value, const QString &table) const;

private:
    explicit ResourceBundle(const QString &path);
    QString m_path;
    QVariant m_info;
    mutable QHash<QString, QVariant> m_tables;
};

} // namespace platform
