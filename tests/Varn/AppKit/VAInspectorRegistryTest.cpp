/*
 * Tests the registry that orders, shows and feeds inspector panes, using small panes that record
 * what they are given. Panes are registered with default orders and visibility; changes to these
 * are saved in user defaults and win over them after a restart. A selection notification leads to
 * one deferred pass in which the main window's controller supplies objects and the shown panes
 * receive them. The last tests look at the real window: which pane views it holds, how they sit
 * under their headings and how wide it grows. Deferred work needs the event loop, so results are
 * read after processEvents.
 */
#include <gtest/gtest.h>

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAGroupedInspector.h"
#include "Varn/AppKit/VAInspectorRegistry.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>

namespace {

struct Thing : platform::RefCounted {
    QString name;
    explicit Thing(QString n) : name(std::move(n)) {}
};

// The registry finds a pane by its image name, so a pane named "Row" is addressed as
// "CVRowInspector" in the tests below.
class Pane : public VAGroupedInspector {
public:
    Pane(QString name, int order, bool visible) : m_name(std::move(name)), m_order(order), m_visible(visible) {}
    QString inspectorName() const override { return m_name; }
    QString imageName() const override { return QStringLiteral("CV%1Inspector").arg(m_name); }
    int defaultDisplayOrderInGroup() const override { return m_order; }
    bool defaultGroupVisibility() const override { return m_visible; }
    void inspectObjects(const VAInspectedObjects &objects) override
    {
        ++inspections;
        // The list is refilled on each call, so it holds the names from the latest pass only.
        seen.clear();
        for (Thing *t : objects.objectsOfClass<Thing>())
            seen << t->name;
    }
    // The view is made on first request. The pointer is guarded because a window may take the view
    // over and delete it with its other children; it is then null, a later call makes a new view,
    // and the destructor's delete does nothing.
    QWidget *inspectorView() override
    {
        if (!m_view)
            m_view = new QLabel(m_name);
        return m_view;
    }
    ~Pane() override { delete m_view.data(); }
    int inspections = 0;
    QStringList seen;

private:
    QString m_name;
    int m_order;
    bool m_visible;
    QPointer<QWidget> m_view;
};

QStringList names(const QList<VAInspectorController *> &controllers)
{
    QStringList n;
    for (VAInspectorController *c : controllers)
        n << c->inspector()->inspectorName();
    return n;
}

// Registered out of order on purpose: the orders are 30, 10 and 20, and only Row is shown by
// default. Any sorting therefore comes from the registry.
void registerPanes(VAInspectorRegistry &registry)
{
    registry.registerInspector(std::make_unique<Pane>(QStringLiteral("Document"), 30, false));
    registry.registerInspector(std::make_unique<Pane>(QStringLiteral("Row"), 10, true));
    registry.registerInspector(std::make_unique<Pane>(QStringLiteral("ColumnType"), 20, false));
}

class Controller : public platform::Responder, public VAInspectableController {
public:
    void addInspectedObjects(VAInspectedObjects &objects) override
    {
        ++asked;
        objects.addObject(platform::make<Thing>(QStringLiteral("row")).get());
    }
    int asked = 0;
};

} // namespace

TEST(VAInspectorRegistry, OrderAndVisibilityFollowDefaultsAndSurviveARestart)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("defaults.ini"));
    {
        // This scope ends the first registry and its defaults before the same file is opened
        // again, which stands for a restart.
        platform::UserDefaults defaults(ini);
        VAInspectorRegistry registry(defaults);
        registerPanes(registry);
        EXPECT_EQ(names(registry.displayedControllers()), QStringList({"Row"}));
        registry.setInspectorVisible(QStringLiteral("CVDocumentInspector"), true);
        registry.setInspectorVisible(QStringLiteral("CVColumnTypeInspector"), true);
        // By default ColumnType (20) would come before Document (30). The move puts Document
        // first, and the saved order must hold after the restart too.
        registry.moveInspector(QStringLiteral("CVDocumentInspector"), 0, 5);
        registry.setInspectorVisible(QStringLiteral("CVRowInspector"), false);
        registry.setInspectorExpanded(QStringLiteral("CVColumnTypeInspector"), false);
        EXPECT_EQ(names(registry.displayedControllers()), QStringList({"Document", "ColumnType"}));
        // A pane that no longer exists stays unknown and harmless.
        QVariantMap saved = defaults.dictionaryForKey(VAInspectorRegistry::DefaultsKey);
        saved.insert(QStringLiteral("CVGoneInspector"), QVariantMap{{QStringLiteral("order"), 1}});
        saved.insert(QStringLiteral("CVBrokenInspector"), QStringLiteral("not a dictionary"));
        defaults.setObjectForKey(saved, VAInspectorRegistry::DefaultsKey);
        // Writes the values to the file, which the second UserDefaults object reads.
        defaults.synchronize();
    }
    platform::UserDefaults defaults(ini);
    VAInspectorRegistry restarted(defaults);
    registerPanes(restarted);
    EXPECT_EQ(names(restarted.displayedControllers()), QStringList({"Document", "ColumnType"}));
    EXPECT_FALSE(restarted.controllerWithIdentifier(QStringLiteral("CVColumnTypeInspector"))->isExpanded());
    // Saved entries without a registered pane create no controllers, so only the three real panes
    // count.
    EXPECT_EQ(restarted.controllers().size(), 3);
}

TEST(VAInspectorRegistry, SelectionChangesAskTheMainWindowsControllerOncePerPass)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    VAInspectorRegistry registry(defaults);
    // The registry owns the panes from here on. The plain pointers stay usable while it lives, and
    // the cast holds because a Pane was just passed in.
    auto *row = static_cast<Pane *>(registry.registerInspector(std::make_unique<Pane>(QStringLiteral("Row"), 10, true))->inspector());
    auto *hidden = static_cast<Pane *>(registry.registerInspector(std::make_unique<Pane>(QStringLiteral("Document"), 30, false))->inspector());
    // Lets any pass caused by the registrations run first; the reset then leaves only the pass
    // under test to be counted. The hidden pane's counter is not reset, so its 0 covers the
    // earlier pass as well.
    QCoreApplication::processEvents();
    row->inspections = 0;

    QMainWindow window;
    Controller controller;
    platform::Application::shared()->setResponderForWindow(&window, &controller);
    platform::Application::shared()->setMainWindow(&window);
    for (int i = 0; i < 3; ++i)
        platform::NotificationCenter::defaultCenter().postNotificationName(VAInspectorSelectionDidChangeNotification, nullptr);
    // Three notifications and this direct request together must end in a single pass.
    registry.updateInspector();
    EXPECT_EQ(controller.asked, 0); // not before the next pass
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.asked, 1);
    EXPECT_EQ(row->inspections, 1);
    EXPECT_EQ(row->seen, QStringList({"row"}));
    EXPECT_EQ(hidden->inspections, 0);
    // The shared application outlives this test, so it must let go of the window and controller
    // before they are destroyed.
    platform::Application::shared()->setMainWindow(nullptr);
    platform::Application::shared()->setResponderForWindow(&window, nullptr);
}

TEST(VAInspectorRegistry, WindowHoldsTheShownPanesAndKnowsItsWidgets)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    VAInspectorRegistry registry(defaults);
    registerPanes(registry);
    QWidget *window = registry.window();
    QWidget *rowView = registry.controllerWithIdentifier(QStringLiteral("CVRowInspector"))->inspector()->inspectorView();
    EXPECT_EQ(rowView->window(), window);
    EXPECT_TRUE(VAInspectorRegistry::isInsideInspector(rowView));
    QWidget elsewhere;
    EXPECT_FALSE(VAInspectorRegistry::isInsideInspector(&elsewhere));
    registry.setInspectorVisible(QStringLiteral("CVRowInspector"), false);
    // Hiding the pane takes its view out of the window but leaves it alive, as it is still used
    // here.
    EXPECT_NE(rowView->window(), window);
}

namespace {

// Lays itself out again when its view is first made, as a pane that shows
// the controls of what it inspects does.
class RelayoutPane : public Pane {
public:
    RelayoutPane() : Pane(QStringLiteral("ColumnType"), 20, true) {}
    QWidget *inspectorView() override
    {
        // The flag is set before anything else because updateExpandedness may ask for the view
        // again. That inner call sees first as false and returns the view without starting another
        // layout.
        const bool first = !m_made;
        m_made = true;
        QWidget *view = Pane::inspectorView();
        if (first && controller) {
            view->setMinimumWidth(width);
            controller->updateExpandedness(true);
        }
        return view;
    }
    // Stays null until registration has returned. A view made before then would skip the extra
    // layout and, as the flag is already set, never get it later.
    VAInspectorController *controller = nullptr;
    int width = 0;

private:
    bool m_made = false;
};

} // namespace

// Every heading has its pane under it, and the panel is never wider than the
// screen nor narrower than its panes beside the scroll bar.
TEST(VAInspectorRegistry, EachHeadingShowsItsPaneAndThePanelFitsTheScreen)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    VAInspectorRegistry registry(defaults);
    registry.registerInspector(std::make_unique<Pane>(QStringLiteral("Row"), 10, true));
    auto pane = std::make_unique<RelayoutPane>();
    // Taken before the pane is moved into the registry, since the unique pointer is empty
    // afterwards.
    RelayoutPane *columnType = pane.get();
    columnType->width = 360;
    columnType->controller = registry.registerInspector(std::move(pane));
    // The window is built after the panes, so the pane's view is made while it is built.
    QWidget *window = registry.window();
    window->show();
    const QRect screen = window->screen()->availableGeometry();
    // The first width is already set through the pane. The second is 200 wider than the screen, so
    // the pane cannot fit and has to be widened and laid out again.
    for (int width : {360, screen.width() + 200}) {
        SCOPED_TRACE(width);
        if (width != columnType->width) {
            columnType->inspectorView()->setMinimumWidth(width);
            columnType->controller->updateExpandedness(true);
        }
        // Lets pending layout and resize events run before anything is measured.
        QCoreApplication::processEvents();
        const QList<QToolButton *> headers = window->findChildren<QToolButton *>(QStringLiteral("InspectorHeader"));
        QStringList titles;
        for (QToolButton *header : headers)
            if (header->isVisibleTo(window))
                titles << header->text();
        EXPECT_EQ(titles, QStringList({"Row", "ColumnType"}));
        for (QToolButton *header : headers) {
            QWidget *section = header->parentWidget();
            // Only direct children of the section count, so a widget nested inside the header
            // cannot pass for a pane.
            const QList<QWidget *> below = section->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
            EXPECT_TRUE(std::any_of(below.begin(), below.end(), [&](QWidget *w) { return w != header && w->isVisibleTo(window); }))
                << header->text().toStdString() << " heads nothing";
        }
        // This holds for both widths. For the wider one the pane exceeds the panel, so the scroll
        // bar is checked only when the pane is narrower than the screen.
        EXPECT_LE(window->width(), screen.width());
        auto *scroll = window->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        // A pane that fits the screen is not cut at the panel's edge.
        if (width < screen.width())
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    }
}
