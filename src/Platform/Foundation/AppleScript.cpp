/*
 * Parses a small "tell application" script and runs its commands one by one through an executor
 * shared by the whole process. createWithSource accepts or rejects the source, so an existing
 * script has an application name and trimmed command lines. Running needs setExecutor to have been
 * called first with a usable function.
 */
#include "Platform/Foundation/AppleScript.h"

#include <QRegularExpression>

namespace platform {

const QString AppleScript::ErrorMessage = QStringLiteral("NSAppleScriptErrorMessage");
const QString AppleScript::ErrorNumber = QStringLiteral("NSAppleScriptErrorNumber");

namespace {
AppleScript::Executor &executor()
{
    static AppleScript::Executor shared;
    return shared;
}
} // namespace

std::optional<AppleScript> AppleScript::createWithSource(const QString &source)
{
    QStringList lines;
    for (const QString &line : source.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    static const QRegularExpression tell(QStringLiteral("^tell application \"([^\"]+)\"$"));
    const QRegularExpressionMatch match = lines.isEmpty() ? QRegularExpressionMatch() : tell.match(lines.first());
    // Two lines are the minimum, opening and "end". The three lines tell, activate, end give
    // mid(1, 1), so the only command is activate.
    if (lines.size() < 2 || !match.hasMatch() || lines.last() != QLatin1String("end"))
        return std::nullopt;
    AppleScript script;
    script.m_source = source;
    script.m_application = match.captured(1);
    script.m_commands = lines.mid(1, lines.size() - 2);
    return script;
}

std::optional<AppleEventDescriptor> AppleScript::executeAndReturnError(QVariantMap *errorInfo) const
{
    auto fail = [errorInfo](const QString &message, int number) -> std::optional<AppleEventDescriptor> {
        if (errorInfo)
            *errorInfo = {{ErrorMessage, message}, {ErrorNumber, number}};
        return std::nullopt;
    };
    if (!executor())
        return fail(QStringLiteral("No scripting service is available."), -600);
    // This is the reply of a script without commands; otherwise each command's reply replaces the
    // one before.
    std::optional<AppleEventDescriptor> reply = AppleEventDescriptor::nullDescriptor();
    for (const QString &command : m_commands) {
        reply = executor()(m_application, command, errorInfo);
        // The first failure stops the script. The error information is then whatever the executor
        // put there.
        if (!reply)
            return std::nullopt;
    }
    return reply;
}

AppleScript::Executor AppleScript::setExecutor(Executor replacement)
{
    // The old executor is handed back so that a caller can install it again later.
    Executor previous = std::move(executor());
    executor() = std::move(replacement);
    return previous;
}


bool AppleScript::hasExecutor()
{
    return bool(executor());
}

} // namespace platform
