#pragma once

#include "Platform/Text/AttributedString.h"

#include <QMetaType>

// Rich text passed to the object model in-process (the text properties take
// it, or a plain string).
Q_DECLARE_METATYPE(platform::AttributedString)
