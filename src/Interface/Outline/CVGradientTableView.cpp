/*
 * Paints the selection itself, beneath the cells: paintEvent() first draws a gradient behind the
 * runs of selected rows and then lets QTableView draw on top. The delegate hides the selected
 * state from the style, so that the cells do not cover the gradient with a highlight of their own.
 * Changes of selection or focus repaint the whole viewport, since they can alter the colours or
 * extent of a run.
 */
#include "Interface/Outline/CVGradientTableView.h"

#include <QHeaderView>
#include <QLinearGradient>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Cells draw their text only: the gradient is the selection's background.
class PlainSelectionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        if (plain.state & QStyle::State_Selected) {
            plain.state &= ~QStyle::State_Selected;
            // With the selected state gone the style uses the normal text colour, so the
            // highlighted one is put in its place.
            plain.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
        }
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
    }
};

QColor toGrey(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // Weighted brightness rather than a plain mean, so green counts most and blue least; alpha is
    // kept.
    const float white = 0.3f * rgb.redF() + 0.59f * rgb.greenF() + 0.11f * rgb.blueF();
    return QColor::fromRgbF(white, white, white, rgb.alphaF());
}

} // namespace

CVGradientTableView::CVGradientTableView(QWidget *parent) : QTableView(parent)
{
    setItemDelegate(new PlainSelectionDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(false);
}

QColor CVGradientTableView::alternateSelectedControlColor()
{
    return QColor::fromRgbF(0.22f, 0.46f, 0.84f);
}

CVGradientTableView::Colors CVGradientTableView::gradientColors(const QColor &baseColor, bool grey)
{
    const QColor base = baseColor.toHsv();
    const float h = base.hsvHueF(), s = base.hsvSaturationF(), b = base.valueF(), a = base.alphaF();
    // For the selection colour (saturation about 0.74, value 0.84) the top gets 0.62 and a value
    // capped at 1, the bottom 0.86 and 0.795.
    QColor top = QColor::fromHsvF(h, std::max(0.0f, s - 0.12f), std::min(1.0f, b + 0.3f), a);
    // A base that is almost grey gets no saturation at the bottom, where adding 0.12 would tint
    // it.
    QColor bottom = QColor::fromHsvF(h, s <= 0.04f ? 0.0f : std::min(1.0f, s + 0.12f), std::max(0.0f, b - 0.045f), a);
    Colors colors{baseColor.toRgb(), top.toRgb(), bottom.toRgb()};
    if (grey) {
        colors.base = toGrey(colors.base);
        colors.top = toGrey(colors.top);
        colors.bottom = toGrey(colors.bottom);
    }
    return colors;
}

bool CVGradientTableView::drawsAsFocused() const
{
    return hasFocus() && window()->isActiveWindow();
}

void CVGradientTableView::highlightSelectionInClipRect(QPainter *painter, const QRect &clip)
{
    if (!selectionModel())
        return;
    const Colors colors = gradientColors(alternateSelectedControlColor(), !drawsAsFocused());
    std::vector<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The run search below compares neighbours, so it needs the rows in ascending order.
    std::sort(rows.begin(), rows.end());
    painter->save();
    painter->setClipRect(clip);
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        // Rows 2, 3, 4 and 7 give two runs, 2 to 4 and 7 alone; i then jumps past the end of the
        // run.
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        const int top = rowViewportPosition(rows[i]);
        const int bottom = rowViewportPosition(rows[j]) + rowHeight(rows[j]);
        const QRectF run(0, top, viewport()->width(), bottom - top);
        painter->fillRect(QRectF(run.x(), run.y(), run.width(), 1), colors.base);
        // The gradient starts below the top line and spans the whole run, not one row.
        const QRectF rest(run.x(), run.y() + 1, run.width(), run.height() - 1);
        QLinearGradient gradient(rest.topLeft(), rest.bottomLeft());
        gradient.setColorAt(0, colors.top);
        gradient.setColorAt(1, colors.bottom);
        painter->fillRect(rest, gradient);
        i = j + 1;
    }
    painter->restore();
}

void CVGradientTableView::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QTableView::paintEvent() opens its own on the
        // same viewport.
        QPainter painter(viewport());
        highlightSelectionInClipRect(&painter, viewport()->rect());
    }
    QTableView::paintEvent(event);
}

void CVGradientTableView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    viewport()->update();
}

void CVGradientTableView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    viewport()->update();
}

void CVGradientTableView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}
