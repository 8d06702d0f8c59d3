/*
 * Raises the two programming-error exceptions, each under its own name, with a reason built from
 * the class and method names.
 */
#include "Varn/Base/VBErrors.h"

#include "Platform/Foundation/Exception.h"

namespace VBErrors {
const QString RejectedMethodErrorName = QStringLiteral("VBRejectUnusedImplementation");
const QString AbstractMethodErrorName = QStringLiteral("VBRequestConcreteImplementation");
} // namespace VBErrors

void VBRejectUnusedImplementation(const char *className, const char *method)
{
    platform::Exception::raise(VBErrors::RejectedMethodErrorName,
                               QStringLiteral("%1 does not support %2")
                                   .arg(QString::fromUtf8(className), QString::fromUtf8(method)));
}

void VBRequestConcreteImplementation(const char *className, const char *method)
{
    // The method fills %1 and the class %2 here, the reverse of the function above, because this
    // sentence starts with the method.
    platform::Exception::raise(VBErrors::AbstractMethodErrorName,
                               QStringLiteral("%1 must be implemented by a concrete subclass of %2")
                                   .arg(QString::fromUtf8(method), QString::fromUtf8(className)));
}
