#pragma once

#include <QString>

// The name of the platform::Exception raised when XML cannot be loaded: parse
// errors, limits exceeded, and the format checks of the readers built on top.
// Raise it with platform::Exception::raise(VFXMLLoadError, reason).
extern const QString VFXMLLoadError; // "VFXMLLoadError"
