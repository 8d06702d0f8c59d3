/*
 * Connects the preference and inspector windows to the application. install() registers defaults,
 * panes and the callbacks they need, then adds two lasting responders to the application. Actions
 * sent by name, such as "showRowInspector:" from the Window menu, reach PanelCommands, which opens
 * the shared inspector window with the wanted pane expanded.
 */
#include "Application/CVPanels.h"

#include "Application/CVDocumentController.h"
#include "Application/CVDocumentTypes.h"
#include "Interface/CVHeadingController.h"
#include "Interface/Inspectors/CVInspectorPanes.h"
#include "Interface/Inspectors/CVOutlineInspector.h"
#include "Interface/Preferences/CVGeneralPreferences.h"
#include "Interface/Preferences/CVPreferencePanes.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/ToolWindow.h"
#include "Varn/AppKit/VAInspectorRegistry.h"
#include "Varn/AppKit/VAPreferenceController.h"

#include <QScreen>

#include <algorithm>
#include <QWidget>

namespace {

// Shows the Preferences and inspector windows from the menus and the desktop's actions.
class PanelCommands : public platform::Responder {
public:
    PanelCommands()
    {
        addActionHandler(QStringLiteral("showPreferencesWindow:"),
                         [](QObject *) { VAPreferenceController::sharedPreferenceController()->showPreferencesPanel(); });
        addActionHandler(QStringLiteral("showInspectors:"), [](QObject *) { show(QString()); });
        // One pane each: it becomes visible and expanded, then the window shows.
        const std::pair<const char *, const char *> panes[] = {
            {"showRowInspector:", "CVItemStyleInspector"},
            {"showColumnTypeInspector:", "CVColumnTypeInspector"},
            {"showDocumentInspector:", "CVOutlineInspector"}};
        for (const auto &[action, identifier] : panes) {
            // The handler runs long after this loop has ended, so it captures its own copy of the
            // identifier.
            const QString id = QString::fromLatin1(identifier);
            addActionHandler(QString::fromLatin1(action), [id](QObject *) { show(id); });
        }
    }

private:
    static void show(const QString &pane)
    {
        VAInspectorRegistry *registry = VAInspectorRegistry::sharedInspector();
        // Must be read before showInspector() makes the window visible. It is true whenever the
        // window was hidden, not just on the first opening, so reopening places it anew while a
        // visible window stays where the user put it.
        const bool firstTime = !registry->windowIfLoaded() || !registry->windowIfLoaded()->isVisible();
        if (!pane.isEmpty()) {
            registry->setInspectorVisible(pane, true);
            registry->setInspectorExpanded(pane, true);
        }
        registry->updateInspectionSetNow();
        registry->showInspector();
        // A tall tool window at the screen's right edge, beside the documents;
        // it keeps its height when panes come and go.
        QWidget *window = registry->window();
        // Without a window or a screen there is nothing to measure against, and placement is
        // skipped.
        QScreen *screen = window ? window->screen() : nullptr;
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        // An available height of 1000 gives 920; with the top offset of 40 used below, about 40
        // remain free underneath. The width only grows, to at least 320.
        window->resize(std::max(window->width(), 320), area.height() - 80);
        if (firstTime)
            window->move(area.right() - window->frameGeometry().width() - 20, area.top() + 40);
        platform::keepWindowOnScreen(window);
    }
};

} // namespace

void CVPanels::install()
{
    // A second call returns at once, so panes and responders are not registered twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    CVPreferencePanes::registerDefaults();
    // The controller is looked up when the provider is called, not here; if it is of another
    // class, the path is empty.
    CVGeneralPreferences::setPersonalDefaultTemplatePathProvider([] {
        auto *documents = dynamic_cast<CVDocumentController *>(platform::DocumentController::shared());
        return documents ? documents->personalTemplatesFolderPath() + u'/' + CVDocumentController::defaultTemplateFileName()
                         : QString();
    });
    // An empty type counts as able to store compressed, like the native types.
    CVOutlineInspector::setCanStoreCompressedFunction(
        [](const QString &type) { return type.isEmpty() || CVIsNativeType(type); });
    CVPreferencePanes::registerPanes(*VAPreferenceController::sharedPreferenceController());
    VAInspectorRegistry *registry = VAInspectorRegistry::sharedInspector();
    CVInspectorPanes::registerPanes(*registry);
    CVInspectorPanes::installInspectedObjectsFallback(*registry);

    // Process-wide responders: they live until exit.
    static PanelCommands commands;
    static CVHeadingController headings;
    auto *app = platform::Application::shared();
    app->addKitResponder(&commands);
    app->addKitResponder(&headings);
}
