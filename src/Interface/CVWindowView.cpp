/*
 * Follows the top-level window with a notification observer and an event filter, which
 * viewWillMoveToWindow moves together when the widget is reparented or shown. m_childImage decides
 * the mode: while it is null, the child is live and _updateFrames fits it to this widget; while it
 * holds a picture, paintEvent draws that and the child's geometry is left alone. Blocking the
 * window takes the picture, and unblocking drops it.
 */
#include "Interface/CVWindowView.h"

#include "Attachments/CVMovieAttachmentCell.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QEvent>
#include <QPainter>

CVWindowView::CVWindowView(QWidget *childView, QWidget *parent) : QWidget(parent), m_childView(childView)
{
    if (childView) {
        resize(childView->size());
        childView->setParent(this);
        childView->move(0, 0);
        childView->show();
    }
}

CVWindowView::~CVWindowView()
{
    // Takes the observer off, as its callback captures this.
    viewWillMoveToWindow(nullptr);
}

void CVWindowView::install()
{
    CVMovieAttachmentCell::setWindowViewWrapper([](QWidget *child) -> QWidget * { return new CVWindowView(child); });
}

bool CVWindowView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        viewWillMoveToWindow(parentWidget() ? window() : nullptr);
    return QWidget::event(event);
}

void CVWindowView::viewWillMoveToWindow(QWidget *win)
{
    // ParentChange and Show can report the same window in turn; returning here keeps the observer
    // from being added twice.
    if (win == m_window)
        return;
    if (m_window) {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        m_window->removeEventFilter(this);
    }
    m_window = win;
    if (!win)
        return;
    platform::NotificationCenter::defaultCenter().addObserver(this, CVWindowWillDisplayIfNeededNotification, win,
                                                              [this](const platform::Notification &) { _windowWillDisplay(); });
    win->installEventFilter(this);
}

bool CVWindowView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WindowBlocked:
            _windowWillBeginSheet();
            break;
        case QEvent::WindowUnblocked:
            _windowDidEndSheet();
            break;
        case QEvent::Resize:
            _windowDidResize();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CVWindowView::_windowWillDisplay()
{
    if (m_childImage.isNull())
        _updateFrames();
}

void CVWindowView::_windowDidResize()
{
    _updateFrames();
}

void CVWindowView::_updateFrames()
{
    // Our parent clips us: the child keeps its place and only its visible part shows.
    if (m_childView && m_childImage.isNull()) {
        if (m_childView->geometry() != rect())
            m_childView->setGeometry(rect());
        m_childView->show();
    }
}

void CVWindowView::_windowWillBeginSheet()
{
    // The picture has to be taken before the child is hidden. A child with no visible part gets no
    // picture and is only hidden.
    if (m_childView && !m_childView->visibleRegion().isEmpty()) {
        m_childImage = m_childView->grab().toImage();
        update();
    }
    if (m_childView)
        m_childView->hide();
}

void CVWindowView::_windowDidEndSheet()
{
    if (!m_childImage.isNull()) {
        m_childImage = QImage();
        update();
    }
    // With the picture gone, this shows the child again and fits it to any size change made
    // meanwhile.
    _updateFrames();
}

void CVWindowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateFrames();
}

void CVWindowView::paintEvent(QPaintEvent *)
{
    if (m_childImage.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), m_childImage);
}
