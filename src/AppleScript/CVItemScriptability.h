#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QVariant>

#include <optional>
#include <utility>

class CVItem;
class CVOutline;
class CVScriptSpecifier;

// A row as scripts see it: its walks (children, descendants, leaves,
// sections, ancestors, siblings), the making, copying, moving and removing
// of rows, and its topic, note, state, style and cells.
class CVItemScriptability {
public:
    static void registerClass();
    static constexpr qint64 NotFound = 2147483647;

    static std::optional<CVScriptSpecifier> objectSpecifier(CVItem *row);
    // A row unchanged; a placeholder becomes a new row of the outline (or a
    // copy of the row it stands for); null when no row comes of it.
    static platform::Ref<CVItem> _itemForPlaceholder(const QVariant &value, CVOutline *destination);

    static QList<CVItem *> descendents(CVItem *row);
    static QList<CVItem *> leaves(CVItem *row);
    static QList<CVItem *> sections(CVItem *row);
    static QList<CVItem *> ancestors(CVItem *row);
    // {parent, child index} of the i-th row below, or {null, NotFound}.
    static std::pair<CVItem *, qsizetype> convertDescendentIndexToItemLocation(CVItem *row, qsizetype index);

    static void insertInChildrenAtIndex(CVItem *row, const QVariant &value, qsizetype index);
    static void removeFromChildrenAtIndex(CVItem *row, qsizetype index);
    static void insertInDescendentsAtIndex(CVItem *row, const QVariant &value, qsizetype index);
    static void appendToDescendents(CVItem *row, const QVariant &value);
    static void replaceInDescendentsAtIndex(CVItem *row, const QVariant &value, qsizetype index);
    static void removeFromDescendentsAtIndex(CVItem *row, qsizetype index);

    // 1-based among the siblings; NotFound without parent.
    static qint64 indexAmongSiblings(CVItem *row);
    static void setIndexAmongSiblings(CVItem *row, qint64 index);
    static QString scriptState(CVItem *row);
    static void setScriptState(CVItem *row, const QVariant &code);
};
