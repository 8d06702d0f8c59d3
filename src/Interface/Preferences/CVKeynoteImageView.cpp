/*
 * Draws a theme's preview and title through one theme cell that it holds. The view keeps no copy
 * of these values: setters pass them to the cell and ask for a repaint, getters read them from the
 * cell, and paintEvent lets the cell draw over the whole widget.
 */
#include "Interface/Preferences/CVKeynoteImageView.h"

#include "Exporting/Keynote/CVKeynoteTheme.h"
#include "Interface/Preferences/CVKeynoteThemeCell.h"

#include <QPainter>

#include <cmath>

CVKeynoteImageView::CVKeynoteImageView(QWidget *parent)
    : QWidget(parent)
    , m_cell(platform::make<CVKeynoteThemeCell>())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

CVKeynoteImageView::~CVKeynoteImageView() = default;

// Replaces the image and title as well, so a caller that wants its own must set them after this
// call.
void CVKeynoteImageView::setTheme(CVKeynoteTheme *theme)
{
    m_cell->setTheme(theme);
    m_cell->setImage(theme ? theme->previewImage() : QImage());
    m_cell->setTitle(theme ? theme->displayName() : QString());
    update();
}

CVKeynoteTheme *CVKeynoteImageView::theme() const { return m_cell->theme(); }

void CVKeynoteImageView::setImage(const QImage &image)
{
    m_cell->setImage(image);
    update();
}

QImage CVKeynoteImageView::image() const { return m_cell->image(); }

void CVKeynoteImageView::setTitle(const QString &title)
{
    m_cell->setTitle(title);
    update();
}

QString CVKeynoteImageView::title() const { return m_cell->title(); }

QSize CVKeynoteImageView::sizeHint() const
{
    // The cell's size can be fractional; rounding up keeps its last pixel.
    const QSizeF size = m_cell->cellSize();
    // Room for a second title line (the size under the name).
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())) + 16);
}

void CVKeynoteImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_cell->drawInteriorWithFrameInView(&painter, QRectF(rect()), this);
}
