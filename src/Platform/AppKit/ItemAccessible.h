#pragma once

namespace platform {

// Screen readers' view of tab bars, list, table and tree views, dialogs' button
// rows, scroll areas' plain viewports and size grips. Qt 6.4 reads the current
// tab, a list's current item and a table's or tree's current cell focused
// wherever the keyboard focus is, the items of a hidden list (a closed combo
// box's) as showing, every column of a list's model as an item, a button row and
// a viewport focused with the widget that is their focus proxy, and a size grip
// as a nameless object of no known role. Ours read focused only what has the
// keys, showing only where drawn, one item per row shown, and the grip by what
// it does.
void installItemAccessibility();

} // namespace platform
