/*
 * Runs one script command. executeCommand() notes the state of the undo managers, lets the
 * application perform its own moves, and otherwise evaluates arguments and then receivers before a
 * generic command, a registered one or a handler of the receiver's class does the work. After that
 * step, or after a failure, a timer is restarted that holds the documents' undo groups open, so a
 * burst of commands becomes one undo step. The timer, the held managers and the pointer to the
 * changing command are shared by all commands of the process.
 */
#include "AppleScript/CVScriptCommand.h"

#include "AppleScript/CVCell.h"
#include "AppleScript/CVEnumerationMemberScriptability.h"
#include "AppleScript/CVItemCopyPlaceholder.h"
#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptEvaluator.h"
#include "AppleScript/CVScriptLocation.h"
#include "AppleScript/CVScriptMake.h"
#include "AppleScript/CVScriptText.h"
#include "Application/CVDocument.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"
#include "XML/CVXSLPlugin.h"

#include <QApplication>
#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace {

// Local to the function, so that registerCommand() works during static initialisation, whatever
// the order of the files.
QHash<QString, CVScriptCommand::Factory> &factories()
{
    static QHash<QString, CVScriptCommand::Factory> table;
    return table;
}

// These names must match the chain in performGenericCommand(): a name listed here but missing
// there ends in the "Unknown command" error. Being listed also keeps a name from going to the
// receivers' own handlers.
const QStringList &genericCommands()
{
    static const QStringList names = {QStringLiteral("get"),    QStringLiteral("set"),    QStringLiteral("count"),
                                      QStringLiteral("exists"), QStringLiteral("make"),   QStringLiteral("delete"),
                                      QStringLiteral("move"),   QStringLiteral("duplicate")};
    return names;
}

// The one burst timer and the managers whose event grouping is switched off until it fires. The
// references are weak, so a document closed in the meantime leaves an empty entry that
// releaseHeldManagers() passes over.
struct PendingTimer {
    std::unique_ptr<platform::Timer> timer;
    std::vector<platform::WeakRef<platform::UndoManager>> heldManagers;
};

PendingTimer &pending()
{
    // Never destroyed: first made during a script command, it would be
    // destroyed before the exit handler that stops it runs, when the event
    // loop ends by exit().
    static PendingTimer *state = new PendingTimer;
    return *state;
}

// The undo managers as a command that changes objects found them: stopped
// part way for an ending, it takes back the step it made or joined (the
// burst of script commands before it, which shares its step, goes with it,
// as Undo would take it).
struct ChangingCommand {
    struct Manager {
        platform::WeakRef<platform::UndoManager> um;
        bool ownStep; // no group open before it, or the burst's held group
    };
    // Holds the managers of the documents open when the command began; a document the command
    // itself opens has no entry.
    std::vector<Manager> managers;
};

// Set while an outermost changing command runs, and points into that command's
// ChangingCommandScope.
ChangingCommand *g_changingCommand = nullptr;

// Handed to CVScriptEvaluator as its take-back function for the length of a changing command. It
// works from the state noted before the command began, because the groups open now no longer tell
// who opened them.
void takeBackChangingCommand()
{
    if (!g_changingCommand)
        return;
    for (const ChangingCommand::Manager &each : g_changingCommand->managers) {
        platform::UndoManager *um = each.um.get();
        // Passed over are managers that are gone, that had somebody else's group open before the
        // command (undoing would take back that work as well), that have no group open, or that
        // are in the middle of an undo or redo.
        if (!um || !each.ownStep || um->groupingLevel() == 0 || ext::isUndoingOrRedoing(um))
            continue;
        // Inner groups the command opened are never closed now: they are part of its step.
        while (um->groupingLevel() > 1)
            um->endUndoGrouping();
        // The loop stops at level 1 and leaves the step's outermost group for undo(): a manager at
        // level 3 gets two endUndoGrouping() calls first.
        um->undo();
    }
}

// Publishes the undo state for the length of one command and withdraws it in the destructor, also
// when an exception leaves the command. A command run inside another finds g_changingCommand set
// and notes nothing, so taking back still covers the outer command as a whole.
class ChangingCommandScope {
public:
    explicit ChangingCommandScope(bool changes)
    {
        if (!changes || g_changingCommand)
            return;
        // Event grouping that is off is read as the mark of a burst held by armUndoGroupTimer().
        // So a manager at level 0 gets ownStep true, one at level 1 with event grouping off also
        // true, and one at level 1 with it on false.
        if (platform::DocumentController *controller = platform::DocumentController::shared())
            for (const auto &document : controller->documents())
                if (platform::UndoManager *um = document->undoManager())
                    m_command.managers.push_back(
                        {platform::WeakRef<platform::UndoManager>(um), um->groupingLevel() == 0 || !um->groupsByEvent()});
        g_changingCommand = &m_command;
        CVScriptEvaluator::setTakeBack(takeBackChangingCommand);
        m_outermost = true;
    }
    ~ChangingCommandScope()
    {
        // An inner scope ends before the outer one and must leave the hook in place for it.
        if (!m_outermost)
            return;
        g_changingCommand = nullptr;
        CVScriptEvaluator::setTakeBack(nullptr);
    }
    // The global points at this object's own m_command, and a copy would carry m_outermost along
    // and clear the hook while the first scope still needs it.
    ChangingCommandScope(const ChangingCommandScope &) = delete;
    ChangingCommandScope &operator=(const ChangingCommandScope &) = delete;

private:
    ChangingCommand m_command;
    bool m_outermost = false;
};

// Gives event grouping back to just those managers armUndoGroupTimer() took it from. One that had
// it off beforehand was not put on the list and stays as it was.
void releaseHeldManagers()
{
    for (auto &weak : pending().heldManagers)
        if (platform::UndoManager *um = weak.get())
            um->setGroupsByEvent(true);
    pending().heldManagers.clear();
}

// Ends a burst, called by the timer when no command has come for a while, or by UserInputEndsBurst
// at once.
void closeBurst()
{
    // Like the old default run-loop mode: never inside a modal dialog.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && QApplication::activeModalWidget()) {
        // Tries again after the same delay, so the groups stay open and the managers held until
        // the dialog has gone.
        pending().timer->start(CVScriptCommand::UndoGroupDelay, false, closeBurst);
        return;
    }
    // The open groups are ended before event grouping comes back, so what follows starts a step of
    // its own instead of joining the burst's.
    ext::endAnyOpenUndoGroups();
    releaseHeldManagers();
}

// A key or click of the person ends a burst of script commands at once: held
// open until the timer, the burst's group took in what was typed meanwhile, so
// keys typed just after a script ran across two cells went back with one Undo.
class UserInputEndsBurst : public QObject {
public:
    using QObject::QObject;

    // Installed on the application, the filter sees an event before the widget it is meant for.
    // The burst's group is therefore closed before the key or click can change anything.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Only spontaneous events, those from the window system, count: a key press sent by the
        // program itself leaves the burst open. A modal dialog is tested here too, as closeBurst()
        // would only start the timer again.
        if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && event->spontaneous()
            && !pending().heldManagers.empty() && !QApplication::activeModalWidget()) {
            // Stopped first, or the timer would call closeBurst() a second time for a burst
            // already ended.
            if (pending().timer)
                pending().timer->stop();
            closeBurst();
        }
        // The base class answers false, so the key or click still reaches its widget.
        return QObject::eventFilter(watched, event);
    }
};

// Installs the filter once per process. Without a QApplication the flag stays false, so a later
// command looks again. The application is the filter's parent and deletes it.
void endBurstOnUserInput()
{
    static bool installed = false;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (installed || !app)
        return;
    installed = true;
    app->installEventFilter(new UserInputEndsBurst(app));
}

// Words a value for error messages and the log. An object is shown by the specifier a script could
// use for it, or by its class name when it has none.
QString describe(const QVariant &value)
{
    if (CVScriptLocation::isLocation(value))
        return value.value<CVScriptLocation>().toString();
    if (CVScriptSpecifier::isSpecifier(value))
        return value.value<CVScriptSpecifier>().toString();
    if (CVScriptObject::isObject(value)) {
        const auto spec = CVScriptEvaluator::objectSpecifier(CVScriptObject::fromVariant(value));
        return spec ? spec->toString() : CVScriptObject::fromVariant(value).className();
    }
    if (CVScriptObject::isNull(value))
        return QStringLiteral("missing value");
    return value.toString();
}

// The argument keys each command takes. A key a command does not take is a
// script's mistake (a misspelt "withProperties"): refused before anything is
// done, never ignored. Commands not listed here take what they are given.
const QHash<QString, QStringList> &argumentKeys()
{
    static const QHash<QString, QStringList> keys = [] {
        const QStringList none;
        const QStringList replace = {QStringLiteral("Find"), QStringLiteral("Replace"), QStringLiteral("IgnoringCase"),
                                     QStringLiteral("WholeWord"), QStringLiteral("RegularExpression")};
        QHash<QString, QStringList> table;
        // Listed with no keys, these refuse every argument; leaving a name out of the table would
        // instead let every argument through.
        for (const char *name : {"get", "count", "exists", "delete", "undo", "redo", "topRows", "bottomRows", "collapseAll",
                                 "expandAll", "group", "indent", "outdent", "ungroup", "hoist", "formatTokens"})
            table.insert(QLatin1String(name), none);
        table.insert(QStringLiteral("set"), {QStringLiteral("value"), QStringLiteral("to")});
        table.insert(QStringLiteral("make"), {QStringLiteral("new"), QStringLiteral("at"), QStringLiteral("withProperties")});
        table.insert(QStringLiteral("move"), {QStringLiteral("ToLocation")});
        table.insert(QStringLiteral("duplicate"), {QStringLiteral("ToLocation")});
        table.insert(QStringLiteral("open"), {QStringLiteral("SkipErrors"), QStringLiteral("Properties")});
        table.insert(QStringLiteral("import"), {QStringLiteral("Location")});
        table.insert(QStringLiteral("select"), {QStringLiteral("Extending")});
        table.insert(QStringLiteral("unhoist"), {QStringLiteral("UnhoistingAll")});
        table.insert(QStringLiteral("quit"), {QStringLiteral("Saving")});
        table.insert(QStringLiteral("save"), {QStringLiteral("In"), QStringLiteral("As")});
        table.insert(QStringLiteral("close"), {QStringLiteral("Saving"), QStringLiteral("SavingIn")});
        table.insert(QStringLiteral("print"), {QStringLiteral("Printer"), QStringLiteral("ToFile")});
        table.insert(QStringLiteral("export"), {QStringLiteral("To"), QStringLiteral("As")});
        table.insert(QStringLiteral("replace"), replace);
        table.insert(QStringLiteral("getParameter"), {QStringLiteral("ParameterName")});
        table.insert(QStringLiteral("setParameter"), {QStringLiteral("ParameterName"), QStringLiteral("ParameterExpression")});
        return table;
    }();
    return keys;
}

// Taken by value, as the words are quoted in place: Find and Replace become 'Find', 'Replace'.
QString quotedList(QStringList words)
{
    for (QString &word : words)
        word = u'\'' + word + u'\'';
    return words.join(QStringLiteral(", "));
}

// Reads the argument as the script gave it, not the evaluated copy, because the application's own
// moves call this before runPlatformExecuteStep() has evaluated anything. The result names a
// container, the key of one of its lists, and the index at which to insert.
CVScriptEvaluator::InsertionPoint toLocation(CVScriptCommand &command, const char *commandName)
{
    const QVariant location = command.arguments().value(QStringLiteral("ToLocation"));
    if (!location.isValid())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("No 'ToLocation' in '%1' script command").arg(QLatin1String(commandName)));
    if (!CVScriptLocation::isLocation(location))
        platform::Exception::raise(
            platform::Exception::InvalidArgumentException,
            QStringLiteral("'ToLocation' should be a location (the beginning or end of a list, or before or after an object), but is: %1").arg(describe(location)));
    return CVScriptEvaluator::resolveLocation(location.value<CVScriptLocation>());
}

} // namespace

CVScriptCommand::CVScriptCommand(QString name) : m_name(std::move(name)) {}

CVScriptCommand::~CVScriptCommand() = default;

// A registered factory wins, even over the name of a generic command. Any other name gives a plain
// CVScriptCommand, so an unknown command is not refused here but when it is executed and no
// receiver handles it.
std::unique_ptr<CVScriptCommand> CVScriptCommand::create(const QString &name)
{
    auto it = factories().constFind(name);
    if (it != factories().constEnd())
        return it.value()();
    return std::make_unique<CVScriptCommand>(name);
}

void CVScriptCommand::registerCommand(const QString &name, Factory factory)
{
    // A second registration under the same name replaces the first.
    factories().insert(name, std::move(factory));
}

// Commands handled only by a class description are not counted, so false does not mean that
// execution would fail.
bool CVScriptCommand::isKnownCommand(const QString &name)
{
    return factories().contains(name) || genericCommands().contains(name);
}

// ---- Execute step

QVariant CVScriptCommand::executeCommand()
{
    QVariant result;
    std::optional<platform::Exception> held;
    // The scope must outlive everything below, including the handling of exceptions. The three
    // reading commands get an inactive one, as they leave nothing to take back.
    const ChangingCommandScope changing(m_name != QLatin1String("get") && m_name != QLatin1String("count")
                                        && m_name != QLatin1String("exists"));
    try {
        if (isMoveCommand()) {
            QVariant objects;
            // The receivers are evaluated early to learn what kind of object moves. A failure is
            // turned into an invalid value, so the script gets the message about the move's target
            // below and not the evaluator's.
            try {
                if (m_receivers && !m_receivers->isApplication())
                    objects = CVScriptEvaluator::evaluate(*m_receivers);
            } catch (const platform::Exception &) {
                objects = QVariant();
            }
            // The application and an absent target were not evaluated above, so they end here as
            // well, together with an empty list.
            if (!objects.isValid() || (objects.metaType() == QMetaType::fromType<QVariantList>() && objects.toList().isEmpty()))
                platform::Exception::raise(
                    platform::Exception::InvalidArgumentException,
                    platform::tr("Unable to determine what to move!  Target of the move command is probably incorrect."));
            const CVScriptObject object = CVScriptObject::fromVariant(objects);
            bool done = false;
            // Columns, members and named styles are moved by the application, and their methods
            // answer true, which ends the command. The row method only checks the destination and
            // answers false, so a row goes on to the platform step, as does any kind not listed.
            switch (object.kind()) {
            case CVScriptObject::Kind::Row:
                done = _executeMoveItemCommand(object);
                break;
            case CVScriptObject::Kind::Column:
                done = _executeMoveColumnCommand(object);
                break;
            case CVScriptObject::Kind::Member:
                done = _executeMoveEnumerationMemberCommand(object);
                break;
            case CVScriptObject::Kind::NamedStyle:
                done = _executeMoveNamedStyleCommand(object);
                break;
            default:
                break;
            }
            if (done)
                return QVariant();
        }
        result = runPlatformExecuteStep();
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Caught exception while executing script command: %1: %2").arg(e.name(), e.reason()));
        held = e;
    }
    // Armed before the held exception is thrown again: a command that failed part way may already
    // have changed objects, and those changes belong to the burst's undo step too.
    armUndoGroupTimer();
    if (held)
        throw *held;
    return result;
}

// The order matters: argument keys are checked, arguments evaluated, then receivers, and only then
// is the command performed. A misspelt key or an argument that cannot be evaluated thus fails
// before the command does any of its work.
QVariant CVScriptCommand::runPlatformExecuteStep()
{
    if (const auto known = argumentKeys().constFind(m_name); known != argumentKeys().constEnd()) {
        QStringList unknown;
        for (auto it = m_arguments.cbegin(); it != m_arguments.cend(); ++it)
            if (!known->contains(it.key()))
                unknown << it.key();
        if (!unknown.isEmpty())
            CVScriptErrors::raise(CVScriptErrors::UnknownKey,
                                  known->isEmpty()
                                      ? QStringLiteral("The '%1' command takes no %2.").arg(m_name, quotedList(unknown))
                                      : QStringLiteral("The '%1' command does not take %2; it takes %3.")
                                            .arg(m_name, quotedList(unknown), quotedList(*known)));
    }
    // Emptied first, so no value of an earlier run stays behind under a key that is no longer
    // given.
    m_evaluatedArguments.clear();
    for (auto it = m_arguments.cbegin(); it != m_arguments.cend(); ++it)
        m_evaluatedArguments.insert(it.key(), CVScriptEvaluator::evaluateArgument(it.value()));
    // Here a target that cannot be evaluated is the answer false, where any other command would
    // pass the exception on. The command takes no arguments, so the target alone decides.
    if (m_name == QLatin1String("exists")) {
        try {
            m_evaluatedReceivers = m_receivers ? CVScriptEvaluator::evaluate(*m_receivers) : CVScriptObject::application().toVariant();
        } catch (const platform::Exception &) {
            return false;
        }
        return true;
    }
    m_evaluatedReceivers = m_receivers ? CVScriptEvaluator::evaluate(*m_receivers) : CVScriptObject::application().toVariant();
    // A name that is neither generic nor registered is looked up in the class description of each
    // receiver. A list of receivers gives a list of results in the same order, a single receiver
    // its bare result.
    if (!genericCommands().contains(m_name) && !factories().contains(m_name)) {
        // A command the receiving objects handle themselves.
        auto handle = [this](const QVariant &receiver) -> QVariant {
            const CVScriptObject object = CVScriptObject::fromVariant(receiver);
            const CVScriptClassDescription *desc = CVScriptClassDescription::forObject(object);
            // Without a description the iterator is default-constructed and belongs to no table,
            // so the test below must ask for desc before it compares the iterator.
            auto it = desc ? desc->commands.constFind(m_name) : QHash<QString, CVScriptClassDescription::Handler>::const_iterator();
            if (!desc || it == desc->commands.constEnd())
                CVScriptErrors::raise(CVScriptErrors::NotUnderstood,
                                      QStringLiteral("The %1 doesn't understand the \"%2\" message.")
                                          .arg(object.isValid() ? object.className() : classNameOfValue(receiver), m_name));
            return it.value()(object, *this);
        };
        if (m_evaluatedReceivers.metaType() == QMetaType::fromType<QVariantList>()) {
            QVariantList results;
            for (const QVariant &receiver : m_evaluatedReceivers.toList()) {
                // Called before a receiver is handled, not during it, so that work done there,
                // such as a backup, meets no half-handled object.
                CVScriptEvaluator::betweenObjects();
                results << handle(receiver);
            }
            return results;
        }
        return handle(m_evaluatedReceivers);
    }
    return performDefaultImplementation();
}

QVariant CVScriptCommand::performDefaultImplementation()
{
    return performGenericCommand();
}

// The last line is reached by a registered name that is not generic and was left to the default.
// Nothing follows it to supply a result, so raise() must not return.
QVariant CVScriptCommand::performGenericCommand()
{
    if (m_name == QLatin1String("get"))
        return doGet();
    if (m_name == QLatin1String("set"))
        return doSet();
    if (m_name == QLatin1String("count"))
        return doCount();
    if (m_name == QLatin1String("exists"))
        return doExists();
    if (m_name == QLatin1String("make"))
        return doMake();
    if (m_name == QLatin1String("delete"))
        return doDelete();
    if (m_name == QLatin1String("move"))
        return doMove();
    if (m_name == QLatin1String("duplicate"))
        return doDuplicate();
    CVScriptErrors::raise(CVScriptErrors::NotUnderstood, QStringLiteral("Unknown command \"%1\".").arg(m_name));
}

// Gives back the specifier itself, not its value, since doSet() needs the container and the last
// step separately. The application does not count as a target, so a command sent to nothing in
// particular fails here.
const CVScriptSpecifier &CVScriptCommand::requireTarget()
{
    if (!m_receivers || m_receivers->isApplication())
        CVScriptErrors::raise(CVScriptErrors::NoSuchObject,
                              QStringLiteral("The '%1' command needs an object to work on.").arg(m_name));
    return *m_receivers;
}

// ---- Generic commands

QVariant CVScriptCommand::doGet()
{
    // A text is got as its characters.
    return CVScriptText::resolved(m_evaluatedReceivers);
}

namespace {

// The texts in the value, lists of lists flattened.
QVariantList textsOf(const QVariant &value)
{
    // Anything that is not a text is left out without an error, so a value holding none gives an
    // empty list, which callers take to mean that this is no text edit.
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList texts;
        for (const QVariant &each : value.toList())
            texts << textsOf(each);
        return texts;
    }
    if (CVScriptObject::fromVariant(value).kind() == CVScriptObject::Kind::Text)
        return {value};
    return {};
}

// Edits stretches of texts from the last to the first, so the stretches
// still to come keep their places.
void editTextsFromTheEnd(QVariantList texts, const QVariant &value)
{
    // With stretches starting at 2 and 10, the one at 10 is changed first; the other way round, a
    // longer or shorter replacement at 2 would shift the one at 10. Stretches of different texts
    // are sorted together, which does no harm, as a change in one text does not move places in
    // another.
    std::stable_sort(texts.begin(), texts.end(), [](const QVariant &a, const QVariant &b) {
        return CVScriptObject::fromVariant(a).as<CVScriptText>()->range().location
               > CVScriptObject::fromVariant(b).as<CVScriptText>()->range().location;
    });
    for (const QVariant &each : texts) {
        CVScriptEvaluator::betweenObjects();
        CVScriptObject::fromVariant(each).as<CVScriptText>()->setString(value);
    }
}

} // namespace

QVariant CVScriptCommand::doSet()
{
    const CVScriptSpecifier &target = requireTarget();
    // "value" wins when both keys are given, and with neither the property is set to null.
    QVariant value = m_evaluatedArguments.value(QStringLiteral("value"));
    if (!value.isValid())
        value = m_evaluatedArguments.value(QStringLiteral("to"), CVScriptObject::null());
    // Text travels as rich text into a whole value, as characters into a stretch.
    if (CVScriptObject::fromVariant(value).kind() == CVScriptObject::Kind::Text)
        value = QVariant::fromValue(CVScriptObject::fromVariant(value).as<CVScriptText>()->attributedString());
    // The target is taken apart: its container is evaluated, and the last step names what to set
    // there. The receivers evaluated earlier are of no use here, as they are the present value and
    // not the place that holds it.
    const CVScriptSpecifier::Step &last = target.lastStep();
    const QVariant containers = CVScriptEvaluator::evaluate(target.container());
    const QVariantList each =
        containers.metaType() == QMetaType::fromType<QVariantList>() ? containers.toList() : QVariantList{containers};
    // The first container decides for all of them between changing stretches of text and setting
    // properties.
    const CVScriptObject first = each.isEmpty() ? CVScriptObject() : CVScriptObject::fromVariant(each.first());
    if (first.kind() == CVScriptObject::Kind::Text && CVScriptClassDescription::forObject(first)->element(last.key)) {
        // Words and the like are elements of a text and have no setter. The whole target is
        // evaluated to find the stretches, which are then overwritten.
        const QVariantList texts = textsOf(CVScriptEvaluator::evaluate(target));
        editTextsFromTheEnd(texts, value);
        return QVariant();
    }
    for (const QVariant &c : each) {
        CVScriptEvaluator::betweenObjects();
        const CVScriptObject object = CVScriptObject::fromVariant(c);
        const CVScriptClassDescription *desc = CVScriptClassDescription::forObject(object);
        const CVScriptClassDescription::Property *property = desc ? desc->property(last.key) : nullptr;
        // A property is set by its plain name only; an index or another form in the last step is
        // refused even if the key names a property. The tests run for each container in turn, so a
        // failure at the third leaves the first two set.
        if (!property || last.form != CVScriptSpecifier::Form::Plain)
            CVScriptErrors::raise(CVScriptErrors::UnknownKey, QStringLiteral("Can't set %1.").arg(target.toString()));
        if (!property->set)
            CVScriptErrors::raise(CVScriptErrors::WriteDenied,
                                  QStringLiteral("Can't set %1: it is read only.").arg(target.toString()));
        property->set(object, value);
    }
    return QVariant();
}

QVariant CVScriptCommand::doCount()
{
    // Everything that is not a list counts as one object.
    const QVariant value = m_evaluatedReceivers;
    if (value.metaType() == QMetaType::fromType<QVariantList>())
        return qint64(value.toList().size());
    return qint64(1);
}

QVariant CVScriptCommand::doExists()
{
    return true; // evaluation succeeded; failures are answered by the caller below
}

QVariant CVScriptCommand::doMake()
{
    return CVScriptMake::make(*this);
}

QVariant CVScriptCommand::doDelete()
{
    const QVariant value = m_evaluatedReceivers;
    const QVariantList objects =
        value.metaType() == QMetaType::fromType<QVariantList>() ? value.toList() : QVariantList{value};
    // Deleting stretches of text removes their characters.
    const QVariantList texts = textsOf(value);
    if (!texts.isEmpty()) {
        editTextsFromTheEnd(texts, QString());
        return QVariant();
    }
    for (const QVariant &v : objects) {
        CVScriptEvaluator::betweenObjects();
        const CVScriptObject object = CVScriptObject::fromVariant(v);
        // The place is looked up just before each removal, because earlier removals shift the
        // rest: deleting the objects at 1 and 2 of one list removes index 1 twice. Indexes noted
        // in advance would hit the wrong object.
        const auto place = object.isValid() ? CVScriptEvaluator::placeOfObject(object) : std::nullopt;
        const CVScriptClassDescription *desc = place ? CVScriptClassDescription::forObject(place->container) : nullptr;
        const CVScriptClassDescription::Element *element = desc ? desc->element(place->key) : nullptr;
        // An object without a place, a container without a description and a list without
        // removeAtIndex all end in this error. The objects before it in the list are already
        // deleted by then.
        if (!element || !element->removeAtIndex)
            CVScriptErrors::raise(CVScriptErrors::GenericError,
                                  QStringLiteral("Can't delete %1.").arg(describe(v)));
        element->removeAtIndex(place->container, place->index);
    }
    return QVariant();
}

QVariant CVScriptCommand::doMove()
{
    // The destination is resolved before anything is taken out, so its index counts the list as
    // the script saw it.
    const CVScriptEvaluator::InsertionPoint destination = toLocation(*this, "move");
    const QVariant value = m_evaluatedReceivers;
    const QVariantList objects =
        value.metaType() == QMetaType::fromType<QVariantList>() ? value.toList() : QVariantList{value};
    const CVScriptClassDescription *destDesc = CVScriptClassDescription::forObject(destination.container);
    const CVScriptClassDescription::Element *destElement = destDesc ? destDesc->element(destination.key) : nullptr;
    // Tested before the first removal, so a destination that takes no objects leaves them all
    // where they are.
    if (!destElement || !destElement->insertAtIndex)
        CVScriptErrors::raise(CVScriptErrors::GenericError,
                              QStringLiteral("Can't move objects to the '%1' of a %2.")
                                  .arg(destination.key, destination.container.className()));
    // Not between the removals and the insertions below: rows taken out and not
    // yet put back would be missing from a backup written there.
    for (const QVariant &v : objects) {
        CVScriptEvaluator::betweenObjects();
        // Each row of the list is checked before any is taken out, so one that may not go there
        // stops the move while all are still in place.
        if (CVScriptObject::fromVariant(v).kind() == CVScriptObject::Kind::Row)
            validateDestinationForMoveCommandSourceItem(*this, CVScriptObject::fromVariant(v));
    }
    // Moving the first two of four rows to the end starts with 4, falls to 3 and then 2 as they
    // are taken out, and puts them back at 2 and 3. Objects from another list, or from behind the
    // insertion point, leave the index alone.
    qsizetype index = destination.index;
    for (const QVariant &v : objects) {
        const CVScriptObject object = CVScriptObject::fromVariant(v);
        const auto place = object.isValid() ? CVScriptEvaluator::placeOfObject(object) : std::nullopt;
        const CVScriptClassDescription *desc = place ? CVScriptClassDescription::forObject(place->container) : nullptr;
        const CVScriptClassDescription::Element *element = desc ? desc->element(place->key) : nullptr;
        if (!element || !element->removeAtIndex)
            CVScriptErrors::raise(CVScriptErrors::GenericError, QStringLiteral("Can't move %1.").arg(describe(v)));
        // The index counts the list before the move.
        if (place->container == destination.container && place->key == destination.key && place->index < index)
            --index;
        element->removeAtIndex(place->container, place->index);
    }
    // Keeps the index within the destination as it is after the removals; the count itself is
    // allowed and means the end.
    index = std::clamp<qsizetype>(index, 0, destDesc->countOf(*destElement, destination.container));
    // The index grows with each insertion, so the objects end up side by side in the order given.
    for (const QVariant &v : objects)
        destElement->insertAtIndex(destination.container, v, index++);
    return objects.size() == 1 ? objects.first() : QVariant(objects);
}

QVariant CVScriptCommand::doDuplicate()
{
    const QVariant value = m_evaluatedReceivers;
    const QVariantList objects =
        value.metaType() == QMetaType::fromType<QVariantList>() ? value.toList() : QVariantList{value};
    QVariantList copies;
    std::optional<CVScriptEvaluator::InsertionPoint> destination;
    // Without a location, destination stays empty and each copy goes beside its own original.
    if (m_arguments.contains(QStringLiteral("ToLocation")))
        destination = toLocation(*this, "duplicate");
    for (const QVariant &v : objects) {
        CVScriptEvaluator::betweenObjects();
        const CVScriptObject object = CVScriptObject::fromVariant(v);
        // A plug-in is copied by its own method and has no insertion point, so it skips the rest
        // of the loop.
        if (object.kind() == CVScriptObject::Kind::XSLPlugin) {
            platform::Ref<CVXSLPlugin> copy = object.as<CVXSLPlugin>()->copyForScript();
            copies << CVScriptObject(CVScriptObject::Kind::XSLPlugin, copy.get()).toVariant();
            continue;
        }
        if (object.kind() != CVScriptObject::Kind::Row)
            CVScriptErrors::raise(CVScriptErrors::GenericError, QStringLiteral("Can't duplicate %1.").arg(describe(v)));
        std::optional<CVScriptEvaluator::InsertionPoint> point = destination;
        if (!point) {
            point = CVScriptEvaluator::placeOfObject(object);
            if (!point)
                CVScriptErrors::raise(CVScriptErrors::GenericError, QStringLiteral("Can't duplicate %1.").arg(describe(v)));
            // Directly behind the original: a row at 2 gets its copy at 3. The place is looked up
            // anew for each object, so copies already made are counted.
            ++point->index;
        }
        const CVScriptClassDescription *desc = CVScriptClassDescription::forObject(point->container);
        const CVScriptClassDescription::Element *element = desc ? desc->element(point->key) : nullptr;
        if (!element || !element->insertAtIndex)
            CVScriptErrors::raise(CVScriptErrors::GenericError,
                                  QStringLiteral("Can't put copies into the '%1' of a %2.")
                                      .arg(point->key, point->container.className()));
        // The list is given a placeholder that stands for the row, and the insertion makes the
        // copy from it. Only afterwards does target() give the new row for the result; without
        // one, the result gets no entry.
        auto placeholder = platform::make<CVItemCopyPlaceholder>(object.as<CVItem>());
        const CVScriptObject placeholderObject(CVScriptObject::Kind::Placeholder, placeholder.get());
        element->insertAtIndex(point->container, placeholderObject.toVariant(), point->index);
        // A shared destination moves on with each copy, so the copies keep the order of their
        // originals: the first at 5, the next at 6.
        if (destination)
            ++destination->index;
        if (auto *row = static_cast<CVItem *>(placeholder->target()))
            copies << CVScriptObject(CVScriptObject::Kind::Row, row).toVariant();
    }
    return copies.size() == 1 ? copies.first() : QVariant(copies);
}

// ---- Parameters

std::optional<QVariantList> CVScriptCommand::collectFlattenedParametersRequiringClass(std::optional<CVScriptObject::Kind> kind)
{
    // No direct parameter gives nullopt, which a caller can tell from an empty list that was
    // passed.
    if (!m_directParameter.isValid())
        return std::nullopt;
    const QVariantList given = m_directParameter.metaType() == QMetaType::fromType<QVariantList>()
                                   ? m_directParameter.toList()
                                   : QVariantList{m_directParameter};
    // Without a required kind everything passes; collectFlattenedStrings() relies on this and
    // makes its own test afterwards.
    auto test = [&](const QVariant &object) {
        if (!kind)
            return;
        if (CVScriptObject::fromVariant(object).kind() != *kind) {
            platform::log(QStringLiteral("'%1' command was passed %2; requires objects of class '%3'")
                              .arg(m_name, describe(object), CVScriptObject::classNameForKind(*kind)));
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       QStringLiteral("The '%1' command requires a list of rows, but was passed a %2")
                                           .arg(m_name, classNameOfValue(object)));
        }
    };
    QVariantList result;
    for (const QVariant &element : given) {
        QVariant value = element;
        if (CVScriptSpecifier::isSpecifier(element)) {
            const CVScriptSpecifier specifier = element.value<CVScriptSpecifier>();
            // A specifier that fails and one that gives no value are treated alike: the script
            // gets one general message, and the log names the specifier.
            try {
                value = CVScriptEvaluator::evaluate(specifier);
            } catch (const platform::Exception &) {
                value = QVariant();
            }
            if (!value.isValid()) {
                platform::log(QStringLiteral("Unable to resolve object specifier '%1' for command %2")
                                  .arg(specifier.toString(), m_name));
                platform::Exception::raise(
                    platform::Exception::InvalidArgumentException,
                    QStringLiteral("The '%1' command was unable to locate the indicated object.").arg(m_name));
            }
        }
        if (value.metaType() == QMetaType::fromType<QVariantList>()) {
            const QVariantList list = value.toList();
            // Tested from the last to the first, so with several wrong objects the message speaks
            // of the last one; the order of the result is not affected. Flattening goes one level
            // down here, so a list inside this list is tested as a single value.
            for (auto it = list.crbegin(); it != list.crend(); ++it)
                test(*it);
            result << list;
        } else {
            test(value);
            result << value;
        }
    }
    return result;
}

std::optional<QVariantList> CVScriptCommand::collectFlattenedStrings()
{
    std::optional<QVariantList> all = collectFlattenedParametersRequiringClass(std::nullopt);
    if (!all)
        return all;
    for (const QVariant &v : *all) {
        // The type must be a string already: a number is refused, not converted, and the first
        // such value ends the command.
        if (v.metaType() != QMetaType::fromType<QString>()) {
            platform::log(QStringLiteral("'%1' command was passed %2; requires objects of class 'string'").arg(m_name, describe(v)));
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       QStringLiteral("The '%1' command requires a list of rows, but was passed a %2")
                                           .arg(m_name, classNameOfValue(v)));
        }
    }
    return all;
}

CVDocument *CVScriptCommand::documentOfObject(const CVScriptObject &object)
{
    // The dynamic_cast gives null for a missing document as well as for one of another class, so
    // callers have a single failure to test. A member finds its document through its list and the
    // list's column, and gives null when either is absent.
    switch (object.kind()) {
    case CVScriptObject::Kind::Document:
        return object.as<CVDocument>();
    case CVScriptObject::Kind::Row:
        return dynamic_cast<CVDocument *>(object.as<CVItem>()->document());
    case CVScriptObject::Kind::Column:
        return dynamic_cast<CVDocument *>(object.as<CVColumn>()->document());
    case CVScriptObject::Kind::Cell:
        return dynamic_cast<CVDocument *>(object.as<CVCell>()->column()->document());
    case CVScriptObject::Kind::Member: {
        CVEnumeration *list = object.as<CVEnumerationMember>()->enumeration();
        return list && list->column() ? dynamic_cast<CVDocument *>(list->column()->document()) : nullptr;
    }
    default:
        return nullptr;
    }
}

// Groups stand in the order in which their documents first appear, and each keeps the order of its
// objects. Objects a1, b1, a2 of documents A and B give A with a1 and a2, then B with b1. One
// object without a document fails the whole call.
std::vector<std::pair<CVDocument *, QVariantList>> CVScriptCommand::groupObjectsByDocument(const QVariantList &objects)
{
    std::vector<std::pair<CVDocument *, QVariantList>> groups;
    for (const QVariant &v : objects) {
        CVDocument *document = documentOfObject(CVScriptObject::fromVariant(v));
        if (!document) {
            platform::log(QStringLiteral("Unable to find the document of %1 for command %2").arg(describe(v), m_name));
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       QStringLiteral("The select command was unable to locate document for the object."));
        }
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == document; });
        if (it == groups.end())
            groups.emplace_back(document, QVariantList{v});
        else
            it->second << v;
    }
    return groups;
}

QString CVScriptCommand::classNameOfValue(const QVariant &value)
{
    // Objects and null are asked for first, because the switch below knows plain value types only.
    // A type it does not list is shown under Qt's own name.
    if (CVScriptObject::isObject(value))
        return CVScriptObject::fromVariant(value).className();
    if (CVScriptObject::isNull(value) || !value.isValid())
        return QStringLiteral("missing value");
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return QStringLiteral("string");
    case QMetaType::Bool:
        return QStringLiteral("boolean");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QStringLiteral("integer");
    case QMetaType::Double:
        return QStringLiteral("real");
    case QMetaType::QVariantList:
        return QStringLiteral("list");
    case QMetaType::QVariantMap:
        return QStringLiteral("record");
    case QMetaType::QColor:
        return QStringLiteral("color");
    case QMetaType::QDateTime:
        return QStringLiteral("date");
    default:
        return QString::fromLatin1(value.typeName());
    }
}

// ---- Moves the application performs itself

bool CVScriptCommand::_executeMoveColumnCommand(const CVScriptObject &object)
{
    CVColumn *column = object.as<CVColumn>();
    const CVScriptEvaluator::InsertionPoint point = toLocation(*this, "move");
    CVOutline *outline = column->outline();
    // The destination must be the document that owns the column's outline; a column without an
    // outline is refused with the same message.
    if (point.container.kind() != CVScriptObject::Kind::Document || !outline
        || point.container.as<CVDocument>() != dynamic_cast<CVDocument *>(outline->document()))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Attempted to move a column out of its document"));
    if (point.key != QLatin1String("columns"))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Attempted to move a column to a non-column destination"));
    qsizetype target = point.index;
    // The insertion point counts the column itself, the final index does not: a column at 1 moved
    // to point 3 ends at 2, one at 3 moved to point 1 ends at 1. Compared as unsigned, a negative
    // index becomes very large and leaves the target unchanged.
    if (quint64(outline->indexOfColumn(column)) < quint64(target))
        --target;
    outline->moveColumnToIndex(column, target);
    return true;
}

bool CVScriptCommand::_executeMoveEnumerationMemberCommand(const CVScriptObject &object)
{
    CVEnumerationMember *member = object.as<CVEnumerationMember>();
    const CVScriptEvaluator::InsertionPoint point = toLocation(*this, "move");
    CVEnumeration *list = member->enumeration();
    // A member belongs to its column's list, so another column is refused even within the same
    // document.
    if (point.container.kind() != CVScriptObject::Kind::Column || !list || point.container.as<CVColumn>() != list->column())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Attempted to move an enumeration out of its column"));
    if (point.key != QLatin1String("scriptEnumerations"))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Attempted to move an enumeration to a non-enumeration destination"));
    const qsizetype current = list->indexOfMember(member);
    // The script index counts from 1, in the list as it is after the move. A member at 3 moved to
    // point 1 gets script index 2; one at 0 moved to point 3 gets 3, since taking it out closes
    // the gap in front of the point.
    CVEnumerationMemberScriptability::setScriptIndex(member, current >= point.index ? point.index + 1 : point.index);
    return true;
}

bool CVScriptCommand::_executeMoveNamedStyleCommand(const CVScriptObject &object)
{
    // The object is read as the base class VSStyle and cast down; the cast holds because
    // executeCommand() comes here for Kind::NamedStyle only.
    auto *style = static_cast<VSNamedStyle *>(object.as<VSStyle>());
    const CVScriptEvaluator::InsertionPoint point = toLocation(*this, "move");
    VSNamedStyleList *list = style->namedStyleList();
    // A style knows its outline only through its list and that list's context. When a link is
    // missing, outline is null and the move is refused as one out of the document.
    auto *outline = list && list->context() ? dynamic_cast<CVOutline *>(list->context()->owner()) : nullptr;
    if (point.container.kind() != CVScriptObject::Kind::Document || !outline
        || point.container.as<CVDocument>() != dynamic_cast<CVDocument *>(outline->document()))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Attempted to move a named style out of its document"));
    if (point.key != QLatin1String("namedStyles"))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Attempted to move an named style to a non-named style destination"));
    list->moveNamedStyleToIndex(style, int(point.index));
    return true;
}

bool CVScriptCommand::_executeMoveItemCommand(const CVScriptObject &row)
{
    // Raises when the destination will not do; returning false leaves the move itself to doMove().
    validateDestinationForMoveCommandSourceItem(*this, row);
    return false;
}

// Refuses a destination that is not the children of a row in the same outline, outside the moved
// row itself. It resolves the location afresh at each call, so it can run before the arguments are
// evaluated as well as for each row in doMove(). Nothing is changed here.
void CVScriptCommand::validateDestinationForMoveCommandSourceItem(CVScriptCommand &command, const CVScriptObject &object)
{
    CVItem *source = object.as<CVItem>();
    const QVariant location = command.arguments().value(QStringLiteral("ToLocation"));
    if (!location.isValid())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("No 'ToLocation' in 'move row' script command"));
    if (!CVScriptLocation::isLocation(location))
        platform::Exception::raise(
            platform::Exception::InvalidArgumentException,
            QStringLiteral("'ToLocation' should be a location (the beginning or end of a list, or before or after an object), but is: %1").arg(describe(location)));
    CVScriptEvaluator::InsertionPoint point;
    // The resolver's own error is replaced by one that shows the destination as the script wrote
    // it.
    try {
        point = CVScriptEvaluator::resolveLocation(location.value<CVScriptLocation>());
    } catch (const platform::Exception &) {
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Unable to resolve move command destination specifier %1").arg(describe(location)));
    }
    if (point.key != QLatin1String("children"))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Attemped move operation on non-editable '%1' relationship").arg(point.key));
    CVScriptObject container = point.container;
    // A document stands for its root row, so the tests below have only rows to deal with.
    if (container.kind() == CVScriptObject::Kind::Document)
        container = CVScriptObject(CVScriptObject::Kind::Row, container.as<CVDocument>()->outline()->rootItem());
    if (container.kind() != CVScriptObject::Kind::Row)
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Attempted to move a row to a non-row container (%1)").arg(container.className()));
    CVItem *destination = container.as<CVItem>();
    // Moved below one of its own descendants, a row would be taken out together with its new
    // parent and the branch would hang from nothing in the outline.
    if (destination == source || destination->isDescendantOfItem(source))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Attempted to move a row to be a descendant of itself"));
    if (destination->outline() != source->outline())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Attempted to move a row out of its document"));
}

// ---- The undo-group timer

void CVScriptCommand::armUndoGroupTimer()
{
    PendingTimer &state = pending();
    // Until the timer fires, the documents' undo managers keep one group open
    // across events, so the whole burst is one step.
    if (platform::DocumentController *controller = platform::DocumentController::shared()) {
        for (const auto &document : controller->documents()) {
            platform::UndoManager *um = document->undoManager();
            // A manager with event grouping already off is either held since an earlier command of
            // the burst or was off for a reason of its own. Listed again in the second case, it
            // would wrongly be switched on when the burst ends.
            if (!um || !um->groupsByEvent())
                continue;
            um->setGroupsByEvent(false);
            state.heldManagers.emplace_back(um);
        }
    }
    endBurstOnUserInput();
    // Each command starts the delay over, so the burst lasts until UndoGroupDelay has passed
    // without another command.
    if (state.timer)
        state.timer->stop();
    state.timer = platform::TimerSource::shared().createTimer();
    state.timer->start(UndoGroupDelay, false, closeBurst);
}

bool CVScriptCommand::hasPendingUndoGroupTimer()
{
    // False as well after the timer has fired or a key or click has stopped it.
    return pending().timer && pending().timer->isActive();
}

// Drops the timer, so closeBurst() no longer comes, and gives event grouping back. Unlike
// closeBurst() it ends no open undo groups; a caller that needs them closed must see to that
// itself.
void CVScriptCommand::invalidatePendingUndoGroupTimer()
{
    pending().timer.reset();
    releaseHeldManagers();
}
