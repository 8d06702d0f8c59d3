/*
 * Runs the inspector window: it holds the registered panes, lays the visible ones out as foldable
 * sections in a scrolling column, and hands them the current selection. A selection change only
 * schedules an update; when that runs, a fresh set of objects is gathered and passed to each
 * displayed pane. Changes to a pane's place, visibility or folding are stored in the defaults and
 * then shown by building all sections anew. The sections belong to the window but the views inside
 * them belong to the panes, so a view must be taken out before its section is deleted.
 */
#include "Varn/AppKit/VAInspectorRegistry.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ToolWindow.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAGroupedInspector.h"
#include "Varn/AppKit/VAImage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

const QString VAInspectorSelectionDidChangeNotification = QStringLiteral("VAInspectorSelectionDidChangeNotification");
const QString VAInspectorRegistry::DefaultsKey = QStringLiteral("VAInspectorConfiguration");

namespace {
// Marks the top-level inspector window, so isInsideInspector can recognise any widget within it
// without asking for the registry.
const char *const InspectorWindowProperty = "corvelInspectorWindow";
const char *const HeaderName = "InspectorHeader";

// A pane's heading discloses the pane: Qt read it as a plain button, so a
// reader could not tell a pane shown from one folded away.
class InspectorHeaderAccessible : public QAccessibleWidget {
public:
    explicit InspectorHeaderAccessible(QToolButton *header) : QAccessibleWidget(header, QAccessible::Button) {}
    QToolButton *header() const { return static_cast<QToolButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        // The visible title stands in only for a missing name; a description or other text that is
        // empty stays empty.
        return own.isEmpty() && t == QAccessible::Name ? header()->text() : own;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // The arrow set by makeSection is the only record of folding that the header carries, so
        // the state is read back from it.
        s.expanded = header()->arrowType() == Qt::DownArrow;
        s.collapsed = !s.expanded;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            header()->click();
    }
};

QAccessibleInterface *inspectorHeaderAccessible(const QString &, QObject *object)
{
    auto *header = qobject_cast<QToolButton *>(object);
    // The factory is asked about objects all over the application. Returning null for everything
    // but a pane's heading leaves the others to their usual interfaces.
    return header && header->objectName() == QLatin1String(HeaderName) ? new InspectorHeaderAccessible(header) : nullptr;
}
} // namespace

void VAInspectedObjects::addObject(platform::RefCounted *object)
{
    if (object)
        m_counted.emplace_back(object);
}

void VAInspectedObjects::addObject(QObject *object)
{
    if (object)
        m_plain.append(object);
}

void VAInspectedObjects::addObjectList(VAInspectedObjectList *list)
{
    // The count so far marks the list's place: a list added after two counted objects gets 2, and
    // objectsOfClass then puts its objects before the third.
    if (list)
        m_lists.emplace_back(m_counted.size(), platform::Ref<VAInspectedObjectList>(list));
}

VAInspectableController::~VAInspectableController() = default;
VAGroupedInspector::~VAGroupedInspector() = default;

VAInspectorController::VAInspectorController(VAInspectorRegistry *registry, std::unique_ptr<VAGroupedInspector> inspector)
    : m_registry(registry), m_inspector(std::move(inspector))
{
}

VAInspectorController::~VAInspectorController()
{
    // The section holds the pane's view: take it out before the pane goes.
    if (m_section && m_inspector && m_inspector->inspectorView())
        m_inspector->inspectorView()->setParent(nullptr);
    delete m_section.data();
}

QString VAInspectorController::identifier() const { return m_inspector->inspectorIdentifier(); }

void VAInspectorController::updateExpandedness(bool relayout)
{
    // Before the window exists there is nothing to lay out; window() builds the sections from the
    // current state later.
    if (relayout && m_registry->m_window)
        m_registry->rebuildWindow();
}

VAInspectorRegistry *VAInspectorRegistry::sharedInspector()
{
    static VAInspectorRegistry *shared = new VAInspectorRegistry(platform::UserDefaults::standardUserDefaults());
    return shared;
}

VAInspectorRegistry::VAInspectorRegistry(platform::UserDefaults &defaults)
    : m_defaults(defaults), m_objects(std::make_unique<VAInspectedObjects>())
{
    m_update.setFunction([this] { updateInspectionSetNow(); });
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        this, VAInspectorSelectionDidChangeNotification, nullptr, [this](const platform::Notification &) { updateInspector(); });
}

VAInspectorRegistry::~VAInspectorRegistry()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
    // The panes go before the window. Each controller takes its pane's view out of the section,
    // which the window would otherwise delete along with its children while the pane still holds
    // it.
    m_controllers.clear();
    delete m_window.data();
}

VAInspectorController *VAInspectorRegistry::registerInspector(std::unique_ptr<VAGroupedInspector> inspector)
{
    if (!inspector)
        return nullptr;
    auto controller = std::make_unique<VAInspectorController>(this, std::move(inspector));
    // Read before the controller joins the list, so the first layout already uses the saved place,
    // visibility and folding.
    readDefaults(controller.get());
    VAInspectorController *result = controller.get();
    m_controllers.push_back(std::move(controller));
    if (m_window)
        rebuildWindow();
    updateInspector();
    return result;
}

QList<VAInspectorController *> VAInspectorRegistry::controllers() const
{
    QList<VAInspectorController *> all;
    for (const auto &c : m_controllers)
        all.append(c.get());
    return all;
}

QList<VAInspectorController *> VAInspectorRegistry::displayedControllers() const
{
    QList<VAInspectorController *> shown;
    for (const auto &c : m_controllers)
        if (c->m_visible)
            shown.append(c.get());
    // Ordered by group, then by order within it: (0, 2), (1, 0), (0, 1) become (0, 1), (0, 2), (1,
    // 0). The stable sort leaves equal pairs in the order they were registered.
    std::stable_sort(shown.begin(), shown.end(), [](const VAInspectorController *a, const VAInspectorController *b) {
        return std::pair(a->m_group, a->m_order) < std::pair(b->m_group, b->m_order);
    });
    return shown;
}

// Header clicks and menu items find their pane through this, and the first match wins, so two
// panes with the same identifier would both act on the one registered first.
VAInspectorController *VAInspectorRegistry::controllerWithIdentifier(const QString &identifier) const
{
    for (const auto &c : m_controllers)
        if (c->identifier() == identifier)
            return c.get();
    return nullptr;
}

void VAInspectorRegistry::readDefaults(VAInspectorController *controller)
{
    VAGroupedInspector *inspector = controller->inspector();
    // The pane's own defaults are set first and each saved key then replaces just its own value,
    // so an entry holding only "visible" leaves the group, order and folding as the pane wants
    // them.
    controller->m_group = inspector->defaultDisplayGroupNumber();
    controller->m_order = inspector->defaultDisplayOrderInGroup();
    controller->m_visible = inspector->defaultGroupVisibility();
    controller->m_expanded = true;
    // Only the entry of this pane is read: names of panes that no longer
    // exist stay in the defaults untouched and are otherwise skipped.
    const QVariantMap saved = m_defaults.dictionaryForKey(DefaultsKey).value(controller->identifier()).toMap();
    if (saved.contains(QStringLiteral("group")))
        controller->m_group = saved.value(QStringLiteral("group")).toInt();
    if (saved.contains(QStringLiteral("order")))
        controller->m_order = saved.value(QStringLiteral("order")).toInt();
    if (saved.contains(QStringLiteral("visible")))
        controller->m_visible = saved.value(QStringLiteral("visible")).toBool();
    if (saved.contains(QStringLiteral("expanded")))
        controller->m_expanded = saved.value(QStringLiteral("expanded")).toBool();
}

void VAInspectorRegistry::saveDefaults()
{
    // Starts from what is stored instead of an empty map, so the entries of panes not registered
    // now are written back unchanged.
    QVariantMap all = m_defaults.dictionaryForKey(DefaultsKey);
    for (const auto &c : m_controllers) {
        QVariantMap entry;
        entry.insert(QStringLiteral("group"), c->m_group);
        entry.insert(QStringLiteral("order"), c->m_order);
        entry.insert(QStringLiteral("visible"), c->m_visible);
        entry.insert(QStringLiteral("expanded"), c->m_expanded);
        all.insert(c->identifier(), entry);
    }
    m_defaults.setObjectForKey(all, DefaultsKey);
}

void VAInspectorRegistry::setInspectorVisible(const QString &identifier, bool visible)
{
    if (VAInspectorController *c = controllerWithIdentifier(identifier)) {
        c->m_visible = visible;
        saveDefaults();
        if (m_window)
            rebuildWindow();
        // A pane receives no selection while hidden, so showing it has to schedule an update or it
        // would keep displaying old objects.
        if (visible)
            updateInspector();
    }
}

void VAInspectorRegistry::setInspectorExpanded(const QString &identifier, bool expanded)
{
    if (VAInspectorController *c = controllerWithIdentifier(identifier)) {
        // No update is needed here: a folded pane still counts as displayed and has been receiving
        // the selection all along.
        c->m_expanded = expanded;
        saveDefaults();
        if (m_window)
            rebuildWindow();
    }
}

void VAInspectorRegistry::moveInspector(const QString &identifier, int group, int order)
{
    if (VAInspectorController *c = controllerWithIdentifier(identifier)) {
        c->m_group = group;
        c->m_order = order;
        saveDefaults();
        if (m_window)
            rebuildWindow();
    }
}

void VAInspectorRegistry::updateInspector() { m_update.schedule(); }

void VAInspectorRegistry::setInspectedObjectsSource(std::function<void(VAInspectedObjects &)> source)
{
    m_source = std::move(source);
}

void VAInspectorRegistry::updateInspectionSetNow()
{
    // This call does the work of an update still waiting, which would otherwise gather everything
    // a second time.
    m_update.cancel();
    auto objects = std::make_unique<VAInspectedObjects>();
    if (m_source) {
        m_source(*objects);
    } else if (QWidget *main = platform::Application::shared()->mainWindow()) {
        // A controller that does not offer inspected objects leaves the set empty, and the panes
        // are still called with it so they stop showing the previous selection.
        if (auto *controller = dynamic_cast<VAInspectableController *>(platform::Application::shared()->responderForWindow(main)))
            controller->addInspectedObjects(*objects);
    }
    // The new set is kept as a member before the panes see it, so the counted objects they are
    // showing stay retained until the next update replaces the set.
    m_objects = std::move(objects);
    // Hidden panes are brought up to date when they are shown.
    for (VAInspectorController *c : displayedControllers())
        c->inspector()->inspectObjects(*m_objects);
}

bool VAInspectorRegistry::isInsideInspector(const QWidget *widget)
{
    return widget && widget->window()->property(InspectorWindowProperty).toBool();
}

QWidget *VAInspectorRegistry::makeSection(VAInspectorController *c)
{
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A static initialiser runs once, so the factory is installed a single time however often
    // sections are rebuilt.
    static const bool readable = [] {
        QAccessible::installFactory(inspectorHeaderAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    auto *header = new QToolButton;
    header->setObjectName(QLatin1String(HeaderName));
    header->setText(c->inspector()->inspectorName());
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setArrowType(c->m_expanded ? Qt::DownArrow : Qt::RightArrow);
    header->setAutoRaise(true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(header);
    // Asking for the view may make the pane load it, and that can call rebuildWindow again from
    // inside this one. A pane without a view still gets its heading.
    QWidget *view = c->inspector()->inspectorView();
    if (view) {
        layout->addWidget(view);
        view->setVisible(c->m_expanded);
    }
    const QString identifier = c->identifier();
    // The change is queued because it rebuilds the window and so deletes this very header, which
    // must not happen while its clicked signal is still being delivered. The identifier is
    // captured instead of the controller, so a pane gone by then is just not found.
    connect(header, &QToolButton::clicked, this, [this, identifier] {
        if (VAInspectorController *controller = controllerWithIdentifier(identifier))
            QMetaObject::invokeMethod(this, [this, identifier, expanded = !controller->m_expanded] {
                setInspectorExpanded(identifier, expanded);
            }, Qt::QueuedConnection);
    });
    return section;
}

void VAInspectorRegistry::rebuildWindow()
{
    if (!m_column)
        return;
    // A pane loading its view may ask for a new layout while this one is
    // built: that would leave a second heading with nothing under it.
    if (m_rebuilding) {
        m_rebuildAgain = true;
        return;
    }
    m_rebuilding = true;
    // A request made during the build runs as one more full pass after it, not nested inside it,
    // and the flag is cleared first so that only requests from the current pass count.
    do {
        m_rebuildAgain = false;
        // Goes over all the controllers, not just the displayed ones, so the section of a pane
        // that has just been hidden is removed too.
        for (const auto &c : m_controllers) {
            if (c->m_section) {
                if (QWidget *view = c->inspector()->inspectorView())
                    view->setParent(nullptr); // kept by the pane, not the section
                delete c->m_section.data();
            }
        }
        for (VAInspectorController *c : displayedControllers()) {
            c->m_section = makeSection(c);
            // The last item of the column is the stretch, and each section goes right before it:
            // with two sections in place the count is 3, so the next goes in at index 2.
            m_column->insertWidget(m_column->count() - 1, c->m_section);
        }
    } while (m_rebuildAgain);
    m_rebuilding = false;
    fitWindow();
}

void VAInspectorRegistry::fitWindow()
{
    // Grows to show what was added, never shrinks under the user's size, and
    // never past the screen: there the panes scroll instead.
    const QSize before = m_window->size();
    m_window->adjustSize();
    QSize size = m_window->size();
    // Wide enough for the panes beside a vertical scroll bar, which would
    // otherwise cover their right edge.
    const int scrollBar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    // If the panes want 300 and the scroll bar takes 15, a window of 280 is widened to 315.
    size.setWidth(std::max(size.width(), m_scroll->widget()->sizeHint().width() + scrollBar));
    // Takes the larger of the old and new size on each axis. On the first layout the old size is
    // the one window() sets, so a fit of 315 by 400 ends as 315 by 480.
    if (m_window->isVisible() || m_window->testAttribute(Qt::WA_Resized))
        size = size.expandedTo(before);
    m_window->resize(size);
    // Comes after the resize, since growing can push an edge off the screen.
    platform::keepWindowOnScreen(m_window);
}

QWidget *VAInspectorRegistry::window()
{
    if (m_window)
        return m_window;
    m_window = platform::makePanelWindow(Qt::Tool);
    m_window->setObjectName(QStringLiteral("InspectorWindow"));
    m_window->setProperty(InspectorWindowProperty, true);
    m_window->setWindowTitle(QCoreApplication::translate("VarnAppKit", "Inspector"));
    auto *outer = new QVBoxLayout(m_window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("InspectorScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab reaches every control inside and the area scrolls to it; a stop on
    // the area itself would be a silent one for a screen reader.
    scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll = scroll;
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(4, 4, 4, 4);
    m_column->setSpacing(2);
    // Takes up the spare height, so the panes stay together at the top. rebuildWindow relies on it
    // being the last item.
    m_column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    m_window->resize(280, 480); // the least it starts with; the panes may widen it
    // Has to wait until the column and the scroll area are set: rebuildWindow does nothing without
    // the one, and fitWindow measures the other.
    rebuildWindow();
    return m_window;
}

void VAInspectorRegistry::showInspector()
{
    QWidget *w = window();
    // Done at once instead of scheduled, so the window opens with the current selection already in
    // its panes.
    updateInspectionSetNow();
    platform::keepToolWindowAboveMainWindow(w);
    w->show();
    w->raise();
}

QList<QAction *> VAInspectorRegistry::inspectorMenuActions(QObject *parent)
{
    QList<QAction *> actions;
    // Hidden panes get an action as well, which gives the user a way to bring them back.
    for (const auto &c : m_controllers) {
        VAGroupedInspector *inspector = c->inspector();
        auto *action = new QAction(QCoreApplication::translate("VarnAppKit", "Show %1 Inspector").arg(inspector->inspectorName()), parent);
        if (!inspector->keyEquivalent().isEmpty())
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(inspector->keyEquivalent().toUpper())));
        const QString identifier = c->identifier();
        connect(action, &QAction::triggered, this, [this, identifier] {
            // Both settings come before the window is shown. If it does not exist yet, they only
            // store the state, and window() then builds it once with this pane visible and
            // unfolded.
            setInspectorVisible(identifier, true);
            setInspectorExpanded(identifier, true);
            showInspector();
        });
        actions.append(action);
    }
    return actions;
}
