#include <gtest/gtest.h>

#include <QFont>
#include <QtGlobal>

#ifdef CORVEL_TEST_WIDGETS
#include <QApplication>
using TestApplicationBase = QApplication;
#else
#include <QGuiApplication>
using TestApplicationBase = QGuiApplication;
#endif

#include "support/TestApplication.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    corvel::test::TestApplication<TestApplicationBase> app(argc, argv);
    // One pinned font family keeps text measurements the same on every machine.
    TestApplicationBase::setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    return RUN_ALL_TESTS();
}
