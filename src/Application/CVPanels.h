#pragma once

// The shared panels of the application: the inspector panes, the preference
// panes, the heading menu's target, and the commands that show the two
// windows. Installed once at start, after the document controller exists.
namespace CVPanels {

void install();

} // namespace CVPanels
