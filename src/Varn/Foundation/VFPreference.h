#pragma once

#include <QString>
#include <QVariant>

namespace platform {
class UserDefaults;
}

// One defaults key as a typed value. Reads fall back to the key's registered
// default; restoring removes the user's value so the default shows through.
// `preferenceForKey` hands out one object per key of the standard defaults,
// kept for the life of the process, so callers may hold the pointer.
class VFPreference {
public:
    static VFPreference *preferenceForKey(const QString &key);

    // A preference over other defaults (tools, tests); the defaults outlive it.
    VFPreference(const QString &key, platform::UserDefaults &defaults);
    VFPreference(const VFPreference &) = delete;
    VFPreference &operator=(const VFPreference &) = delete;

    const QString &key() const { return m_key; }

    QVariant objectValue() const;
    void setObjectValue(const QVariant &value);
    bool boolValue() const;
    void setBoolValue(bool value) { setObjectValue(value); }
    qint64 integerValue() const;
    void setIntegerValue(qint64 value) { setObjectValue(value); }
    float floatValue() const { return float(doubleValue()); }
    void setFloatValue(float value) { setObjectValue(double(value)); }
    double doubleValue() const;
    void setDoubleValue(double value) { setObjectValue(value); }
    QString stringValue() const;
    void setStringValue(const QString &value) { setObjectValue(value); }
    QStringList stringArrayValue() const;
    QByteArray dataValue() const;
    void setDataValue(const QByteArray &value) { setObjectValue(value); }

    // The registered default (invalid when none is registered).
    QVariant defaultObjectValue() const;
    bool hasNonDefaultValue() const;
    void restoreDefaultValue();

private:
    QString m_key;
    platform::UserDefaults *m_defaults;
};
