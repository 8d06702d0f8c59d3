#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <cstdio>

// The command-line side of scripting: sends one command to the running
// Corvel over the session bus and prints the result.
//
//   corvel-script COMMAND [TARGET] [ARGUMENTS-JSON]
//   corvel --script COMMAND [TARGET] [ARGUMENTS-JSON]
//
// Exit status: 0 done, 1 the command failed, 2 wrong use, no Corvel, no answer
// in time, or Corvel ended before answering.
class CVScriptClient {
public:
    struct Outcome {
        int status = 0;
        QString output; // the result's JSON, or the error text
    };
    // A Corvel that does not answer within timeoutMs (a dialog may be up) is
    // reported as not answering, not as absent; one that ends mid-command, at
    // once, as having ended.
    static Outcome call(const QString &command, const QString &target, const QString &arguments,
                        QDBusConnection connection = QDBusConnection::sessionBus(), int timeoutMs = 60000);
    // The arguments after the program name (and after "--script").
    static int run(const QStringList &arguments, FILE *out = stdout, FILE *err = stderr);
    static QString usage();
};
