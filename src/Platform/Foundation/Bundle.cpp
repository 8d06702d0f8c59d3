/*
 * Finds the application's resource files and tells whether a path lies within a folder.
 * resourcePath tries its sources in a fixed order on each call, keeping no result, so a changed
 * override takes effect at once. Resource lookup and the inside test both build on it.
 */
#include "Platform/Foundation/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef CORVEL_SOURCE_RESOURCES
#define CORVEL_SOURCE_RESOURCES ""
#endif

namespace platform {

namespace {

QString &overridePath()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QString &path = *new QString;
    return path;
}

QString canonicalOrClean(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the cleaned absolute path then
    // stands in, with links left unresolved.
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

} // namespace

QString Bundle::resourcePath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    const QString fromEnvironment = qEnvironmentVariable("CORVEL_RESOURCE_DIR");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    if (QCoreApplication::instance()) {
        // The program's folder is known only once the application object exists. A program in
        // /opt/corvel/bin looks in /opt/corvel/share/corvel.
        const QString installed =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/corvel"));
        if (QFileInfo(installed).isDir())
            return installed;
    }
    return QDir::cleanPath(QString::fromUtf8(CORVEL_SOURCE_RESOURCES));
}

QString Bundle::pathForResourceOfType(const QString &name, const QString &type)
{
    // Any name containing ".." is turned down, even inside a word such as "a..b".
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return {};
    // "help/FAQ" with type "html" becomes "help/FAQ.html"; without a type the name is used
    // unchanged.
    const QString file = type.isEmpty() ? name : name + u'.' + type;
    const QString path = resourcePath() + u'/' + file;
    return QFileInfo::exists(path) ? path : QString();
}

bool Bundle::isInsideResourcePath(const QString &path)
{
    return isPathInsideFolder(path, resourcePath());
}

bool Bundle::isPathInsideFolder(const QString &path, const QString &folder)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString root = canonicalOrClean(folder);
    const QString candidate = canonicalOrClean(path);
    if (root.isEmpty() || candidate.isEmpty())
        return false;
    // Whole components: "/opt/corvel-extra" is not inside "/opt/corvel".
    return candidate == root || candidate.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

void Bundle::setResourcePathOverride(const QString &path)
{
    overridePath() = path;
}

} // namespace platform
