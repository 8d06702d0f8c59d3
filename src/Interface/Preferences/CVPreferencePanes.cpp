/*
 * Connects the preference controller to its panes. One function gathers the static default values
 * of three panes and of the locale formats into the shared user defaults; the other gives the
 * controller one entry per pane, each with a lambda that builds it. Neither needs a pane to exist,
 * since the defaults come from static methods and the lambdas build a pane only when called.
 */
#include "Interface/Preferences/CVPreferencePanes.h"

#include "Interface/Inspectors/CVLocaleFormats.h"
#include "Interface/Preferences/CVGeneralPreferences.h"
#include "Interface/Preferences/CVKeyboardPreferencesPane.h"
#include "Interface/Preferences/CVKeynotePreferences.h"
#include "Interface/Preferences/CVPlainTextExportPreferences.h"
#include "Interface/Preferences/CVRTFExportPreferences.h"
#include "Interface/Preferences/CVSoundCapturePreferences.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAPreferenceController.h"

// The keyboard, Keynote and sound panes add nothing here. A new key in one of these four
// registeredDefaults() maps needs no change in this function, but a further class with defaults of
// its own needs a line here.
void CVPreferencePanes::registerDefaults()
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.registerDefaults(CVGeneralPreferences::registeredDefaults());
    defaults.registerDefaults(CVLocaleFormats::registeredDefaults());
    defaults.registerDefaults(CVPlainTextExportPreferences::registeredDefaults());
    defaults.registerDefaults(CVRTFExportPreferences::registeredDefaults());
}

void CVPreferencePanes::registerPanes(VAPreferenceController &controller)
{
    // The first string is a fixed identifier while the title goes through tr(), so only the title
    // varies with the language. The lambda returns a unique_ptr, so the caller owns the new pane.
    controller.registerClient(QStringLiteral("General"), platform::tr("General"), QStringLiteral("GeneralPreferences"),
                              [] { return std::make_unique<CVGeneralPreferences>(); });
    controller.registerClient(QStringLiteral("Keyboard"), platform::tr("Keyboard"),
                              QStringLiteral("KeyboardPreferences"),
                              [] { return std::make_unique<CVKeyboardPreferencesPane>(); });
    controller.registerClient(QStringLiteral("PlainTextExport"), platform::tr("Plain Text Export"),
                              QStringLiteral("PlainTextExportPreferences"),
                              [] { return std::make_unique<CVPlainTextExportPreferences>(); });
    controller.registerClient(QStringLiteral("RTFExport"), platform::tr("RTF Export"),
                              QStringLiteral("RTFExportPreferences"),
                              [] { return std::make_unique<CVRTFExportPreferences>(); });
    controller.registerClient(QStringLiteral("KeynoteExport"), platform::tr("Keynote Export"),
                              QStringLiteral("KeynoteExportPreferences"),
                              [] { return std::make_unique<CVKeynotePreferences>(); });
    controller.registerClient(QStringLiteral("SoundRecording"), platform::tr("Sound Recording"),
                              QStringLiteral("SoundRecordingPreferences"),
                              [] { return std::make_unique<CVSoundCapturePreferences>(); });
}
