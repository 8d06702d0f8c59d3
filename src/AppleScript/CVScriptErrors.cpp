/*
 * Packs a script error's number and message into an exception's user info and reads them back,
 * with fallbacks for exceptions that carry neither.
 */
#include "AppleScript/CVScriptErrors.h"

#include "Platform/Foundation/Exception.h"

namespace CVScriptErrors {

const QString ErrorNumberKey = QStringLiteral("NSAppleScriptErrorNumber");
const QString ErrorMessageKey = QStringLiteral("NSAppleScriptErrorMessage");
const QString ScriptErrorException = QStringLiteral("CVScriptError");
const QString OperationNotSupportedForKeyException = QStringLiteral("NSOperationNotSupportedForKeyException");

void raise(int number, const QString &message)
{
    platform::Exception::raise(ScriptErrorException, message, {{ErrorNumberKey, number}, {ErrorMessageKey, message}});
}

int numberForException(const platform::Exception &e)
{
    const QVariant number = e.userInfo().value(ErrorNumberKey);
    // An explicit number wins over the exception's name: a RangeException carrying -1728 gives
    // -1728, not -1719.
    if (number.isValid())
        return number.toInt();
    if (e.name() == platform::Exception::RangeException)
        return IllegalIndex;
    return GenericError;
}

QString messageForException(const platform::Exception &e)
{
    const QString message = e.userInfo().value(ErrorMessageKey).toString();
    // A missing entry converts to an empty string, so absent and empty messages both fall back to
    // the reason.
    return message.isEmpty() ? e.reason() : message;
}

} // namespace CVScriptErrors
