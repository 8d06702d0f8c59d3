#pragma once

#include <QVariant>

namespace platform {

// What a QVariant stands for in a property list (see PropertyListSerialization.h).
enum class PropertyListType {
    Invalid,
    Dictionary,
    Array,
    String,
    Data,
    Date,
    Integer,         // fits in qint64
    UnsignedInteger, // above the signed range
    Real,
    Boolean,
    UID,
};

PropertyListType propertyListType(const QVariant &value);

// The elements of an array value, whatever list type holds them.
QVariantList propertyListArray(const QVariant &value);

} // namespace platform
