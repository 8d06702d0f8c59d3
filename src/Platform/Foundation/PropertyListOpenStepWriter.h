#pragma once

#include <QString>
#include <QVariant>

namespace platform {

// The OpenStep text of a value, as a description shows it: a string at the top
// level as it is, nested strings quoted where needed, <hex data>, numbers and
// booleans as digits, dates as "2004-02-29 13:45:30 +0000". Read back, it gives
// the same tree with every scalar as a string.
class PropertyListOpenStepWriter {
public:
    static QString description(const QVariant &value);
};

} // namespace platform
