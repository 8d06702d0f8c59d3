#include "Platform/AppKit/ItemAccessible.h"

#include <QAccessible>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSizeGrip>
#include <QTabBar>
#include <QWindow>

#include <map>
#include <vector>

namespace platform {

namespace {

// A title's mnemonic marks are not read; a doubled one is an ampersand.
QString withoutMnemonic(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain.append(text.at(i));
    }
    return plain;
}

QWindow *windowOf(const QWidget *widget)
{
    return widget ? widget->window()->windowHandle() : nullptr;
}

// An item drawn by a widget, with no object of its own and no children.
template <class Owner>
class DrawnItemAccessible : public QAccessibleInterface {
public:
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return windowOf(m_owner); }
    QAccessibleInterface *parent() const override
    {
        return m_owner ? QAccessible::queryAccessibleInterface(m_owner.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

protected:
    explicit DrawnItemAccessible(Owner *owner) : m_owner(owner) {}
    QPointer<Owner> m_owner;
};

// ---- Tabs

class TabAccessible : public DrawnItemAccessible<QTabBar>, public QAccessibleActionInterface {
public:
    TabAccessible(QTabBar *bar, int index) : DrawnItemAccessible(bar), m_index(index) {}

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
        state.invisible = !m_owner->isVisible() || !m_owner->isTabVisible(m_index) || !m_owner->rect().intersects(local);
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
        for (QAccessible::Id id : m_tabs)
            QAccessible::deleteAccessibleInterface(id);
    }

    QTabBar *bar() const { return static_cast<QTabBar *>(widget()); }

    int childCount() const override { return bar()->count() + QAccessibleWidget::childCount(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index >= bar()->count())
            return QAccessibleWidget::child(index - bar()->count());
        if (index >= int(m_tabs.size()))
            m_tabs.resize(index + 1, 0);
        if (!m_tabs[index])
            m_tabs[index] = QAccessible::registerAccessibleInterface(new TabAccessible(bar(), index));
        return QAccessible::accessibleInterface(m_tabs[index]);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->role() == QAccessible::PageTab && !child->object()) {
            const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
            for (size_t i = 0; i < m_tabs.size(); ++i) {
                if (m_tabs[i] == id)
                    return int(i) < bar()->count() ? int(i) : -1;
            }
            return -1;
        }
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : bar()->count() + index;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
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
    mutable std::vector<QAccessible::Id> m_tabs;
};

// ---- Lists

// Qt's own class for a combo box's list, known by name before the box puts it in its pop-up.
bool isComboList(const QListView *view)
{
    return view->inherits("QComboBoxListView");
}

QComboBox *comboOfPopup(const QListView *view)
{
    QWidget *popup = isComboList(view) ? view->window() : nullptr;
    auto *combo = popup ? qobject_cast<QComboBox *>(popup->parentWidget()) : nullptr;
    return combo && combo->view() == view ? combo : nullptr;
}

class ListItemAccessible : public DrawnItemAccessible<QListView> {
public:
    ListItemAccessible(QListView *view, const QModelIndex &index) : DrawnItemAccessible(view), m_index(index) {}

    const QPersistentModelIndex &index() const { return m_index; }

    bool isValid() const override
    {
        return m_owner && m_index.isValid() && m_index.model() == m_owner->model()
               && m_index.parent() == m_owner->rootIndex();
    }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString name = m_index.data(Qt::AccessibleTextRole).toString();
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
        if (!isValid())
            return {};
        const QRect local = m_owner->visualRect(m_index);
        return QRect(m_owner->viewport()->mapToGlobal(local.topLeft()), local.size());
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
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const Qt::ItemFlags flags = m_index.flags();
        state.disabled = !(flags & Qt::ItemIsEnabled);
        if (flags & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            state.multiSelectable = m_owner->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = m_owner->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        QItemSelectionModel *selection = m_owner->selectionModel();
        state.selected = selection && selection->isSelected(m_index);
        // A combo box's list is where the keys go while it is open; another list only with the focus.
        const bool keys = m_owner->hasFocus() || (isComboList(m_owner) && m_owner->isVisible());
        state.focused = keys && selection && selection->currentIndex() == m_index;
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

private:
    QPersistentModelIndex m_index;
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
        return model ? model->rowCount(view()->rootIndex()) : 0;
    }

    QAccessibleInterface *child(int index) const override
    {
        const QAbstractItemModel *model = view()->model();
        if (!model || index < 0 || index >= childCount())
            return nullptr;
        return itemFor(model->index(index, view()->modelColumn(), view()->rootIndex()));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *item = dynamic_cast<const ListItemAccessible *>(child);
        return item && item->parent() == this && item->isValid() ? item->index().row() : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? itemFor(index) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        const bool keys = view()->hasFocus() || (isComboList(view()) && view()->isVisible());
        return keys && current.isValid() ? itemFor(current) : nullptr;
    }

private:
    QAccessibleInterface *itemFor(const QModelIndex &index) const
    {
        // Persistent indexes order by their shared record, which follows the row as rows move.
        const QPersistentModelIndex key(index);
        if (auto found = m_items.find(key); found != m_items.end()) {
            if (QAccessibleInterface *item = QAccessible::accessibleInterface(found->second))
                return item;
            m_items.erase(found);
        }
        if (m_items.size() > size_t(childCount()))
            prune();
        auto *item = new ListItemAccessible(view(), index);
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
            QAccessible::deleteAccessibleInterface(it->second);
            it = m_items.erase(it);
        }
    }

    mutable std::map<QPersistentModelIndex, QAccessible::Id> m_items;
};

// ---- The corner grip a dialog (the Open and Save panels among them) draws

// Qt's grip role reaches a reader as no known role; the grip is a picture a mouse drags.
class GripAccessible : public QAccessibleWidget {
public:
    explicit GripAccessible(QSizeGrip *grip) : QAccessibleWidget(grip, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (text.isEmpty() && t == QAccessible::Name)
            text = QCoreApplication::translate("Platform", "Resize grip");
        if (text.isEmpty() && t == QAccessible::Description)
            text = QCoreApplication::translate("Platform", "Drag to resize the window");
        return text;
    }
};

// ---- A dialog's row of buttons

// Qt makes the row's first button its focus proxy, so the row read focused beside that button.
class ButtonBoxAccessible : public QAccessibleWidget {
public:
    explicit ButtonBoxAccessible(QDialogButtonBox *box) : QAccessibleWidget(box, QAccessible::Grouping) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = QApplication::focusWidget() == widget();
        return state;
    }
};

// ---- A scroll area's plain viewport

// The area is the viewport's focus proxy, so the viewport read focused beside the area.
class ViewportAccessible : public QAccessibleWidget {
public:
    explicit ViewportAccessible(QWidget *viewport) : QAccessibleWidget(viewport, QAccessible::Client) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = QApplication::focusWidget() == widget();
        return state;
    }
};

bool isPlainViewport(QObject *object)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(object->parent());
    return object->metaObject() == &QWidget::staticMetaObject && area && area->viewport() == object;
}

QAccessibleInterface *itemAccessible(const QString &, QObject *object)
{
    if (auto *bar = qobject_cast<QTabBar *>(object))
        return new TabBarAccessible(bar);
    if (auto *grip = qobject_cast<QSizeGrip *>(object))
        return new GripAccessible(grip);
    if (auto *box = qobject_cast<QDialogButtonBox *>(object))
        return new ButtonBoxAccessible(box);
    if (isPlainViewport(object))
        return new ViewportAccessible(static_cast<QWidget *>(object));
    if (auto *list = qobject_cast<QListView *>(object))
        return new ListAccessible(list);
    return nullptr;
}

} // namespace

void installItemAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(itemAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace platform
