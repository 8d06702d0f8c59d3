/*
 * Gives screen readers elements for things that Qt widgets draw without objects of their own
 * (tabs, list rows, cells, titles) and corrects how some ordinary widgets read.
 * installItemAccessibility() registers a factory that picks an element class by widget type, or
 * returns null. Tab bars, lists, tables and trees make child elements on demand, register them
 * with Qt's accessibility cache and keep the ids, so the same child answers the next question.
 * Children hold a guarded pointer to their widget and read it afresh. Child numbers must match
 * those in Qt's events, so child() and indexOfChild() mirror each other.
 */
#include "Platform/AppKit/ItemAccessible.h"

#include <QAccessible>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSizeGrip>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace platform {

namespace {

// A title's mnemonic marks are not read; a doubled one is an ampersand.
QString withoutMnemonic(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The mark is dropped and the character after it is kept, whatever it is: "&File" gives
        // "File" and "A && B" gives "A & B". A lone mark at the very end has nothing to introduce,
        // so "Fish &" stays as it is.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain.append(text.at(i));
    }
    return plain;
}

// Null until the top-level window has a native handle, which a widget not yet shown may lack, so
// callers must accept null.
QWindow *windowOf(const QWidget *widget)
{
    return widget ? widget->window()->windowHandle() : nullptr;
}

// An item drawn by a widget, with no object of its own and no children.
template <class Owner>
class DrawnItemAccessible : public QAccessibleInterface {
public:
    // No QObject stands behind the item, and TabBarAccessible::indexOfChild() relies on this null
    // to tell a tab element from a child widget.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return windowOf(m_owner); }
    QAccessibleInterface *parent() const override
    {
        // Asks Qt for the owner's element each time rather than storing it, so parent() gives the
        // object that Qt's cache holds and the containers can compare it with themselves.
        return m_owner ? QAccessible::queryAccessibleInterface(m_owner.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

protected:
    explicit DrawnItemAccessible(Owner *owner) : m_owner(owner) {}
    // A reader can keep an element longer than the widget lives; the guarded pointer turns null
    // then, and isValid() in the derived classes tests it.
    QPointer<Owner> m_owner;
};

// A model row or cell an item view draws: read by its index's texts, where the view draws it.
template <class View>
class IndexItemAccessible : public DrawnItemAccessible<View> {
public:
    const QPersistentModelIndex &index() const { return m_index; }

    QString text(QAccessible::Text t) const override
    {
        // The this-> is needed because the base is a template that depends on View; without it the
        // compiler would not look there for the member. The call ends in the list row's or the
        // view cell's own test.
        if (!this->isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString name = m_index.data(Qt::AccessibleTextRole).toString();
            // The model's text made for readers wins, and the visible text stands in when that is
            // empty, so a model needs an accessible text just where the display says too little.
            return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!this->isValid())
            return {};
        // visualRect() answers in viewport coordinates, so the viewport has to do the mapping;
        // through the view itself the rectangle would be off by the frame and the headers.
        const QRect local = this->m_owner->visualRect(m_index);
        return QRect(this->m_owner->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

protected:
    IndexItemAccessible(View *view, const QModelIndex &index) : DrawnItemAccessible<View>(view), m_index(index) {}

    // Enabled, selectable and selected as the model and the view say; focused
    // when current and the view has the keys.
    QAccessible::State selectionState(bool viewHasKeys) const
    {
        QAccessible::State state;
        if (!this->isValid()) {
            state.invalid = true;
            return state;
        }
        const Qt::ItemFlags flags = m_index.flags();
        state.disabled = !(flags & Qt::ItemIsEnabled);
        View *view = this->m_owner;
        if (flags & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            // Two separate flags, because the modes differ for the user: in multi-selection a
            // click toggles one item, in extended selection modifier keys add to or extend it.
            // Single selection sets neither.
            state.multiSelectable = view->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = view->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        QItemSelectionModel *selection = view->selectionModel();
        state.selected = selection && selection->isSelected(m_index);
        // The caller says whether the view has the keys, since a combo box's open list counts as
        // having them without the focus. Just the current index reads focused, even when several
        // are selected.
        state.focused = viewHasKeys && selection && selection->currentIndex() == m_index;
        return state;
    }
    // Follows its row when rows are inserted, moved or removed above it, and turns invalid when
    // the row itself is removed.
    QPersistentModelIndex m_index;
};

// ---- Tabs

class TabAccessible : public DrawnItemAccessible<QTabBar>, public QAccessibleActionInterface {
public:
    // The element stands for a position, not for a particular tab: after tabs move or one is
    // removed, it describes whatever tab now sits at this index.
    TabAccessible(QTabBar *bar, int index) : DrawnItemAccessible(bar), m_index(index) {}

    // Tabs can be removed while a reader holds the element. With three tabs left, elements 0 to 2
    // are valid and 3 is not.
    bool isValid() const override { return m_owner && m_index < m_owner->count(); }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString name = m_owner->accessibleTabName(m_index);
            return name.isEmpty() ? withoutMnemonic(m_owner->tabText(m_index)) : name;
        }
        case QAccessible::Description:
            return m_owner->tabToolTip(m_index);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_owner->tabRect(m_index);
        // Tabs are drawn on the bar itself, which has no viewport, so bar coordinates map straight
        // to the screen.
        return QRect(m_owner->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = m_owner->focusPolicy() != Qt::NoFocus;
        state.selected = m_index == m_owner->currentIndex();
        // The current tab is where the keys go only while its bar has the focus.
        state.focused = state.selected && m_owner->hasFocus();
        state.disabled = !m_owner->isEnabled() || !m_owner->isTabEnabled(m_index);
        const QRect local = m_owner->tabRect(m_index);
        // A tab that the scroll arrows have moved out of sight lies outside the bar's rectangle,
        // and a tab can also be hidden by itself; both read as invisible.
        state.invisible = !m_owner->isVisible() || !m_owner->isTabVisible(m_index) || !m_owner->rect().intersects(local);
        state.offscreen = state.invisible;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the class has two bases, and Qt takes the void pointer back as an
        // action interface, so it must point at that base and not at the start of the object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // Switches the tab directly instead of imitating a click. A disabled tab ignores the
        // press, as it ignores the mouse.
        if (isValid() && name == pressAction() && m_owner->isTabEnabled(m_index))
            m_owner->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    int m_index;
};

// Tabs first, in order, as Qt's focus and selection events number them; then the bar's own
// buttons (the scroll arrows).
class TabBarAccessible : public QAccessibleWidget {
public:
    explicit TabBarAccessible(QTabBar *bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~TabBarAccessible() override
    {
        // Registered elements belong to Qt's cache, so they are removed by id and not with delete.
        for (QAccessible::Id id : m_tabs)
            QAccessible::deleteAccessibleInterface(id);
    }

    QTabBar *bar() const { return static_cast<QTabBar *>(widget()); }

    int childCount() const override { return bar()->count() + QAccessibleWidget::childCount(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0)
            return nullptr;
        // Numbers past the tabs go to the bar's child widgets, shifted down: with three tabs,
        // child 4 is widget child 1. The boundary moves as tabs come and go.
        if (index >= bar()->count())
            return QAccessibleWidget::child(index - bar()->count());
        // Elements are made when first asked for, so the list grows just far enough, and 0 marks a
        // tab that has none yet. Entries past the current tab count stay and become valid again if
        // tabs return.
        if (index >= int(m_tabs.size()))
            m_tabs.resize(index + 1, 0);
        if (!m_tabs[index])
            m_tabs[index] = QAccessible::registerAccessibleInterface(new TabAccessible(bar(), index));
        return QAccessible::accessibleInterface(m_tabs[index]);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A tab element is told from the bar's buttons by its role and its missing object. It is
        // then found by id, since the list holds ids and not pointers.
        if (child && child->role() == QAccessible::PageTab && !child->object()) {
            const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
            for (size_t i = 0; i < m_tabs.size(); ++i) {
                // The element of a position past the last tab keeps its slot here but has no place
                // among the children, hence the -1.
                if (m_tabs[i] == id)
                    return int(i) < bar()->count() ? int(i) : -1;
            }
            return -1;
        }
        // The reverse of child(): a widget child's number moves up by the tab count. A -1 has to
        // stay -1; with three tabs, adding 3 to it would name the last tab.
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : bar()->count() + index;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // tabAt() wants bar coordinates and gives -1 away from the tabs, where a scroll arrow may
        // lie; the base class then looks among the child widgets.
        const int index = bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : QAccessibleWidget::childAt(x, y);
    }

    QAccessibleInterface *focusChild() const override
    {
        return bar()->hasFocus() && bar()->currentIndex() >= 0 ? child(bar()->currentIndex()) : nullptr;
    }

    // Without a name of its own the bar is named after its current tab, as Qt reads it.
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (text.isEmpty() && t == QAccessible::Name && bar()->currentIndex() >= 0)
            text = withoutMnemonic(bar()->tabText(bar()->currentIndex()));
        return text;
    }

private:
    // Mutable because child() is const in Qt's interface and yet has to create elements. The place
    // in the vector is the tab index.
    mutable std::vector<QAccessible::Id> m_tabs;
};

// ---- Lists

// Qt's own class for a combo box's list, known by name before the box puts it in its pop-up.
bool isComboList(const QListView *view)
{
    // The class is private to Qt, so there is no type to cast to. A view of another class that a
    // program gives to a combo box reads as a plain list.
    return view->inherits("QComboBoxListView");
}

QComboBox *comboOfPopup(const QListView *view)
{
    // The pop-up window is a child of the combo box, so the box is found through the window's
    // parent. The last test makes sure the box really uses this view; otherwise the answer is null
    // and the list keeps its ordinary parent.
    QWidget *popup = isComboList(view) ? view->window() : nullptr;
    auto *combo = popup ? qobject_cast<QComboBox *>(popup->parentWidget()) : nullptr;
    return combo && combo->view() == view ? combo : nullptr;
}

class ListItemAccessible : public IndexItemAccessible<QListView> {
public:
    ListItemAccessible(QListView *view, const QModelIndex &index) : IndexItemAccessible(view, index) {}

    bool isValid() const override
    {
        // Valid while the index is a direct row of what the list now shows. A new model or root
        // makes old elements invalid, and ListAccessible::prune() then drops them.
        return m_owner && m_index.isValid() && m_index.model() == m_owner->model()
               && m_index.parent() == m_owner->rootIndex();
    }


    // A combo box marks its separators so; they are drawn as lines, not choices.
    QAccessible::Role role() const override
    {
        return isValid() && m_index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")
                   ? QAccessible::Separator
                   : QAccessible::ListItem;
    }

    QAccessible::State state() const override
    {
        // A combo box's list is where the keys go while it is open; another list only with the focus.
        QAccessible::State state =
            selectionState(m_owner->hasFocus() || (isComboList(m_owner) && m_owner->isVisible()));
        if (state.invalid)
            return state;
        const Qt::ItemFlags flags = m_index.flags();
        if (flags & Qt::ItemIsUserCheckable) {
            state.checkable = true;
            state.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        // A closed pop-up's list is not drawn at all, nor are rows scrolled out of the list's sight.
        const QRect local = m_owner->visualRect(m_index);
        state.invisible = !m_owner->isVisible() || m_owner->isRowHidden(m_index.row())
                          || !m_owner->viewport()->rect().intersects(local);
        state.offscreen = state.invisible;
        return state;
    }
};

// One element per row of the list's root, in order (Qt's focus and selection events number them
// so), each kept while its row lives so a reader's object stays good.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(QListView *view) : QAccessibleWidget(view, QAccessible::List) {}
    ~ListAccessible() override
    {
        for (const auto &item : m_items)
            QAccessible::deleteAccessibleInterface(item.second);
    }

    QListView *view() const { return static_cast<QListView *>(widget()); }

    // A combo box's list belongs to the box, not to the pop-up window round it.
    QAccessibleInterface *parent() const override
    {
        if (QComboBox *combo = comboOfPopup(view()))
            return QAccessible::queryAccessibleInterface(combo);
        return QAccessibleWidget::parent();
    }

    int childCount() const override
    {
        const QAbstractItemModel *model = view()->model();
        // Counts rows under the list's root, which need not be the top of the model. Rows the view
        // hides are counted too, since a child's number is its model row; skipping them would
        // shift the numbers after them.
        return model ? model->rowCount(view()->rootIndex()) : 0;
    }

    QAccessibleInterface *child(int index) const override
    {
        const QAbstractItemModel *model = view()->model();
        if (!model || index < 0 || index >= childCount())
            return nullptr;
        // The view may show a column other than 0, and an element's texts come from its index, so
        // the index has to lie in the shown column.
        return itemFor(model->index(index, view()->modelColumn(), view()->rootIndex()));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The cast weeds out elements of other kinds and the parent test those of other lists; a
        // row removed since then answers -1.
        const auto *item = dynamic_cast<const ListItemAccessible *>(child);
        return item && item->parent() == this && item->isValid() ? item->index().row() : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Screen coordinates come in, and indexAt() wants the viewport's. Blank space below the
        // last row gives an invalid index and so no child.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? itemFor(index) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        // The same rule as in ListItemAccessible::state(), so that the child named here is also
        // the one that reads focused; change both together.
        const bool keys = view()->hasFocus() || (isComboList(view()) && view()->isVisible());
        return keys && current.isValid() ? itemFor(current) : nullptr;
    }

private:
    QAccessibleInterface *itemFor(const QModelIndex &index) const
    {
        // Persistent indexes order by their shared record, which follows the row as rows move.
        const QPersistentModelIndex key(index);
        if (auto found = m_items.find(key); found != m_items.end()) {
            // The cache answers null for an id whose element has been deleted. Such an entry is
            // erased below and the element made anew.
            if (QAccessibleInterface *item = QAccessible::accessibleInterface(found->second))
                return item;
            m_items.erase(found);
        }
        // More elements than rows means that some are stale, so the sweep runs then and not on
        // each call. It comes before the new element is added, and no iterator into the map is
        // held across it.
        if (m_items.size() > size_t(childCount()))
            prune();
        auto *item = new ListItemAccessible(view(), index);
        // Registering hands ownership to Qt's cache. The map keeps just the id, which can be
        // checked on the next question, where a stored pointer could dangle.
        m_items.emplace(key, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    // Rows removed, or a new model or root, leave elements that no longer stand for a row.
    void prune() const
    {
        for (auto it = m_items.begin(); it != m_items.end();) {
            QAccessibleInterface *item = QAccessible::accessibleInterface(it->second);
            if (item && item->isValid()) {
                ++it;
                continue;
            }
            // The element leaves the cache before its id is forgotten, as afterwards nothing here
            // could name it for deletion.
            QAccessible::deleteAccessibleInterface(it->second);
            it = m_items.erase(it);
        }
    }

    mutable std::map<QPersistentModelIndex, QAccessible::Id> m_items;
};

// ---- Tables and trees

// A model cell of a table or tree view.
class ViewCellAccessible : public IndexItemAccessible<QAbstractItemView>,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface {
public:
    ViewCellAccessible(QAbstractItemView *view, const QModelIndex &index) : IndexItemAccessible(view, index) {}

    // Defined after ItemViewAccessible, because a tree cell's validity depends on that class's
    // list of shown rows.
    bool isValid() const override;

    QAccessible::Role role() const override { return QAccessible::Cell; }

    QAccessible::State state() const override
    {
        // The current cell is where the keys go only while its view has them.
        QAccessible::State state = selectionState(m_owner->hasFocus());
        if (state.invalid)
            return state;
        const Qt::ItemFlags flags = m_index.flags();
        // An item can carry the checkable flag without having a check value. The view draws no box
        // then, so the cell must not read as checkable.
        const QVariant check = m_index.data(Qt::CheckStateRole);
        if (check.isValid() && (flags & Qt::ItemIsUserCheckable)) {
            state.checkable = true;
            state.checked = check.toInt() == Qt::Checked;
            state.checkStateMixed = check.toInt() == Qt::PartiallyChecked;
        }
        // The expand arrow is drawn in one column, so just that cell carries the expanded state.
        // By Qt's convention children hang from column 0, hence the questions go to the sibling
        // there, whichever column the tree is drawn in.
        if (auto *tree = qobject_cast<QTreeView *>(m_owner.data());
            tree && m_index.column() == tree->treePosition() && tree->itemsExpandable()
            && m_index.model()->hasChildren(QModelIndex(m_index).siblingAtColumn(0))) {
            state.expandable = true;
            state.expanded = tree->isExpanded(QModelIndex(m_index).siblingAtColumn(0));
            state.collapsed = !state.expanded;
        }
        // hiddenByView() covers hidden columns, and in a table hidden rows too. The rectangle test
        // catches cells that are scrolled out of sight.
        state.invisible = !m_owner->isVisible() || hiddenByView()
                          || !m_owner->viewport()->rect().intersects(m_owner->visualRect(m_index));
        state.offscreen = state.invisible;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // Table cell
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override;
    // The model's column, which stays the same when the user drags columns into another order on
    // screen.
    int columnIndex() const override { return isValid() ? m_index.column() : -1; }
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // A box drawn in the cell toggles as a click on it does.
    QStringList actionNames() const override
    {
        // Uses state()'s own reading of checkable, so a cell without a drawn box offers no action.
        // doAction() takes this list as its test, so the two can't disagree.
        return isValid() && state().checkable && !state().disabled ? QStringList{toggleAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name != toggleAction() || actionNames().isEmpty())
            return;
        // A partly checked box is not Checked, so a toggle checks it and the next one clears it.
        const bool checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // An index hands out its model as const. The change goes through setData(), so the model
        // can refuse it, and when it accepts, it is the model that tells its views.
        const_cast<QAbstractItemModel *>(m_index.model())
            ->setData(m_index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    bool hiddenByView() const
    {
        if (auto *table = qobject_cast<QTableView *>(m_owner.data()))
            return table->isRowHidden(m_index.row()) || table->isColumnHidden(m_index.column());
        // A tree's hidden rows need no test here: shownRows() leaves them out, which already makes
        // their cells invalid.
        if (auto *tree = qobject_cast<QTreeView *>(m_owner.data()))
            return tree->isColumnHidden(m_index.column());
        return false;
    }
};

// A column's or (in a table) a row's title, as the view's header draws it.
class HeaderCellAccessible : public DrawnItemAccessible<QAbstractItemView> {
public:
    HeaderCellAccessible(QAbstractItemView *view, Qt::Orientation orientation, int section)
        : DrawnItemAccessible(view), m_orientation(orientation), m_section(section)
    {
    }

    Qt::Orientation orientation() const { return m_orientation; }
    int section() const { return m_section; }

    QHeaderView *header() const
    {
        if (auto *table = qobject_cast<QTableView *>(m_owner.data()))
            return m_orientation == Qt::Horizontal ? table->horizontalHeader() : table->verticalHeader();
        auto *tree = qobject_cast<QTreeView *>(m_owner.data());
        // A tree has no row titles, so a vertical title there finds no header and isValid() gives
        // false.
        return tree && m_orientation == Qt::Horizontal ? tree->header() : nullptr;
    }

    bool isValid() const override
    {
        const QAbstractItemModel *model = m_owner ? m_owner->model() : nullptr;
        // Counted in the model, under the view's root. The section is a logical number, so the
        // title stays with its column when the user drags columns about.
        return header() && model
               && m_section < (m_orientation == Qt::Horizontal ? model->columnCount(m_owner->rootIndex())
                                                                : model->rowCount(m_owner->rootIndex()));
    }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        const QAbstractItemModel *model = m_owner->model();
        const QString name = model->headerData(m_section, m_orientation, Qt::AccessibleTextRole).toString();
        return name.isEmpty() ? model->headerData(m_section, m_orientation, Qt::DisplayRole).toString() : name;
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        QHeaderView *h = isValid() ? header() : nullptr;
        if (!h)
            return {};
        // sectionViewportPosition() already allows for scrolling. A column title 80 wide, at 100
        // in a header 24 high, gives the rectangle (100, 0, 80, 24); for row titles the axes swap.
        const int at = h->sectionViewportPosition(m_section);
        const QRect local = m_orientation == Qt::Horizontal ? QRect(at, 0, h->sectionSize(m_section), h->height())
                                                            : QRect(0, at, h->width(), h->sectionSize(m_section));
        return QRect(h->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        return m_orientation == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        QHeaderView *h = isValid() ? header() : nullptr;
        if (!h) {
            state.invalid = true;
            return state;
        }
        // A hidden header (a table's row titles, often) draws nothing.
        state.invisible = !h->isVisible() || h->isSectionHidden(m_section)
                          || !h->viewport()->rect().intersects(QRect(h->viewport()->mapFromGlobal(rect().topLeft()),
                                                                     rect().size()));
        state.offscreen = state.invisible;
        return state;
    }

private:
    Qt::Orientation m_orientation;
    int m_section;
};

// The button in a table's corner, over its row titles, that selects every cell.
class CornerAccessible : public DrawnItemAccessible<QTableView>, public QAccessibleActionInterface {
public:
    explicit CornerAccessible(QTableView *view) : DrawnItemAccessible(view) {}

    bool isValid() const override { return m_owner; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QCoreApplication::translate("Platform", "Select All") : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_owner)
            return {};
        // The table gives no public access to this button, so its place is worked out from the
        // headers: left edge and width from the row titles, top and height from the column titles.
        // Row titles 30 wide and column titles 24 high give a button of 30 by 24.
        const QRect local(m_owner->verticalHeader()->geometry().x(), m_owner->horizontalHeader()->geometry().y(),
                          m_owner->verticalHeader()->width(), m_owner->horizontalHeader()->height());
        return QRect(m_owner->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!m_owner) {
            state.invalid = true;
            return state;
        }
        // The corner exists just where the two headers meet, so hiding either one, or switching
        // the button off, removes it. childAt() and doAction() rely on this flag.
        state.invisible = !m_owner->isVisible() || !m_owner->verticalHeader()->isVisible()
                          || !m_owner->horizontalHeader()->isVisible() || !m_owner->isCornerButtonEnabled();
        state.offscreen = state.invisible;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (m_owner && name == pressAction() && !state().invisible)
            m_owner->selectAll();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// A table view or a tree view, numbered as Qt's own events number their children: a table's
// corner and column titles, then each row's title and cells; a tree's column titles, then the
// cells of each row shown, top to bottom.
class ItemViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ItemViewAccessible(QAbstractItemView *view)
        : QAccessibleWidget(view, qobject_cast<QTreeView *>(view) ? QAccessible::Tree : QAccessible::Table)
    {
    }
    ~ItemViewAccessible() override
    {
        // Cells, titles and the corner are owned by Qt's cache once registered, so the view's
        // element has to take them out by id when it goes.
        for (const auto &cell : m_cells)
            QAccessible::deleteAccessibleInterface(cell.second);
        for (const auto &title : m_titles)
            QAccessible::deleteAccessibleInterface(title.second);
        if (m_corner)
            QAccessible::deleteAccessibleInterface(m_corner);
    }

    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }
    // The factory makes this element for table and tree views alone, so the code here takes a null
    // tableView() to mean a tree.
    QTableView *tableView() const { return qobject_cast<QTableView *>(widget()); }
    QTreeView *treeView() const { return qobject_cast<QTreeView *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        // The base class answers for its own interfaces, such as actions; returning null instead
        // would take those away from the view.
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override
    {
        const int columns = columnCount();
        // The extra row is for the column titles and the extra column for the row titles. Three
        // columns and two rows give (2 + 1) * (3 + 1) = 12 children. Hidden headers still count,
        // so showing or hiding one renumbers nothing.
        if (tableView())
            return (rowCount() + 1) * (columns + 1);
        // Without row titles, three columns and two shown rows give (2 + 1) * 3 = 9. With no
        // columns the answer is 0, which also stops child() before it divides by the column count.
        return columns ? (rowCount() + 1) * columns : 0;
    }

    QAccessibleInterface *child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || index >= childCount())
            return nullptr;
        if (tableView()) {
            // Undoes the numbering of childCount(). With three columns a line takes 4 numbers, so
            // child 6 is row 6 / 4 - 1 = 0 and column 6 % 4 - 1 = 1. A row or column of -1 means a
            // title, and both together mean the corner.
            const int row = index / (columns + 1) - 1;
            const int column = index % (columns + 1) - 1;
            if (column < 0)
                return row < 0 ? corner() : title(Qt::Vertical, row);
            return row < 0 ? title(Qt::Horizontal, column) : cellAt(row, column);
        }
        // With three columns, children 0 to 2 give row -1 and are the titles, and child 4 is row 4
        // / 3 - 1 = 0, column 1.
        const int row = index / columns - 1;
        return row < 0 ? title(Qt::Horizontal, index % columns) : cellAt(row, index % columns);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || child->parent() != this || !child->isValid())
            return -1;
        // The inverse of child(); change the two together. With three columns, cell (0, 1) of a
        // table gives (0 + 1) * 4 + 1 + 1 = 6, and in a tree (0 + 1) * 3 + 1 = 4.
        const int stride = tableView() ? columnCount() + 1 : columnCount();
        const int titles = tableView() ? 1 : 0;
        if (const auto *cell = dynamic_cast<const ViewCellAccessible *>(child))
            return (cell->rowIndex() + 1) * stride + cell->columnIndex() + titles;
        // A row title is the first in its line and needs no offset: with three columns, the title
        // of row 1 is (1 + 1) * 4 = 8.
        if (const auto *header = dynamic_cast<const HeaderCellAccessible *>(child))
            return header->orientation() == Qt::Horizontal ? header->section() + titles
                                                           : (header->section() + 1) * stride;
        return dynamic_cast<const CornerAccessible *>(child) ? 0 : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint global(x, y);
        const QPoint inViewport = view()->viewport()->mapFromGlobal(global);
        // The viewport is tried first. A point in it that hits no cell ends the search, since the
        // headers and the corner lie outside it.
        if (view()->viewport()->rect().contains(inViewport)) {
            const QModelIndex index = view()->indexAt(inViewport);
            return index.isValid() ? cellFor(index) : nullptr;
        }
        QTableView *table = tableView();
        for (QHeaderView *header : {table ? table->horizontalHeader() : treeView()->header(),
                                    table ? table->verticalHeader() : nullptr}) {
            if (!header || !header->isVisible())
                continue;
            const QPoint at = header->viewport()->mapFromGlobal(global);
            if (!header->viewport()->rect().contains(at))
                continue;
            // Turns the place on screen into the logical section, so the right title answers after
            // columns were dragged. A point past the last section gives -1 and no child.
            const int section = header->logicalIndexAt(at);
            return section < 0 ? nullptr : title(header->orientation(), section);
        }
        QAccessibleInterface *button = table ? corner() : nullptr;
        return button && !button->state().invisible && button->rect().contains(global) ? button : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? cellFor(current) : nullptr;
    }

    // Table
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    int columnCount() const override
    {
        const QAbstractItemModel *model = view()->model();
        return model ? model->columnCount(view()->rootIndex()) : 0;
    }
    int rowCount() const override
    {
        const QAbstractItemModel *model = view()->model();
        if (!model)
            return 0;
        // A tree's rows are the ones shown, at whatever depth, so the count changes as branches
        // open and close. The list is remembered between calls, which keeps repeated questions
        // cheap.
        return treeView() ? int(shownRows().size()) : model->rowCount(view()->rootIndex());
    }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        const QModelIndex index = indexAt(row, column);
        return index.isValid() ? cellFor(index) : nullptr;
    }
    QString columnDescription(int column) const override
    {
        const QAbstractItemModel *model = view()->model();
        return model ? model->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override
    {
        const QAbstractItemModel *model = view()->model();
        // A tree draws no row titles, so it describes no rows.
        return model && tableView() ? model->headerData(row, Qt::Vertical).toString() : QString();
    }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        if (QItemSelectionModel *selection = view()->selectionModel())
            for (const QModelIndex &index : selection->selectedIndexes())
                cells.append(cellFor(index));
        return cells;
    }
    int selectedCellCount() const override
    {
        QItemSelectionModel *selection = view()->selectionModel();
        return selection ? int(selection->selectedIndexes().size()) : 0;
    }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        if (QItemSelectionModel *selection = view()->selectionModel())
            for (const QModelIndex &index : selection->selectedColumns())
                columns.append(index.column());
        return columns;
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        // Goes row by row because the selection model speaks of rows within their parents, while
        // the numbers returned here must be those of cellAt(), which in a tree run through all
        // depths.
        for (int row = 0; row < rowCount(); ++row)
            if (isRowSelected(row))
                rows.append(row);
        return rows;
    }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    bool isColumnSelected(int column) const override
    {
        QItemSelectionModel *selection = view()->selectionModel();
        return selection && selection->isColumnSelected(column, view()->rootIndex());
    }
    bool isRowSelected(int row) const override
    {
        const QModelIndex index = indexAt(row, 0);
        QItemSelectionModel *selection = view()->selectionModel();
        // The selection model counts rows within a parent. If A is open with children B and C,
        // then C is row 2 here but row 1 under A, so the index's own row and parent are passed on,
        // not the number received.
        return index.isValid() && selection && selection->isRowSelected(index.row(), index.parent());
    }
    bool selectRow(int row) override { return select(indexAt(row, 0), QItemSelectionModel::Rows, true); }
    bool unselectRow(int row) override { return select(indexAt(row, 0), QItemSelectionModel::Rows, false); }
    bool selectColumn(int column) override
    {
        // The cell in row 0 stands for the column, so with no rows there is no index to pass and
        // the call returns false.
        return select(indexAt(0, column), QItemSelectionModel::Columns, true);
    }
    bool unselectColumn(int column) override
    {
        return select(indexAt(0, column), QItemSelectionModel::Columns, false);
    }
    void modelChange(QAccessibleTableModelChangeEvent *) override
    {
        // Forgetting the rows has to come before the sweep: prune() asks cells whether they are
        // valid, and a tree cell looks itself up in shownRows(), which would otherwise answer from
        // the old list.
        m_rowsKnown = false;
        prune();
    }

private:
    // Callers pass one index, and span widens it to the full row or column. A true result says
    // that the request was passed on, not that the selection changed.
    bool select(const QModelIndex &index, QItemSelectionModel::SelectionFlags span, bool on)
    {
        QItemSelectionModel *selection = view()->selectionModel();
        const QAbstractItemView::SelectionMode mode = view()->selectionMode();
        if (!index.isValid() || !selection || mode == QAbstractItemView::NoSelection)
            return false;
        if (!on) {
            selection->select(index, span | QItemSelectionModel::Deselect);
            return true;
        }
        // The selection model does not know the view's mode, so for single selection the old
        // choice has to be cleared here along with the new one being made.
        const bool alone = mode == QAbstractItemView::SingleSelection;
        selection->select(index, span | (alone ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select));
        return true;
    }

    QModelIndex indexAt(int row, int column) const
    {
        const QAbstractItemModel *model = view()->model();
        if (!model || row < 0 || column < 0 || column >= columnCount())
            return {};
        if (treeView()) {
            const std::vector<QPersistentModelIndex> &rows = shownRows();
            // The list holds column 0 of each shown row, so the wanted cell is its sibling. A row
            // past the end gives an invalid index, which callers turn into no cell.
            return size_t(row) < rows.size() ? QModelIndex(rows[size_t(row)]).siblingAtColumn(column) : QModelIndex();
        }
        return model->index(row, column, view()->rootIndex());
    }

public:
    // A tree's rows shown, top to bottom; Qt tells of every change to them through modelChange.
    const std::vector<QPersistentModelIndex> &shownRows() const
    {
        QTreeView *tree = treeView();
        // Model and root are compared as well as the flag, because giving the tree another root
        // sends none of the signals watched below.
        if (m_rowsKnown && m_rowsModel == tree->model() && m_rowsRoot == tree->rootIndex())
            return m_rows;
        m_rows.clear();
        m_rowsRoot = tree->rootIndex();
        if (m_rowsModel != tree->model() || !m_rowsWatch) {
            // Qt's own notices miss rows moved or shown by a layout change; these signals do not.
            m_rowsModel = tree->model();
            // The connections hang on this object: replacing it destroys the old one, and with it
            // the connections to the former model. As a member it also goes when this element
            // goes, so the handler can't run with a dead this.
            m_rowsWatch = std::make_unique<QObject>();
            // The handler just marks the list as out of date. Rebuilding waits for the next
            // question, so many changes in a row cost one rebuild.
            const auto forget = [this] { m_rowsKnown = false; };
            QObject::connect(tree, &QTreeView::expanded, m_rowsWatch.get(), forget);
            QObject::connect(tree, &QTreeView::collapsed, m_rowsWatch.get(), forget);
            if (m_rowsModel) {
                QObject::connect(m_rowsModel, &QAbstractItemModel::rowsInserted, m_rowsWatch.get(), forget);
                QObject::connect(m_rowsModel, &QAbstractItemModel::rowsRemoved, m_rowsWatch.get(), forget);
                QObject::connect(m_rowsModel, &QAbstractItemModel::rowsMoved, m_rowsWatch.get(), forget);
                QObject::connect(m_rowsModel, &QAbstractItemModel::modelReset, m_rowsWatch.get(), forget);
                QObject::connect(m_rowsModel, &QAbstractItemModel::layoutChanged, m_rowsWatch.get(), forget);
            }
        }
        // From the model and the expanded rows: asking the view (indexBelow) would lay it out at once, in the
        // middle of whatever change a reader's question comes in.
        if (m_rowsModel)
            addShownRows(tree, tree->rootIndex());
        m_rowsKnown = true;
        return m_rows;
    }

    void addShownRows(QTreeView *tree, const QModelIndex &parent) const
    {
        const int count = m_rowsModel->rowCount(parent);
        for (int row = 0; row < count; ++row) {
            // A hidden row takes its branch with it, since its children are not visited either.
            if (tree->isRowHidden(row, parent))
                continue;
            const QModelIndex index = m_rowsModel->index(row, 0, parent);
            // A row goes in before its children, which is the order on screen: with A open over B
            // and C, followed by a closed D, the list is A, B, C, D as rows 0 to 3.
            m_rows.emplace_back(index);
            if (tree->isExpanded(index))
                addShownRows(tree, index);
        }
    }

    int rowOf(const QModelIndex &index) const
    {
        // In a table the model row is already the row number. The tree branch below has to search
        // for it.
        if (!treeView())
            return index.row();
        const QModelIndex first = index.siblingAtColumn(0);
        const std::vector<QPersistentModelIndex> &rows = shownRows();
        // A linear search, done for each validity check of a tree cell, so its cost grows with the
        // rows shown. A cell in a closed branch or a hidden row is not found, and that -1 is what
        // makes ViewCellAccessible::isValid() false.
        const auto at = std::find(rows.begin(), rows.end(), first);
        return at == rows.end() ? -1 : int(at - rows.begin());
    }

    QAccessibleInterface *titleOfSection(Qt::Orientation orientation, int section) const
    {
        // Lets a cell reach the private title(), so that the header it reports is the same element
        // that child() gives.
        return title(orientation, section);
    }

private:
    QAccessibleInterface *cellFor(const QModelIndex &index) const
    {
        const QPersistentModelIndex key(index);
        if (auto found = m_cells.find(key); found != m_cells.end()) {
            if (QAccessibleInterface *cell = QAccessible::accessibleInterface(found->second))
                return cell;
            m_cells.erase(found);
        }
        // The same sweep as in ListAccessible::itemFor(). childCount() includes the titles, so a
        // few stale cells may wait here before it runs; they read invalid in the meantime.
        if (m_cells.size() > size_t(childCount()))
            prune();
        auto *cell = new ViewCellAccessible(view(), index);
        m_cells.emplace(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    QAccessibleInterface *title(Qt::Orientation orientation, int section) const
    {
        // The orientation is part of the key, since column 2 and row 2 have different titles. The
        // element reads its text from the model when asked, so a kept one gives the current title.
        const std::pair<int, int> key(orientation, section);
        if (auto found = m_titles.find(key); found != m_titles.end())
            if (QAccessibleInterface *title = QAccessible::accessibleInterface(found->second))
                return title;
        auto *title = new HeaderCellAccessible(view(), orientation, section);
        // Assigned rather than emplaced, because an entry whose element has gone may still be
        // there, and emplace() would leave the old id in place.
        m_titles[key] = QAccessible::registerAccessibleInterface(title);
        return title;
    }

    QAccessibleInterface *corner() const
    {
        if (QAccessibleInterface *known = m_corner ? QAccessible::accessibleInterface(m_corner) : nullptr)
            return known;
        // For tables alone: child() and childAt() check that before they ask for the corner, since
        // a tree has no such button.
        m_corner = QAccessible::registerAccessibleInterface(new CornerAccessible(tableView()));
        return QAccessible::accessibleInterface(m_corner);
    }

    // Rows removed, or a new model or root, leave cells that no longer stand for one.
    void prune() const
    {
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            QAccessibleInterface *cell = QAccessible::accessibleInterface(it->second);
            // In a tree, valid also means shown, so closing a branch lets its cells go at the next
            // sweep; opening it again makes new ones.
            if (cell && cell->isValid()) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it->second);
            it = m_cells.erase(it);
        }
    }

    mutable std::map<QPersistentModelIndex, QAccessible::Id> m_cells;
    mutable std::map<std::pair<int, int>, QAccessible::Id> m_titles;
    // 0 means that no corner element has been made yet.
    mutable QAccessible::Id m_corner = 0;
    mutable std::vector<QPersistentModelIndex> m_rows;
    mutable QPointer<QAbstractItemModel> m_rowsModel;
    mutable QPersistentModelIndex m_rowsRoot;
    mutable std::unique_ptr<QObject> m_rowsWatch;
    mutable bool m_rowsKnown = false;
};

ItemViewAccessible *viewElementOf(QAbstractItemView *view)
{
    // The view's element is looked up and not stored in the cell. The cast gives null when the
    // view is read by an element of another class, and callers check for that.
    return view ? dynamic_cast<ItemViewAccessible *>(QAccessible::queryAccessibleInterface(view)) : nullptr;
}

bool ViewCellAccessible::isValid() const
{
    if (!m_owner || !m_index.isValid() || m_index.model() != m_owner->model())
        return false;
    // A tree cell is valid while its row is shown. rowIndex() must not call isValid() in turn, or
    // the two would call each other without end.
    if (qobject_cast<QTreeView *>(m_owner.data()))
        return rowIndex() >= 0;
    return m_index.parent() == m_owner->rootIndex();
}

int ViewCellAccessible::rowIndex() const
{
    ItemViewAccessible *view = viewElementOf(m_owner);
    return view && m_index.isValid() ? view->rowOf(m_index) : -1;
}

QList<QAccessibleInterface *> ViewCellAccessible::columnHeaderCells() const
{
    ItemViewAccessible *view = viewElementOf(m_owner);
    QAccessibleInterface *title = view && isValid() ? view->titleOfSection(Qt::Horizontal, m_index.column()) : nullptr;
    // A title that is hidden or scrolled out of sight is left out, so the cell reports no header
    // the user can't see.
    return title && !title->state().invisible ? QList<QAccessibleInterface *>{title} : QList<QAccessibleInterface *>{};
}

QList<QAccessibleInterface *> ViewCellAccessible::rowHeaderCells() const
{
    // Just tables have row titles. For a tree the view stays null here and the list comes back
    // empty.
    ItemViewAccessible *view = qobject_cast<QTableView *>(m_owner.data()) ? viewElementOf(m_owner) : nullptr;
    QAccessibleInterface *title = view && isValid() ? view->titleOfSection(Qt::Vertical, m_index.row()) : nullptr;
    return title && !title->state().invisible ? QList<QAccessibleInterface *>{title} : QList<QAccessibleInterface *>{};
}

// ---- The corner grip a dialog (the Open and Save panels among them) draws

// Qt's grip role reaches a reader as no known role; the grip is a picture a mouse drags.
class GripAccessible : public QAccessibleWidget {
public:
    explicit GripAccessible(QSizeGrip *grip) : QAccessibleWidget(grip, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        // The base class is asked first, so a name or description set on the grip is kept and the
        // words below fill in for an empty one.
        QString text = QAccessibleWidget::text(t);
        if (text.isEmpty() && t == QAccessible::Name)
            text = QCoreApplication::translate("Platform", "Resize grip");
        if (text.isEmpty() && t == QAccessible::Description)
            text = QCoreApplication::translate("Platform", "Drag to resize the window");
        return text;
    }
};

// ---- A tool button whose tip only says its name

QString buttonName(const QAbstractButton *button)
{
    // A name set for readers is taken as it stands, ampersands included, since it is not drawn and
    // carries no mnemonic.
    if (!button->accessibleName().isEmpty())
        return button->accessibleName();
    QString text = button->text();
    // A mnemonic's ampersand is not read; a doubled one is a plain ampersand.
    text.replace(QLatin1String("&&"), QString(QChar(0xFFFF)));
    // "Save && &Close" shows the order: the doubled mark is parked as U+FFFF, which ordinary text
    // does not contain, the single mark is removed, and the parked one comes back, leaving "Save &
    // Close". Removing first would lose both kinds.
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xFFFF), QLatin1Char('&'));
    return text;
}

// An icon's tip is its name (an action's tip is its text unless told otherwise), and Qt reads a widget's
// tip as its description: a reader said the print panel's toolbar buttons, the search field's and the
// drawer's small buttons twice ("Zoom in, Zoom in"). Otherwise it reads as Qt's own tool button.
class ToolButtonAccessible : public QAccessibleWidget {
public:
    explicit ToolButtonAccessible(QToolButton *button) : QAccessibleWidget(button, QAccessible::Button)
    {
        // Names the signal through which the button acts on other objects, from which Qt can tell
        // what the button controls.
        addControllingSignal(button->isCheckable() ? QLatin1String("toggled(bool)") : QLatin1String("clicked()"));
    }

    QToolButton *button() const { return static_cast<QToolButton *>(widget()); }

    static bool tipRepeatsName(const QToolButton *button)
    {
        // A description set for readers is kept even when it repeats the name; just the tip is
        // judged. Case is ignored, so the tip "Zoom in" repeats the name "Zoom In".
        return button->accessibleDescription().isEmpty() && !button->toolTip().isEmpty()
               && button->toolTip().compare(buttonName(button), Qt::CaseInsensitive) == 0;
    }

    QAccessible::Role role() const override
    {
        // The menu is looked at before the checkable flag, so a checkable button with a menu takes
        // one of the menu roles.
        if (button()->menu())
            return button()->popupMode() == QToolButton::DelayedPopup ? QAccessible::ButtonDropDown
                                                                      : QAccessible::ButtonMenu;
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && !buttonName(button()).isEmpty())
            return buttonName(button());
        // Returns the empty string at once, because going on to the base class would bring the tip
        // back as the description.
        if (t == QAccessible::Description && tipRepeatsName(button()))
            return QString();
        if (t == QAccessible::Accelerator) {
            const QString text = button()->text();
            // Steps over doubled marks two characters at a time. In "A && &B" the mark at 2 is
            // followed by another, so the search goes on from 4, finds the mark at 5 and gives the
            // Alt key with B.
            for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0 && at + 1 < text.size();
                 at = text.indexOf(QLatin1Char('&'), at + 2))
                if (text.at(at + 1) != QLatin1Char('&'))
                    return QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + text.at(at + 1).toUpper();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        state.hotTracked = button()->autoRaise();
        state.hasPopup = button()->menu() != nullptr;
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) {
            if (button()->menu())
                names << showMenuAction();
            // With an instant pop-up a click does nothing but open the menu, so a press would
            // repeat showMenuAction() and is not offered. The other modes have an action beside
            // the menu and offer both.
            if (!button()->menu() || button()->popupMode() != QToolButton::InstantPopup)
                names << (button()->isCheckable() ? toggleAction() : pressAction());
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (!widget()->isEnabled())
            return;
        // showMenu() returns when the menu has closed, so this call can last as long as the user
        // takes. For press and toggle alike, click() below acts as the mouse would, with the
        // button's own signals.
        if (name == showMenuAction() && button()->menu())
            button()->showMenu();
        else if (name == pressAction() || name == toggleAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// ---- A dialog's row of buttons, a scroll area's plain viewport

// Qt makes a button row's first button its focus proxy, and a scroll area its plain viewport's, so the row
// and the viewport read focused beside what has the keys.
class OwnFocusAccessible : public QAccessibleWidget {
public:
    OwnFocusAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // hasFocus() follows the focus proxy and would be true for the row while its first button
        // has the keys. Comparing with the focus widget itself is not misled.
        state.focused = QApplication::focusWidget() == widget();
        // The focus goes on to its proxy: it is no stop of its own (the print panel's pages' viewport read
        // focusable and nameless beside them).
        if (widget()->focusProxy())
            state.focusable = false;
        return state;
    }
};

// ---- An editable combo box's field

// Qt makes the combo box the field's focus proxy and sends the box the focus event, and Qt's field read
// focused beside the box: a reader heard two focused controls with one cursor. The box reads focused, as
// it has the keys; the field, still an editable text with its caret and selection, does not.
class ComboFieldAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit ComboFieldAccessible(QLineEdit *field) : QAccessibleWidget(field, QAccessible::EditableText) {}

    QLineEdit *field() const { return static_cast<QLineEdit *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Each interface is a base of its own within the object, so the pointer returned must be
        // cast to the very one asked for; others are left to the base class.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        // Text that the field masks is not given out. text(int, int) and characterRect() follow
        // the same rule, so a new way of reading the text has to check the echo mode too.
        if (t == QAccessible::Value)
            return field()->echoMode() == QLineEdit::Normal ? field()->text() : QString();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        // A read-only field is not changed; the request goes to the base class like one for
        // another kind of text.
        if (t == QAccessible::Value && !field()->isReadOnly())
            field()->setText(text);
        else
            QAccessibleWidget::setText(t, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // hasFocus() would follow the proxy to the box and be true here as well, so the focus
        // widget itself is compared.
        state.focused = QApplication::focusWidget() == field();
        state.editable = !field()->isReadOnly();
        state.readOnly = field()->isReadOnly();
        state.selectableText = true;
        state.passwordEdit = field()->echoMode() != QLineEdit::Normal;
        return state;
    }

    // Text
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        // A line edit has at most one selection, so another index gets the empty range 0 to 0. The
        // end is one past the last character: "bcd" selected in "abcde" gives 1 and 4.
        if (index == 0 && field()->hasSelectedText()) {
            *start = field()->selectionStart();
            *end = *start + int(field()->selectedText().size());
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            field()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        const int count = characterCount();
        // Offsets may come from an older text, so they are clamped to the present one, and a
        // negative end means the end of the text. In five characters, 2 to -1 selects 3 characters
        // from position 2.
        start = std::clamp(start, 0, count);
        end = end < 0 ? count : std::clamp(end, 0, count);
        field()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        if (field()->echoMode() != QLineEdit::Normal)
            return QString();
        const QString all = field()->text();
        start = std::clamp(start, 0, int(all.size()));
        // The end can't fall below the start, so a reversed range gives an empty string; mid()
        // would take a length of -1 as everything up to the end.
        end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    // Counts UTF-16 units, as QLineEdit's cursor positions do, so offsets pass between the two
    // without conversion.
    int characterCount() const override { return int(field()->text().size()); }

    // The field's hit test gives the nearest caret place, so the middle of the character before offset
    // is the leftmost point it puts at or after offset.
    int middleBefore(int offset) const
    {
        // A binary search over the field's width, which relies on caret places not going down from
        // left to right. The loop ends with low at the first x whose caret place is offset or
        // more, or at the width if there is none.
        int low = 0, high = field()->width();
        while (low < high) {
            const int middle = (low + high) / 2;
            if (field()->cursorPositionAt(QPoint(middle, field()->height() / 2)) < offset)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount() || field()->echoMode() != QLineEdit::Normal)
            return QRect();
        const QFontMetrics metrics(field()->font());
        const int width = metrics.horizontalAdvance(field()->text().at(offset));
        // If characters are 10 wide and the text starts at 0, the character at 2 covers 20 to 30.
        // The caret place turns to 3 at its middle, 25, and 25 - 10 / 2 gives the left edge 20.
        // Hit testing follows the field's scrolling, so no scroll offset is needed.
        const int left = middleBefore(offset + 1) - width / 2;
        const int top = (field()->height() - metrics.height()) / 2;
        // A character without an advance, such as a combining mark, still gets a rectangle one
        // pixel wide.
        return QRect(field()->mapToGlobal(QPoint(left, top)), QSize(std::max(width, 1), metrics.height()));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = field()->mapFromGlobal(point);
        // Tested first because cursorPositionAt() gives the nearest caret place even for a point
        // outside the field.
        return field()->rect().contains(local) ? field()->cursorPositionAt(local) : -1;
    }
    // A line edit scrolls to keep its cursor in view, so moving the cursor does the scrolling. The
    // user's cursor moves with it.
    void scrollToSubstring(int start, int) override { field()->setCursorPosition(start); }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        // Reports no formatting, over an empty run at the offset.
        return QString();
    }

    // Editable text
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    // An empty range removes nothing, so the text goes in at the offset. The read-only test and
    // the clamping are done once, in replaceText(), for deleting and inserting too.
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override
    {
        if (field()->isReadOnly())
            return;
        QString all = field()->text();
        start = std::clamp(start, 0, int(all.size()));
        end = std::clamp(end, start, int(all.size()));
        // Setting the whole text moves the cursor to the end and clears the undo history, so the
        // cursor is placed again after it. Replacing 1 to 3 of "abcd" with "XYZ" gives "aXYZd"
        // with the cursor at 1 + 3 = 4.
        field()->setText(all.replace(start, end - start, text));
        field()->setCursorPosition(start + int(text.size()));
    }
};

// A box's field may be made before the box takes it (the print preview's zoom field is), and Qt keeps
// the first reading made: a field with no parent yet is read as one too. Without a focus proxy it reads
// focused exactly as Qt's own field does.
bool isComboField(QObject *object)
{
    auto *field = qobject_cast<QLineEdit *>(object);
    return field && (!field->parentWidget() || qobject_cast<QComboBox *>(field->parentWidget()));
}

bool isPlainViewport(QObject *object)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(object->parent());
    // The class is compared exactly, where a cast would also accept subclasses, so a viewport of a
    // class with its own meta-object is left to its own reading.
    return object->metaObject() == &QWidget::staticMetaObject && area && area->viewport() == object;
}

QAccessibleInterface *itemAccessible(const QString &, QObject *object)
{
    if (auto *bar = qobject_cast<QTabBar *>(object))
        return new TabBarAccessible(bar);
    if (auto *grip = qobject_cast<QSizeGrip *>(object))
        return new GripAccessible(grip);
    if (auto *box = qobject_cast<QDialogButtonBox *>(object))
        return new OwnFocusAccessible(box, QAccessible::Grouping);
    // Every tool button: Qt makes a button's element as its text is first set, before its tip is.
    if (auto *button = qobject_cast<QToolButton *>(object))
        return new ToolButtonAccessible(button);
    // Line edits inside other widgets fail this test and go on to Qt's own element.
    if (isComboField(object))
        return new ComboFieldAccessible(static_cast<QLineEdit *>(object));
    if (isPlainViewport(object))
        return new OwnFocusAccessible(static_cast<QWidget *>(object), QAccessible::Client);
    // A main window placed inside a dialog (the print preview's, round its toolbar) is no window of its own:
    // it read as a nameless frame within the dialog.
    if (auto *inner = qobject_cast<QMainWindow *>(object); inner && !inner->isWindow())
        return new QAccessibleWidget(inner, QAccessible::Client);
    if (auto *list = qobject_cast<QListView *>(object))
        return new ListAccessible(list);
    // Subclasses such as QTableWidget and QTreeWidget come here too. A QHeaderView is an item view
    // but neither table nor tree, so it falls through to the null below.
    if (qobject_cast<QTableView *>(object) || qobject_cast<QTreeView *>(object))
        return new ItemViewAccessible(static_cast<QAbstractItemView *>(object));
    // Null is no error: Qt goes on to ask other factories and then makes its own element.
    return nullptr;
}

} // namespace

// Belongs before widgets are first asked for their elements, since Qt keeps an element once it is
// made and an earlier one would stay in use.
void installItemAccessibility()
{
    // Qt installs a factory once however often it is asked.
    QAccessible::installFactory(itemAccessible);
}

} // namespace platform
