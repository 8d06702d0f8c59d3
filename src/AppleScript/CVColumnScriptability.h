#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QVariant>

#include <optional>

class CVColumn;
class CVOutline;
class CVScriptSpecifier;

// A column as scripts see it: identity, title, position, type, summary,
// style, colour, alignment, sort order and display format, and for pop-up
// columns the list's members as elements.
class CVColumnScriptability {
public:
    static void registerClass();
    static constexpr qint64 NotFound = 2147483647;

    static std::optional<CVScriptSpecifier> objectSpecifier(CVColumn *column);
    // A column unchanged; a placeholder becomes a new rich-text column of the
    // outline with the placeholder's properties (its type first).
    static platform::Ref<CVColumn> _CVColumnForPlaceholder(const QVariant &value, CVOutline *outline);
    static void setScriptingProperties(CVColumn *column, const QVariantMap &properties);

    static qint64 scriptIndex(CVColumn *column);
    static void setScriptIndex(CVColumn *column, qint64 index);
    static QString columnType(CVColumn *column);
    static void setColumnType(CVColumn *column, const QVariant &code);
    static QString columnSummaryType(CVColumn *column);
    static void setColumnSummaryType(CVColumn *column, const QVariant &code);
    static QString scriptAlignment(CVColumn *column);
    static void setScriptAlignment(CVColumn *column, const QVariant &code);
    static QString scriptSortOrder(CVColumn *column);
    static void setScriptSortOrder(CVColumn *column, const QVariant &code);
    static QVariant scriptFormatString(CVColumn *column);
    static void setScriptFormatString(CVColumn *column, const QVariant &format);
    static QVariant scriptFormatProperties(CVColumn *column);
    static void setScriptFormatProperties(CVColumn *column, const QVariant &properties);
};
