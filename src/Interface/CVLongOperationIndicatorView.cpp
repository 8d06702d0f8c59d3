/*
 * Draws the busy panel and makes it readable to assistive tools. Calling setTitle measures the
 * text, sizes the panel and places it in the window; setAlpha and setPhase merely store values,
 * which paintEvent uses at the next repaint. The title is announced from showEvent when the panel
 * appears and from setTitle when it changes on a visible panel. An accessibility factory,
 * installed with the first view, wraps such views in an interface that reports the current title
 * and busy state.
 */
#include "Interface/CVLongOperationIndicatorView.h"

#include "Interface/Outline/CVRowSelectionCell.h"
#include "Platform/AppKit/AccessibleEvents.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// A reader meets the panel as a busy progress bar named by its title: it only
// painted the title, so a reader heard a nameless panel, or nothing.
class IndicatorAccessible : public QAccessibleWidget {
public:
    explicit IndicatorAccessible(CVLongOperationIndicatorView *view) : QAccessibleWidget(view, QAccessible::ProgressBar)
    {
    }
    CVLongOperationIndicatorView *view() const { return static_cast<CVLongOperationIndicatorView *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? view()->title() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = view()->isVisible();
        return state;
    }
};

// Qt may offer this factory other objects too; returning null leaves them to their usual
// interfaces.
QAccessibleInterface *indicatorAccessible(const QString &, QObject *object)
{
    auto *view = qobject_cast<CVLongOperationIndicatorView *>(object);
    return view ? new IndicatorAccessible(view) : nullptr;
}

} // namespace

CVLongOperationIndicatorView::CVLongOperationIndicatorView(int controlSize, QWidget *parent)
    : QWidget(parent), m_controlSize(controlSize)
{
    // The factory is global to the process, so a static initialiser installs it once however many
    // views are created.
    static const bool readable = [] {
        QAccessible::installFactory(indicatorAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    setObjectName(QStringLiteral("longOperationIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The panel paints its own shape with varying opacity, so Qt must not fill the rectangle
    // behind it first.
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

QFont CVLongOperationIndicatorView::titleFont() const
{
    QFont font = QApplication::font();
    font.setBold(true);
    // The small panel uses a title two points smaller; the lower bound of 1 keeps the size
    // positive, as setPointSizeF requires.
    if (m_controlSize == 1)
        font.setPointSizeF(std::max(1.0, font.pointSizeF() - 2));
    return font;
}

QSize CVLongOperationIndicatorView::spinnerSize() const
{
    return m_controlSize == 1 ? QSize(16, 16) : QSize(32, 32);
}

void CVLongOperationIndicatorView::setTitle(const QString &title, QWidget *documentWindow)
{
    if (title == m_title && !size().isEmpty() && parentWidget() == documentWindow)
        return;
    // Compared before m_title is overwritten. A hidden panel stays silent here, because showEvent
    // announces the title when it appears.
    const bool renamed = title != m_title;
    m_title = title;
    if (renamed && isVisible())
        announceTitle();
    const QFontMetricsF metrics(titleFont());
    const int tw = int(std::ceil(metrics.horizontalAdvance(title)));
    const int th = int(std::ceil(metrics.height()));
    const QSize spinner = spinnerSize();
    // The extra 12 is 4 before the spinner, 2 between spinner and text, and 6 after the text. A
    // regular panel with a title 100 wide and 17 high is 32 + 100 + 12 = 144 by 32 + 8 = 40, and
    // its text starts at x = 38.
    const QSize panel(spinner.width() + tw + 12, std::max(spinner.height(), th) + 8);
    m_titleLocation = QPointF(4 + spinner.width() + 2, 4);
    if (documentWindow && parentWidget() != documentWindow)
        setParent(documentWindow);
    // In an 800 by 600 window that 144 by 40 panel goes to (328, 280). Without a window the panel
    // is measured against itself and lands at (0, 0).
    const QSize outer = documentWindow ? documentWindow->size() : panel;
    setGeometry(int(std::floor((outer.width() - panel.width()) * 0.5)),
                int(std::floor((outer.height() - panel.height()) * 0.5)), panel.width(), panel.height());
}

void CVLongOperationIndicatorView::announceTitle()
{
    // Sent while the main thread is still busy: the bus's own thread carries
    // it, with the title in it, since a reader's questions wait for the end.
    platform::announceNameChange(QAccessible::queryAccessibleInterface(this), m_title);
}

void CVLongOperationIndicatorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    announceTitle();
}

void CVLongOperationIndicatorView::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_alpha);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A white panel with a grey outline.
    auto cell = platform::make<CVRowSelectionCell>(QString());
    cell->setBottomStyle(0);
    cell->setFillAlpha(1);
    cell->drawWithFrameInViewSelectionColor(&painter, bounds, this, Qt::white);
    cell->setFillAlpha(0);
    cell->drawWithFrameInViewSelectionColor(&painter, bounds, this, QColor(0x80, 0x80, 0x80));
    // The spinner: eight spokes, the current one darkest.
    const QSize s = spinnerSize();
    const QPointF centre(4 + s.width() / 2.0, height() / 2.0);
    const double outer = s.width() / 2.0 - 1, inner = outer * 0.45;
    for (int i = 0; i < 8; ++i) {
        const double angle = (i * 45.0) * M_PI / 180.0;
        // Age counts how many steps ago a spoke was current, and each step takes 26 off its
        // opacity. At phase 2, spoke 2 has age 0 and opacity 255, spoke 1 has age 1 and 229, and
        // spoke 3 has age 7 and 73. Adding 8 keeps the remainder from going negative.
        const int age = (m_phase - i + 8) % 8;
        QPen pen(QColor(0x40, 0x40, 0x40, 255 - age * 26), m_controlSize == 1 ? 2.0 : 3.0, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(centre + QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                         centre + QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(titleFont());
    const QFontMetricsF metrics(titleFont());
    // The point given to drawText is the baseline, so the ascent is added to the top of the
    // vertically centred line.
    painter.drawText(QPointF(m_titleLocation.x(), (height() - metrics.height()) / 2.0 + metrics.ascent()), m_title);
}
