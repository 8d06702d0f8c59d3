/*
 * Turns script lines into calls over D-Bus and the JSON replies into descriptors. runScript hands
 * the lines one after another to runLine, which tries each as a property phrase first and as a
 * command line second. A command's placeholders are filled from the RunState before the call goes
 * out, and its reply is added there for later lines to refer to. A failure travels up as an empty
 * optional, with its text and number in the caller's error map, and ends the script at that line.
 * The executor takes the same path for a single line, with an empty state.
 */
#include "AppleScript/CVAppleScriptBridge.h"

#include "AppleScript/CVScriptClient.h"
#include "AppleScript/CVScriptValueCoding.h"
#include "Platform/Foundation/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

constexpr qsizetype MaximumScriptSize = 64 * 1024;
constexpr int MaximumPlaceholderDepth = 32;

// Lives for one run of a script. Replies to property phrases are not kept in the results, so they
// do not shift the numbers that {"result": N} counts by.
struct RunState {
    QVariantMap parameters;
    QList<QJsonValue> results; // of the command lines so far
};

// The returned value is empty in either case, so a caller can return it directly; call() has
// another return type and uses this just to fill the map. A null errorInfo is allowed.
std::optional<platform::AppleEventDescriptor> fail(QVariantMap *errorInfo, const QString &message, int number)
{
    if (errorInfo)
        *errorInfo = {{platform::AppleScript::ErrorMessage, message}, {platform::AppleScript::ErrorNumber, number}};
    return std::nullopt;
}

bool isComment(const QString &line)
{
    return line.trimmed().startsWith(QLatin1String("--"));
}

// The placeholders of the parsed arguments replaced by their values.
std::optional<QJsonValue> substitute(const QJsonValue &value, const RunState &state, QString *error, int depth = 0)
{
    // Bounds the recursion. The arguments themselves are depth 0, so a value at depth 32 still
    // passes and one at 33 is refused.
    if (depth > MaximumPlaceholderDepth) {
        *error = QStringLiteral("The arguments are nested too deeply.");
        return std::nullopt;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &each : value.toArray()) {
            std::optional<QJsonValue> v = substitute(each, state, error, depth + 1);
            if (!v)
                return std::nullopt;
            out.append(*v);
        }
        return QJsonValue(out);
    }
    if (!value.isObject())
        return value;
    const QJsonObject object = value.toObject();
    // A placeholder is an object with this one key; with a second key beside it, it is copied as
    // ordinary data. The value put in is returned without another pass, so a parameter that itself
    // holds {"result": 1} stays as it is.
    if (object.size() == 1 && object.contains(QLatin1String("parameter"))) {
        const QString name = object.value(QLatin1String("parameter")).toString();
        if (!state.parameters.contains(name)) {
            *error = QStringLiteral("The script needs the parameter \u201C%1\u201D.").arg(name);
            return std::nullopt;
        }
        return QJsonValue::fromVariant(state.parameters.value(name));
    }
    if (object.size() == 1 && object.contains(QLatin1String("result"))) {
        const QJsonValue n = object.value(QLatin1String("result"));
        // Numbers start at 1 and the list at 0, so {"result": 2} reads results.at(1). Text or a
        // fraction such as 1.5 becomes 0 here and is refused by the range check, as is a number
        // past the replies so far.
        const int index = n.isDouble() ? n.toInt(0) : 0;
        if (index < 1 || index > state.results.size()) {
            *error = QStringLiteral("No command line %1 has answered yet.").arg(n.toVariant().toString());
            return std::nullopt;
        }
        return state.results.at(index - 1);
    }
    QJsonObject out;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        std::optional<QJsonValue> v = substitute(it.value(), state, error, depth + 1);
        if (!v)
            return std::nullopt;
        out.insert(it.key(), *v);
    }
    return QJsonValue(out);
}

// One call over the bus; the reply as JSON, or nothing and the error information.
std::optional<QJsonValue> call(const QString &command, const QString &target, const QByteArray &arguments,
                               QDBusConnection connection, QVariantMap *errorInfo)
{
    const CVScriptClient::Outcome outcome = CVScriptClient::call(command, target, QString::fromUtf8(arguments), connection);
    if (outcome.status != 0) {
        // Script errors come as "<number>: <text>".
        const qsizetype colon = outcome.output.indexOf(QLatin1String(": "));
        bool numbered = false;
        // "-1728: No such row" gives the number -1728 and the text after the colon and space.
        // Where the part before the colon is no integer, as in "Error: no", the whole output
        // becomes the message with the number -600.
        const int number = colon > 0 ? outcome.output.left(colon).toInt(&numbered) : 0;
        numbered ? fail(errorInfo, outcome.output.mid(colon + 2), number) : fail(errorInfo, outcome.output, -600);
        return std::nullopt;
    }
    // The reply is a bare JSON value; an array around it makes it a document.
    QJsonParseError error;
    const QJsonDocument reply = QJsonDocument::fromJson('[' + outcome.output.toUtf8() + ']', &error);
    // The size check catches what the added brackets would let through: an empty reply parses as
    // no values, and "1, 2" as two.
    if (error.error != QJsonParseError::NoError || reply.array().size() != 1) {
        fail(errorInfo, QStringLiteral("The reply could not be read."), -1700);
        return std::nullopt;
    }
    return reply.array().first();
}

std::optional<platform::AppleEventDescriptor> runLine(const QString &line, RunState &state, QDBusConnection connection,
                                                      QVariantMap *errorInfo)
{
    if (isComment(line) || line.trimmed().isEmpty())
        return platform::AppleEventDescriptor::nullDescriptor();
    // Phrases come first, so a line of plain words, even a single one, is a property read. A line
    // needs a quoted target or arguments to get on to parseCommandLine.
    const QString key = CVAppleScriptBridge::propertyKeyForPhrase(line);
    if (!key.isEmpty()) {
        const std::optional<QJsonValue> reply = call(QStringLiteral("get"), key, QByteArray(), connection, errorInfo);
        if (!reply)
            return std::nullopt;
        return platform::AppleEventDescriptor::fromVariant(reply->toVariant());
    }
    QString error;
    const std::optional<CVAppleScriptBridge::CommandLine> command = CVAppleScriptBridge::parseCommandLine(line, &error);
    if (!command)
        return fail(errorInfo, error, -2741);
    QByteArray arguments;
    if (!command->arguments.isUndefined()) {
        const std::optional<QJsonValue> filled = substitute(command->arguments, state, &error);
        if (!filled)
            return fail(errorInfo, error, -1701);
        arguments = QJsonDocument(filled->toObject()).toJson(QJsonDocument::Compact);
        // Measured again after the placeholders are filled, in UTF-8 bytes, since parameters and
        // earlier replies can make the arguments far longer than the line was.
        if (arguments.size() > CVScriptValueCoding::MaximumLength)
            return fail(errorInfo, QStringLiteral("The arguments are too long."), -1700);
    }
    const std::optional<QJsonValue> reply = call(command->command, command->target, arguments, connection, errorInfo);
    if (!reply)
        return std::nullopt;
    // Reached after a successful reply alone, so the Nth entry belongs to the Nth command line.
    state.results << *reply;
    return platform::AppleEventDescriptor::fromVariant(reply->toVariant());
}

} // namespace

// Spaces are collapsed and the case is set anew: "Ordered  DOCUMENTS" gives orderedDocuments. A
// digit, quote or other sign anywhere makes the result empty.
QString CVAppleScriptBridge::propertyKeyForPhrase(const QString &phrase)
{
    static const QRegularExpression words(QStringLiteral("^[A-Za-z]+( [A-Za-z]+)*$"));
    const QString simplified = phrase.simplified();
    if (!words.match(simplified).hasMatch())
        return QString();
    QString key;
    for (const QString &word : simplified.split(QLatin1Char(' ')))
        key += key.isEmpty() ? word.toLower() : word.left(1).toUpper() + word.mid(1).toLower();
    return key;
}

// Reads from left to right with one position: the command, an optional target, then the rest as
// arguments. The error pointer may be null.
std::optional<CVAppleScriptBridge::CommandLine> CVAppleScriptBridge::parseCommandLine(const QString &line, QString *error)
{
    auto refuse = [error](const QString &why) -> std::optional<CommandLine> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString text = line.trimmed();
    if (text.size() > CVScriptValueCoding::MaximumLength)
        return refuse(QStringLiteral("The line is too long."));
    qsizetype pos = 0;
    // The command ends at the first character that is not an ASCII letter, so no space is needed
    // before a quote or brace.
    while (pos < text.size() && ((text.at(pos) >= u'a' && text.at(pos) <= u'z') || (text.at(pos) >= u'A' && text.at(pos) <= u'Z')))
        ++pos;
    CommandLine result;
    result.command = text.left(pos);
    if (result.command.isEmpty())
        return refuse(QStringLiteral("Expected a command but found \u201C%1\u201D.").arg(text.left(40)));
    auto skipSpaces = [&] {
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
    };
    skipSpaces();
    if (pos < text.size() && text.at(pos) == u'"') {
        // The target: one JSON string.
        qsizetype end = pos + 1;
        // A backslash skips the character after it, so the quote in "a\"b" does not end the
        // target. A backslash at the very end carries end past the text, which the check below
        // also takes as unclosed.
        while (end < text.size() && text.at(end) != u'"')
            end += text.at(end) == u'\\' ? 2 : 1;
        if (end >= text.size())
            return refuse(QStringLiteral("The target's quotes are not closed."));
        QJsonParseError parseError;
        const QJsonDocument quoted = QJsonDocument::fromJson('[' + text.mid(pos, end + 1 - pos).toUtf8() + ']', &parseError);
        if (parseError.error != QJsonParseError::NoError || !quoted.array().first().isString())
            return refuse(QStringLiteral("The target is not a quoted specifier."));
        result.target = quoted.array().first().toString();
        pos = end + 1;
        skipSpaces();
    }
    // With nothing left, the arguments stay undefined, which runLine sends as empty bytes and not
    // as an empty object.
    if (pos < text.size()) {
        QJsonParseError parseError;
        const QJsonDocument arguments = QJsonDocument::fromJson(text.mid(pos).toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !arguments.isObject())
            return refuse(QStringLiteral("Expected the arguments as one JSON object after \u201C%1\u201D.").arg(result.command));
        result.arguments = arguments.object();
    }
    return result;
}

platform::AppleScript::Executor CVAppleScriptBridge::executor(QDBusConnection connection)
{
    return [connection](const QString &, const QString &command,
                        QVariantMap *errorInfo) -> std::optional<platform::AppleEventDescriptor> {
        // A new state for each call: a line run this way has no parameters and no earlier replies
        // to name.
        RunState none;
        return runLine(command, none, connection, errorInfo);
    };
}

std::optional<platform::AppleEventDescriptor> CVAppleScriptBridge::runScript(const platform::AppleScript &script,
                                                                             const QVariantMap &parameters,
                                                                             QVariantMap *errorInfo, QDBusConnection connection)
{
    RunState state{parameters, {}};
    std::optional<platform::AppleEventDescriptor> reply = platform::AppleEventDescriptor::nullDescriptor();
    for (const QString &line : script.commands()) {
        // Skipped here because runLine answers a comment with the null descriptor, which would
        // replace the reply of the line before it.
        if (isComment(line))
            continue;
        reply = runLine(line, state, connection, errorInfo);
        if (!reply)
            return std::nullopt;
    }
    return reply;
}

std::optional<platform::AppleScript> CVAppleScriptBridge::actionScript(const QString &bundleIdentifier)
{
    platform::ResourceBundle *bundle = platform::ResourceBundle::bundleWithIdentifier(bundleIdentifier);
    if (!bundle)
        return std::nullopt;
    QFile file(QDir(bundle->bundlePath()).filePath(QStringLiteral("Resources/main.applescript")));
    // The size is checked before anything is read, so an oversized script is never loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaximumScriptSize)
        return std::nullopt;
    return platform::AppleScript::createWithSource(QString::fromUtf8(file.readAll()));
}
