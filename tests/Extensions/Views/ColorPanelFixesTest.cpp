/*
 * Checks that, with the fixes installed, resetting the colour panel's opacity keeps a pattern and
 * the alpha of the colour set before it, but makes a plain colour opaque.
 */
#include <gtest/gtest.h>

#include "Extensions/Views/ColorPanelFixes.h"
#include "Platform/AppKit/ColorPanel.h"

TEST(ColorPanelFixes, ResettingOpacityKeepsAPatternAndStillResetsAPlainColour)
{
    ext::installColorPanelFixes();
    platform::ColorPanel *panel = platform::ColorPanel::sharedColorPanel();
    QImage tile(4, 4, QImage::Format_ARGB32);
    tile.fill(QColor(255, 0, 0, 128));
    QColor translucent(10, 20, 30, 100);
    panel->setColor(translucent);
    panel->setPatternImage(tile);
    panel->resetOpacity();
    EXPECT_TRUE(panel->isPatternColor());
    EXPECT_EQ(panel->patternImage(), tile);
    EXPECT_EQ(panel->color().alpha(), 100);

    panel->setColor(translucent);
    panel->resetOpacity();
    EXPECT_EQ(panel->color().alpha(), 255);
    // The hook is static and would otherwise stay in force after this test.
    platform::ColorPanel::setResetOpacityHook(nullptr);
}
