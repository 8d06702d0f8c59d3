/*
 * Shows the synchronized outlines in a one-column table and runs commands on the selected ones
 * through the sync service. Building the controls ends in awakeFromNib, which registers an
 * observer with the service and fills the table for the first time. From then on reloadProxies
 * refills m_proxies and the table together, so that row n shows m_proxies[n], and selectedProxies
 * turns selected rows back into proxies by that rule.
 */
#include "Interface/Sync/CVSynchronizedDocumentPreferences.h"

#include "Sync/CVSyncLog.h"
#include "Sync/CVSyncServices.h"
#include "Sync/CVSynchronizedDocumentProxy.h"
#include "Platform/AppKit/Alert.h"
#include "Varn/AppKit/VAInspectorRegistry.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

const QString CVSynchronizedDocumentPreferences::Identifier = QStringLiteral("CVSynchronizedDocumentPreferences");

namespace {

CVSynchronizedDocumentPreferences *&current()
{
    static CVSynchronizedDocumentPreferences *pane = nullptr;
    return pane;
}

// Empty until setDefaultTemplatePathProvider is called, so it must be tested before use: an empty
// std::function throws when invoked.
std::function<QString()> &templateProvider()
{
    static std::function<QString()> provider;
    return provider;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("CVSynchronizedDocumentPreferences", text);
}

} // namespace

CVSynchronizedDocumentPreferences::CVSynchronizedDocumentPreferences(CVSyncServices *services)
    : VAPreferenceClient(tr("Synchronized Outlines"), {}), m_services(services)
{
    current() = this;
}

CVSynchronizedDocumentPreferences::~CVSynchronizedDocumentPreferences()
{
    // With pane A and then pane B made, destroying A must leave B registered, so only the pane
    // still registered clears the pointer.
    if (current() == this)
        current() = nullptr;
    // The observer captured this pane, so the service must drop it before the pane is gone.
    if (services())
        services()->setDocumentProxiesObserver({});
}

CVSynchronizedDocumentPreferences *CVSynchronizedDocumentPreferences::currentInstance()
{
    return current();
}

void CVSynchronizedDocumentPreferences::setDefaultTemplatePathProvider(std::function<QString()> provider)
{
    templateProvider() = std::move(provider);
}

CVSyncServices *CVSynchronizedDocumentPreferences::services() const
{
    return m_services ? m_services : CVSyncServices::sharedSyncServices();
}

// The order matters: the table and the action menu must exist before awakeFromNib, which fills
// both and runs its body only once.
QWidget *CVSynchronizedDocumentPreferences::createControlBox()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    m_proxyTableView = new QTableWidget(0, 1, box);
    m_proxyTableView->setObjectName(QStringLiteral("proxyTableView"));
    m_proxyTableView->setHorizontalHeaderLabels({tr("Name")});
    m_proxyTableView->horizontalHeader()->setStretchLastSection(true);
    m_proxyTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_proxyTableView);

    auto *buttons = new QHBoxLayout;
    auto *newButton = new QPushButton(tr("New"), box);
    auto *newMenu = new QMenu(newButton);
    QAction *fromDefault = newMenu->addAction(tr("New"));
    connect(fromDefault, &QAction::triggered, this, [this] { createUsingDefaultTemplate(); });
    m_newWithTemplateMenuItem = newMenu->addAction(tr("New With Template"));
    newButton->setMenu(newMenu);
    auto *openButton = new QPushButton(tr("Open"), box);
    openButton->setObjectName(QStringLiteral("openButton"));
    connect(openButton, &QPushButton::clicked, this, [this] { openSelectedDocuments(); });
    auto *deleteButton = new QPushButton(tr("Delete"), box);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteSelectedDocuments(); });
    auto *syncButton = new QPushButton(tr("Synchronize Now"), box);
    syncButton->setObjectName(QStringLiteral("synchronizeNowButton"));
    connect(syncButton, &QPushButton::clicked, this, [this] { synchronizeNow(); });
    auto *actionButton = new QPushButton(tr("Action"), box);
    m_actionMenu = new QMenu(actionButton);
    actionButton->setMenu(m_actionMenu);
    for (QWidget *button : {static_cast<QWidget *>(newButton), static_cast<QWidget *>(openButton),
                            static_cast<QWidget *>(deleteButton), static_cast<QWidget *>(syncButton),
                            static_cast<QWidget *>(actionButton)})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    // The enabled state comes from validateMenuItem, so that buttons and menu commands share one
    // rule.
    const auto validate = [this, openButton, deleteButton] {
        openButton->setEnabled(validateMenuItem(QStringLiteral("openSelectedDocuments:")));
        deleteButton->setEnabled(validateMenuItem(QStringLiteral("deleteSelectedDocuments:")));
    };
    connect(m_proxyTableView, &QTableWidget::itemSelectionChanged, this, validate);
    awakeFromNib();
    // Filling the table selects nothing and sends no selection signal, so the first state is set
    // by hand: both buttons start disabled.
    validate();
    return box;
}

void CVSynchronizedDocumentPreferences::awakeFromNib()
{
    // A second run would add the debugging actions to the menu again.
    if (m_awake)
        return;
    m_awake = true;
    services()->setDocumentProxiesObserver([this] { reloadProxies(); });
    reloadProxies();
    if (m_newWithTemplateMenuItem) {
        // Its submenu lists nothing: templates of synchronised outlines are not offered.
        auto *submenu = new QMenu(m_newWithTemplateMenuItem->text());
        // setMenu does not take ownership and the submenu has no parent, so its deletion is tied
        // to the action's.
        connect(m_newWithTemplateMenuItem, &QObject::destroyed, submenu, &QObject::deleteLater);
        m_newWithTemplateMenuItem->setMenu(submenu);
    }
    if (m_actionMenu) {
        QAction *fast = m_actionMenu->addAction(tr("(Debugging) Sync: Fast"));
        fast->setData(0);
        // The tag goes unchanged through _syncWithModeFromTag to the service as the mode, so 0
        // here and 1 below must stay the numbers the service takes for these modes.
        connect(fast, &QAction::triggered, this, [this] { _syncWithModeFromTag(0); });
        QAction *slow = m_actionMenu->addAction(tr("(Debugging) Sync: Slow"));
        slow->setData(1);
        connect(slow, &QAction::triggered, this, [this] { _syncWithModeFromTag(1); });
        m_actionMenu->addSeparator();
        QAction *reset = m_actionMenu->addAction(tr("(Debugging) Remove Local Store"));
        connect(reset, &QAction::triggered, this, [this] { services()->resetLocalStateAndReregisterClient(); });
    }
}

void CVSynchronizedDocumentPreferences::reloadProxies()
{
    // Each reading of the dormant service's list logs that it is not supported and yields nothing.
    const std::optional<QList<CVSynchronizedDocumentProxy *>> proxies = services()->documentProxies();
    m_proxies = proxies.value_or(QList<CVSynchronizedDocumentProxy *>());
    // The table is null before the controls are made and after they are destroyed; m_proxies is
    // refreshed even then.
    if (!m_proxyTableView)
        return;
    // Going from three proxies to two drops the last row here, and the loop then rewrites rows 0
    // and 1; setItem deletes the item it replaces.
    m_proxyTableView->setRowCount(int(m_proxies.size()));
    for (int row = 0; row < m_proxies.size(); ++row)
        m_proxyTableView->setItem(row, 0, new QTableWidgetItem(m_proxies[row]->displayName()));
}

QList<CVSynchronizedDocumentProxy *> CVSynchronizedDocumentPreferences::selectedProxies() const
{
    QList<CVSynchronizedDocumentProxy *> selected;
    if (!m_proxyTableView)
        return selected;
    // Rows can outnumber m_proxies while reloadProxies has replaced the list but not yet cut the
    // table: after a drop from three proxies to one, a selected row 2 is skipped instead of read
    // past the end.
    for (const QModelIndex &index : m_proxyTableView->selectionModel()->selectedRows())
        if (index.row() < m_proxies.size())
            selected.append(m_proxies[index.row()]);
    return selected;
}

// The names carry a trailing colon, and a name not listed here is allowed. With two rows selected,
// open and delete are allowed and renaming is not; with none, all three are refused.
bool CVSynchronizedDocumentPreferences::validateMenuItem(const QString &action) const
{
    const qsizetype count = selectedProxies().size();
    if (action == QLatin1String("openSelectedDocuments:") || action == QLatin1String("deleteSelectedDocuments:"))
        return count >= 1;
    if (action == QLatin1String("editNameOfSelectedDocument:"))
        return count == 1;
    return true;
}

void CVSynchronizedDocumentPreferences::createUsingDefaultTemplate()
{
    // The provider is asked at each call, so a changed template path takes effect at once; with
    // none set, an empty path is passed on.
    _createWithTemplate(templateProvider() ? templateProvider()() : QString());
}

void CVSynchronizedDocumentPreferences::createUsingSpecificTemplate(const QString &templatePath)
{
    _createWithTemplate(templatePath);
}

void CVSynchronizedDocumentPreferences::_createWithTemplate(const QString &templatePath)
{
    if (m_proxyTableView)
        m_proxyTableView->setFocus();
    const platform::Ref<CVSynchronizedDocumentProxy> proxy = services()->createSynchronizedDocumentWithTemplate(templatePath);
    if (!proxy) {
        platform::Alert(tr("Unable to create synchronized outline"),
                        tr("There was an error while trying to create the new synchronized outline"), tr("OK"))
            .runModal(m_proxyTableView ? m_proxyTableView->window() : nullptr);
        return;
    }
    proxy->displayDocument();
    // The list is read again before indexOf, because m_proxies may still date from before the new
    // proxy was made.
    reloadProxies();
    // This is -1 when the service's list is missing or leaves the new proxy out; then no row is
    // selected or edited.
    const int row = int(m_proxies.indexOf(proxy.get()));
    if (m_proxyTableView && row >= 0) {
        m_proxyTableView->window()->raise();
        m_proxyTableView->selectRow(row);
        m_proxyTableView->editItem(m_proxyTableView->item(row, 0));
    }
}

void CVSynchronizedDocumentPreferences::openSelectedDocuments()
{
    for (CVSynchronizedDocumentProxy *proxy : selectedProxies())
        proxy->displayDocument();
}

void CVSynchronizedDocumentPreferences::editNameOfSelectedDocument()
{
    const QList<CVSynchronizedDocumentProxy *> selected = selectedProxies();
    if (selected.size() != 1 || !m_proxyTableView)
        return;
    // The proxy was just taken out of m_proxies, so it is found and needs no test for -1 as in
    // _createWithTemplate.
    const int row = int(m_proxies.indexOf(selected.first()));
    m_proxyTableView->selectRow(row);
    m_proxyTableView->editItem(m_proxyTableView->item(row, 0));
}

void CVSynchronizedDocumentPreferences::deleteSelectedDocuments()
{
    const QList<CVSynchronizedDocumentProxy *> selected = selectedProxies();
    if (selected.isEmpty())
        return;
    const platform::Alert ask(tr("Are you sure you want to delete the selected outlines?  This cannot be undone."),
                              QString(), tr("Cancel"), tr("Delete"));
    // The callback holds its own copy of the list, so changing the selection while the question is
    // open does not change what is deleted.
    ask.beginSheetModalForWindow(m_proxyTableView ? m_proxyTableView->window() : nullptr, [this, selected](int answer) {
        if (answer != platform::Alert::AlternateReturn)
            return;
        // Goes from the last to the first: A, B, C are deleted as C, B, A. The table is not
        // reloaded here and relies on the observer set in awakeFromNib.
        for (auto it = selected.crbegin(); it != selected.crend(); ++it)
            services()->deleteSynchronizedDocument(*it);
    });
}

void CVSynchronizedDocumentPreferences::_runMode(int mode)
{
    services()->synchronizeWithMode(mode);
    // Comes after the service call so that the inspector, if there is one, is updated from the
    // state that call leaves.
    if (VAInspectorRegistry *registry = VAInspectorRegistry::sharedInspector())
        registry->updateInspectionSetNow();
}

void CVSynchronizedDocumentPreferences::synchronizeNow()
{
    _runMode(CVSyncServices::Fast);
}

void CVSynchronizedDocumentPreferences::_syncWithModeFromTag(int tag)
{
    _runMode(tag);
}

// Only logs, unlike the method of the same name in CVSynchronizedDocumentsController, which brings
// up the preferences panel.
void CVSynchronizedDocumentPreferences::openDotMacPreferences()
{
    // The old desktop's internet preferences have no counterpart on Linux.
    _CVSyncLog(QStringLiteral("Error running AppleScript: %1")
                   .arg(QStringLiteral("there is no system preference pane for synchronisation on this system")));
}
