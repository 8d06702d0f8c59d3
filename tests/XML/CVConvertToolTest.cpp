/*
 * Runs the cvconvert executable as a separate process and judges it by its exit code, its error
 * output and the files it leaves. One outline is passed through a chain of conversions, each
 * reading the previous output, and the last file must equal the first byte for byte. Two refusals
 * follow: a foreign document and a missing target argument.
 */
#include "XMLTestSupport.h"

#include "Platform/Foundation/DataExtensions.h"
#include "XML/CVOutlineDocumentXML.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace xmltest;

namespace {

struct ToolRun {
    int exitCode;
    QString errors;
};

// Blocks until the tool ends or two minutes pass, so callers can inspect its output files straight
// away.
ToolRun convert(const QStringList &arguments)
{
    QProcess process;
    process.start(qEnvironmentVariable("CORVEL_BINARY_DIR") + QStringLiteral("/tools/cvconvert"), arguments);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// True only if every byte was accepted. The file closes on return, so the tool sees the full
// content.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A file that cannot be opened reads as empty, which fails the comparisons below because they
// expect content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Converting flat -> compressed -> package -> flat gives back the same XML,
// and a refused file names its reason and leaves the target alone.
TEST(CVConvertToolTest, ConvertsBetweenContainersAndRefusesForeignFiles)
{
    if (!QFileInfo::exists(qEnvironmentVariable("CORVEL_BINARY_DIR") + QStringLiteral("/tools/cvconvert")))
        FAIL() << "cvconvert is not built";
    QTemporaryDir dir;
    Fixture f = makeRichFixture();
    const QByteArray original = CVOutlineXML::xmlRepresentation(f.outline.get());
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("a.cv3")), original));

    // ASSERT stops the test here, since the next conversion needs this output.
    ASSERT_EQ(convert({dir.filePath(QStringLiteral("a.cv3")), dir.filePath(QStringLiteral("b.cv3")), QStringLiteral("--compressed")}).exitCode, 0);
    EXPECT_TRUE(platform::mightBeCompressed(readFile(dir.filePath(QStringLiteral("b.cv3")))));
    ASSERT_EQ(convert({dir.filePath(QStringLiteral("b.cv3")), dir.filePath(QStringLiteral("c.cv3")), QStringLiteral("--package")}).exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("c.cv3/contents.xml"))));
    ASSERT_EQ(convert({dir.filePath(QStringLiteral("c.cv3")), dir.filePath(QStringLiteral("d.cv3"))}).exitCode, 0);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("d.cv3"))), original);

    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("foreign.xml")), "<opml version=\"1.0\"><body/></opml>"));
    // Existing content makes any overwriting or truncation by the refused run visible.
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("target.cv3")), "keep me"));
    const ToolRun refused = convert({dir.filePath(QStringLiteral("foreign.xml")), dir.filePath(QStringLiteral("target.cv3"))});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("doesn't appear to have been written by Corvel"))) << refused.errors.toStdString();
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("target.cv3"))), QByteArray("keep me"));
    EXPECT_NE(convert({dir.filePath(QStringLiteral("a.cv3"))}).exitCode, 0);
}
