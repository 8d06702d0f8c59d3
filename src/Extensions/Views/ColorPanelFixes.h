#pragma once

namespace ext {

// The colour panel keeps a pattern colour (an image dropped on a colour well)
// when asked to reset its opacity: a pattern has no opacity to reset.
// Installed once at start-up (registerColorPanelFixes adds it to the load hooks).
void installColorPanelFixes();
void registerColorPanelFixes();

} // namespace ext
