/*
 * Holds one column's geometry, identity, cells, editing flags and print breaks. The column listens
 * to the style of its own title, so that a style change rebuilds the header text, and it is the
 * delegate that tells its header cell the default line height. The view is a plain pointer that
 * may be null, while the identifier, the style and the cells are held by reference.
 */
#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Editing/CVLiveTextFieldCellDelegate.h"
#include "Varn/Style/VSStyleListener.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <vector>

class CVOutlineRow;
class CVOutlineView;
class CVOutlineViewCellProtocol;
class VSStyle;

// One column of the outline view: where it lies (whole points), what it
// stands for (its opaque identifier), the cell every row copies, the header
// cell with its title style, and where it prints.
class CVTableColumn : public platform::RefCounted, public VSStyleListener, public CVLiveTextFieldCellDelegate {
public:
    // Refused: a column always belongs to a view.
    CVTableColumn();
    explicit CVTableColumn(CVOutlineView *view);
    // The view's tree column: wider minimum, springy, a topic-cell prototype.
    static platform::Ref<CVTableColumn> createOutlineColumn(CVOutlineView *view);
    ~CVTableColumn() override;

    CVOutlineView *outlineView() const { return m_outlineView; }
    // Swaps the pointer only: the header keeps its text and style until _updateHeaderCell runs.
    void _setOutlineView(CVOutlineView *view) { m_outlineView = view; }
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    platform::RefCounted *identifier() const { return m_identifier.get(); }
    // Compared by address and kept alive by the column; null clears it.
    void setIdentifier(platform::RefCounted *identifier);

    float minimumWidth() const { return m_minimumWidth; }
    float maximumWidth() const { return m_maximumWidth; }
    float width() const { return m_width; }
    float xPosition() const { return m_xPosition; }
    void setWidth(double width);
    void setMinimumWidth(double width);
    void setMaximumWidth(double width);
    void setXPosition(double x);

    const QColor &backgroundColor() const { return m_backgroundColor; }
    // An invalid colour is no colour.
    void setBackgroundColor(const QColor &color);
    // Null until _updateHeaderCell has found a style, and again whenever it finds none.
    VSStyle *columnTitleStyle() const { return m_columnTitlesStyle.get(); }
    CVOutlineViewCellProtocol *headerCell() const { return m_headerCell.get(); }
    CVOutlineViewCellProtocol *dataCellPrototype() const { return m_dataCellPrototype.get(); }
    void setDataCellPrototype(CVOutlineViewCellProtocol *cell);
    // Reaches the prototype only, so cells already copied from it need their own change; the view
    // is redrawn either way.
    void setAlignment(int alignment);

    bool isSelected() const { return m_isSelected; }
    // Stores the flag without a redraw, unlike setBackgroundColor.
    void setIsSelected(bool flag) { m_isSelected = flag; }
    bool isSpringy() const { return m_isSpringy; }
    void setIsSpringy(bool flag) { m_isSpringy = flag; }
    bool shouldEditDynamically() const { return m_shouldEditDynamically; }
    void setShouldEditDynamically(bool flag);
    bool shouldAllowRichText() const { return m_shouldAllowRichText; }
    void setShouldAllowRichText(bool flag) { m_shouldAllowRichText = flag; }
    bool usesFieldEditor() const { return m_usesFieldEditor; }
    void setUsesFieldEditor(bool flag) { m_usesFieldEditor = flag; }
    bool shouldShowSummaryValues() const { return m_shouldShowSummaryValues; }
    void setShouldShowSummaryValues(bool flag) { m_shouldShowSummaryValues = flag; }
    bool canBeRemoved() const { return m_canBeRemoved; }
    void setCanBeRemoved(bool flag) { m_canBeRemoved = flag; }
    bool isNoteColumn() const { return m_isNote; }
    void setIsNoteColumn(bool flag) { m_isNote = flag; }
    bool canEditNonLeafValues() const { return m_canEditNonLeafValues; }
    void setCanEditNonLeafValues(bool flag) { m_canEditNonLeafValues = flag; }
    bool prints() const { return m_prints; }
    void setPrints(bool flag) { m_prints = flag; }
    bool isEditable() const { return m_isEditable; }
    void setEditable(bool flag);

    bool isOutlineColumn() const;
    // Gives -1 when the column has no view.
    int columnIndex() const;
    // Only x and width come from the column; the top is 0 and the height a fixed large number.
    QRectF columnFrame() const;
    bool isEditableInRow(CVOutlineRow *row) const;

    // Title style and header cell.
    void _updateHeaderCell();
    void dataSourceChanged() { _updateHeaderCell(); }
    // The title style's text height, or 12 while there is no style.
    double defaultLineHeightForCell(CVLiveTextFieldCell *cell) override;
    // Nothing to prepare: the header is rebuilt once the change has been made.
    void styleWillChangeInstigator(VSStyle *, VSStyle *) override {}
    void styleDidChange(VSStyle *style, const VSStyleChange &change) override;

    // Printing.
    float printLocation() const { return m_printLocation; }
    // Call this before adding breaks, because it empties the list of them.
    void setPrintLocation(double location);
    void addPageBreakAfterOffset(double offset);
    // Past the last break this gives 0, so compare the index with pageBreakOffsetCount first.
    float pageBreakOffsetAtIndex(unsigned index) const;
    unsigned pageBreakOffsetCount() const { return unsigned(m_pageBreakOffsets.size()); }
    // Returns the width that ends the column at a page edge when it comes within 6 points of one,
    // otherwise the width unchanged. It stores nothing.
    double snapToPageBreak(double width) const;

private:
    void _setTitleStyle(VSStyle *style);

    CVOutlineView *m_outlineView = nullptr;
    QString m_title;
    platform::Ref<platform::RefCounted> m_identifier;
    // createOutlineColumn raises this to 100.
    float m_minimumWidth = 10;
    float m_maximumWidth = 1000000;
    float m_width = 1;
    float m_xPosition = 0;
    QColor m_backgroundColor;
    // The column is registered as a listener for as long as it holds a style here, so change it
    // through _setTitleStyle.
    platform::Ref<VSStyle> m_columnTitlesStyle;
    platform::Ref<CVOutlineViewCellProtocol> m_headerCell;
    // May be null after setDataCellPrototype, which is why setAlignment checks it.
    platform::Ref<CVOutlineViewCellProtocol> m_dataCellPrototype;
    float m_printLocation = 0;
    // Running totals, not single page widths.
    std::vector<float> m_pageBreakOffsets;
    bool m_isSelected = false;
    bool m_isSpringy = false;
    // True only while m_isEditable is true; the two setters keep it so.
    bool m_shouldEditDynamically = false;
    bool m_shouldAllowRichText = true;
    bool m_usesFieldEditor = true;
    bool m_shouldShowSummaryValues = true;
    bool m_canBeRemoved = true;
    bool m_isNote = false;
    bool m_canEditNonLeafValues = false;
    bool m_prints = true;
    bool m_isEditable = true;
};
