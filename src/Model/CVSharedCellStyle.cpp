/*
 * Keeps one style per pair of column style and row style in a process-wide table. sharedStyle()
 * looks the pair up and makes the style when there is none for the context; the destructor takes
 * the entry out again. The table holds plain pointers and so keeps no style alive.
 */
#include "Model/CVSharedCellStyle.h"

#include <QHash>
#include <QPair>

namespace {
using Key = QPair<const VSStyle *, const VSStyle *>;

// Main thread only, like all styles; an entry goes with its style.
QHash<Key, CVSharedCellStyle *> &table()
{
    static auto *styles = new QHash<Key, CVSharedCellStyle *>;
    return *styles;
}

VSStyle::StyleList cascade(VSStyle *columnStyle, VSStyle *rowStyle)
{
    VSStyle::StyleList styles;
    if (columnStyle)
        styles.append(platform::Ref<VSStyle>(columnStyle));
    if (rowStyle)
        styles.append(platform::Ref<VSStyle>(rowStyle));
    return styles;
}
} // namespace

CVSharedCellStyle::CVSharedCellStyle(VSStyleContext *context, VSStyle *columnStyle, VSStyle *rowStyle)
    : CVCellStyle(context, cascade(columnStyle, rowStyle)), m_columnStyle(columnStyle), m_rowStyle(rowStyle)
{
}

CVSharedCellStyle::~CVSharedCellStyle()
{
    const auto it = table().constFind(Key(m_columnStyle, m_rowStyle));
    // The slot may by now hold a style made for another context, so only an entry that still
    // points at this object is erased.
    if (it != table().constEnd() && it.value() == this)
        table().erase(it);
}

platform::Ref<VSStyle> CVSharedCellStyle::sharedStyle(VSStyleContext *context, VSStyle *columnStyle, VSStyle *rowStyle)
{
    CVSharedCellStyle *&slot = table()[Key(columnStyle, rowStyle)];
    if (slot && slot->context() == context)
        return platform::Ref<VSStyle>(slot);
    platform::Ref<CVSharedCellStyle> made = platform::make<CVSharedCellStyle>(context, columnStyle, rowStyle);
    slot = made.get();
    return made;
}
