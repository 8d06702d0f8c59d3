#pragma once

class VAPreferenceController;

// The application's preference panes, in the order the window lists them.
namespace CVPreferencePanes {

// Registers the defaults the panes show as their original values.
void registerDefaults();
void registerPanes(VAPreferenceController &controller);

} // namespace CVPreferencePanes
