/*
 * Shows the styles of one list as rows of a one-column table and turns edits, clicks and selection
 * changes in that table into calls on the list. The list stays the source of truth: its change
 * notification leads to reloadData, which rebuilds the rows and restores the selection. The
 * selection proper lives in m_selectionOrder, which holds references in the order chosen, and the
 * table's own selection only mirrors it. While code here fills or selects rows it sets
 * m_reloading, so that the table's signals are not taken for user actions. The widgets are built
 * on the first call of view() or listView(), and until then reloadData does nothing.
 */
#include "Varn/StyleView/VSStylePaletteController.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>

#include <algorithm>
#include <utility>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>
#include <QVBoxLayout>

const QString VSStylePaletteSelectionDidChangeNotification = QStringLiteral("VSStylePaletteSelectionDidChange");

namespace {

// Looks the text up under one fixed translation context. Without a translation Qt returns the text
// itself.
QString localized(const char *text)
{
    return QCoreApplication::translate("VSStylePaletteController", text);
}

// Escape while renaming ends the rename when the palette asks for it.
class PaletteTable : public QTableWidget {
public:
    explicit PaletteTable(VSStylePaletteController *palette, QWidget *parent)
        : QTableWidget(parent), m_palette(palette)
    {
    }

protected:
    // A plain click on a style (no Ctrl or Shift extending the selection, not
    // the second click of a double click) is reported once the button is up.
    void mousePressEvent(QMouseEvent *event) override
    {
        // The row is remembered only for a plain left press on a valid index; otherwise it stays
        // -1 and the release reports nothing. It is taken before the base class runs, because the
        // base class may change the selection and so run other code.
        m_pressedRow = -1;
        const Qt::KeyboardModifiers extending = Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier;
        if (event->button() == Qt::LeftButton && !(event->modifiers() & extending)) {
            const QModelIndex index = indexAt(event->position().toPoint());
            if (index.isValid())
                m_pressedRow = index.row();
        }
        QTableWidget::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // Qt sends press, release, double click, release. Clearing the row here keeps the second
        // release quiet, so a double click reports one click, from its first release.
        m_pressedRow = -1;
        QTableWidget::mouseDoubleClickEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The row is taken and reset in one step, so it cannot carry over to a later release.
        // After the base class has handled the event, a click counts only if no editor is open and
        // the pointer is still over the row that was pressed: press on row 2, release on row 3,
        // and nothing is reported.
        const int pressed = std::exchange(m_pressedRow, -1);
        QTableWidget::mouseReleaseEvent(event);
        if (pressed >= 0 && event->button() == Qt::LeftButton && state() != QAbstractItemView::EditingState
            && indexAt(event->position().toPoint()).row() == pressed)
            m_palette->clickedRow(pressed);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && m_palette->shouldEndEditingOnCancelAction()
            && state() == QAbstractItemView::EditingState) {
            setFocus(); // closes the editor
            event->accept();
            return;
        }
        QTableWidget::keyPressEvent(event);
    }

private:
    VSStylePaletteController *m_palette;
    int m_pressedRow = -1;
};

} // namespace

VSStylePaletteController::VSStylePaletteController(QObject *parent) : QObject(parent) {}

VSStylePaletteController::~VSStylePaletteController()
{
    // The observer's lambda captures this, so it must go before the controller does. A token of 0
    // means that nothing is registered.
    if (m_listToken)
        platform::NotificationCenter::defaultCenter().removeObserver(m_listToken);
    // A view placed in a parent widget belongs to that parent. Only one without a parent is
    // deleted here, and the QPointer is null if the view is already gone.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QWidget *VSStylePaletteController::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

QTableWidget *VSStylePaletteController::listView()
{
    view();
    return m_listView;
}

// Builds the widgets, connects them, then runs the subclass hook and fills the rows. It runs on
// first use rather than in the constructor, so an override of awakeFromNib is reached.
void VSStylePaletteController::loadView()
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("stylePalette"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_listView = new PaletteTable(this, m_view);
    m_listView->setObjectName(QStringLiteral("stylePaletteList"));
    m_listView->setColumnCount(1);
    // The header is hidden, but a screen reader still reads its title.
    m_listView->setHorizontalHeaderLabels({localized("Style")});
    m_listView->setAccessibleName(localized("Styles"));
    m_listView->horizontalHeader()->setStretchLastSection(true);
    m_listView->horizontalHeader()->hide();
    m_listView->verticalHeader()->hide();
    m_listView->setShowGrid(false);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    const QSize chit = VSStyle::bestMultipleChitSize();
    m_listView->setIconSize(chit);
    // Leaves 4 pixels around the chit but never makes a row lower than 20: a chit 12 high gives
    // 20, one 24 high gives 28.
    m_listView->verticalHeader()->setDefaultSectionSize(std::max(chit.height() + 4, 20));
    layout->addWidget(m_listView);
    // Both handlers ignore signals raised while m_reloading is set. Without that, filling the rows
    // would look like renames and restoring the selection would reorder it.
    connect(m_listView, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!m_reloading)
            tableViewSelectionDidChange();
    });
    connect(m_listView, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_reloading)
            renamed(item->row(), item->text());
    });
    // The hook comes after m_view and m_listView are set, so an override may call listView()
    // without building a second view, and before the rows are filled.
    awakeFromNib();
    reloadData();
}

void VSStylePaletteController::inspectNamedStyleList(VSNamedStyleList *list)
{
    if (list == m_list.get())
        return;
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // The old observer is removed before the list is replaced, and the token is zeroed so that a
    // null list leaves nothing registered.
    if (m_listToken)
        center.removeObserver(m_listToken);
    m_listToken = 0;
    m_list = platform::Ref<VSNamedStyleList>(list);
    m_selectionOrder.clear();
    // The cast to const void gives the address of the whole object, not of one of its bases, and
    // that address is the sender the observer is registered for.
    if (m_list)
        m_listToken = center.addObserver(this, VSNamedStyleListDidChangeNotification,
                                         dynamic_cast<const void *>(static_cast<platform::RefCounted *>(m_list.get())),
                                         [this](const platform::Notification &) { listChanged(); });
    reloadData();
}

void VSStylePaletteController::listChanged()
{
    reloadData();
}

void VSStylePaletteController::reloadData()
{
    if (!m_listView)
        return;
    // From here to the reset below, the table's signals are ignored.
    m_reloading = true;
    // These are plain pointers. They stay valid because m_selectionOrder keeps its references
    // until it is replaced further down.
    const QList<VSNamedStyle *> keep = selectedStyles();
    m_listView->clearContents();
    const int count = m_list ? m_list->count() : 0;
    m_listView->setRowCount(count);
    const QSize chit = VSStyle::bestMultipleChitSize();
    for (int row = 0; row < count; ++row) {
        VSNamedStyle *style = m_list->namedStyleAtIndex(row);
        auto *item = new QTableWidgetItem(QIcon(QPixmap::fromImage(style->chitWithSize(chit))), style->name());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        m_listView->setItem(row, 0, item);
        // The hidden row header still reaches a screen reader: it says the style, not a number.
        m_listView->setVerticalHeaderItem(row, new QTableWidgetItem(style->name()));
    }
    // Styles that left the list leave the selection.
    QList<platform::Ref<VSNamedStyle>> order;
    for (VSNamedStyle *style : keep) {
        const int row = m_list ? m_list->indexOfNamedStyle(style) : -1;
        if (row >= 0) {
            m_listView->item(row, 0)->setSelected(true);
            order.append(platform::Ref<VSNamedStyle>(style));
        }
    }
    // The new order is the old one with missing styles left out, so equal sizes mean an equal
    // selection and no notification is needed.
    const bool changed = order.size() != m_selectionOrder.size();
    m_selectionOrder = order;
    // Cleared before posting, so that an observer which changes the selection in response is
    // handled normally.
    m_reloading = false;
    if (changed)
        platform::NotificationCenter::defaultCenter().postNotificationName(VSStylePaletteSelectionDidChangeNotification,
                                                                           static_cast<const void *>(this));
}

QList<VSNamedStyle *> VSStylePaletteController::selectedStyles() const
{
    QList<VSNamedStyle *> styles;
    for (const auto &style : m_selectionOrder)
        styles.append(style.get());
    return styles;
}

// Selects the given styles in the order passed and skips those not in the list. listView() comes
// first because the rows must exist before they can be selected. The notification is posted even
// when the selection ends up as it was.
void VSStylePaletteController::setSelectedStyles(const QList<VSNamedStyle *> &styles)
{
    listView();
    m_reloading = true;
    m_listView->clearSelection();
    m_selectionOrder.clear();
    for (VSNamedStyle *style : styles) {
        const int row = m_list ? m_list->indexOfNamedStyle(style) : -1;
        if (row < 0)
            continue;
        m_listView->item(row, 0)->setSelected(true);
        m_selectionOrder.append(platform::Ref<VSNamedStyle>(style));
    }
    m_reloading = false;
    platform::NotificationCenter::defaultCenter().postNotificationName(VSStylePaletteSelectionDidChangeNotification,
                                                                       static_cast<const void *>(this));
}

// Merges the table's selection into the remembered order. With styles A, B, C in the list and C
// selected, extending the selection up to A gives C, A, B: C is kept in first place, and A and B
// follow in list order.
void VSStylePaletteController::tableViewSelectionDidChange()
{
    // Keep the order the user chose them in: kept ones stay, new ones go last.
    QList<platform::Ref<VSNamedStyle>> order;
    QList<VSNamedStyle *> now;
    for (QTableWidgetItem *item : m_listView->selectedItems())
        if (m_list && item->row() < m_list->count())
            now.append(m_list->namedStyleAtIndex(item->row()));
    for (const auto &style : m_selectionOrder)
        if (now.contains(style.get()))
            order.append(style);
    // selectedItems() promises no row order, so the styles are sorted by their place in the list
    // before the new ones are appended.
    std::sort(now.begin(), now.end(), [this](VSNamedStyle *a, VSNamedStyle *b) {
        return m_list->indexOfNamedStyle(a) < m_list->indexOfNamedStyle(b);
    });
    for (VSNamedStyle *style : now) {
        bool known = false;
        for (const auto &kept : order)
            known = known || kept.get() == style;
        if (!known)
            order.append(platform::Ref<VSNamedStyle>(style));
    }
    m_selectionOrder = order;
    platform::NotificationCenter::defaultCenter().postNotificationName(VSStylePaletteSelectionDidChangeNotification,
                                                                       static_cast<const void *>(this));
}

void VSStylePaletteController::clickedRow(int row)
{
    // The row comes from a mouse event, so it is checked against the list as it is now.
    if (m_list && row >= 0 && row < m_list->count())
        tableViewDidClickStyle(m_list->namedStyleAtIndex(row));
}

// Takes the text edited into a row to the list. A refused rename reloads the rows, which puts the
// old name back in the cell.
void VSStylePaletteController::renamed(int row, const QString &name)
{
    if (!m_list || row < 0 || row >= m_list->count())
        return;
    VSNamedStyle *style = m_list->namedStyleAtIndex(row);
    // An edit that leaves the name as it was ends here, without a beep or an undo action name.
    if (name == style->name())
        return;
    if (!canChangeStyles()) {
        platform::beep();
        reloadData();
        return;
    }
    platform::UndoManager *um = m_list->context() ? m_list->context()->undoManager() : nullptr;
    if (!m_list->setNameOfNamedStyle(name, style)) {
        platform::beep(); // an empty or taken name: the old one stays
        reloadData();
        return;
    }
    // The action name is set only while an undo group is open.
    if (um && um->groupingLevel() > 0)
        um->setActionName(localized("Rename Style"));
}

// Opens the dialog and returns at once; the style is made later, when the name is accepted. The
// list used is the one inspected at that moment, which makeNamedStyleWithName checks again for
// null.
void VSStylePaletteController::makeNamedStyleFromStyleSelectedStylesWindow(
    VSStyle *style, const QList<platform::Ref<VSStyle>> &selectedStyles, QWidget *window)
{
    if (!style || !m_list) {
        platform::beep();
        return;
    }
    auto *dialog = new QInputDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(localized("Make Named Style"));
    dialog->setLabelText(localized("Name:"));
    dialog->setTextValue(m_list->uniqueNameForName(localized("Style")));
    // Wide enough for its whole title in the window manager's frame and a long
    // name. The dialog's layout sets its minimum size from its children, so
    // the field carries the width.
    if (auto *field = dialog->findChild<QLineEdit *>())
        field->setMinimumWidth(std::max(300, platform::titleBarWidth(dialog->windowTitle())));
    // The lambda holds references of its own, so the style and the targets outlive this call for
    // as long as the dialog is open. With this as the connection's context, nothing is called once
    // the controller is destroyed.
    platform::Ref<VSStyle> keep(style);
    QList<platform::Ref<VSStyle>> targets = selectedStyles;
    connect(dialog, &QInputDialog::textValueSelected, this, [this, keep, targets](const QString &name) {
        makeNamedStyleWithName(name, keep.get(), targets);
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

VSNamedStyle *VSStylePaletteController::makeNamedStyleWithName(const QString &name, VSStyle *style,
                                                              const QList<platform::Ref<VSStyle>> &selectedStyles)
{
    if (!m_list || !style)
        return nullptr;
    const QString trimmed = name.trimmed();
    // A name of blanks only falls back to the localized "Style". If no style comes back, nothing
    // is applied and the selection stays.
    platform::Ref<VSNamedStyle> made = m_list->createNamedStylePatternIdentifierInsertAtIndex(
        trimmed.isEmpty() ? localized("Style") : trimmed, style, QString(), true, -1);
    if (!made)
        return nullptr;
    if (!selectedStyles.isEmpty())
        VSStyle::applyNamedStyleToStyles(made.get(), selectedStyles);
    platform::UndoManager *um = m_list->context() ? m_list->context()->undoManager() : nullptr;
    if (um && um->groupingLevel() > 0)
        um->setActionName(localized("Make Named Style"));
    // The new style needs its row before it can be selected. If the view is not built yet this
    // call does nothing, and setSelectedStyles builds and fills it.
    reloadData();
    setSelectedStyles({made.get()});
    // The caller gets a plain pointer and must take a reference of its own to keep the style.
    return made.get();
}
