#pragma once

class VSStyle;
class VSStyleContext;

// Supplies the styles a context lists besides its named styles (an outline's
// base style, column styles, level styles), and whether users may edit them.
class VSStyleContextApplicationDefinedStyleDataSource {
public:
    virtual ~VSStyleContextApplicationDefinedStyleDataSource() = default;
    virtual int applicationDefinedStyleCountForStyleContext(VSStyleContext *context) = 0;
    virtual VSStyle *styleContextApplicationDefinedStyleAtIndex(VSStyleContext *context, int index) = 0;
    virtual bool styleContextShouldAllowUserEdits(VSStyleContext *) { return true; }
};
