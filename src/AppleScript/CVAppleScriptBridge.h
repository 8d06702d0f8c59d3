#pragma once

#include "Platform/Foundation/AppleScript.h"

#include <QDBusConnection>

// Runs the lines of a "tell application" script against the running Corvel
// over the session bus: a line of words names a property of the application
// ("writable document types" asks for writableDocumentTypes), and its value
// comes back as a descriptor (strings, lists, records of user fields).
class CVAppleScriptBridge {
public:
    static platform::AppleScript::Executor executor(QDBusConnection connection = QDBusConnection::sessionBus());
    // The key a line of words stands for, or empty when the line is not one.
    static QString propertyKeyForPhrase(const QString &phrase);
};
