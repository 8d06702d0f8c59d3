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
    if (!haveTool(QStringLiteral("desktop-file-validate")))
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"),
                   {sourcePath(QStringLiteral("resources/com.varngroup.Corvel.desktop"))});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString()
                                      << validate.readAllStandardError().toStdString();
}

QByteArray gzipped(const QByteArray &data)
{
    QByteArray out(int(compressBound(uLong(data.size()))) + 64, Qt::Uninitialized);
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// Flat and compressed outlines share ".cv3"; the installed type data must tell
// them apart by content, as file managers do.
TEST(DesktopIntegration, MimeTypesAreToldApartByContent)
{
    if (!haveTool(QStringLiteral("update-mime-database")))
        GTEST_SKIP() << "update-mime-database is not installed";
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(dataHome.isEmpty());
    const QString packages = dataHome + QStringLiteral("/mime/packages");
    ASSERT_TRUE(QDir().mkpath(packages));
    ASSERT_TRUE(QFile::copy(sourcePath(QStringLiteral("resources/corvel-mime.xml")), packages + "/corvel-mime.xml"));
    QProcess update;
    update.start(QStringLiteral("update-mime-database"), {dataHome + QStringLiteral("/mime")});
    ASSERT_TRUE(update.waitForFinished(60000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();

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
    };
    QMimeDatabase db;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(db.mimeTypeForFile(path).name(), QString::fromLatin1(c.type)) << c.name;
    }
    EXPECT_TRUE(db.mimeTypeForName(QStringLiteral("application/x-corvel-outline"))
                    .inherits(QStringLiteral("application/xml")));
}

} // namespace
