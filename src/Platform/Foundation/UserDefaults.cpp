/*
 * Puts typed reads and change-checked writes on top of QSettings. The typed getters all go through
 * objectForKey(), which looks in the settings first and then in the registered map, and they
 * repair what an INI file loses by keeping scalars as text. Writes end in setObjectForKey() or
 * removeObjectForKey(); both compare with the settings before touching them and call changed()
 * last, so an observer that reads the key back sees the new state. Registered values stay in
 * memory and have to be registered again in each run.
 */
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QSettings>

namespace platform {

const QString UserDefaults::DidChangeNotification = QStringLiteral("NSUserDefaultsDidChangeNotification");

namespace {

// INI files keep scalars as text: compare in the type of the new value.
bool sameValue(const QVariant &stored, const QVariant &value)
{
    if (stored.metaType() == value.metaType())
        return stored == value;
    // Stored "5" against the integer 5 converts to 5 and prints as "5" again, so it is the same;
    // stored "05" prints as "5" and counts as different, so the write goes ahead.
    QVariant converted = stored;
    if (!converted.convert(value.metaType()))
        return false;
    // "abc" converts to the number 0: it is only the same value when the
    // conversion is exact both ways.
    return converted == value && converted.toString() == stored.toString();
}

} // namespace

UserDefaults &UserDefaults::standardUserDefaults()
{
    // Allocated once and never deleted, so the reference stays valid while other static objects
    // are destroyed at exit.
    static UserDefaults *defaults = new UserDefaults;
    return *defaults;
}

// QSettings takes the organisation and application names from QCoreApplication here, so they must
// be set before the first standardUserDefaults() call.
UserDefaults::UserDefaults() : m_settings(std::make_unique<QSettings>()) {}

UserDefaults::UserDefaults(const QString &iniFilePath)
    : m_settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat))
{
}

// Defined here because the unique_ptr needs the complete QSettings type, which the header only
// declares.
UserDefaults::~UserDefaults() = default;

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    if (m_settings->contains(key))
        return m_settings->value(key);
    // A key found in neither place gives an invalid QVariant, which the typed getters turn into
    // false, 0 or an empty value.
    return m_registered.value(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // QVariant::toBool() would take any text but "", "0" and "false" as true, "no" included. Here
    // "yes" and "2" are true, while "no" and "0" are false.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("yes") || s.toLongLong() != 0;
    }
    return v.toBool();
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s == QLatin1String("true"))
            return 1;
        bool ok = false;
        const qint64 i = s.toLongLong(&ok);
        // Text that is no whole number goes through double and is cut towards zero: "3.7" gives 3,
        // "abc" gives 0.
        return ok ? i : qint64(s.toDouble());
    }
    return v.toLongLong();
}

double UserDefaults::doubleForKey(const QString &key) const
{
    return objectForKey(key).toDouble();
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (!v.isValid() || v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList
        || v.typeId() == QMetaType::QStringList)
        return QString();
    return v.toString();
}

QStringList UserDefaults::stringArrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        return v.toStringList();
    // A one-element list comes back from an INI file as a plain string.
    if (v.typeId() == QMetaType::QString && m_registered.value(key).typeId() != QMetaType::QString)
        return QStringList{v.toString()};
    return {};
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    return objectForKey(key).toMap();
}

bool UserDefaults::hasUserValue(const QString &key) const
{
    return m_settings->contains(key);
}

void UserDefaults::setObjectForKey(const QVariant &value, const QString &key)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    // Looks only at the settings, not at the registered map: writing a value equal to the
    // registered default still stores it.
    if (m_settings->contains(key) && sameValue(m_settings->value(key), value))
        return;
    m_settings->setValue(key, value);
    changed();
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    if (!m_settings->contains(key))
        return;
    m_settings->remove(key);
    changed();
}

bool UserDefaults::synchronize()
{
    // Writes out pending changes and reads in those of other processes; changes that arrive this
    // way post no notification.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

void UserDefaults::changed()
{
    NotificationCenter::defaultCenter().postNotificationName(DidChangeNotification, static_cast<const void *>(this));
}

QStringList UserDefaults::allUserKeys() const
{
    return m_settings->allKeys();
}

} // namespace platform
