#pragma once

#include "Platform/Foundation/AppleScript.h"

#include <QDBusConnection>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// Runs the lines of a "tell application" script against the running Corvel
// over the session bus. A line is one of:
//   - words naming a property of the application: "writable document types"
//     asks for writableDocumentTypes;
//   - a command as the bus takes it: COMMAND ["TARGET"] [ARGUMENTS-JSON], e.g.
//       make {"new": "row", "at": {"location": "end", "of": "orderedDocuments[1]/children"}}
//     where, inside the arguments, {"parameter": "NAME"} stands for a value the
//     runner is given and {"result": N} for the reply of the script's Nth
//     command line. They are replaced as values in the parsed arguments, so
//     nothing given ever becomes part of a command;
//   - a comment ("-- ...") or nothing.
// Each reply comes back as a descriptor (strings, lists, records of user fields).
class CVAppleScriptBridge {
public:
    static platform::AppleScript::Executor executor(QDBusConnection connection = QDBusConnection::sessionBus());
    // The key a line of words stands for, or empty when the line is not one.
    static QString propertyKeyForPhrase(const QString &phrase);

    struct CommandLine {
        QString command;
        QString target;
        QJsonValue arguments = QJsonValue(QJsonValue::Undefined); // an object, or undefined
    };
    // Nothing (with the reason) for a line that is not a command line.
    static std::optional<CommandLine> parseCommandLine(const QString &line, QString *error);

    // Runs every line with the values the placeholders may name; the reply of
    // the last line, or nothing and the error information.
    static std::optional<platform::AppleEventDescriptor> runScript(const platform::AppleScript &script,
                                                                   const QVariantMap &parameters, QVariantMap *errorInfo,
                                                                   QDBusConnection connection = QDBusConnection::sessionBus());
    // The script "Resources/main.applescript" of the action bundle of that identifier.
    static std::optional<platform::AppleScript> actionScript(const QString &bundleIdentifier);
};
