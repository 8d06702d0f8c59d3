#include "Interface/Outline/CVOutlineViewAccessible.h"

#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVOutlineCell.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowHeightMap.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVObjectValue.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <typeinfo>

namespace {

// What a reader says for a rich text: an attachment by the name its tag shows,
// not as the character that holds its place.
QString spokenText(const CVObjectValue &value, const QString &plain)
{
    CVTextStorage *text = value.isRichText() ? value.textStorage() : nullptr;
    if (!text || !plain.contains(QChar(0xFFFC)))
        return plain;
    QString spoken;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (plain.at(i) != QChar(0xFFFC)) {
            spoken += plain.at(i);
            continue;
        }
        const auto attachment = text->attributeAtIndex(platform::AttachmentAttributeName, i)
                                    .value<platform::Ref<platform::TextAttachment>>();
        const auto *own = dynamic_cast<const CVTextAttachment *>(attachment.get());
        const QString name = own ? own->name() : QString();
        spoken += name.isEmpty() ? plain.at(i) : name;
    }
    return spoken;
}


// Row elements by row; a row going takes its element (and cells) along.
QHash<CVOutlineRow *, QAccessible::Id> &rowElements()
{
    static QHash<CVOutlineRow *, QAccessible::Id> elements;
    return elements;
}

QRect pointsToGlobal(const CVOutlineView *view, const QRectF &rect)
{
    const double scale = view->pointScale();
    const QPointF origin = view->visibleRect().topLeft();
    const QRectF local((rect.x() - origin.x()) * scale, (rect.y() - origin.y()) * scale, rect.width() * scale,
                       rect.height() * scale);
    const QRect aligned = local.toAlignedRect();
    return QRect(view->mapToGlobal(aligned.topLeft()), aligned.size());
}

QPointF globalToPoints(const CVOutlineView *view, const QPoint &global)
{
    const QPointF local = view->mapFromGlobal(global);
    return view->visibleRect().topLeft() + local / view->pointScale();
}

// Only plain text cells are described; subclasses (checkboxes, pop-up
// lists) are not.
bool isDescribedPrototype(CVOutlineViewCellProtocol *cell)
{
    if (!cell)
        return false;
    const std::type_info &type = typeid(*cell);
    return type == typeid(CVLiveTextFieldCell) || type == typeid(CVOutlineCell);
}

bool isShown(CVOutlineRow *row)
{
    for (CVOutlineRow *parent = row->parent(); parent; parent = parent->parent())
        if (!parent->isExpanded())
            return false;
    return row->parent() != nullptr;
}

QAccessibleInterface *rowElement(CVOutlineView *view, CVOutlineRow *row);

// One text cell of a row (or the row's note).
class CellElement : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    CellElement(CVOutlineView *view, CVOutlineRow *row, CVTableColumn *column, bool note)
        : m_view(view), m_row(row), m_column(column), m_note(note)
    {
    }

    bool isValid() const override { return m_view && rowElements().contains(m_row); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return m_view ? rowElement(m_view, m_row) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.editable = true;
        state.focusable = true;
        state.selectableText = true;
        state.multiLine = true;
        state.focused = m_view && m_view->editingRow() == m_row && m_view->editingColumn() == m_column.get();
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value) {
            QRectF frame;
            CVOutlineViewCellProtocol *cell = cellAndFrame(&frame);
            return cell ? spokenText(cell->representedValue(), string()) : QString();
        }
        if (t == QAccessible::Description && m_column)
            return m_column->title();
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        QRectF frame;
        if (!m_view || !cellAndFrame(&frame))
            return QRect();
        return pointsToGlobal(m_view, frame);
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    }

    // Text, answered from the cell's own layout.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString s = string();
        start = std::clamp(start, 0, int(s.size()));
        end = std::clamp(end < 0 ? int(s.size()) : end, start, int(s.size()));
        return s.mid(start, end - start);
    }
    int characterCount() const override { return int(string().size()); }
    QRect characterRect(int offset) const override
    {
        QRectF frame;
        CVOutlineViewCellProtocol *cell = m_view ? cellAndFrame(&frame) : nullptr;
        if (!cell)
            return QRect();
        const QVariant bounds = cell->accessibilityAttributeValueForParameterInViewCellFrame(
            QStringLiteral("AXBoundsForRange"), QVariantList{offset, 1}, nullptr, frame);
        return bounds.canConvert<QRectF>() ? pointsToGlobal(m_view, bounds.toRectF()) : QRect();
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        QRectF frame;
        CVOutlineViewCellProtocol *cell = m_view ? cellAndFrame(&frame) : nullptr;
        if (!cell)
            return -1;
        const QPointF inPoints = globalToPoints(m_view, point);
        if (!frame.contains(inPoints))
            return -1;
        const QVariantList range = cell->accessibilityAttributeValueForParameterInViewCellFrame(
                                           QStringLiteral("AXRangeForPosition"), inPoints, nullptr, frame)
                                       .toList();
        return range.isEmpty() ? -1 : range.first().toInt();
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return QString();
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        boundary(offset, type, start, end);
        return text(*start, *end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        boundary(offset, type, start, end);
        if (*start <= 0) {
            *start = *end = 0;
            return QString();
        }
        boundary(*start - 1, type, start, end);
        return text(*start, *end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        boundary(offset, type, start, end);
        const int count = characterCount();
        if (*end >= count) {
            *start = *end = count;
            return QString();
        }
        boundary(*end, type, start, end);
        return text(*start, *end);
    }

private:
    CVOutlineViewCellProtocol *cellAndFrame(QRectF *frame) const
    {
        CVOutlineView *view = m_view;
        if (!view || !rowElements().contains(m_row))
            return nullptr;
        view->ensureRowMeasured(m_row);
        if (m_note) {
            *frame = m_row->noteFrame(view);
            return m_row->noteCell();
        }
        CVOutlineViewCellProtocol *cell = m_row->cellForColumn(m_column.get());
        *frame = m_row->dataCellFrameInColumn(m_column.get());
        if (auto *outlineCell = dynamic_cast<CVOutlineCell *>(cell)) {
            *frame = outlineCell->titleRectForBounds(*frame);
            cell = outlineCell->titleCell();
        }
        return cell;
    }
    QString string() const
    {
        QRectF frame;
        CVOutlineViewCellProtocol *cell = cellAndFrame(&frame);
        return cell ? cell->stringValue() : QString();
    }
    void boundary(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const
    {
        const QString s = string();
        const int count = int(s.size());
        offset = std::clamp(offset, 0, count);
        if (type == QAccessible::NoBoundary || count == 0) {
            *start = 0;
            *end = count;
            return;
        }
        if (type == QAccessible::LineBoundary) {
            QRectF frame;
            if (CVOutlineViewCellProtocol *cell = cellAndFrame(&frame)) {
                const QVariant line = cell->accessibilityAttributeValueForParameterInViewCellFrame(
                    QStringLiteral("AXLineForIndex"), offset, nullptr, frame);
                const QVariantList range = cell->accessibilityAttributeValueForParameterInViewCellFrame(
                                                   QStringLiteral("AXRangeForLine"), line, nullptr, frame)
                                               .toList();
                if (range.size() == 2) {
                    *start = std::clamp(range.at(0).toInt(), 0, count);
                    *end = std::clamp(*start + range.at(1).toInt(), *start, count);
                    return;
                }
            }
            type = QAccessible::ParagraphBoundary;
        }
        if (type == QAccessible::ParagraphBoundary) {
            const int before = offset > 0 ? int(s.lastIndexOf(u'\n', offset - 1)) : -1;
            const int after = int(s.indexOf(u'\n', offset));
            *start = before + 1;
            *end = after < 0 ? count : after + 1;
            return;
        }
        const QTextBoundaryFinder::BoundaryType finderType = type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                             : type == QAccessible::SentenceBoundary
                                                                 ? QTextBoundaryFinder::Sentence
                                                                 : QTextBoundaryFinder::Grapheme;
        QTextBoundaryFinder finder(finderType, s);
        finder.setPosition(offset);
        if (offset >= count) {
            *end = count;
            *start = int(finder.toPreviousBoundary());
        } else {
            *start = finder.isAtBoundary() ? offset : int(finder.toPreviousBoundary());
            finder.setPosition(offset);
            const qsizetype next = finder.toNextBoundary();
            *end = next < 0 ? count : int(next);
        }
        *start = std::max(*start, 0);
    }

    QPointer<CVOutlineView> m_view;
    CVOutlineRow *m_row; // lives as long as this element: the row's going deletes it
    platform::Ref<CVTableColumn> m_column;
    bool m_note;
};

// One shown row: the row role, its selection and expansion, its cells.
class RowElement : public QAccessibleInterface {
public:
    RowElement(CVOutlineView *view, CVOutlineRow *row) : m_view(view), m_row(row) {}
    ~RowElement() override
    {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    CVOutlineRow *row() const { return m_row; }
    CVOutlineView *view() const { return m_view; }

    bool isValid() const override { return m_view && rowElements().contains(m_row); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    int childCount() const override { return int(cellColumns().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const std::vector<CVTableColumn *> columns = cellColumns();
        if (index < 0 || size_t(index) >= columns.size())
            return nullptr;
        return cellElement(columns[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const std::vector<CVTableColumn *> columns = cellColumns();
        for (size_t i = 0; i < columns.size(); ++i)
            if (m_cells.contains(columns[i]) && QAccessible::accessibleInterface(m_cells.value(columns[i])) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!m_view)
            return nullptr;
        const QPointF point = globalToPoints(m_view, QPoint(x, y));
        if (m_row->shouldDrawInlineNote() && m_row->noteFrame(m_view).contains(point))
            return cellElement(m_view->noteTextColumn());
        CVTableColumn *column = m_view->columnAtPointInRow(point, m_row);
        if (!column || !isDescribedPrototype(column->dataCellPrototype()))
            return nullptr;
        return cellElement(column);
    }
    QAccessible::Role role() const override { return QAccessible::Row; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = m_view && m_view->isRowSelected(m_row);
        state.expandable = m_row->isExpandable();
        state.expanded = m_row->isExpandable() && m_row->isExpanded();
        state.collapsed = m_row->isExpandable() && !m_row->isExpanded();
        state.invisible = !isShown(m_row);
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            CVOutlineViewCellProtocol *cell = m_row->outlineCell();
            return cell ? spokenText(cell->representedValue(), m_row->outlineCellString()) : QString();
        }
        if (t == QAccessible::Description)
            return CVOutlineViewAccessible::roleDescription(QStringLiteral("AXRow"), QStringLiteral("AXOutlineRow"));
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_view || !isShown(m_row))
            return QRect();
        m_view->ensureRowMeasured(m_row);
        return pointsToGlobal(m_view, m_row->dataSelectionFrame());
    }

private:
    std::vector<CVTableColumn *> cellColumns() const
    {
        std::vector<CVTableColumn *> columns;
        if (!m_view)
            return columns;
        for (const auto &column : m_view->tableColumns())
            if (isDescribedPrototype(column->dataCellPrototype()))
                columns.push_back(column.get());
        if (m_row->shouldDrawInlineNote() && m_view->noteTextColumn())
            columns.push_back(m_view->noteTextColumn());
        return columns;
    }
    QAccessibleInterface *cellElement(CVTableColumn *column) const
    {
        if (!column)
            return nullptr;
        if (const auto it = m_cells.constFind(column); it != m_cells.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto *cell = new CellElement(m_view, m_row, column, column == m_view->noteTextColumn());
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(cell);
        m_cells.insert(column, id);
        return cell;
    }

    QPointer<CVOutlineView> m_view;
    CVOutlineRow *m_row;
    mutable QHash<CVTableColumn *, QAccessible::Id> m_cells;
};

QAccessibleInterface *rowElement(CVOutlineView *view, CVOutlineRow *row)
{
    if (!view || !row || row->isRootRow())
        return nullptr;
    if (const auto it = rowElements().constFind(row); it != rowElements().constEnd())
        return QAccessible::accessibleInterface(*it);
    auto *element = new RowElement(view, row);
    rowElements().insert(row, QAccessible::registerAccessibleInterface(element));
    return element;
}

// The view: a tree of its shown rows, found by display index on demand.
class ViewElement : public QAccessibleWidget {
public:
    explicit ViewElement(CVOutlineView *view) : QAccessibleWidget(view, QAccessible::Tree) {}

    CVOutlineView *view() const { return static_cast<CVOutlineView *>(widget()); }

    int childCount() const override
    {
        CVRootRow *root = view()->rootRow();
        if (!root)
            return 0;
        root->children();
        const CVRowHeightMap *map = root->childMap();
        return map ? int(std::min<std::int64_t>(map->totalCount(), std::numeric_limits<int>::max())) : 0;
    }
    QAccessibleInterface *child(int index) const override
    {
        return rowElement(view(), view()->rowAtDisplayIndex(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *row = dynamic_cast<const RowElement *>(child);
        if (!row || row->view() != view() || !isShown(row->row()))
            return -1;
        return int(row->row()->displayIndex());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        CVOutlineRow *row = view()->rowAtPoint(globalToPoints(view(), QPoint(x, y)));
        return row && !row->isRootRow() ? rowElement(view(), row) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        return own.isEmpty() && t == QAccessible::Name ? QStringLiteral("Outline") : own;
    }
};

void selectionChanged(const platform::Notification &notification)
{
    if (!QAccessible::isActive())
        return;
    auto *view = static_cast<CVOutlineView *>(const_cast<void *>(notification.sender));
    QAccessibleEvent within(view, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&within);
    for (auto it = rowElements().cbegin(); it != rowElements().cend(); ++it) {
        QAccessibleInterface *element = QAccessible::accessibleInterface(it.value());
        auto *row = dynamic_cast<RowElement *>(element);
        if (!row || row->view() != view)
            continue;
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(element, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace

namespace CVOutlineViewAccessible {

QString roleDescription(const QString &, const QString &)
{
    static bool logged = false;
    if (!logged) {
        logged = true;
        platform::log(QStringLiteral("Symbol %1 is not available").arg(QStringLiteral("_NSAccessibilityRoleDescription")));
    }
    return QString();
}

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<CVOutlineView *>(object))
        return new ViewElement(view);
    return nullptr;
}

void installFactory()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
    static int observer;
    platform::NotificationCenter::defaultCenter().addObserver(&observer, CVOutlineViewSelectionDidChangeNotification, nullptr,
                                                             selectionChanged);
}

void rowWillBeDestroyed(CVOutlineRow *row)
{
    if (rowElements().isEmpty())
        return;
    if (const auto it = rowElements().find(row); it != rowElements().end()) {
        const QAccessible::Id id = *it;
        rowElements().erase(it);
        QAccessible::deleteAccessibleInterface(id);
    }
}

void rowExpansionChanged(CVOutlineRow *row)
{
    if (!QAccessible::isActive())
        return;
    CVOutlineView *view = row->outlineView();
    if (!view)
        return;
    if (const auto it = rowElements().constFind(row); it != rowElements().constEnd()) {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(QAccessible::accessibleInterface(*it), changed);
        QAccessible::updateAccessibility(&event);
    }
    QAccessibleEvent reorder(view, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
}

} // namespace CVOutlineViewAccessible
