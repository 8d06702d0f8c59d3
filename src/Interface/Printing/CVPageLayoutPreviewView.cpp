/*
 * Paints a schematic page from values copied out of the print info and the page adornment. An
 * update copies the settings and asks for a repaint; painting then reads only the copies, so the
 * adornment need not outlive the call. Distances are kept in paper points and multiplied by one
 * scale when drawn.
 */
#include "Interface/Printing/CVPageLayoutPreviewView.h"

#include "Model/CVTextStorage.h"

#include <QPainter>

CVPageLayoutPreviewView::CVPageLayoutPreviewView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(140, 180);
}

CVPageLayoutPreviewView::~CVPageLayoutPreviewView() = default;

void CVPageLayoutPreviewView::updateFromPrintInfoPageAdornment(const platform::PrintInfo &info,
                                                              const CVPageAdornment &adornment)
{
    m_printInfo = info;
    const QString &master = CVPageAdornment::MasterPagePageIdentifier;
    const QString places[3] = {CVPageAdornment::LeftHeaderFooterName, CVPageAdornment::CenterHeaderFooterName,
                              CVPageAdornment::RightHeaderFooterName};
    for (int i = 0; i < 3; ++i) {
        CVTextStorage *header = adornment.valueOfTypeAtLocationPageIdentifier(CVPageAdornment::HeadersIdentifier, places[i], master);
        CVTextStorage *footer = adornment.valueOfTypeAtLocationPageIdentifier(CVPageAdornment::FootersIdentifier, places[i], master);
        // A slot without a text becomes an empty string, which also wipes what an earlier update
        // left there.
        m_header[i] = header ? header->string() : QString();
        m_footer[i] = footer ? footer->string() : QString();
    }
    m_headerTop = adornment.headerTopMargin();
    m_headerBottom = adornment.headerBottomMarginForPageIdentifier(master);
    m_footerTop = adornment.footerTopMarginForPageIdentifier(master);
    m_footerBottom = adornment.footerBottomMargin();
    ++m_updates;
    update();
}

void CVPageLayoutPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QSizeF paper = m_printInfo.paperSize();
    // A paper without a size would make the scale below divide by zero.
    if (paper.width() <= 0 || paper.height() <= 0)
        paper = QSizeF(612, 792);
    // The tighter direction decides, with 6 pixels left free on each side. A 170 by 220 widget and
    // 612 by 792 paper give 158 / 612, about 0.258, rather than 208 / 792, about 0.263.
    const double scale = std::min((width() - 12) / paper.width(), (height() - 12) / paper.height());
    const QRectF page((width() - paper.width() * scale) / 2, (height() - paper.height() * scale) / 2,
                      paper.width() * scale, paper.height() * scale);
    painter.fillRect(page.translated(2, 2), QColor(0, 0, 0, 60));
    painter.fillRect(page, Qt::white);
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(page);

    const QRectF body(page.left() + m_printInfo.leftMargin() * scale, page.top() + m_printInfo.topMargin() * scale,
                      (paper.width() - m_printInfo.leftMargin() - m_printInfo.rightMargin()) * scale,
                      (paper.height() - m_printInfo.topMargin() - m_printInfo.bottomMargin()) * scale);
    painter.setPen(QPen(QColor(100, 140, 220), 1, Qt::DashLine));
    painter.drawRect(body);

    // The bands the headers and footers print in.
    const QRectF headerBand(body.left(), page.top() + m_headerTop * scale, body.width(),
                            std::max(0.0, (m_printInfo.topMargin() - m_headerTop - m_headerBottom) * scale));
    // Measured up from the paper's bottom edge. With a bottom margin of 72 and footer margins of
    // 18 and 18, the band starts 54 points above the edge and is 36 high; margins that leave no
    // room give height 0.
    const QRectF footerBand(body.left(), page.bottom() - (m_printInfo.bottomMargin() - m_footerTop) * scale, body.width(),
                            std::max(0.0, (m_printInfo.bottomMargin() - m_footerTop - m_footerBottom) * scale));
    QFont font = painter.font();
    // Never below 6 pixels: at scale 0.258 the product is about 2.9, so the minimum is used.
    font.setPixelSize(std::max(6, int(8 * scale * 1.4)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const Qt::Alignment alignments[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 3; ++i) {
        painter.drawText(headerBand, alignments[i] | Qt::AlignVCenter, m_header[i]);
        painter.drawText(footerBand, alignments[i] | Qt::AlignVCenter, m_footer[i]);
    }
    // Greyed lines stand for the outline's rows.
    painter.setPen(QColor(200, 200, 200));
    // The step of 7 moves the remainder by one each time, so the right ends are drawn in by 0, 8
    // or 16 pixels in turn.
    for (double y = body.top() + 6; y < body.bottom() - 3; y += 7)
        painter.drawLine(QPointF(body.left() + 4, y), QPointF(body.right() - 4 - (int(y) % 3) * 8, y));
}
