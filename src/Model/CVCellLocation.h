#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QVariantMap>

class CVOutlineRow;
class CVTableColumn;

// A cell of the outline view: a row object and a table column, both retained.
// Both classes belong to the view, which the model cannot see; they are kept
// as counted objects and handed back as the view's types, which the view has
// complete when it asks.
class CVCellLocation : public platform::RefCounted {
public:
    CVCellLocation(platform::RefCounted *row, platform::RefCounted *column);
    ~CVCellLocation() override;

    template <class Row = CVOutlineRow>
    Row *row() const
    {
        return static_cast<Row *>(m_row.get());
    }
    template <class Column = CVTableColumn>
    Column *column() const
    {
        return static_cast<Column *>(m_column.get());
    }

    QVariantMap debugDictionary() const;

private:
    platform::Ref<platform::RefCounted> m_row;
    platform::Ref<platform::RefCounted> m_column;
};
