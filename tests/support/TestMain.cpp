#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <QtGlobal>

#include <optional>

#ifdef CORVEL_TEST_WIDGETS
#include <QApplication>
using TestApplicationBase = QApplication;
#else
#include <QGuiApplication>
using TestApplicationBase = QGuiApplication;
#endif

#include "Platform/Foundation/StartupHooks.h"
#include "support/TestApplication.h"

// LeakSanitizer's __tls_get_addr hook (clang 14's runtime) takes a dynamic
// TLS block that malloc placed 16 bytes into a page for the header glibc 2.19
// put there, reads a made-up range from before it, and its tracer crashes on
// it at exit. glibc allocates those blocks with malloc, reached from the
// thread's vector the scan already walks, so without the hook nothing held
// there is reported lost, and real leaks still are.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests find their fixtures through these, whatever __FILE__ says after ccache.
    if (qEnvironmentVariableIsEmpty("CORVEL_SOURCE_DIR"))
        qputenv("CORVEL_SOURCE_DIR", CORVEL_SOURCE_DIR_PATH);
    if (qEnvironmentVariableIsEmpty("CORVEL_BINARY_DIR"))
        qputenv("CORVEL_BINARY_DIR", CORVEL_BINARY_DIR_PATH);
    // Settings, data and caches of a test run live in a folder of their own,
    // never in the user's. A death test's child runs this again and ends by
    // exit(), which would leave a folder of its own behind: it uses its parent's.
    std::optional<QTemporaryDir> home;
    if (qEnvironmentVariableIsEmpty("CORVEL_TEST_HOME")) {
        home.emplace();
        if (home->isValid()) {
            qputenv("CORVEL_TEST_HOME", QFile::encodeName(home->path()));
            for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
                const QString dir = home->filePath(QString::fromLatin1(var));
                QDir().mkpath(dir);
                qputenv(var, QFile::encodeName(dir));
            }
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    corvel::test::TestApplication<TestApplicationBase> app(argc, argv);
    // One pinned font family keeps text measurements the same on every machine.
    TestApplicationBase::setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    platform::StartupHooks::run();
    return RUN_ALL_TESTS();
}
