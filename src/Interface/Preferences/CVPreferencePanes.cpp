#include "Interface/Preferences/CVPreferencePanes.h"

#include "Interface/Inspectors/CVLocaleFormats.h"
#include "Interface/Preferences/CVGeneralPreferences.h"
#include "Interface/Preferences/CVKeyboardPreferencesPane.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAPreferenceController.h"

void CVPreferencePanes::registerDefaults()
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.registerDefaults(CVGeneralPreferences::registeredDefaults());
    defaults.registerDefaults(CVLocaleFormats::registeredDefaults());
}

void CVPreferencePanes::registerPanes(VAPreferenceController &controller)
{
    controller.registerClient(QStringLiteral("General"), platform::tr("General"), QStringLiteral("GeneralPreferences"),
                              [] { return std::make_unique<CVGeneralPreferences>(); });
    controller.registerClient(QStringLiteral("Keyboard"), platform::tr("Keyboard"),
                              QStringLiteral("KeyboardPreferences"),
                              [] { return std::make_unique<CVKeyboardPreferencesPane>(); });
}
