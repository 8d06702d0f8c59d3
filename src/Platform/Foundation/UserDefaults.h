#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QSettings;

namespace platform {

// The user's preferences over QSettings, with registered defaults underneath:
// a key the user never set (or removed) reads its registered value. Every
// change posts DidChangeNotification once, with the defaults as sender; a
// write that leaves the value as it was posts nothing. Main thread only.
class UserDefaults {
public:
    static const QString DidChangeNotification; // "NSUserDefaultsDidChangeNotification"

    // The application's settings (organisation and application name).
    static UserDefaults &standardUserDefaults();

    UserDefaults();
    // Settings kept in an INI file of their own (tests, tools).
    explicit UserDefaults(const QString &iniFilePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // Adds to (and overrides) the registered defaults; posts nothing.
    void registerDefaults(const QVariantMap &defaults);
    QVariant registeredValue(const QString &key) const { return m_registered.value(key); }

    QVariant objectForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;
    QStringList stringArrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;

    // An invalid QVariant removes the key.
    void setObjectForKey(const QVariant &value, const QString &key);
    void setBoolForKey(bool value, const QString &key) { setObjectForKey(value, key); }
    void setIntegerForKey(qint64 value, const QString &key) { setObjectForKey(value, key); }
    void setDoubleForKey(double value, const QString &key) { setObjectForKey(value, key); }
    void setStringForKey(const QString &value, const QString &key) { setObjectForKey(value, key); }
    void setStringArrayForKey(const QStringList &value, const QString &key) { setObjectForKey(value, key); }

    // The key reads its registered default again.
    void removeObjectForKey(const QString &key);
    bool hasUserValue(const QString &key) const;
    // The keys with a value of the user's own (not only a registered default).
    QStringList allUserKeys() const;
    bool synchronize();

private:
    void changed();
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
};

} // namespace platform
