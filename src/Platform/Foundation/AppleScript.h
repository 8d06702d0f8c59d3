#pragma once

#include "Platform/Foundation/AppleEventDescriptor.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace platform {

// A script in the form other programs send Corvel: "tell application NAME",
// one command per line, "end". Running it goes through an executor that the
// scripting client installs (over the session bus); without one, running fails.
class AppleScript {
public:
    // Keys of the error information.
    static const QString ErrorMessage; // "NSAppleScriptErrorMessage"
    static const QString ErrorNumber;  // "NSAppleScriptErrorNumber"

    // Null when the source is not of that form.
    static std::optional<AppleScript> createWithSource(const QString &source);

    const QString &source() const { return m_source; }
    const QString &applicationName() const { return m_application; }
    const QStringList &commands() const { return m_commands; }

    // The reply of the last command; on failure, none and the error information.
    std::optional<AppleEventDescriptor> executeAndReturnError(QVariantMap *errorInfo) const;

    using Executor = std::function<std::optional<AppleEventDescriptor>(const QString &application,
                                                                        const QString &command, QVariantMap *errorInfo)>;
    // Answers the executor it replaces.
    static Executor setExecutor(Executor executor);
    static bool hasExecutor();

private:
    AppleScript() = default;
    QString m_source;
    QString m_application;
    QStringList m_commands;
};

} // namespace platform
