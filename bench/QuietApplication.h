#pragma once
// The application a benchmark runs in: offscreen unless a platform is asked
// for, the start-up hooks run, nothing logged, and every alert answered with
// its default button, so a failed step never waits for a click.
#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/StartupHooks.h"

#include <QApplication>

#include <memory>
#include <optional>

namespace bench {

inline std::unique_ptr<QApplication> quietApplication(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<QApplication>(argc, argv);
    platform::StartupHooks::run();
    platform::setLogHandler([](const QString &) {});
    platform::Alert::setDriver([](const platform::Alert &) { return std::optional<int>(platform::Alert::DefaultReturn); });
    return app;
}

} // namespace bench
