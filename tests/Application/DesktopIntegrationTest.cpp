/*
 * Checks the files that tie the application to the desktop: the desktop entry is run through its
 * validator, and the type data is installed and queried through QMimeDatabase. The installation
 * happens once, in a global test environment that runs before any test, and its outcome is left in
 * a shared MimeInstall record for the type test to read. That test then writes small sample files
 * and compares the type found for each. The run needs CORVEL_SOURCE_DIR to find the resources and
 * a private XDG_DATA_HOME to install into.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zlib.h>

namespace {

QString sourcePath(const QString &relative)
{
    return qEnvironmentVariable("CORVEL_SOURCE_DIR") + u'/' + relative;
}

bool haveTool(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

TEST(DesktopIntegration, DesktopEntryValidates)
{
    // A missing tool fails the test instead of skipping it, and FAIL also returns, so the process
    // below is not started.
    if (!haveTool(QStringLiteral("desktop-file-validate")))
        FAIL() << "desktop-file-validate is not installed";
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"),
                   {sourcePath(QStringLiteral("resources/com.varngroup.Corvel.desktop"))});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString()
                                      << validate.readAllStandardError().toStdString();
}

QByteArray gzipped(const QByteArray &data)
{
    // compressBound counts the zlib wrapper; the extra 64 bytes leave room for the larger gzip
    // header and trailer.
    QByteArray out(int(compressBound(uLong(data.size()))) + 64, Qt::Uninitialized);
    z_stream z{};
    // The window size of 15 plus 16 makes zlib write a gzip wrapper instead of its own.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    // The output buffer exceeds the bound for this input, so one call with Z_FINISH can write the
    // whole stream; total_out then gives the real length.
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// Qt reads the type data once and looks again only seconds later, and any
// file dialog of an earlier test reads it: install ours before every test.
struct MimeInstall {
    bool attempted = false;
    QString error;
};

// A function-local static is built on first use, so the environment and the test share one record
// whatever the order of static initialisation.
MimeInstall &mimeInstall()
{
    static MimeInstall install;
    return install;
}

class MimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        MimeInstall &install = mimeInstall();
        // `attempted` stays false here, which the type test reports as a missing tool rather than
        // as a failed installation.
        if (!haveTool(QStringLiteral("update-mime-database")))
            return;
        install.attempted = true;
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        const QString packages = dataHome + QStringLiteral("/mime/packages");
        // An empty data folder is tested first, so mkpath is never tried on "/mime/packages" at
        // the root of the file system.
        if (dataHome.isEmpty() || !QDir().mkpath(packages)) {
            install.error = QStringLiteral("no private XDG_DATA_HOME");
            return;
        }
        // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
        QFile::remove(packages + QStringLiteral("/corvel-mime.xml"));
        if (!QFile::copy(sourcePath(QStringLiteral("resources/corvel-mime.xml")), packages + QStringLiteral("/corvel-mime.xml"))) {
            install.error = QStringLiteral("cannot copy the type data");
            return;
        }
        QProcess update;
        update.start(QStringLiteral("update-mime-database"), {dataHome + QStringLiteral("/mime")});
        if (!update.waitForFinished(60000) || update.exitCode() != 0)
            install.error = QString::fromLocal8Bit(update.readAllStandardError());
    }
};

// Registered during static initialisation, before main can run the tests. GoogleTest takes
// ownership of the environment and deletes it.
const auto *const mimeEnvironment = ::testing::AddGlobalTestEnvironment(new MimeEnvironment);

// Flat and compressed outlines share ".cv3"; the installed type data must tell
// them apart by content, as file managers do.
TEST(DesktopIntegration, MimeTypesAreToldApartByContent)
{
    if (!mimeInstall().attempted)
        FAIL() << "update-mime-database is not installed";
    ASSERT_TRUE(mimeInstall().error.isEmpty()) << mimeInstall().error.toStdString();

    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE outline PUBLIC \"-//varngroup.com//DTD OUTLINE 3.0//EN\" "
        "\"http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd\">\n"
        "<outline xmlns=\"http://www.varngroup.com/namespace/Corvel/v3\" version=\"3\"><root/></outline>\n";
    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray bytes;
        const char *type;
    } cases[] = {
        {"Plans.cv3", xml, "application/x-corvel-outline"},
        {"Packed.cv3", gzipped(xml), "application/x-corvel-outline-gzip"},
        {"Report.cv3template", xml, "application/x-corvel-template"},
        // The previous version's files open in Corvel too.
        {"Old.cv2",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n",
         "application/x-corvel-outline-v2"},
    };
    QMimeDatabase db;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing flushes the bytes to disk before the database reads the file to judge its
        // content.
        f.close();
        EXPECT_EQ(db.mimeTypeForFile(path).name(), QString::fromLatin1(c.type)) << c.name;
    }
    EXPECT_TRUE(db.mimeTypeForName(QStringLiteral("application/x-corvel-outline"))
                    .inherits(QStringLiteral("application/xml")));
}

} // namespace
