#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <utility>

// A folder of plug-ins ("NAME.corvelplugin"): "Registration.json" declares
// the XSLT plug-ins it holds, in order:
//   {"CVXSLPluginDescription": [{"name": "Web Page", "description": {...}}, ...]}
// Stylesheets, help files and extra files lie in "Resources/" (or at the top);
// "Resources/NAME.json" files are string tables (key to text). The
// application's own resource folder is a bundle too (the main bundle).
class CVXSLPluginBundle : public platform::RefCounted {
public:
    using Declarations = QList<std::pair<QString, QVariantMap>>;

    // Null when the path is not a folder.
    static platform::Ref<CVXSLPluginBundle> createWithPath(const QString &path);
    // The application's resource folder.
    static CVXSLPluginBundle *mainBundle();

    const QString &bundlePath() const { return m_path; }
    // The full path of a file of the bundle, or empty. Names that would
    // leave the bundle (separators, "..") find nothing.
    QString pathForResourceOfType(const QString &name, const QString &type) const;
    // The text for key in the table (a "Resources/<table>.json" string map);
    // value when the table has no entry, or key itself when value is empty.
    QString localizedStringForKeyValueTable(const QString &key, const QString &value, const QString &table) const;
    // The plug-ins the bundle declares; malformed registration data is
    // logged and declares nothing.
    Declarations xslPluginDescriptions() const;

    // Reads registration data: the declared (item name, description) pairs
    // in order; entries without a name or description are skipped. Data that
    // is not such a document answers nothing, with the reason in error.
    static Declarations parseRegistration(const QByteArray &data, QString *error = nullptr);
    // The largest registration or string-table file read.
    static constexpr qint64 MaximumFileBytes = 1 << 20;

private:
    explicit CVXSLPluginBundle(const QString &path) : m_path(path) {}
    const QHash<QString, QString> &table(const QString &name) const;

    QString m_path;
    mutable QHash<QString, QHash<QString, QString>> m_tables;
};
