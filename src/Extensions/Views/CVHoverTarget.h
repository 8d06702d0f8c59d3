#pragma once

// What made a hover and wants to hear when the hover driver drops it.
class CVHoverTarget {
public:
    virtual ~CVHoverTarget();
    virtual void hoverInvalidated(unsigned tag) = 0;
};
