#pragma once

#include "Platform/Foundation/DeferredCall.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class VAGroupedInspector;
class VAInspectedObjects;
class VAInspectorRegistry;

namespace platform {
class UserDefaults;
}

// Posted (no sender) whenever what a window shows as selected changes.
extern const QString VAInspectorSelectionDidChangeNotification;

// The registry's handle on one pane.
class VAInspectorController {
public:
    VAInspectorController(VAInspectorRegistry *registry, std::unique_ptr<VAGroupedInspector> inspector);
    ~VAInspectorController();
    VAGroupedInspector *inspector() const { return m_inspector.get(); }
    // The pane's view changed size: true lays the window out again.
    void updateExpandedness(bool relayout);

    QString identifier() const;
    int group() const { return m_group; }
    int order() const { return m_order; }
    bool isVisible() const { return m_visible; }
    bool isExpanded() const { return m_expanded; }

private:
    friend class VAInspectorRegistry;
    VAInspectorRegistry *m_registry;
    std::unique_ptr<VAGroupedInspector> m_inspector;
    int m_group = 0;
    int m_order = 0;
    bool m_visible = true;
    bool m_expanded = true;
    QPointer<QWidget> m_section;
};

// The inspector window: one floating tool window of collapsible panes,
// grouped and ordered by each pane's defaults (the user's changes kept in the
// defaults by pane identifier). On a selection change it asks the main
// window's controller for its inspected objects and hands them to the panes,
// once per pass however many changes came.
class VAInspectorRegistry : public QObject {
    Q_OBJECT
public:
    static VAInspectorRegistry *sharedInspector();
    // A registry of its own over other defaults (tests); the defaults outlive it.
    explicit VAInspectorRegistry(platform::UserDefaults &defaults);
    ~VAInspectorRegistry() override;

    static const QString DefaultsKey; // "VAInspectorConfiguration"

    VAInspectorController *registerInspector(std::unique_ptr<VAGroupedInspector> inspector);
    QList<VAInspectorController *> controllers() const;
    // Visible panes in display order (group, then order in group).
    QList<VAInspectorController *> displayedControllers() const;
    VAInspectorController *controllerWithIdentifier(const QString &identifier) const;

    void setInspectorVisible(const QString &identifier, bool visible);
    void setInspectorExpanded(const QString &identifier, bool expanded);
    void moveInspector(const QString &identifier, int group, int order);

    // Asks for the inspected objects on the next pass (coalesced).
    void updateInspector();
    // At once.
    void updateInspectionSetNow();
    const VAInspectedObjects &inspectedObjects() const { return *m_objects; }
    // Where the inspected objects come from (tests); none: the main window's controller.
    void setInspectedObjectsSource(std::function<void(VAInspectedObjects &)> source);

    void setInspectorWindowsShouldForwardKeyEventsToMainWindow(bool forward) { m_forwardKeys = forward; }
    bool inspectorWindowsShouldForwardKeyEventsToMainWindow() const { return m_forwardKeys; }

    QWidget *window();
    QWidget *windowIfLoaded() const { return m_window; }
    void showInspector();
    // Menu items that show each pane (with its key equivalent).
    QList<QAction *> inspectorMenuActions(QObject *parent);

    // Whether the widget lies in an inspector window.
    static bool isInsideInspector(const QWidget *widget);

private:
    friend class VAInspectorController;
    void readDefaults(VAInspectorController *controller);
    void saveDefaults();
    void rebuildWindow();
    void fitWindow();
    QWidget *makeSection(VAInspectorController *controller);

    platform::UserDefaults &m_defaults;
    std::vector<std::unique_ptr<VAInspectorController>> m_controllers;
    std::unique_ptr<VAInspectedObjects> m_objects;
    std::function<void(VAInspectedObjects &)> m_source;
    platform::DeferredCall m_update;
    quint64 m_observer = 0;
    bool m_forwardKeys = true;
    QPointer<QWidget> m_window;
    QVBoxLayout *m_column = nullptr;
    QScrollArea *m_scroll = nullptr;
    bool m_rebuilding = false;
    bool m_rebuildAgain = false;
};
