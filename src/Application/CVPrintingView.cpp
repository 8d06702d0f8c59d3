/*
 * Lays an outline out as printed pages, through the registered factory when one is set and
 * otherwise through a plain view. The plain view copies each row's text and level when it is made,
 * so later edits do not reach it. pageCountForPageSize has to run before drawPage, because it sets
 * the lines per page that drawPage counts with.
 */
#include "Application/CVPrintingView.h"

#include "Application/CVDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace {

CVPrintingView::Factory &factory()
{
    static CVPrintingView::Factory f;
    return f;
}

// One line per row, in outline order.
class PlainPrintingView : public CVPrintingView {
public:
    explicit PlainPrintingView(CVDocument &document)
    {
        if (CVOutline *outline = document.outline())
            collect(outline->rootItem(), 0);
    }
    int pageCountForPageSize(const QSizeF &pageSize) override
    {
        m_linesPerPage = std::max(1, int(pageSize.height() / lineHeight()));
        // Rounds up, and gives an empty outline one page. At a height of 700 a page holds 46
        // lines, so 100 rows need (100 + 45) / 46 = 3 pages.
        return std::max(1, int((m_lines.size() + m_linesPerPage - 1) / m_linesPerPage));
    }
    void drawPage(QPainter &painter, int pageNumber, const QRectF &pageRect) override
    {
        painter.setFont(font());
        const qsizetype first = qsizetype(pageNumber - 1) * m_linesPerPage;
        for (qsizetype i = first; i < std::min<qsizetype>(m_lines.size(), first + m_linesPerPage); ++i) {
            // Text is drawn from its baseline, hence the + 1: the first line sits one line height
            // below the top edge.
            const QPointF origin = pageRect.topLeft() + QPointF(18.0 * m_lines[i].first, lineHeight() * double(i - first + 1));
            painter.drawText(origin, m_lines[i].second);
        }
    }

private:
    static QFont font()
    {
        // The painter works in points; a pixel size follows its scale where a
        // point size would be scaled by the printer's resolution again.
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(11);
        return f;
    }
    static double lineHeight() { return 15.0; }
    void collect(CVItem *item, int level)
    {
        for (const auto &child : item->children()) {
            m_lines.append({level, child->stringValueForOutlineColumn()});
            collect(child.get(), level + 1);
        }
    }

    QList<QPair<int, QString>> m_lines;
    int m_linesPerPage = 1;
};

} // namespace

void CVPrintingView::setFactory(Factory f)
{
    factory() = std::move(f);
}

std::unique_ptr<CVPrintingView> CVPrintingView::create(CVDocument &document, const platform::PrintInfo &info)
{
    if (factory())
        return factory()(document, info);
    return std::make_unique<PlainPrintingView>(document);
}
