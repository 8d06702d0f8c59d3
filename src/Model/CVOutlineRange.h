#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"

#include <QMetaType>
#include <QVariantMap>

class CVColumn;
class CVItem;

// A piece of text in the model: a row, a column and characters of the row's
// value in that column. Immutable, so a copy is the object itself.
class CVOutlineRange : public platform::RefCounted {
public:
    CVOutlineRange(CVItem *item, CVColumn *column, platform::Range range);
    ~CVOutlineRange() override;

    CVItem *item() const { return m_item.get(); }
    CVColumn *column() const { return m_column.get(); }
    platform::Range range() const { return m_range; }

    // The cell's text as a reader sees it (attachments spelled out) and the
    // range moved onto it; `shownRange` is the range itself for other text.
    QString shownText(platform::Range *shownRange) const;

    platform::Ref<CVOutlineRange> copy() const { return platform::Ref<CVOutlineRange>(const_cast<CVOutlineRange *>(this)); }
    // Same row and column by identity and the same range; an object of a
    // subclass is never equal.
    bool isEqual(const CVOutlineRange *other) const;
    size_t hash() const; // agrees with isEqual, for hashed collections
    QVariantMap debugDictionary() const;

private:
    platform::Ref<CVItem> m_item;
    platform::Ref<CVColumn> m_column;
    platform::Range m_range;
};

// Cells carry a range as their object value.
Q_DECLARE_METATYPE(platform::Ref<CVOutlineRange>)
