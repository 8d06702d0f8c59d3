#pragma once

// What an outline view is to the widgets inside it: cells and text views ask
// for the outline view that contains them without depending on its class.
class CVOutlineViewMarker {
public:
    virtual ~CVOutlineViewMarker();
};
