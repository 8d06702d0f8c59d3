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
#include "Varn/AppKit/VAInspectorRegistry.h"
#include "Varn/AppKit/VAPreferenceController.h"

#include <QWidget>

namespace {

// Shows the Preferences and inspector windows from the menus and the desktop's actions.
class PanelCommands : public platform::Responder {
public:
    PanelCommands()
    {
        addActionHandler(QStringLiteral("showPreferencesWindow:"),
                         [](QObject *) { VAPreferenceController::sharedPreferenceController()->showPreferencesPanel(); });
        addActionHandler(QStringLiteral("showInspectors:"), [](QObject *) {
            VAInspectorRegistry *registry = VAInspectorRegistry::sharedInspector();
            registry->updateInspectionSetNow();
            registry->showInspector();
        });
    }
};

} // namespace

void CVPanels::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    CVPreferencePanes::registerDefaults();
    CVGeneralPreferences::setPersonalDefaultTemplatePathProvider([] {
        auto *documents = dynamic_cast<CVDocumentController *>(platform::DocumentController::shared());
        return documents ? documents->personalTemplatesFolderPath() + u'/' + CVDocumentController::defaultTemplateFileName()
                         : QString();
    });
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
