#pragma once

#include <QCoreApplication>
#include <QString>

// The bounds every importer of foreign files keeps, so that a file either
// opens whole or is refused with one of the reasons below; no importer
// flattens, truncates or merges what lies past a bound.
namespace CVImportLimits {

// Rows nest no deeper than a native file can hold them: each level adds
// two elements to the native XML, whose reader stops at 2048.
inline constexpr int MaxDepth = 1000;
inline constexpr qint64 MaxFileBytes = qint64(64) * 1024 * 1024;
inline constexpr qsizetype MaxRows = 1'000'000;
inline constexpr int MaxColumns = 1024;

inline QString tooDeepReason()
{
    return QCoreApplication::translate("CVImportLimits", "Its rows are nested deeper than %1 levels.").arg(MaxDepth);
}
inline QString tooLargeReason()
{
    return QCoreApplication::translate("CVImportLimits", "It is larger than %1 MB.").arg(MaxFileBytes / (1024 * 1024));
}
inline QString tooManyRowsReason()
{
    return QCoreApplication::translate("CVImportLimits", "It has more than %1 rows.").arg(MaxRows);
}
inline QString tooManyColumnsReason()
{
    return QCoreApplication::translate("CVImportLimits", "It has more than %1 columns.").arg(MaxColumns);
}

} // namespace CVImportLimits
