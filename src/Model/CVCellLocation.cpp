/*
 * Holds a counted reference to a row and to a column, so both live at least as long as the
 * location, and describes the pair by class name and hexadecimal addresses for debugging.
 */
#include "Model/CVCellLocation.h"

#include <QString>

CVCellLocation::CVCellLocation(platform::RefCounted *row, platform::RefCounted *column) : m_row(row), m_column(column) {}

CVCellLocation::~CVCellLocation() = default;

QVariantMap CVCellLocation::debugDictionary() const
{
    // The most-derived address, which is what the view's own objects print.
    auto address = [](const platform::RefCounted *p) { return QStringLiteral("0x%1").arg(quintptr(dynamic_cast<const void *>(p)), 0, 16); };
    return {{QStringLiteral("class"), QStringLiteral("CVCellLocation")},
            {QStringLiteral("row"), address(m_row.get())},
            {QStringLiteral("column"), address(m_column.get())}};
}
