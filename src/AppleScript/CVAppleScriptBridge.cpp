#include "AppleScript/CVAppleScriptBridge.h"

#include "AppleScript/CVScriptClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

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

platform::AppleScript::Executor CVAppleScriptBridge::executor(QDBusConnection connection)
{
    return [connection](const QString &, const QString &command,
                        QVariantMap *errorInfo) -> std::optional<platform::AppleEventDescriptor> {
        auto fail = [errorInfo](const QString &message, int number) -> std::optional<platform::AppleEventDescriptor> {
            if (errorInfo)
                *errorInfo = {{platform::AppleScript::ErrorMessage, message},
                              {platform::AppleScript::ErrorNumber, number}};
            return std::nullopt;
        };
        const QString key = propertyKeyForPhrase(command);
        if (key.isEmpty())
            return fail(QStringLiteral("Expected a property name but found \u201C%1\u201D.").arg(command), -2741);
        const CVScriptClient::Outcome outcome = CVScriptClient::call(QStringLiteral("get"), key, QString(), connection);
        if (outcome.status != 0) {
            // Script errors come as "<number>: <text>".
            const qsizetype colon = outcome.output.indexOf(QLatin1String(": "));
            bool numbered = false;
            const int number = colon > 0 ? outcome.output.left(colon).toInt(&numbered) : 0;
            return numbered ? fail(outcome.output.mid(colon + 2), number) : fail(outcome.output, -600);
        }
        // The reply is a bare JSON value; an array around it makes it a document.
        QJsonParseError error;
        const QJsonDocument reply = QJsonDocument::fromJson('[' + outcome.output.toUtf8() + ']', &error);
        if (error.error != QJsonParseError::NoError || reply.array().size() != 1)
            return fail(QStringLiteral("The reply could not be read."), -1700);
        return platform::AppleEventDescriptor::fromVariant(reply.array().first().toVariant());
    };
}
