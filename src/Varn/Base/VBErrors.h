#pragma once

#include <QString>

// The maker's base kit's two programming-error exceptions, as
// platform::Exception with these names:
//   VBRejectedMethodError  "VBRejectUnusedImplementation": a class refuses an
//                          inherited method (an initialiser it does not support);
//   VBAbstractMethodError  "VBRequestConcreteImplementation": an abstract class
//                          leaves the method to its concrete subclasses.
// The reason names the class and the method.
namespace VBErrors {
extern const QString RejectedMethodErrorName;
extern const QString AbstractMethodErrorName;
} // namespace VBErrors

[[noreturn]] void VBRejectUnusedImplementation(const char *className, const char *method);
[[noreturn]] void VBRequestConcreteImplementation(const char *className, const char *method);
