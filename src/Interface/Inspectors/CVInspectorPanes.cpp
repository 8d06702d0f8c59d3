/*
 * Fills an inspector registry with the row, column type and outline panes and tells it what to
 * inspect. The source callback collects objects from the main window each time the registry asks,
 * and a selection notification makes it ask again. The registry is captured by plain pointer, so
 * it has to outlive the observer.
 */
#include "Interface/Inspectors/CVInspectorPanes.h"

#include "Interface/CVWindowController.h"
#include "Interface/Inspectors/CVColumnTypeInspector.h"
#include "Interface/Inspectors/CVItemStyleInspector.h"
#include "Interface/Inspectors/CVOutlineInspector.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Varn/AppKit/VAInspectorRegistry.h"
#include "Varn/Style/VSStyle.h"

#include <QWidget>

#include <memory>

void CVInspectorPanes::registerPanes(VAInspectorRegistry &registry)
{
    registry.registerInspector(std::make_unique<CVItemStyleInspector>());
    auto columnType = std::make_unique<CVColumnTypeInspector>();
    // Taken before the move empties the unique_ptr, since the pane still needs the controller that
    // registration returns.
    CVColumnTypeInspector *pane = columnType.get();
    pane->setInspectorController(registry.registerInspector(std::move(columnType)));
    registry.registerInspector(std::make_unique<CVOutlineInspector>());
}

void CVInspectorPanes::installInspectedObjectsFallback(VAInspectorRegistry &registry)
{
    registry.setInspectedObjectsSource([](VAInspectedObjects &objects) {
        auto *app = platform::Application::shared();
        QWidget *main = app->mainWindow();
        if (!main)
            return;
        // A null responder fails both casts below, so nothing is added.
        platform::Responder *responder = app->responderForWindow(main);
        if (auto *inspectable = dynamic_cast<VAInspectableController *>(responder)) {
            inspectable->addInspectedObjects(objects);
            return;
        }
        auto *controller = dynamic_cast<CVWindowController *>(responder);
        if (!controller || !controller->outline())
            return;
        // Added before the view is looked up, so a window without an outline view still has its
        // outline inspected.
        objects.addObject(controller->outline());
        CVOutlineView *view = controller->outlineView();
        if (!view)
            return;
        // Only when the selection yields no effective styles do the selected rows' own styles
        // stand in for them.
        std::vector<VSStyle *> styles = view->effectiveSelectedStyles();
        if (styles.empty())
            for (platform::RefCounted *item : view->selectedItems())
                if (auto *row = dynamic_cast<CVItem *>(item))
                    styles.push_back(row->style());
        for (VSStyle *style : styles)
            objects.addObject(style);
        // Columns whose identifier isn't a CVColumn are skipped.
        for (const platform::Ref<CVTableColumn> &column : view->selectedColumns())
            if (auto *model = dynamic_cast<CVColumn *>(column->identifier()))
                objects.addObject(model);
    });
    VAInspectorRegistry *target = &registry;
    platform::NotificationCenter::defaultCenter().addObserver(
        target, CVOutlineViewSelectionDidChangeNotification, nullptr,
        [target](const platform::Notification &) { target->updateInspector(); });
}
