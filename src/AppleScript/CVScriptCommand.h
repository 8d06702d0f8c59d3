#pragma once

#include "AppleScript/CVScriptObject.h"
#include "AppleScript/CVScriptSpecifier.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CVDocument;

// One script command: its name, the receivers (a specifier; none is the
// application), the direct parameter and the named arguments as they came
// (specifiers unevaluated). executeCommand() runs it: moves of columns,
// pop-up members and named styles are done at once; every other command
// evaluates its arguments and runs the receiver's handler or the default
// implementation, and then re-arms the one timer that closes the open undo
// groups 0.2 s after the last command, so a burst of commands is one undo
// step. Failures are exceptions (logged and raised again) or the command's
// own error number and string. Main thread only.
class CVScriptCommand {
public:
    explicit CVScriptCommand(QString name);
    virtual ~CVScriptCommand();
    CVScriptCommand(const CVScriptCommand &) = delete;
    CVScriptCommand &operator=(const CVScriptCommand &) = delete;

    // A command of that name: one of the application's own commands, or the
    // generic command (get, set, count, exists, make, delete, move,
    // duplicate and the commands objects handle themselves).
    static std::unique_ptr<CVScriptCommand> create(const QString &name);
    using Factory = std::function<std::unique_ptr<CVScriptCommand>()>;
    static void registerCommand(const QString &name, Factory factory);
    static bool isKnownCommand(const QString &name);

    const QString &name() const { return m_name; }
    const std::optional<CVScriptSpecifier> &receiversSpecifier() const { return m_receivers; }
    void setReceiversSpecifier(std::optional<CVScriptSpecifier> specifier) { m_receivers = std::move(specifier); }
    const QVariant &directParameter() const { return m_directParameter; }
    void setDirectParameter(const QVariant &value) { m_directParameter = value; }
    const QVariantMap &arguments() const { return m_arguments; }
    void setArguments(const QVariantMap &arguments) { m_arguments = arguments; }
    // Valid while the command runs.
    const QVariantMap &evaluatedArguments() const { return m_evaluatedArguments; }
    const QVariant &evaluatedReceivers() const { return m_evaluatedReceivers; }

    int scriptErrorNumber() const { return m_errorNumber; }
    const QString &scriptErrorString() const { return m_errorString; }
    void setScriptErrorNumber(int number) { m_errorNumber = number; }
    void setScriptErrorString(const QString &text) { m_errorString = text; }

    QVariant executeCommand();
    virtual QVariant performDefaultImplementation();

    // The direct parameter as one flat list, specifiers evaluated; nothing
    // without a direct parameter. With a test, elements that fail it raise.
    std::optional<QVariantList> collectFlattenedParametersRequiringClass(std::optional<CVScriptObject::Kind> kind);
    std::optional<QVariantList> collectFlattenedStrings();
    // Objects by their document, documents in order of first appearance.
    std::vector<std::pair<CVDocument *, QVariantList>> groupObjectsByDocument(const QVariantList &objects);
    static CVDocument *documentOfObject(const CVScriptObject &object);
    static QString classNameOfValue(const QVariant &value);

    bool _executeMoveColumnCommand(const CVScriptObject &column);
    bool _executeMoveEnumerationMemberCommand(const CVScriptObject &member);
    bool _executeMoveNamedStyleCommand(const CVScriptObject &style);
    bool _executeMoveItemCommand(const CVScriptObject &row);
    // Raises when the move command may not move the row where it asks.
    static void validateDestinationForMoveCommandSourceItem(CVScriptCommand &command, const CVScriptObject &row);

    // The undo-group timer: whether one waits, and dropping it (tests, exit).
    static bool hasPendingUndoGroupTimer();
    static void invalidatePendingUndoGroupTimer();
    static constexpr double UndoGroupDelay = 0.2;

protected:
    bool isMoveCommand() const { return m_name == QLatin1String("move"); }

private:
    QVariant runPlatformExecuteStep();
    QVariant performGenericCommand();
    QVariant doGet();
    QVariant doSet();
    QVariant doCount();
    QVariant doExists();
    QVariant doMake();
    QVariant doDelete();
    QVariant doMove();
    QVariant doDuplicate();
    const CVScriptSpecifier &requireTarget();
    static void armUndoGroupTimer();

    QString m_name;
    std::optional<CVScriptSpecifier> m_receivers;
    QVariant m_directParameter;
    QVariantMap m_arguments;
    QVariantMap m_evaluatedArguments;
    QVariant m_evaluatedReceivers;
    int m_errorNumber = 0;
    QString m_errorString;
};
