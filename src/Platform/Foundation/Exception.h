#pragma once

#include <QString>
#include <QVariantMap>

#include <exception>
#include <string>

namespace platform {

// A failure with the old platform's name and reason. Caught at action,
// command and document boundaries; never lets it cross the Qt event loop.
class Exception : public std::exception {
public:
    static const QString InvalidArgumentException;     // "NSInvalidArgumentException"
    static const QString RangeException;               // "NSRangeException"
    static const QString InternalInconsistencyException; // "NSInternalInconsistencyException"
    static const QString GenericException;             // "NSGenericException"

    Exception(QString name, QString reason, QVariantMap userInfo = {});

    const QString &name() const noexcept { return m_name; }
    const QString &reason() const noexcept { return m_reason; }
    const QVariantMap &userInfo() const noexcept { return m_userInfo; }
    const char *what() const noexcept override { return m_what.c_str(); }

    [[noreturn]] static void raise(const QString &name, const QString &reason, const QVariantMap &userInfo = {});

private:
    QString m_name;
    QString m_reason;
    QVariantMap m_userInfo;
    std::string m_what;
};

} // namespace platform
