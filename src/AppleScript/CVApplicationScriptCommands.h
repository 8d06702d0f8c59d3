#pragma once

#include "AppleScript/CVScriptCommand.h"

#include <QDateTime>

#include <functional>

// The application's own commands; each answers the platform's default
// implementation step. Refusals that are not exceptions set the command's
// error number (100, or 8 for ungrouping a read-only outline) and string.
class CVApplicationScriptCommands {
public:
    static void registerCommands();
    // A date token ("short-date-format", a pattern, ...) on a moment.
    static QString formatToken(const QString &token, const QDateTime &when);
};

class CVTopRowsScriptCommand : public CVScriptCommand {
public:
    CVTopRowsScriptCommand() : CVScriptCommand(QStringLiteral("topRows")) {}
    QVariant performDefaultImplementation() override;
};

class CVBottomRowsScriptCommand : public CVScriptCommand {
public:
    CVBottomRowsScriptCommand() : CVScriptCommand(QStringLiteral("bottomRows")) {}
    QVariant performDefaultImplementation() override;
};

class CVCollapseAllScriptCommand : public CVScriptCommand {
public:
    CVCollapseAllScriptCommand() : CVScriptCommand(QStringLiteral("collapseAll")) {}
    QVariant performDefaultImplementation() override;
};

class CVExpandAllScriptCommand : public CVScriptCommand {
public:
    CVExpandAllScriptCommand() : CVScriptCommand(QStringLiteral("expandAll")) {}
    QVariant performDefaultImplementation() override;
};

// Group, indent and outdent: the same checks, a different outline edit.
class CVGroupScriptCommand : public CVScriptCommand {
public:
    explicit CVGroupScriptCommand(const QString &name = QStringLiteral("group")) : CVScriptCommand(name) {}
    QVariant performDefaultImplementation() override;
};

class CVIndentScriptCommand : public CVGroupScriptCommand {
public:
    CVIndentScriptCommand() : CVGroupScriptCommand(QStringLiteral("indent")) {}
};

class CVOutdentScriptCommand : public CVGroupScriptCommand {
public:
    CVOutdentScriptCommand() : CVGroupScriptCommand(QStringLiteral("outdent")) {}
};

class CVUngroupScriptCommand : public CVScriptCommand {
public:
    CVUngroupScriptCommand() : CVScriptCommand(QStringLiteral("ungroup")) {}
    QVariant performDefaultImplementation() override;
};

class CVHoistScriptCommand : public CVScriptCommand {
public:
    CVHoistScriptCommand() : CVScriptCommand(QStringLiteral("hoist")) {}
    QVariant performDefaultImplementation() override;
};

class CVUnhoistScriptCommand : public CVScriptCommand {
public:
    CVUnhoistScriptCommand() : CVScriptCommand(QStringLiteral("unhoist")) {}
    QVariant performDefaultImplementation() override;
};

class CVSelectScriptCommand : public CVScriptCommand {
public:
    CVSelectScriptCommand() : CVScriptCommand(QStringLiteral("select")) {}
    QVariant performDefaultImplementation() override;
};

class CVImportScriptCommand : public CVScriptCommand {
public:
    CVImportScriptCommand() : CVScriptCommand(QStringLiteral("import")) {}
    QVariant performDefaultImplementation() override;
};

class CVOpenWithResultsScriptCommand : public CVScriptCommand {
public:
    CVOpenWithResultsScriptCommand() : CVScriptCommand(QStringLiteral("open")) {}
    QVariant performDefaultImplementation() override;
};

// quit: every document closes as the close command closes it (saving "yes",
// "no" or "ask"), then the application ends on the next pass of the event
// loop, after the reply has gone. An edited document that cannot be closed
// stops the quit with an error, and the documents stay open.
class CVQuitScriptCommand : public CVScriptCommand {
public:
    CVQuitScriptCommand() : CVScriptCommand(QStringLiteral("quit")) {}
    QVariant performDefaultImplementation() override;
    // What ends the application (tests record instead); null restores it.
    static void setTerminator(std::function<void()> terminator);
};

class CVFormatTokensScriptCommand : public CVScriptCommand {
public:
    CVFormatTokensScriptCommand() : CVScriptCommand(QStringLiteral("formatTokens")) {}
    QVariant performDefaultImplementation() override;
};
