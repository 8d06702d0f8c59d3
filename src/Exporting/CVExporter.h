#pragma once

#include <QList>

class CVColumn;
class CVItem;
class CVOutline;

// The base of the outline exporters: walks rows depth first and calls the
// hooks a format overrides. While a row's appendRepresentationForItem runs,
// level() is its depth below the handed-in rows, indexInParent() its index
// among its siblings and indexFromStart() the number of rows written before it.
class CVExporter {
public:
    CVExporter() = default;
    virtual ~CVExporter() = default;
    CVExporter(const CVExporter &) = delete;
    CVExporter &operator=(const CVExporter &) = delete;

    CVOutline *outline() const { return m_outline; }
    bool shouldExportCollapsedItems() const { return m_shouldExportCollapsedItems; }
    void setShouldExportCollapsedItems(bool flag) { m_shouldExportCollapsedItems = flag; }
    bool shouldExportNotes() const { return m_shouldExportNotes; }
    void setShouldExportNotes(bool flag) { m_shouldExportNotes = flag; }
    bool shouldAddWhitespace() const { return m_shouldAddWhitespace; }
    void setShouldAddWhitespace(bool flag) { m_shouldAddWhitespace = flag; }

    int maximumDepth() const { return m_maximumDepth; }
    int level() const { return m_level; }
    int indexInParent() const { return m_indexInParent; }
    int indexFromStart() const { return m_indexFromStart; }

    // The walk; no rows: nothing at all, not even the first hook, unless the
    // format writes a document around its rows, which names their outline here.
    void setOutlineOfNoRows(CVOutline *outline) { m_outlineOfNoRows = outline; }
    void appendRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles);
    static int maximumDepthForItems(const QList<CVItem *> &items);

protected:
    void appendRepresentationForChildrenOfItem(CVItem *item);

    // Hooks. Overrides of the first two call the base version.
    virtual void willGenerateRepresentationForItems(const QList<CVItem *> &items);
    virtual void didGenerateRepresentationForItems(const QList<CVItem *> &items);
    virtual void appendColumnTitles() {}
    virtual void startGroup() {}
    virtual void endGroup() {}
    virtual void startItem(CVItem *) {}
    virtual void appendRepresentationForItem(CVItem *) {}
    virtual void endItem(CVItem *) {}
    // After each row and everything under it.
    virtual void didAppendItem() {}

    // Whether the walk goes into the row's children.
    bool walksIntoChildrenOfItem(const CVItem *item) const;
    // Whether the row's own style draws its handle always ("never" and
    // "hover" rows show none in an export).
    static bool showsHandleForItem(CVItem *item);
    // Whether the cell holds a value (asking makes none).
    static bool hasValueInColumn(CVItem *item, CVColumn *column);
    // Whether the outline's window shows the status column.
    bool isStatusVisible() const;
    // The row's state in the status column (3: no box).
    int statusStateForItem(CVItem *item) const;

private:
    void _appendRepresentationForItem(CVItem *item);

    CVOutline *m_outline = nullptr;
    CVOutline *m_outlineOfNoRows = nullptr;
    bool m_shouldExportCollapsedItems = true;
    bool m_shouldExportNotes = true;
    bool m_shouldAddWhitespace = true;
    int m_maximumDepth = 0;
    int m_level = 0;
    int m_indexInParent = 0;
    int m_indexFromStart = 0;
};
