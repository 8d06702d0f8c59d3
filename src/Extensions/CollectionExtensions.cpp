/*
 * Measures nested arrays and decides whether a value counts as empty. The QVariant test looks at
 * the stored type and handles the built-in containers itself, passing attributed strings to their
 * own overload.
 */
#include "Extensions/CollectionExtensions.h"

#include "Platform/Text/AttributedString.h"

#include <QVariantHash>
#include <QVariantMap>

#include <algorithm>

namespace ext {

qsizetype maximumCountOfArrays(const QVariantList &arrays)
{
    qsizetype most = 0;
    for (const QVariant &element : arrays) {
        // Text and bytes are ruled out by type, whether or not Qt could convert them to a list. A
        // list of [1, 2], "abcd" and [5] therefore gives 2.
        if (element.canConvert<QVariantList>() && element.typeId() != QMetaType::QString
            && element.typeId() != QMetaType::QByteArray)
            most = std::max(most, element.toList().size());
    }
    return most;
}

qsizetype maximumCountOfArrays(const QList<QStringList> &arrays)
{
    qsizetype most = 0;
    for (const QStringList &array : arrays)
        most = std::max(most, array.size());
    return most;
}

bool isEmpty(const QVariant &value)
{
    // A null QString inside a variant is still valid; it passes this test and is found empty in
    // the switch.
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isEmpty();
    case QMetaType::QByteArray:
        return value.toByteArray().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return value.toList().isEmpty();
    case QMetaType::QVariantMap:
        return value.toMap().isEmpty();
    case QMetaType::QVariantHash:
        return value.toHash().isEmpty();
    default:
        break;
    }
    // This type gets its id at run time, so it cannot be a case label above.
    if (value.metaType() == QMetaType::fromType<platform::AttributedString>())
        return isEmpty(value.value<platform::AttributedString>());
    return false;
}

bool isEmpty(const QString &string)
{
    return string.isEmpty();
}

bool isEmpty(const QByteArray &data)
{
    return data.isEmpty();
}

bool isEmpty(const platform::AttributedString &string)
{
    return string.length() == 0;
}

} // namespace ext
