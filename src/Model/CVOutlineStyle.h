#pragma once

#include "Varn/Style/VSStyle.h"

// The outline's base style, the root of every row's and column's cascade.
// Its own class so that cell styles can recognise it when they walk their
// associated styles.
class CVOutlineStyle : public VSStyle {
public:
    explicit CVOutlineStyle(VSStyleContext *context);

protected:
    ~CVOutlineStyle() override;
};
