/*
 * Gives the colour panel a reset-opacity hook that answers false for a pattern colour and true
 * otherwise.
 */
#include "Extensions/Views/ColorPanelFixes.h"

#include "Platform/AppKit/ColorPanel.h"
#include "Varn/Base/VBStartup.h"

namespace ext {

void installColorPanelFixes()
{
    platform::ColorPanel::setResetOpacityHook([](const platform::ColorPanel &panel) { return !panel.isPatternColor(); });
}

void registerColorPanelFixes() { VBStartup::addLoadHook(&installColorPanelFixes); }

} // namespace ext
