#include "Platform/AppKit/Toolbar.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ToolbarItem.h"

#include <QApplication>
#include <QPointer>
#include <QToolButton>

namespace platform {

namespace {
QList<QPointer<Toolbar>> &liveToolbars()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QList<QPointer<Toolbar>> &toolbars = *new QList<QPointer<Toolbar>>;
    return toolbars;
}
} // namespace

ToolbarDelegate::~ToolbarDelegate() = default;

Toolbar::Toolbar(const QString &identifier, QWidget *parent)
    : QToolBar(parent), m_identifier(identifier), m_validation([this] { validateVisibleItems(); })
{
    setObjectName(identifier);
    // What a screen reader calls the bar.
    setWindowTitle(QCoreApplication::translate("Toolbar", "Toolbar"));
    setMovable(false);
    liveToolbars().removeAll(nullptr);
    liveToolbars().append(this);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this] { setNeedsValidation(); });
    // The button that shows the items a narrow window leaves out has no text of its own.
    if (auto *more = findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QCoreApplication::translate("Toolbar", "More Items"));
}

Toolbar::~Toolbar()
{
    liveToolbars().removeAll(this);
}

void Toolbar::setDelegate(ToolbarDelegate *delegate)
{
    m_delegate = delegate;
    while (!m_items.isEmpty())
        removeItemAtIndex(0);
    if (!delegate)
        return;
    for (const QString &identifier : delegate->toolbarDefaultItemIdentifiers(*this))
        insertItemWithItemIdentifierAtIndex(identifier, int(m_items.size()));
    setNeedsValidation();
}

ToolbarItem *Toolbar::itemWithIdentifier(const QString &identifier) const
{
    for (ToolbarItem *item : m_items) {
        if (item->itemIdentifier() == identifier)
            return item;
    }
    return nullptr;
}

void Toolbar::insertItemWithItemIdentifierAtIndex(const QString &identifier, int index)
{
    if (!m_delegate)
        return;
    ToolbarItem *item = m_delegate->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(*this, identifier, true);
    if (!item)
        return;
    if (!item->parent())
        item->setParent(this);
    index = std::clamp(index, 0, int(m_items.size()));
    QAction *before = index < m_items.size() ? m_placed.value(m_items.at(index)) : nullptr;
    QAction *placed = item;
    if (QWidget *view = item->view()) {
        // A screen reader names the control as the toolbar labels it.
        if (view->accessibleName().isEmpty())
            view->setAccessibleName(!item->label().isEmpty() ? item->label() : item->paletteLabel());
        if (view->accessibleDescription().isEmpty())
            view->setAccessibleDescription(item->toolTip());
        placed = before ? insertWidget(before, view) : addWidget(view);
        if (item->minSize().isValid())
            view->setMinimumSize(item->minSize());
        if (item->maxSize().isValid())
            view->setMaximumSize(item->maxSize());
    } else if (before) {
        insertAction(before, item);
    } else {
        addAction(item);
    }
    m_items.insert(index, item);
    m_placed.insert(item, placed);
    orderChildrenAsDrawn();
    setNeedsValidation();
}

void Toolbar::orderChildrenAsDrawn()
{
    // A control made again (the action pop-up, rebuilt for a size or display
    // mode) joins the end of the children, and a reader heard it last while it
    // is drawn first. Raising each in the bar's order puts them left to right;
    // the overflow button, drawn at the right end, goes after them.
    for (QAction *action : actions())
        if (QWidget *widget = widgetForAction(action))
            widget->raise();
    if (auto *more = findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly))
        more->raise();
}

void Toolbar::removeItemAtIndex(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    ToolbarItem *item = m_items.takeAt(index);
    QAction *placed = m_placed.take(item);
    removeAction(placed);
    if (placed != item)
        placed->deleteLater();
    if (item->parent() == this)
        item->deleteLater();
}

void Toolbar::setDisplayMode(int mode)
{
    if (m_delegate)
        m_delegate->toolbarWillSetDisplayMode(*this, mode);
    m_displayMode = mode;
    switch (mode) {
    case DisplayModeIconOnly:
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        break;
    case DisplayModeLabelOnly:
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        break;
    default:
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        break;
    }
    setNeedsValidation();
}

void Toolbar::setSizeMode(int mode)
{
    m_updatingSizeMode = mode;
    if (m_delegate)
        m_delegate->toolbarWillSetSizeMode(*this, mode);
    m_updatingSizeMode = 0;
    m_sizeMode = mode;
    setIconSize(mode == SizeModeSmall ? QSize(24, 24) : QSize(32, 32));
    setNeedsValidation();
}

void Toolbar::validateVisibleItems()
{
    m_validation.cancel();
    Application *app = Application::shared();
    for (ToolbarItem *item : m_items) {
        if (item->validateItself())
            continue;
        if (!item->action().isEmpty() || item->view() == nullptr)
            app->validateItem(*item);
    }
}

void Toolbar::setNeedsValidation()
{
    m_validation.schedule();
}

void Toolbar::setAllNeedValidation()
{
    for (const QPointer<Toolbar> &toolbar : liveToolbars()) {
        if (toolbar)
            toolbar->setNeedsValidation();
    }
}

} // namespace platform
