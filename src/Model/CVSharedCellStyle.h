#pragma once

#include "Model/CVCellStyle.h"

// The base style of the texts in cells whose own style would hold nothing:
// one per column style and row-side style (the row style, or the nearest made
// style it takes values from), cascading from the two as a cell style does.
// It never holds values: a cell that needs values of its own gets a
// CVCellStyle of its row.
class CVSharedCellStyle : public CVCellStyle {
public:
    // The one for the two styles, made when there is none.
    static platform::Ref<VSStyle> sharedStyle(VSStyleContext *context, VSStyle *columnStyle, VSStyle *rowStyle);
    VSStyle *columnStyle() const { return m_columnStyle; }
    VSStyle *rowStyle() const { return m_rowStyle; }

    // Use sharedStyle(): a second one for the same two styles would not be found.
    CVSharedCellStyle(VSStyleContext *context, VSStyle *columnStyle, VSStyle *rowStyle);

protected:
    ~CVSharedCellStyle() override;

private:
    VSStyle *m_columnStyle; // both kept by the cascade
    VSStyle *m_rowStyle;
};
