// The platform layer stands below the system's own code: no file of it may
// include anything outside src/Platform.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

TEST(PlatformLayeringTest, PlatformSourcesIncludeOnlyThePlatformLayer)
{
    const QString root = qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/src/Platform");
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                     QRegularExpression::MultilineOption);
    int files = 0;
    QStringList offenders;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const QString name = match.next().captured(1);
            // Names relative to the file's own folder have no slash.
            if (name.contains(u'/') && !name.startsWith(QStringLiteral("Platform/")))
                offenders.append(path.mid(root.size() + 1) + QStringLiteral(": ") + name);
        }
    }
    EXPECT_GT(files, 50) << "the source folder was not found: " << root.toStdString();
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u'\n').toStdString();
}
