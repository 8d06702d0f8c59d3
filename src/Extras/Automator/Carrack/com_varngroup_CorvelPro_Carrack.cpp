/*
 * Fetches the document types Corvel can write by running a short AppleScript, and turns the reply
 * into property-list values sorted by display name. typeDescriptions drives it all: it answers
 * from the cache if it can, otherwise launches the application, runs the script, converts the
 * reply with _createPropertyListFromAE and stores the sorted list. The cache and the launcher are
 * statics shared by all instances. The failure exits leave the cache empty, so the next call asks
 * again.
 */
#include "Extras/Automator/Carrack/com_varngroup_CorvelPro_Carrack.h"

#include "AppleScript/CVAppleScriptBridge.h"
#include "Platform/Foundation/AppleEventDescriptor.h"
#include "Platform/Foundation/AppleScript.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <QCollator>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace {

const char *const OperationName = "-[com_varngroup_CorvelPro_Carrack typeDescriptions]";

// An invalid variant means that no list is held yet. An empty list is a valid variant, so it
// counts as an answer and is not asked for again.
QVariant &cache()
{
    static QVariant list;
    return list;
}

// The program behind the application's name on this system.
void launchByName(const QString &)
{
    // The name passed in is not used. When the search path has no such program nothing is started,
    // and typeDescriptions goes on to run its script all the same.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("corvel"));
    if (!program.isEmpty())
        QProcess::startDetached(program, {});
}

com_varngroup_CorvelPro_Carrack::Launcher &launcher()
{
    static com_varngroup_CorvelPro_Carrack::Launcher shared = launchByName;
    return shared;
}

QString typeCode(platform::FourCharCode code)
{
    // Pads to eight hexadecimal digits, so a code of 0x2A is written as 0x0000002a.
    return QStringLiteral("0x%1").arg(code, 8, 16, QLatin1Char('0'));
}

} // namespace

QString appName()
{
    static const QString name = QStringLiteral("Corvel Professional");
    return name;
}

QVariant _createPropertyListFromAE(const platform::AppleEventDescriptor &descriptor)
{
    using platform::fourCharCode;
    const platform::FourCharCode type = descriptor.descriptorType();
    static const platform::FourCharCode strings[] = {fourCharCode("TEXT"), fourCharCode("cstr"), fourCharCode("encs"),
                                                     fourCharCode("pstr"), fourCharCode("sutx"), fourCharCode("ut16"),
                                                     fourCharCode("utf8"), fourCharCode("utxt")};
    if (std::find(std::begin(strings), std::end(strings), type) != std::end(strings))
        return QVariant(descriptor.stringValue());
    if (type == fourCharCode("list")) {
        QVariantList items;
        // Descriptor items count from 1. An item that has no property-list value is left out, so
        // the result can be shorter than the descriptor's list.
        for (int i = 1; i <= descriptor.numberOfItems(); ++i) {
            const QVariant item = _createPropertyListFromAE(descriptor.descriptorAtIndex(i));
            if (item.isValid())
                items.append(item);
        }
        return items;
    }
    // A valid variant holding a null pointer, unlike the invalid one that reports failure: it
    // passes the isValid tests of the list and record branches and keeps its place there.
    if (type == fourCharCode("msng"))
        return QVariant::fromValue(nullptr);
    if (type == fourCharCode("reco")) {
        if (!descriptor.hasKeyword(fourCharCode("usrf"))) {
            platform::log(QStringLiteral("%1: Ignoring record with missing user record fields")
                              .arg(QLatin1String("_createPropertyListFromAE")));
            return QVariant();
        }
        const platform::AppleEventDescriptor fields = descriptor.descriptorForKeyword(fourCharCode("usrf"));
        platform::PropertyListDictionary dictionary;
        // The fields alternate key and value. With five items the pairs start at 1 and 3; at 5 the
        // test 6 <= 5 fails, so a last key without a value is ignored.
        for (int i = 1; i + 1 <= fields.numberOfItems(); i += 2) {
            const QVariant key = _createPropertyListFromAE(fields.descriptorAtIndex(i));
            const QVariant value = _createPropertyListFromAE(fields.descriptorAtIndex(i + 1));
            if (key.isValid() && value.isValid())
                dictionary.insert(key.toString(), value);
        }
        return QVariant::fromValue(dictionary);
    }
    platform::log(QStringLiteral("%1: Unable to convert descriptor with type %2 to property list represenation")
                      .arg(QLatin1String("_createPropertyListFromAE"), typeCode(type)));
    return QVariant();
}

bool _compareByDisplayName(const QVariant &a, const QVariant &b)
{
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const auto name = [](const QVariant &v) {
        return v.value<platform::PropertyListDictionary>().value(QStringLiteral("displayName")).toString();
    };
    return collator.compare(name(a), name(b)) < 0;
}

QVariant com_varngroup_CorvelPro_Carrack::typeDescriptions()
{
    if (cache().isValid())
        return cache();
    // An empty function given to setLauncher skips the launch; the script runs either way.
    if (launcher())
        launcher()(appName());
    const QString source = QStringLiteral("tell application \"%1\"\n  writable document types\nend\n").arg(appName());
    const std::optional<platform::AppleScript> script = platform::AppleScript::createWithSource(source);
    if (!script) {
        platform::log(QStringLiteral("%1: Unable to create NSAppleScript from source '%2'")
                          .arg(QLatin1String(OperationName), source));
        return QVariant();
    }
    // Without an executor of the host's own, the script goes to Corvel over the session bus.
    if (!platform::AppleScript::hasExecutor())
        platform::AppleScript::setExecutor(CVAppleScriptBridge::executor());
    QVariantMap error;
    const std::optional<platform::AppleEventDescriptor> reply = script->executeAndReturnError(&error);
    if (!reply) {
        platform::log(QStringLiteral("%1: Error running script: %2\n%3")
                          .arg(QLatin1String(OperationName), platform::PropertyListSerialization::descriptionOfPropertyList(error),
                               source));
        return QVariant();
    }
    // Has to come before the conversion, which would turn a missing value into a valid variant;
    // its toList would be empty, and that empty list would be cached as the answer.
    if (reply->descriptorType() == platform::fourCharCode("msng")) {
        platform::log(QStringLiteral("%1: Query for writable document types returned missing value")
                          .arg(QLatin1String(OperationName)));
        return QVariant();
    }
    QVariantList sorted = _createPropertyListFromAE(*reply).toList();
    // Names that differ only in case compare as equal, and the stable sort leaves those in the
    // order of the reply.
    std::stable_sort(sorted.begin(), sorted.end(), _compareByDisplayName);
    cache() = sorted;
    return cache();
}

com_varngroup_CorvelPro_Carrack::Launcher com_varngroup_CorvelPro_Carrack::setLauncher(Launcher replacement)
{
    // The old launcher is moved out before the new one takes its place, so the caller can put it
    // back later.
    Launcher previous = std::move(launcher());
    launcher() = std::move(replacement);
    return previous;
}

void com_varngroup_CorvelPro_Carrack::resetCache()
{
    cache() = QVariant();
}
