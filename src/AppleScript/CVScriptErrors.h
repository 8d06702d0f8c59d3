#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {
class Exception;
}

// Script error numbers and the road from exceptions to them. A refusal of the
// object model is an exception; the command boundary turns it into a number
// and a message for the caller. An exception may name its own number and
// message in its user info ("NSAppleScriptErrorNumber",
// "NSAppleScriptErrorMessage").
namespace CVScriptErrors {

extern const QString ErrorNumberKey;  // "NSAppleScriptErrorNumber"
extern const QString ErrorMessageKey; // "NSAppleScriptErrorMessage"
// The name of the exceptions the scripting layer raises for its own errors.
extern const QString ScriptErrorException; // "CVScriptError"
extern const QString OperationNotSupportedForKeyException; // "NSOperationNotSupportedForKeyException"

enum Number : int {
    GenericError = -10000,      // the command failed
    NoSuchObject = -1728,       // a specifier found nothing
    IllegalIndex = -1719,       // index out of range
    NotUnderstood = -1708,      // no such command for the object
    WriteDenied = -10006,       // a read-only property
    UnknownKey = -10003,        // no such property or element
    WrongType = -1700,          // a value of the wrong kind
    Busy = -10010,              // another command is still running (a dialog is up): try again later
};

[[noreturn]] void raise(int number, const QString &message);
int numberForException(const platform::Exception &e);
QString messageForException(const platform::Exception &e);

} // namespace CVScriptErrors
