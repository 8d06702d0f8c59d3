#pragma once

#include <QList>
#include <QString>

#include <vector>

class CVColumn;
class CVItem;
class CVOutline;

namespace platform {
class AttributedString;
}

// Turns text into rows under a parent: a row per line (an empty line makes
// an empty row), the level from the line's leading tabs relative to the
// line before (more tabs: one level deeper, however many; fewer: up by the
// difference), a leading "- " bullet dropped, the tab-separated fields into
// the columns in order (rich-text columns "Column N" added for lines with
// more fields). Optionally the first line titles the columns.
//
// Text from other programs is unbounded: a text that would nest rows, add
// rows or columns past the import bounds adds nothing at all, and
// failureReason() says which bound it passed.
class CVTextImporter {
public:

    CVTextImporter(CVItem *parentItem, qsizetype childIndex);

    bool shouldAddColumns() const { return m_shouldAddColumns; }
    void setShouldAddColumns(bool flag) { m_shouldAddColumns = flag; }
    // The first line of the next text names the columns instead of making a row.
    bool shouldSetColumnTitles() const { return m_shouldSetColumnTitles; }
    void setShouldSetColumnTitles(bool flag) { m_shouldSetColumnTitles = flag; }

    // Both answer the number of rows added at the top level.
    qsizetype appendItemsFromString(const QString &string);
    // Each field keeps its attributes unless discardStyles.
    qsizetype appendItemsFromAttributedString(const platform::AttributedString &string, bool discardStyles);

    // Why the last text added nothing; empty when it was within the bounds.
    const QString &failureReason() const { return m_failureReason; }

    // The rows made at the top level, in order.
    const QList<CVItem *> &topLevelItems() const { return m_topLevelItems; }

    // The lines of a text: a CR LF or LF CR pair is one break, a text
    // ending with a break has no empty last line, an empty text one empty line.
    static QList<platform::AttributedString> linesFromString(const platform::AttributedString &string);

private:
    QString checkBounds(const QList<platform::AttributedString> &lines) const;
    void setColumnTitlesFromLine(const QString &line);
    void processLine(const platform::AttributedString &line, bool discardStyles);
    void addColumnsIfNecessary(qsizetype count);
    void addItemAtLevel(int level, const QList<platform::AttributedString> &fields, bool discardStyles);
    void addItemAtLevel(CVItem *item, int level);

    CVItem *m_parent;
    CVOutline *m_outline;
    qsizetype m_childIndex;
    QList<CVColumn *> m_importableColumns;
    std::vector<CVItem *> m_lastItemsByLevel;
    int m_level = 0;
    qsizetype m_lastTabLocation = -1; // none before the first line
    bool m_shouldAddColumns = true;
    bool m_shouldSetColumnTitles = false;
    QList<CVItem *> m_topLevelItems;
    QString m_failureReason;
};
