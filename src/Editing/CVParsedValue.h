#pragma once

#include "Model/CVObjectValue.h"

#include <QString>

// A value read from typed text: a value (none clears the cell), or a
// refusal with the reader's reason. A refusal must never be stored: it
// keeps the old value.
struct CVParsedValue {
    CVObjectValue value;
    bool refused = false;
    QString reason;

    static CVParsedValue accepted(const CVObjectValue &value) { return {value, false, {}}; }
    static CVParsedValue refusal(const QString &reason) { return {{}, true, reason}; }
    bool isRefused() const { return refused; }
};
