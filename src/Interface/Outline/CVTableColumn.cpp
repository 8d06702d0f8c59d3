/*
 * Keeps a column's header in step with its title and style, and works out its position, editing
 * rights and page breaks. Title, data source and style changes all go through _updateHeaderCell,
 * which asks the data source for a style, listens to it and binds fresh text to the header cell.
 * Changes of title, position, colour and alignment ask the view to redraw or tile, while the width
 * setters ask for nothing.
 */
#include "Interface/Outline/CVTableColumn.h"

#include <QCoreApplication>
#include <QTimer>

#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVOutlineCell.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVTextStorage.h"
#include "Varn/Base/VBErrors.h"
#include "Varn/Style/VSStyle.h"

#include <cmath>

using platform::Ref;

CVTableColumn::CVTableColumn()
{
    VBRejectUnusedImplementation("CVTableColumn", "init");
}

CVTableColumn::CVTableColumn(CVOutlineView *view)
    : m_outlineView(view)
{
    auto header = platform::make<CVLiveTextFieldCell>(QString());
    header->setDelegate(this);
    header->setVerticalAlignment(CVLiveTextFieldCell::AlignBottom);
    m_headerCell = header;
    m_dataCellPrototype = platform::make<CVLiveTextFieldCell>(QString());
}

Ref<CVTableColumn> CVTableColumn::createOutlineColumn(CVOutlineView *view)
{
    auto column = platform::make<CVTableColumn>(view);
    column->m_minimumWidth = 100;
    column->m_isSpringy = true;
    column->m_dataCellPrototype = platform::make<CVOutlineCell>();
    return column;
}

CVTableColumn::~CVTableColumn()
{
    // Other references may keep the style and the header cell alive after the column, so both must
    // forget it here.
    if (m_columnTitlesStyle)
        m_columnTitlesStyle->removeListener(this);
    if (m_headerCell)
        m_headerCell->setDelegate(nullptr);
}

void CVTableColumn::setTitle(const QString &title)
{
    m_title = title.isNull() ? QStringLiteral("") : title;
    _updateHeaderCell();
    // A longer title may wrap onto another line: the header fits it at the next layout.
    if (m_outlineView && m_outlineView->headerView())
        m_outlineView->scheduleTile();
}

void CVTableColumn::setIdentifier(platform::RefCounted *identifier)
{
    if (m_identifier.get() != identifier)
        m_identifier = identifier;
}

// Whole points, halves to even, as the widths are stored.
void CVTableColumn::setWidth(double width)
{
    // In the default rounding mode 10.5 becomes 10 and 11.5 becomes 12. The result is not held to
    // the minimum and maximum.
    m_width = float(std::nearbyint(width));
}

void CVTableColumn::setMinimumWidth(double width)
{
    m_minimumWidth = float(std::nearbyint(width));
}

void CVTableColumn::setMaximumWidth(double width)
{
    m_maximumWidth = float(std::nearbyint(width));
}

void CVTableColumn::setXPosition(double x)
{
    const float rounded = float(std::nearbyint(x));
    // Compared after rounding, so a move from 20 to 20.3 redraws nothing.
    if (rounded == m_xPosition)
        return;
    m_xPosition = rounded;
    if (m_outlineView)
        m_outlineView->setNeedsDisplay();
}

void CVTableColumn::setBackgroundColor(const QColor &color)
{
    if (!color.isValid() && !m_backgroundColor.isValid())
        return;
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    if (m_outlineView)
        m_outlineView->setNeedsDisplayInColumn(this);
}

void CVTableColumn::setDataCellPrototype(CVOutlineViewCellProtocol *cell)
{
    m_dataCellPrototype = cell;
}

void CVTableColumn::setAlignment(int alignment)
{
    if (m_dataCellPrototype)
        m_dataCellPrototype->setAlignment(platform::TextAlignment(alignment));
    if (m_outlineView)
        m_outlineView->setNeedsDisplay();
}

void CVTableColumn::setShouldEditDynamically(bool flag)
{
    // Dynamic editing implies editable: turning it on makes the column editable, and
    // setEditable(false) turns it off again. Turning it off leaves the column editable.
    m_shouldEditDynamically = flag;
    if (flag)
        m_isEditable = true;
}

void CVTableColumn::setEditable(bool flag)
{
    m_isEditable = flag;
    if (!flag)
        m_shouldEditDynamically = false;
}

bool CVTableColumn::isOutlineColumn() const
{
    return m_outlineView && m_outlineView->outlineColumn() == this;
}

int CVTableColumn::columnIndex() const
{
    return m_outlineView ? m_outlineView->indexOfTableColumn(this) : -1;
}

QRectF CVTableColumn::columnFrame() const
{
    return QRectF(m_xPosition, 0, m_width, 100000000.0);
}

bool CVTableColumn::isEditableInRow(CVOutlineRow *row) const
{
    // A null row counts as a leaf. Parent rows pass only while the column shows summary values,
    // and a note column refuses every row.
    return m_isEditable && !m_isNote && (m_shouldShowSummaryValues || !row || row->isLeaf());
}

void CVTableColumn::_setTitleStyle(VSStyle *style)
{
    if (m_columnTitlesStyle.get() == style)
        return;
    // Unregistered while the reference is still held, since the assignment below may release the
    // style's last one.
    if (m_columnTitlesStyle)
        m_columnTitlesStyle->removeListener(this);
    m_columnTitlesStyle = style;
    if (m_columnTitlesStyle)
        m_columnTitlesStyle->addListener(this);
}

void CVTableColumn::_updateHeaderCell()
{
    if (!m_outlineView)
        return;
    // Dropped first, so that without a data source, style context or title selection the column is
    // left with no title style and listens to none.
    _setTitleStyle(nullptr);
    CVOutlineViewDatasourceProtocol *dataSource = m_outlineView->dataSource();
    if (!dataSource || !dataSource->styleContextForOutlineView(m_outlineView))
        return;
    const CVSelection selection = dataSource->outlineViewCreateColumnTitleSelection(m_outlineView);
    if (!selection.isEmpty())
        _setTitleStyle(dataSource->outlineViewStyleForItemDepth(m_outlineView, selection.item(), unsigned(selection.depth())));
    if (m_columnTitlesStyle) {
        auto text = platform::make<CVTextStorage>(m_title, m_columnTitlesStyle.get(), nullptr);
        m_headerCell->bindObjectValue(CVObjectValue(text), m_columnTitlesStyle.get(), nullptr);
    }
}

double CVTableColumn::defaultLineHeightForCell(CVLiveTextFieldCell *)
{
    return m_columnTitlesStyle ? m_columnTitlesStyle->textHeight() : 12;
}

void CVTableColumn::styleDidChange(VSStyle *, const VSStyleChange &)
{
    // The title's old text listens to this very style, which is still telling its
    // listeners: it goes on the next pass, not in the middle of that.
    if (m_headerCell) {
        // The empty lambda exists for its captured copy, which keeps the old value until the event
        // loop has run it. The application is the context, so this works even if the column is
        // gone by then.
        const CVObjectValue retired = m_headerCell->representedValue();
        QTimer::singleShot(0, QCoreApplication::instance(), [retired] {});
    }
    _updateHeaderCell();
    if (m_outlineView && m_outlineView->headerView())
        m_outlineView->scheduleTile();
}

void CVTableColumn::setPrintLocation(double location)
{
    m_printLocation = float(location);
    m_pageBreakOffsets.clear();
}

void CVTableColumn::addPageBreakAfterOffset(double offset)
{
    // Each offset is a distance from the break before it: adding 100 and then 50 stores 100 and
    // 150.
    const float previous = m_pageBreakOffsets.empty() ? 0.0f : m_pageBreakOffsets.back();
    m_pageBreakOffsets.push_back(float(offset) + previous);
}

float CVTableColumn::pageBreakOffsetAtIndex(unsigned index) const
{
    return index < m_pageBreakOffsets.size() ? m_pageBreakOffsets[index] : 0.0f;
}

double CVTableColumn::snapToPageBreak(double width) const
{
    CVOutlineViewDatasourceProtocol *dataSource = m_outlineView ? m_outlineView->dataSource() : nullptr;
    const double page = dataSource ? dataSource->outlineViewPageWidth(m_outlineView) : 0;
    // A fraction of a point is no page width (it would make a break every few pixels).
    if (!(page >= 1))
        return width;
    // With pages of 500 and a print location of 100, a width of 395 puts the edge at 496, within 6
    // of the first page end, and 399 is returned. A width of 380 ends at 481 and stays as it is.
    const double edge = double(m_printLocation) + width + 1;
    const double pages = std::nearbyint(edge / page);
    // At least one page is required, or a narrow column near location 0 would snap to a width of
    // -1.
    if (pages >= 1 && std::abs(edge - pages * page) <= 6)
        return pages * page - double(m_printLocation) - 1;
    return width;
}
