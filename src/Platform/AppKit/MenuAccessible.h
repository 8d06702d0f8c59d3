#pragma once

class QAction;
class QString;

namespace platform {

// Screen readers' view of menus. Qt 6.4's own reads a toggle that is off as a
// plain item (its AT-SPI bridge carries no "checkable" state), so a reader
// could not say "not checked": toggles read as check boxes. A menu popped up
// on its own (a pop-up cell's choices, a context menu) is a child of the
// application while it shows; Qt leaves pop-up windows out of the tree.
void installMenuAccessibility();

// The name a reader hears for an item whose title is empty on screen.
void setAccessibleNameOfMenuItem(QAction *item, const QString &name);

} // namespace platform
