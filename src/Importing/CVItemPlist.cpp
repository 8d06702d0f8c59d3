/*
 * Spreads a property-list value over outline rows by recursion: containers become child rows named
 * by key or index, and a leaf's text goes into the value column of the row its container made.
 */
#include "Importing/CVItemPlist.h"

#include "Importing/CVImportedRows.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/PropertyListSerialization.h"

QString CVItemPlist::stringForValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    // Unsigned values keep their own branch because those above 9223372036854775807 would turn
    // negative as a signed 64-bit number.
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
        // Seventeen significant digits let a double be read back exactly, so 0.1 shows as
        // 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return platform::PropertyListSerialization::descriptionOfPropertyList(value);
    }
}

// A bare leaf loaded into the root, or a null value column, writes no value; an empty container
// likewise leaves its row with just a name.
void CVItemPlist::loadGenericPlistWithValueColumn(CVItem *item, const QVariant &value, CVColumn *valueColumn)
{
    // The property-list reader bounds the nesting, so the recursion is bounded too.
    CVOutline *outline = item->outline();
    if (platform::PropertyListDictionary::isDictionary(value)) {
        for (const auto &[key, child] : platform::PropertyListDictionary::fromVariant(value)) {
            const platform::Ref<CVItem> row = outline->newItem();
            // The row joins its parent before the recursion, since the leaf branch writes only to
            // a row that has one.
            item->addChildItem(row.get());
            CVSetReadStringForColumn(row.get(), key, outline->outlineColumn());
            loadGenericPlistWithValueColumn(row.get(), child, valueColumn);
        }
    } else if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        const QVariantList elements = value.toList();
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const platform::Ref<CVItem> row = outline->newItem();
            item->addChildItem(row.get());
            CVSetReadStringForColumn(row.get(), QString::number(i), outline->outlineColumn());
            loadGenericPlistWithValueColumn(row.get(), elements.at(i), valueColumn);
        }
    } else if (item->parent() && valueColumn) {
        CVSetReadStringForColumn(item, stringForValue(value), valueColumn);
    }
}
