/*
 * Supplies the window's toolbar: it registers the configuration, builds the items and validates
 * them. A request for an item goes to the drawer controller first, then to the two kinds built
 * here, and last to the base class. The action pop-up and the section pull-down are shaped by
 * display and size mode, so a mode change takes them out and inserts them again, with
 * m_pendingToolbarDisplayMode holding a coming display mode meanwhile. Validation starts with the
 * drawer too, then handles the action button, and finally decides by action name.
 */
#include "Interface/CVWindowController.h"

#include "Interface/CVDrawerControllerInterface.h"
#include "Interface/CVSectionsController.h"
#include "Interface/CVSectionsDrawerController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVEditorState.h"
#include "Platform/AppKit/Toolbar.h"
#include "Varn/AppKit/VAContextControl.h"
#include "Varn/AppKit/VAToolbarConfiguration.h"
#include "Varn/AppKit/VAToolbarItem.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>

#include <cmath>

CVDrawerControllerInterface::~CVDrawerControllerInterface() = default;

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("CVWindowController", text);
}

const QString ActionButtonIdentifier = QStringLiteral("ActionButton");
const QString RowStatesIdentifier = QStringLiteral("ToggleShowRowStates");

// The window's utility drawer seen through the interface the commands use.
class SectionsDrawerAdapter : public CVDrawerControllerInterface {
public:
    explicit SectionsDrawerAdapter(const CVWindowController *controller) : m_controller(controller) {}
    // Asked for at each call and not stored, so the adapter follows whatever drawer the controller
    // has at that moment. The result may be null, and the methods below test for that.
    CVSectionsDrawerController *drawer() const { return m_controller->sectionsDrawerController(); }
    bool sectionsAreVisible() const override { return drawer() && drawer()->sectionsAreVisible(); }
    bool searchFieldIsFirstResponder() const override { return drawer() && drawer()->searchFieldIsFirstResponder(); }
    void toggleBatchFind(QObject *sender) override
    {
        if (drawer())
            drawer()->toggleBatchFind(sender);
    }
    void toggleSections(QObject *sender) override
    {
        if (drawer())
            drawer()->toggleSections(sender);
    }
    void setSearchStringFindScope(const QString &string, int scope) override
    {
        if (drawer())
            drawer()->setSearchStringFindScope(string, scope);
    }
    platform::ToolbarItem *toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(platform::Toolbar &, const QString &,
                                                                               bool) override
    {
        // Null passes the request back, and the window controller goes on to build the item itself
        // or to ask the base class.
        return nullptr;
    }
    // The drawer's toggle shows the edge it opens on.
    bool validateToolbarItem(platform::ToolbarItem &item) override
    {
        // False means that the item is not the drawer's to judge, not that it is disabled: the
        // window controller then validates it by its own rules. True ends validation with the item
        // enabled.
        if (item.itemIdentifier() != QLatin1String("ToggleSections") || !drawer())
            return false;
        if (auto *image = dynamic_cast<VAToolbarItem *>(&item))
            image->setImageNamed(drawer()->toggleSectionsImageName());
        return true;
    }

private:
    // Not owned. The controller holds this adapter, so the adapter must not be kept by others
    // beyond the controller's life.
    const CVWindowController *m_controller;
};

} // namespace

CVDrawerControllerInterface *CVWindowController::drawerController() const
{
    // A controller set in m_drawerController wins. Otherwise the adapter is made on the first call
    // that finds a sections drawer, and the same one is returned from then on. The caller does not
    // own the result.
    if (m_drawerController)
        return m_drawerController;
    if (!sectionsDrawerController())
        return nullptr;
    if (!m_sectionsDrawerAdapter)
        m_sectionsDrawerAdapter = std::make_shared<SectionsDrawerAdapter>(this);
    return m_sectionsDrawerAdapter.get();
}

void CVWindowController::registerToolbarConfiguration()
{
    // The flag is static, so the first window registers for the whole process. Labels and tool
    // tips are translated at that moment and are stored in that language.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VAToolbarConfiguration configuration;
    configuration.name = QStringLiteral("Corvel3");
    // Label and tool tip are translated. Identifier, image name and action are keys that other
    // code compares, so they must stay as written.
    auto add = [&configuration](const char *identifier, const char *label, const char *toolTip, const char *image,
                                const char *action) {
        VAToolbarItemDescription item;
        item.identifier = QString::fromLatin1(identifier);
        item.label = localized(label);
        item.toolTip = localized(toolTip);
        item.imageName = QString::fromLatin1(image);
        item.action = QString::fromLatin1(action);
        configuration.items.append(item);
    };
    add("Hoist", "Hoist", "Show the selected row as the whole outline", "Hoist", "hoist:");
    add("Unhoist", "Unhoist", "Show the outline around the hoisted row", "Unhoist", "unhoist:");
    add("ToggleShowRowStates", "Row States", "Show or hide the status checkboxes", "Checked", "toggleStatusCheckboxes:");
    add("ToggleRuler", "Ruler", "Show or hide the ruler", "ShowRuler", "toggleRulerView:");
    add("ToggleSections", "Drawer", "Show or hide the utility drawer", "ToggleSections", "toggleSectionsVisibility:");
    add("ToggleRecording", "Record", "Start or stop recording an audio note", "StartRecording", "toggleRecording:");
    configuration.defaultItemIdentifiers = {ActionButtonIdentifier, QStringLiteral("Hoist"), QStringLiteral("Unhoist"),
                                            RowStatesIdentifier, QStringLiteral("ToggleRuler"),
                                            QStringLiteral("ToggleSections")};
    configuration.allowedItemIdentifiers = configuration.defaultItemIdentifiers;
    // SelectSection has no description above, as the action button has none: both are built by
    // toolbarItemForItemIdentifierWillBeInsertedIntoToolbar. It and ToggleRecording are allowed
    // but not part of the default set.
    configuration.allowedItemIdentifiers.append(QStringLiteral("SelectSection"));
    configuration.allowedItemIdentifiers.append(QStringLiteral("ToggleRecording"));
    VAToolbarConfiguration::registerConfiguration(configuration);
}

QString CVWindowController::toolbarConfigurationName() const
{
    // Registering here makes sure that the configuration exists before a caller can look it up by
    // the returned name.
    registerToolbarConfiguration();
    return QStringLiteral("Corvel3");
}

QString CVWindowController::toolbarIdentifier() const
{
    return QStringLiteral("Corvel3 Toolbar");
}

platform::ToolbarItem *CVWindowController::toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
    platform::Toolbar &toolbar, const QString &identifier, bool willBeInserted)
{
    platform::ToolbarItem *item = drawerController()
                                      ? drawerController()->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
                                            toolbar, identifier, willBeInserted)
                                      : nullptr;
    if (!item && identifier == QLatin1String("SelectSection") && sectionsDrawerController()) {
        // During toolbarWillSetDisplayMode the toolbar still reports the old mode, so a pending
        // one takes precedence. Any value below 0 means that none is pending.
        const int displayMode = m_pendingToolbarDisplayMode >= 0 ? m_pendingToolbarDisplayMode : toolbar.displayMode();
        // A nonzero updatingSizeMode decides by itself; at 0 the recorded size mode counts. An
        // item that is not about to be inserted gets the regular size.
        const bool small = willBeInserted && (toolbar.updatingSizeMode() == platform::Toolbar::SizeModeSmall ||
                                              (toolbar.updatingSizeMode() == 0 &&
                                               toolbar.sizeMode() == platform::Toolbar::SizeModeSmall));
        platform::ToolbarItem *sections = sectionsDrawerController()->sectionsController()->makeSelectSectionToolbarItem(
            willBeInserted, displayMode == platform::Toolbar::DisplayModeLabelOnly, small);
        if (auto *own = dynamic_cast<VAToolbarItem *>(sections))
            own->setDelegate(this); // it validates itself: always enabled
        return sections;
    }
    if (!item && identifier == ActionButtonIdentifier) {
        auto *actionItem = new VAToolbarItem(identifier);
        actionItem->setLabel(localized("Action"));
        actionItem->setPaletteLabel(localized("Action"));
        actionItem->setToolTip(localized("Context sensitive actions"));
        auto *button = new VAContextPopUpButton();
        // No Tab stop, as the toolbar's other buttons: it acts on the focused view,
        // and a reader heard it focusable while it was dimmed.
        button->setFocusPolicy(Qt::NoFocus);
        const bool small = willBeInserted && (toolbar.updatingSizeMode() == platform::Toolbar::SizeModeSmall ||
                                              (toolbar.updatingSizeMode() == 0 &&
                                               toolbar.sizeMode() == platform::Toolbar::SizeModeSmall));
        if (small)
            button->setSmallControlSize(true);
        const int displayMode = m_pendingToolbarDisplayMode >= 0 ? m_pendingToolbarDisplayMode : toolbar.displayMode();
        if (displayMode == platform::Toolbar::DisplayModeLabelOnly) {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setText(localized("Action"));
        }
        // The height is only right once control size, style and text are set. The width follows
        // from it, rounded up: a height of 24 gives ceil(50.4) = 51, or ceil(56.4) = 57 for the
        // small control.
        button->adjustSize();
        const double factor = small ? 2.35 : 2.1;
        const int height = button->height();
        button->resize(int(std::ceil(factor * height)), height);
        actionItem->setView(button);
        actionItem->setDelegate(this);
        // Equal minimum and maximum sizes keep the toolbar from stretching or squeezing the
        // button.
        actionItem->setMinSize(button->size());
        actionItem->setMaxSize(button->size());
        return actionItem;
    }
    if (!item)
        item = VAToolbarWindowController::toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(toolbar, identifier,
                                                                                             willBeInserted);
    if (!item)
        return nullptr;
    // Made checkable so that validateToolbarItem can show through its state whether the status
    // checkboxes are visible.
    if (identifier == RowStatesIdentifier)
        item->setCheckable(true);
    // The outline view becomes the target only if it answers the action itself; other items keep
    // the target they came with.
    if (!item->action().isEmpty() && m_outlineView)
        if (platform::Responder *view = platform::Responder::fromObject(m_outlineView);
            view && view->respondsToAction(item->action()))
            item->setTarget(view);
    return item;
}

void CVWindowController::_rebuildActionButtonItem(platform::Toolbar &toolbar)
{
    // The action pop-up and the section pull-down are built for a mode.
    for (const QString &identifier : {ActionButtonIdentifier, QStringLiteral("SelectSection")}) {
        // Fetched again for each identifier, because the pass before may have replaced an item.
        const QList<platform::ToolbarItem *> items = toolbar.items();
        for (int index = 0; index < items.size(); ++index) {
            if (items.at(index)->itemIdentifier() == identifier) {
                // Inserting by identifier at the same index gets a newly built item into the old
                // place. The loop must stop after that, since the list still holds the item just
                // removed.
                toolbar.removeItemAtIndex(index);
                toolbar.insertItemWithItemIdentifierAtIndex(identifier, index);
                break;
            }
        }
    }
}

void CVWindowController::toolbarWillSetDisplayMode(platform::Toolbar &toolbar, int mode)
{
    if (CVDrawerControllerInterface *drawer = drawerController())
        drawer->toolbarWillSetDisplayMode(toolbar, mode);
    // The button is built for the mode being set, which the toolbar records after us.
    const int previous = toolbar.displayMode();
    // With the mode unchanged, the existing items already have the right form.
    if (previous == mode)
        return;
    m_pendingToolbarDisplayMode = mode;
    _rebuildActionButtonItem(toolbar);
    // Back to none pending, so that later requests read the toolbar's own mode again.
    m_pendingToolbarDisplayMode = -1;
}

void CVWindowController::toolbarWillSetSizeMode(platform::Toolbar &toolbar, int mode)
{
    if (CVDrawerControllerInterface *drawer = drawerController())
        drawer->toolbarWillSetSizeMode(toolbar, mode);
    // Nothing is put aside here as it is for the display mode: the builders can read the size
    // being set from the toolbar's updatingSizeMode.
    _rebuildActionButtonItem(toolbar);
}

QStringList CVWindowController::toolbarSelectableItemIdentifiers(platform::Toolbar &)
{
    return {RowStatesIdentifier};
}

bool CVWindowController::validateToolbarItem(VAToolbarItem &item)
{
    // The cast selects the overload for the base item type. Without it this method would call
    // itself without end.
    return validateToolbarItem(static_cast<platform::ToolbarItem &>(item));
}

bool CVWindowController::validateToolbarItem(platform::ToolbarItem &item)
{
    if (drawerController() && drawerController()->validateToolbarItem(item))
        return true;
    if (item.itemIdentifier() == ActionButtonIdentifier) {
        platform::Toolbar *bar = toolbar();
        // With labels only, the item works through a menu attached to its text form. That menu
        // comes from the focused widget, and the item is disabled when there is none.
        if (bar && bar->displayMode() == platform::Toolbar::DisplayModeLabelOnly) {
            QWidget *focus = isWindowLoaded() ? window()->focusWidget() : nullptr;
            QMenu *menu = VAContextControlGetMenu(focus);
            if (!menu)
                return false;
            auto *form = new QAction(item.label(), &item);
            form->setMenu(menu);
            // Each validation makes a new action. The former one is released through deleteLater
            // and not at once, since it may still be in use while the current event is handled.
            if (QAction *old = item.menuFormRepresentation())
                old->deleteLater();
            item.setMenuFormRepresentation(form);
            return true;
        }
        auto *button = dynamic_cast<VAContextPopUpButton *>(item.view());
        // In the other modes the button looks for its menu itself, and the item is dimmed when it
        // finds none.
        return button && button->locateActionMenu() != nullptr;
    }
    const QString action = item.action();
    if (action == QLatin1String("hoist:"))
        return canHoist();
    if (action == QLatin1String("unhoist:") || action == QLatin1String("unhoistAll:"))
        return canUnhoist();
    if (action == QLatin1String("toggleRulerView:")) {
        // The picture shows what the next click will do: HideRuler while the ruler is visible.
        if (auto *image = dynamic_cast<VAToolbarItem *>(&item))
            image->setImageNamed(m_flags.showRuler ? QStringLiteral("HideRuler") : QStringLiteral("ShowRuler"));
        return true;
    }
    if (action == QLatin1String("toggleStatusCheckboxes:")) {
        CVEditorState *state = editorState();
        // Set whatever the result below, so that a dimmed button still shows the current state.
        item.setState(state && state->isStatusVisible() ? platform::ControlState::On : platform::ControlState::Off);
        return m_outlineView && m_outlineView->canChangeOutlineStructure();
    }
    return true;
}
