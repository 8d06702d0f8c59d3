/*
 * Gives a range its identity and its readable text. Equality and hashing go by the addresses of
 * the row and column plus location and length, so two rows with the same text still give different
 * ranges. Nothing here changes the fields after construction, which keeps the hash steady while
 * the object sits in a hashed collection.
 */
#include "Model/CVOutlineRange.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVTextStorage.h"

#include <QHashFunctions>

#include <typeinfo>

CVOutlineRange::CVOutlineRange(CVItem *item, CVColumn *column, platform::Range range) : m_item(item), m_column(column), m_range(range)
{
}

CVOutlineRange::~CVOutlineRange() = default;

QString CVOutlineRange::shownText(platform::Range *shownRange) const
{
    *shownRange = m_range;
    if (!m_item || !m_column)
        return QString();
    bool hasValue = false;
    const CVObjectValue value = m_item->valueForColumnCreateHasValue(m_column.get(), false, &hasValue);
    if (!hasValue)
        return m_item->stringValueForColumn(m_column.get());
    // Only a text storage can move the range; the other ways out leave it as stored.
    if (CVTextStorage *text = value.textStorage())
        return text->stringValueMovingRange(shownRange);
    return m_column->stringValueOfColumnValue(value);
}

bool CVOutlineRange::isEqual(const CVOutlineRange *other) const
{
    return other && typeid(*other) == typeid(*this) && other->m_item == m_item && other->m_column == m_column && other->m_range == m_range;
}

size_t CVOutlineRange::hash() const
{
    // The class is left out, so a subclass object may hash alike and still be unequal, which
    // hashing allows.
    return qHashMulti(0, static_cast<const void *>(m_item.get()), static_cast<const void *>(m_column.get()), m_range.location,
                      m_range.length);
}

QVariantMap CVOutlineRange::debugDictionary() const
{
    auto address = [](const void *p) { return QStringLiteral("0x%1").arg(quintptr(p), 0, 16); };
    return {{QStringLiteral("class"), QStringLiteral("CVOutlineRange")},
            {QStringLiteral("item"), address(static_cast<const void *>(m_item.get()))},
            {QStringLiteral("column"), address(static_cast<const void *>(m_column.get()))},
            {QStringLiteral("range"), QStringLiteral("{%1, %2}").arg(QString::number(m_range.location), QString::number(m_range.length))}};
}
