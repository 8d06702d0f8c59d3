/*
 * Wraps a widget in a fixed margin by watching its resize and move events through an event filter
 * and fitting its own size around it.
 */
#include "Interface/Preferences/CVKeynoteThemeMatrixInsetView.h"

#include <QEvent>

CVKeynoteThemeMatrixInsetView::CVKeynoteThemeMatrixInsetView(QWidget *parent)
    : QWidget(parent)
{
}

CVKeynoteThemeMatrixInsetView::~CVKeynoteThemeMatrixInsetView() { setInsetView(nullptr); }

void CVKeynoteThemeMatrixInsetView::setInsetView(QWidget *view)
{
    if (view == m_insetView)
        return;
    // Without this the previous view would go on sending its events here.
    if (m_insetView)
        m_insetView->removeEventFilter(this);
    m_insetView = view;
    if (m_insetView) {
        m_insetView->installEventFilter(this);
        _insetViewFrameChanged();
    }
}

bool CVKeynoteThemeMatrixInsetView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_insetView && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        _insetViewFrameChanged();
    return QWidget::eventFilter(watched, event);
}

void CVKeynoteThemeMatrixInsetView::_insetViewFrameChanged()
{
    // A 400 x 300 grid gives 440 x 340.
    const QSize size = m_insetView->size() + QSize(2 * Margin, 2 * Margin);
    if (this->size() != size)
        setFixedSize(size);
    // Moving the grid can bring another Move event back here; the comparison ends that loop once
    // the position matches.
    if (m_insetView->pos() != QPoint(Margin, Margin))
        m_insetView->move(Margin, Margin);
}
