#pragma once

namespace platform {

// Screen readers' view of split views' dividers: Qt reads a splitter handle
// as an unnamed object of no known role; ours read as a separator named
// "Divider" (or the handle's accessible name), lying the way it is drawn.
void installDividerAccessibility();

} // namespace platform
