/*
 * Sorts a QVariant into a property-list kind by its runtime meta type, and unpacks array values
 * into a plain QVariantList. Both functions must agree on which types are arrays: a type added to
 * the Array case also has to yield its elements in the second function.
 */
#include "Platform/Foundation/PropertyListValue.h"

#include "Platform/Foundation/PropertyListDictionary.h"

#include <QDateTime>
#include <QStringList>

namespace platform {

PropertyListType propertyListType(const QVariant &value)
{
    const int id = value.metaType().id();
    switch (id) {
    case QMetaType::Bool:
        return PropertyListType::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return PropertyListType::Integer;
    case QMetaType::ULongLong:
        // Only values above 9223372036854775807 count as unsigned; a quint64 holding 5 is an
        // ordinary Integer, so toLongLong() loses nothing for that kind.
        return value.toULongLong() > quint64(std::numeric_limits<qint64>::max()) ? PropertyListType::UnsignedInteger
                                                                               : PropertyListType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return PropertyListType::Real;
    case QMetaType::QString:
        return PropertyListType::String;
    case QMetaType::QByteArray:
        return PropertyListType::Data;
    case QMetaType::QDateTime:
        // A date-time can have the right type and still hold no valid moment, so the type alone
        // does not decide.
        return value.toDateTime().isValid() ? PropertyListType::Date : PropertyListType::Invalid;
    case QMetaType::QDate:
        return value.toDate().isValid() ? PropertyListType::Date : PropertyListType::Invalid;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return PropertyListType::Array;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return PropertyListType::Dictionary;
    default:
        break;
    }
    // The ids of custom types are assigned at registration, at run time, so they cannot be case
    // labels.
    if (id == qMetaTypeId<PropertyListDictionary>())
        return PropertyListType::Dictionary;
    if (id == qMetaTypeId<PropertyListUID>())
        return PropertyListType::UID;
    return PropertyListType::Invalid;
}

QVariantList propertyListArray(const QVariant &value)
{
    // Each string is wrapped in its own QVariant, so callers handle a single list type.
    if (value.metaType().id() == QMetaType::QStringList) {
        QVariantList list;
        for (const QString &s : value.toStringList())
            list.append(s);
        return list;
    }
    return value.toList();
}

} // namespace platform
