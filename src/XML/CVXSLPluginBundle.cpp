/*
 * Reads a plug-in folder: finds its resource files, looks up strings in its JSON tables and parses
 * the plug-ins that its Registration.json declares. Resource and table names must pass
 * isPlainName() before they are joined to the folder's path. String tables are cached per bundle
 * after the first look-up, while the registration is read afresh at each call.
 */
#include "XML/CVXSLPluginBundle.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

// A name that passes is a single path component, so the joined path names an entry directly in the
// folder searched: "a.b" passes, "../a" does not.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String(".")
           && name != QLatin1String("..") && !name.contains(QChar(0));
}

std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > CVXSLPluginBundle::MaximumFileBytes)
        return std::nullopt;
    // Asks for one byte past the limit, so a file that grew after the size test still shows as too
    // large in parseRegistration().
    return file.read(CVXSLPluginBundle::MaximumFileBytes + 1);
}

} // namespace

platform::Ref<CVXSLPluginBundle> CVXSLPluginBundle::createWithPath(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return nullptr;
    // Stored as an absolute path, so a later change of the working directory does not move the
    // bundle.
    return platform::Ref<CVXSLPluginBundle>::adopt(new CVXSLPluginBundle(info.absoluteFilePath()));
}

// Unlike createWithPath(), does not require the folder to exist; look-ups in a missing folder find
// nothing.
CVXSLPluginBundle *CVXSLPluginBundle::mainBundle()
{
    // The resource folder is fixed for the life of the process.
    // Never destroyed: the exit handler's backups and closes reach it.
    static const auto &bundle = *new platform::Ref<CVXSLPluginBundle>(platform::Ref<CVXSLPluginBundle>::adopt(
        new CVXSLPluginBundle(QFileInfo(platform::Bundle::resourcePath()).absoluteFilePath())));
    return bundle.get();
}

QString CVXSLPluginBundle::pathForResourceOfType(const QString &name, const QString &type) const
{
    const QString file = type.isEmpty() ? name : name + u'.' + type;
    // Name and type are tested separately, since a separator in either would leave the folder. An
    // empty m_path is refused because QDir would take it for the current directory.
    if (!isPlainName(name) || (!type.isEmpty() && !isPlainName(type)) || m_path.isEmpty())
        return QString();
    // The Resources folder is searched first, so its file wins over one of the same name at the
    // top level.
    for (const QString &folder : {QDir(m_path).filePath(QStringLiteral("Resources")), m_path}) {
        const QFileInfo info(QDir(folder).filePath(file));
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return QString();
}

const QHash<QString, QString> &CVXSLPluginBundle::table(const QString &name) const
{
    auto it = m_tables.find(name);
    if (it != m_tables.end())
        return *it;
    QHash<QString, QString> strings;
    const QString path = isPlainName(name) ? pathForResourceOfType(name, QStringLiteral("json")) : QString();
    // A missing, oversized or malformed file leaves the table empty, and so does a name that is
    // not plain.
    if (const std::optional<QByteArray> data = path.isEmpty() ? std::nullopt : readSmallFile(path)) {
        const QJsonObject object = QJsonDocument::fromJson(*data).object();
        for (auto entry = object.begin(); entry != object.end(); ++entry)
            if (entry.value().isString())
                strings.insert(entry.key(), entry.value().toString());
    }
    // Empty tables are cached too, so a missing file is looked for only once. The result refers
    // into the cache; localizedStringForKeyValueTable() is done with it before another table can
    // load.
    return *m_tables.insert(name, strings);
}

QString CVXSLPluginBundle::localizedStringForKeyValueTable(const QString &key, const QString &value,
                                                            const QString &table) const
{
    const QHash<QString, QString> &strings = this->table(table.isEmpty() ? QStringLiteral("Localizable") : table);
    // A string found wins even if it is empty; otherwise the given value is used, and last the
    // key. An unknown "Export" with no value gives "Export".
    if (auto it = strings.constFind(key); it != strings.constEnd())
        return *it;
    return value.isEmpty() ? key : value;
}

CVXSLPluginBundle::Declarations CVXSLPluginBundle::parseRegistration(const QByteArray &data, QString *error)
{
    Declarations result;
    // Repeats the limit for data that did not come through readSmallFile(), and catches its one
    // extra byte.
    if (data.size() > MaximumFileBytes) {
        if (error)
            *error = QStringLiteral("The registration data is larger than %1 bytes").arg(MaximumFileBytes);
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // A top-level array parses without error but is not an object, hence the second message.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("The registration data is not a dictionary");
        return result;
    }
    const QJsonValue plugins = document.object().value(QStringLiteral("CVXSLPluginDescription"));
    if (!plugins.isArray()) {
        if (error)
            *error = QStringLiteral("'CVXSLPluginDescription' is not a list");
        return result;
    }
    for (const QJsonValue &entry : plugins.toArray()) {
        const QJsonObject object = entry.toObject();
        const QString name = object.value(QStringLiteral("name")).toString();
        const QJsonValue description = object.value(QStringLiteral("description"));
        // A bad entry is skipped without setting an error, and the others keep their order. A name
        // given as a number reads as empty and is skipped as well.
        if (name.isEmpty() || !description.isObject())
            continue;
        result.append({name, description.toObject().toVariantMap()});
    }
    return result;
}

CVXSLPluginBundle::Declarations CVXSLPluginBundle::xslPluginDescriptions() const
{
    const QString path = QDir(m_path).filePath(QStringLiteral("Registration.json"));
    const std::optional<QByteArray> data = readSmallFile(path);
    if (!data) {
        platform::log(QStringLiteral("Unable to read the registration of the plugin bundle %1").arg(m_path));
        return {};
    }
    QString error;
    Declarations declarations = parseRegistration(*data, &error);
    // parseRegistration() writes the error only on failure, so an empty string means the data was
    // accepted, even if it declared no plug-ins.
    if (!error.isEmpty())
        platform::log(QStringLiteral("Invalid registration of the plugin bundle %1: %2").arg(m_path, error));
    return declarations;
}
