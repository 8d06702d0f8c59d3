/*
 * Builds a window's toolbar from a named configuration and keeps the user's changes to it in the
 * user defaults. Once the window is loaded, buildToolbar creates the toolbar and makes this
 * controller its delegate, and the delegate methods then supply the identifiers and the items.
 * Saved state takes precedence over the configuration for the arrangement, display mode and size
 * mode. The context menu changes the modes and calls saveToolbarState, which writes under the same
 * key that the next build reads.
 */
#include "Varn/AppKit/VAToolbarWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAToolbarConfiguration.h"
#include "Varn/AppKit/VAToolbarItem.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>

namespace {
// These names are part of the stored data: changing one makes values already saved under it
// unreachable.
const QString DisplayModeKey = QStringLiteral("TB Display Mode");
const QString SizeModeKey = QStringLiteral("TB Size Mode");
const QString ItemsKey = QStringLiteral("TB Item Identifiers");

QString localized(const char *text) { return QCoreApplication::translate("VAToolbarWindowController", text); }
} // namespace

// m_context is the receiver of the lambda connections below. Destroying it disconnects them, so
// none can run with a dangling this.
VAToolbarWindowController::VAToolbarWindowController() : m_context(std::make_unique<QObject>()) {}

VAToolbarWindowController::~VAToolbarWindowController()
{
    // The toolbar outlives us inside the window: it must not call back.
    if (m_toolbar && m_toolbar->delegate() == this)
        m_toolbar->setDelegate(nullptr);
}

QString VAToolbarWindowController::defaultsKeyForToolbarIdentifier(const QString &identifier)
{
    // An identifier of "Main" gives "NSToolbar Configuration Main", so controllers with the same
    // toolbar identifier share one saved state.
    return QStringLiteral("NSToolbar Configuration %1").arg(identifier);
}

const VAToolbarConfiguration *VAToolbarWindowController::toolbarConfiguration() const
{
    return VAToolbarConfiguration::configurationNamed(toolbarConfigurationName());
}

void VAToolbarWindowController::loadWindow()
{
    platform::WindowController::loadWindow();
    // An empty configuration name means the window gets no toolbar.
    if (!toolbarConfigurationName().isEmpty())
        buildToolbar();
}

QStringList VAToolbarWindowController::savedItemIdentifiers() const
{
    const QVariantMap saved =
        platform::UserDefaults::standardUserDefaults().dictionaryForKey(defaultsKeyForToolbarIdentifier(toolbarIdentifier()));
    return saved.value(ItemsKey).toStringList();
}

void VAToolbarWindowController::buildToolbar()
{
    if (m_toolbar) {
        // Deletion waits for the event loop, so the old toolbar is detached first and cannot call
        // back in the meantime.
        m_toolbar->setDelegate(nullptr);
        m_toolbar->deleteLater();
    }
    QMainWindow *mainWindow = window();
    m_toolbar = new platform::Toolbar(toolbarIdentifier(), mainWindow);
    // QMainWindow tells toolbars apart by object name when it saves and restores its layout.
    m_toolbar->setObjectName(toolbarIdentifier());
    m_toolbar->setMovable(false);
    m_toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_toolbar, &QWidget::customContextMenuRequested, m_context.get(), [this](const QPoint &at) {
        QMenu *menu = toolbarContextMenu();
        // Each request makes a new menu and popup returns at once, so the menu has to delete
        // itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_toolbar->mapToGlobal(at));
    });
    mainWindow->addToolBar(Qt::TopToolBarArea, m_toolbar);

    const VAToolbarConfiguration *configuration = toolbarConfiguration();
    const QVariantMap saved =
        platform::UserDefaults::standardUserDefaults().dictionaryForKey(defaultsKeyForToolbarIdentifier(toolbarIdentifier()));
    // While this is set saveToolbarState returns early, so changes made during the build cannot
    // overwrite the saved state with a half-restored one. It must be set before the delegate is,
    // because that step already fills the toolbar.
    m_restoring = true;
    m_toolbar->setDelegate(this); // fills it with the default (or saved) items
    // A saved mode comes first, then the configuration's, then 0. Testing for the key rather than
    // the value lets a saved 0 count.
    m_toolbar->setDisplayMode(saved.contains(DisplayModeKey) ? saved.value(DisplayModeKey).toInt()
                                                              : (configuration ? configuration->displayMode : 0));
    m_toolbar->setSizeMode(saved.contains(SizeModeKey) ? saved.value(SizeModeKey).toInt()
                                                        : (configuration ? configuration->sizeMode : 0));
    m_restoring = false;
}

QStringList VAToolbarWindowController::toolbarDefaultItemIdentifiers(platform::Toolbar &toolbar)
{
    // The user's arrangement wins, less anything no longer allowed.
    const QStringList saved = savedItemIdentifiers();
    // An empty saved list counts as nothing saved and leads to the configuration's defaults.
    if (!saved.isEmpty()) {
        const QStringList allowed = toolbarAllowedItemIdentifiers(toolbar);
        QStringList kept;
        // Keeps the saved order and any repeats: saved A, C, B, C with only A and C allowed gives
        // A, C, C.
        for (const QString &identifier : saved)
            if (allowed.contains(identifier))
                kept.append(identifier);
        return kept;
    }
    const VAToolbarConfiguration *configuration = toolbarConfiguration();
    return configuration ? configuration->defaultItemIdentifiers : QStringList();
}

QStringList VAToolbarWindowController::toolbarAllowedItemIdentifiers(platform::Toolbar &)
{
    const VAToolbarConfiguration *configuration = toolbarConfiguration();
    if (!configuration)
        return {};
    if (!configuration->allowedItemIdentifiers.isEmpty())
        return configuration->allowedItemIdentifiers;
    // Without an explicit list, the defaults come first and the other described items follow in
    // their own order. Defaults A, B with items B, C give A, B, C.
    QStringList all = configuration->defaultItemIdentifiers;
    for (const VAToolbarItemDescription &item : configuration->items)
        if (!all.contains(item.identifier))
            all.append(item.identifier);
    return all;
}

platform::ToolbarItem *VAToolbarWindowController::toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
    platform::Toolbar &, const QString &identifier, bool)
{
    const VAToolbarConfiguration *configuration = toolbarConfiguration();
    const VAToolbarItemDescription *description = configuration ? configuration->itemWithIdentifier(identifier) : nullptr;
    // An identifier the configuration does not describe gets no item from here.
    if (!description)
        return nullptr;
    // Made without a parent and not kept here, so owning it is up to the caller.
    auto *item = new VAToolbarItem(identifier);
    item->setLabel(description->label);
    item->setPaletteLabel(description->paletteLabel.isEmpty() ? description->label : description->paletteLabel);
    item->setToolTip(description->toolTip);
    item->setAction(description->action);
    item->setTag(description->tag);
    if (!description->imageName.isEmpty())
        item->setImageNamed(description->imageName);
    return item;
}

void VAToolbarWindowController::saveToolbarState()
{
    if (!m_toolbar || m_restoring)
        return;
    // The order of the identifiers is the arrangement itself, which toolbarDefaultItemIdentifiers
    // reads back.
    QStringList identifiers;
    for (platform::ToolbarItem *item : m_toolbar->items())
        identifiers.append(item->itemIdentifier());
    QVariantMap state;
    state.insert(DisplayModeKey, m_toolbar->displayMode());
    state.insert(SizeModeKey, m_toolbar->sizeMode());
    state.insert(ItemsKey, identifiers);
    platform::UserDefaults::standardUserDefaults().setObjectForKey(state, defaultsKeyForToolbarIdentifier(toolbarIdentifier()));
}

// Builds a new menu on each call, with the check marks taken from the toolbar's state at that
// moment. The caller has to dispose of it; the window is its parent only if already loaded.
QMenu *VAToolbarWindowController::toolbarContextMenu()
{
    auto *menu = new QMenu(isWindowLoaded() ? window() : nullptr);
    // An action group is exclusive by default, so checking one mode unchecks the others.
    auto *modes = new QActionGroup(menu);
    const std::pair<int, QString> choices[] = {{platform::Toolbar::DisplayModeIconAndLabel, localized("Icon & Text")},
                                               {platform::Toolbar::DisplayModeIconOnly, localized("Icon Only")},
                                               {platform::Toolbar::DisplayModeLabelOnly, localized("Text Only")}};
    const int current = m_toolbar ? m_toolbar->displayMode() : 0;
    for (const auto &[mode, title] : choices) {
        QAction *action = menu->addAction(title);
        action->setCheckable(true);
        // Mode 0 also shows as "Icon & Text", so an unset mode still has a checked entry.
        action->setChecked(current == mode || (current == 0 && mode == platform::Toolbar::DisplayModeIconAndLabel));
        modes->addAction(action);
        // The init capture copies the mode, as C++17 does not let a lambda capture a structured
        // binding directly.
        QObject::connect(action, &QAction::triggered, m_context.get(), [this, mode = mode] {
            // Looked up at click time, so the choice goes to the current toolbar even if it was
            // rebuilt after the menu was made.
            if (!m_toolbar)
                return;
            m_toolbar->setDisplayMode(mode);
            saveToolbarState();
        });
    }
    menu->addSeparator();
    QAction *small = menu->addAction(localized("Use Small Size"));
    small->setCheckable(true);
    small->setChecked(m_toolbar && m_toolbar->sizeMode() == platform::Toolbar::SizeModeSmall);
    QObject::connect(small, &QAction::triggered, m_context.get(), [this](bool on) {
        if (!m_toolbar)
            return;
        m_toolbar->setSizeMode(on ? platform::Toolbar::SizeModeSmall : platform::Toolbar::SizeModeRegular);
        saveToolbarState();
    });
    return menu;
}
