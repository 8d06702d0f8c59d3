/*
 * Files typed clipboard data into a named clippings file, on behalf of callers on D-Bus. The
 * receiving side registers an object and a name on the bus, filters what arrives down to the types
 * a clipping can be made from, and hands it to the filer given at construction; failures go back
 * as named D-Bus errors. The sending side is static and needs no service object: clipboardData
 * gathers the clipboard, and sendToRunningService passes it to whichever process owns the name.
 * Both sides keep to the same MaximumBytes limit.
 */
#include "Application/CVClippingsService.h"

#include "Application/CVClippingsServiceAdaptor.h"
#include "Editing/CVOutlinePasteboard.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>

const QString CVClippingsService::serviceName = QStringLiteral("com.varngroup.CorvelPro3-ServiceProvider-Hack-Hack-Hack");
const QString CVClippingsService::objectPath = QStringLiteral("/com/varngroup/Corvel/ServiceProvider");
const QString CVClippingsService::interfaceName = QStringLiteral("com.varngroup.Corvel.ServiceProvider");

namespace {

// Every type a clipping can be made from.
QStringList readableTypes()
{
    // The order matters to clipboardData, which fills its size limit from the front: outline types
    // get in before the styled text ones.
    QStringList types = CVOutlinePasteboard::itemPastingTypes();
    for (const QString &type : VSStyledTextStorage::readablePasteboardTypes())
        if (!types.contains(type))
            types.append(type);
    return types;
}

// Qt can marshal the map only after its type is registered. The sending side calls this too, since
// it may run in a process that never constructs the service.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QByteArray>>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

QString CVClippingsService::errorName(Result result)
{
    switch (result) {
    case Result::Filed:
        return QString();
    case Result::NoUsableType:
        return QStringLiteral("com.varngroup.Corvel.Error.NoUsableType");
    case Result::UnknownClippingFile:
        return QStringLiteral("com.varngroup.Corvel.Error.UnknownClippingFile");
    case Result::CannotOpen:
        return QStringLiteral("com.varngroup.Corvel.Error.CannotOpen");
    case Result::TooLarge:
        return QStringLiteral("com.varngroup.Corvel.Error.TooLarge");
    }
    return QString();
}

// QDBusConnection has no default constructor, so the member starts under a mere name until
// registerOnBus stores the real connection. The adaptor is a child object, deleted with the
// service, and must exist before the object is exported.
CVClippingsService::CVClippingsService(Filer filer, QObject *parent) : QObject(parent), m_filer(std::move(filer)), m_connection(QStringLiteral("none"))
{
    registerTypes();
    new CVClippingsServiceAdaptor(this);
}

CVClippingsService::~CVClippingsService()
{
    if (m_registered) {
        m_connection.unregisterObject(objectPath);
        m_connection.unregisterService(serviceName);
    }
}

bool CVClippingsService::registerOnBus(QDBusConnection connection)
{
    if (m_registered)
        return true;
    if (!connection.isConnected() || !connection.interface())
        return false;
    // The object goes first, so a caller that sees the name on the bus finds something behind it.
    // If the name is then refused, the object is withdrawn again and m_registered stays false,
    // which leaves a later attempt possible.
    bool ok = connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors);
    if (ok) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = connection.interface()->registerService(
            serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        ok = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
        if (!ok)
            connection.unregisterObject(objectPath);
    }
    if (!ok) {
        platform::log(QStringLiteral("Unable to register service provider root; maybe another copy of the application is running already?"));
        return false;
    }
    m_connection = connection;
    m_registered = true;
    return true;
}

CVClippingsService::Result CVClippingsService::invoke(const TypedData &data, const QString &clippingFileName)
{
    const QStringList known = readableTypes();
    TypedData kept;
    qsizetype total = 0;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        // Counts every offered type, even ones dropped below, and two bytes for each UTF-16 unit
        // of the type's name. An oversized offer is refused whole before the filer sees any of it.
        total += it.key().size() * 2 + it.value().size();
        if (total > MaximumBytes)
            return Result::TooLarge;
        if (known.contains(it.key()))
            kept.insert(it.key(), it.value());
    }
    if (kept.isEmpty())
        return Result::NoUsableType;
    // An exception from the filer must not travel up into Qt's D-Bus dispatch; the caller gets
    // CannotOpen instead.
    try {
        return m_filer ? m_filer(kept, clippingFileName) : Result::CannotOpen;
    } catch (const std::exception &e) {
        platform::log(QStringLiteral("Exception while invoking jot service: %1").arg(QString::fromUtf8(e.what())));
        return Result::CannotOpen;
    }
}

void CVClippingsService::invokeService(const TypedData &data, const QString &userData, const QDBusMessage &message)
{
    const Result result = invoke(data, userData);
    if (result == Result::Filed)
        return;
    // Stops Qt from sending its automatic success reply, so that the error below is the one answer
    // to the call. A filed clipping returned earlier and keeps the automatic reply.
    message.setDelayedReply(true);
    const QString text = result == Result::UnknownClippingFile ? QStringLiteral("No clippings file is named \"%1\"").arg(userData)
                         : result == Result::CannotOpen        ? QStringLiteral("The clippings file \"%1\" cannot be opened").arg(userData)
                         : result == Result::TooLarge          ? QStringLiteral("The clipping is larger than 64 MiB")
                                                               : QStringLiteral("Nothing offered can be filed as a clipping");
    m_connection.send(message.createErrorReply(errorName(result), text));
}

bool CVClippingsService::sendToRunningService(const TypedData &data, const QString &clippingFileName, QString *error,
                                              bool *unavailable, QDBusConnection connection)
{
    registerTypes();
    if (unavailable)
        *unavailable = false;
    if (!connection.isConnected() || !connection.interface() ||
        !connection.interface()->isServiceRegistered(serviceName).value()) {
        // Set only when no service can be reached, so the caller can tell that from a running
        // service that refused the clipping.
        if (unavailable)
            *unavailable = true;
        if (error)
            *error = QStringLiteral("Corvel's clippings service is not running");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("InvokeService"));
    call << QVariant::fromValue(data) << clippingFileName;
    // Blocks the calling thread until the service answers, for at most 60 seconds; a timeout comes
    // back as an error message like any refusal.
    const QDBusMessage reply = connection.call(call, QDBus::Block, 60000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error)
            *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return false;
    }
    return true;
}

CVClippingsService::TypedData CVClippingsService::clipboardData()
{
    TypedData data;
    platform::Pasteboard *clipboard = platform::Pasteboard::generalPasteboard();
    const QStringList offered = clipboard->types();
    qsizetype total = 0;
    for (const QString &type : readableTypes()) {
        if (!offered.contains(type))
            continue;
        const QByteArray bytes = clipboard->dataForType(type);
        // A type that would pass the limit is skipped rather than ending the loop, so smaller ones
        // after it still fit: under 64 MiB, offers of 40, 30 and 10 MiB keep the first and third.
        if (bytes.isEmpty() || total + bytes.size() > MaximumBytes)
            continue;
        total += bytes.size();
        data.insert(type, bytes);
    }
    return data;
}
