/*
 * Runs the built cvconvert program as a separate process, once on a version 5 file that must
 * convert and once on a version 7 file that must be refused. The two environment variables for the
 * binary and source directories have to be set. Output goes to a temporary directory that is
 * removed when the test ends.
 */
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// cvconvert takes the previous version's files too and writes them as native XML.
TEST(CV2ConvertTool, ConvertsLegacyFilesAndReportsRefusals)
{
    const QString tool = qEnvironmentVariable("CORVEL_BINARY_DIR") + QStringLiteral("/tools/cvconvert");
    if (!QFileInfo::exists(tool))
        FAIL() << "cvconvert is not built";
    QTemporaryDir dir;
    const auto run = [&](const QString &in, const QString &out, QString *errors) {
        QProcess process;
        process.start(tool, {in, out});
        EXPECT_TRUE(process.waitForFinished(60000));
        *errors = QString::fromUtf8(process.readAllStandardError());
        // A crash gives -1, so it cannot pass for a clean exit with code 0.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    const QString fixtures = qEnvironmentVariable("CORVEL_SOURCE_DIR") + QStringLiteral("/tests/Compatibility/fixtures/");
    QString errors;
    const QString out = dir.filePath(QStringLiteral("out.cv3"));
    ASSERT_EQ(run(fixtures + QStringLiteral("version5.plist"), out, &errors), 0) << qPrintable(errors);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    // The literal is split after the escape because the letters ff are hex digits and would be
    // read as part of it.
    for (const char *text : {"Agenda", "Kick\xc3\xb6" "ff", "Remember the slides"})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(text))) << text;

    const QString newer = dir.filePath(QStringLiteral("newer.plist"));
    QFile newerFile(newer);
    ASSERT_TRUE(newerFile.open(QIODevice::WriteOnly));
    newerFile.write("{ Version = 7; }");
    // Closing flushes the text to disk before the other process opens the file.
    newerFile.close();
    EXPECT_NE(run(newer, dir.filePath(QStringLiteral("newer.cv3")), &errors), 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("uses file version 7"))) << qPrintable(errors);
}
