/*
 * Builds and throws exceptions that carry a name, a reason and extra values, with the what() text
 * prepared at construction.
 */
#include "Platform/Foundation/Exception.h"

namespace platform {

const QString Exception::InvalidArgumentException = QStringLiteral("NSInvalidArgumentException");
const QString Exception::RangeException = QStringLiteral("NSRangeException");
const QString Exception::InternalInconsistencyException = QStringLiteral("NSInternalInconsistencyException");
const QString Exception::GenericException = QStringLiteral("NSGenericException");

// m_what reads the members, not the moved-from parameters, so it must stay declared after m_name
// and m_reason.
Exception::Exception(QString name, QString reason, QVariantMap userInfo)
    : m_name(std::move(name)), m_reason(std::move(reason)), m_userInfo(std::move(userInfo)),
      m_what((m_name + QStringLiteral(": ") + m_reason).toStdString())
{
}

void Exception::raise(const QString &name, const QString &reason, const QVariantMap &userInfo)
{
    throw Exception(name, reason, userInfo);
}

} // namespace platform
