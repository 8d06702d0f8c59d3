#pragma once

#include <QList>
#include <QString>

class CVColumn;
class CVItem;
class CVOutline;

namespace platform {
class AttributedString;
}

// Turns text into rows under a parent: one row per line, leading tabs give
// the level below the previous line's row, further tabs move to the next
// column (rich-text columns are added when a line has more fields than the
// outline has columns). Empty lines make no row. The rows go in at the
// child index in one undoable insertion.
//
// Text from other programs is unbounded, so the nesting and the number of
// columns are capped: deeper lines stay at the cap, extra fields stay in the
// last column with their tabs.
class CVTextImporter {
public:
    static constexpr int MaxDepth = 128;
    static constexpr int MaxColumns = 64;

    CVTextImporter(CVItem *parentItem, qsizetype childIndex);

    // The first line names the columns instead of making a row.
    void setShouldSetColumnTitles(bool flag) { m_shouldSetColumnTitles = flag; }
    bool shouldSetColumnTitles() const { return m_shouldSetColumnTitles; }

    // Both answer the number of rows added at the top level.
    qsizetype appendItemsFromString(const QString &string);
    // Each field keeps its attributes unless discardStyles.
    qsizetype appendItemsFromAttributedString(const platform::AttributedString &string, bool discardStyles);

    const QList<CVItem *> &topLevelItems() const { return m_topLevelItems; }

private:
    qsizetype append(const platform::AttributedString &string, bool plain);
    CVColumn *columnForField(qsizetype field);

    CVItem *m_parent;
    qsizetype m_childIndex;
    bool m_shouldSetColumnTitles = false;
    QList<CVItem *> m_topLevelItems;
};
