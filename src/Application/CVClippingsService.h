#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QDBusMessage;

// The clippings service on the session bus: other programs (and
// `corvel --clip NAME`) hand over their selection, keyed by our pasteboard
// type names, and name the clippings file it goes to. Only InvokeService is
// exported.
class CVClippingsService : public QObject {
    Q_OBJECT
public:
    using TypedData = QMap<QString, QByteArray>;
    enum class Result { Filed, NoUsableType, UnknownClippingFile, CannotOpen, TooLarge };

    static const QString serviceName;   // "com.varngroup.CorvelPro3-ServiceProvider-Hack-Hack-Hack"
    static const QString objectPath;    // "/com/varngroup/Corvel/ServiceProvider"
    static const QString interfaceName; // "com.varngroup.Corvel.ServiceProvider"
    static constexpr qsizetype MaximumBytes = 64 * 1024 * 1024;

    // What a result is called on the bus (empty for Filed).
    static QString errorName(Result result);

    // Files the data (the application's controller by default).
    using Filer = std::function<Result(const TypedData &data, const QString &clippingFileName)>;
    explicit CVClippingsService(Filer filer, QObject *parent = nullptr);
    ~CVClippingsService() override;

    // Once per process: false when the bus is missing or another copy holds the name.
    bool registerOnBus(QDBusConnection connection = QDBusConnection::sessionBus());
    bool isRegistered() const { return m_registered; }

    // Keeps the types we read, within the bound; then files.
    Result invoke(const TypedData &data, const QString &clippingFileName);
    // Called by the adaptor.
    void invokeService(const TypedData &data, const QString &userData, const QDBusMessage &message);

    // Sends the data to the running service; false (with why) when none answers
    // or it refused. `unavailable` tells that no service runs.
    static bool sendToRunningService(const TypedData &data, const QString &clippingFileName, QString *error,
                                     bool *unavailable, QDBusConnection connection = QDBusConnection::sessionBus());
    // What the clipboard offers, under the types a clipping can read.
    static TypedData clipboardData();

private:
    Filer m_filer;
    QDBusConnection m_connection;
    bool m_registered = false;
};
