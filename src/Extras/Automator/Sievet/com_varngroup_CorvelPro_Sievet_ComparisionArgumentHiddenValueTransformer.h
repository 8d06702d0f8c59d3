#pragma once

#include "Platform/Foundation/ValueTransformer.h"

// The row-filtering action hides its argument field for the comparisons that
// take none (6 and 7 in the action's list).
class com_varngroup_CorvelPro_Sievet_ComparisionArgumentHiddenValueTransformer : public platform::ValueTransformer {
public:
    // What the workflow host calls when it loads the action: registers one
    // instance under the class's name.
    static void load();
    static QString registeredName();

    QVariant transformedValue(const QVariant &value) const override;
};
