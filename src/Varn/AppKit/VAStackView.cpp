/*
 * Stacks the widgets a data source names in one column. reloadSubviews replaces the list and then
 * calls layOut, which also runs on each resize. The views are held through QPointer, so one
 * destroyed elsewhere drops out of stackedSubviews instead of leaving a dangling pointer.
 */
#include "Varn/AppKit/VAStackView.h"

#include <QResizeEvent>

#include <algorithm>

VAStackViewDataSource::~VAStackViewDataSource() = default;

VAStackView::VAStackView(QWidget *parent) : QWidget(parent) {}

VAStackView::~VAStackView() = default;

void VAStackView::setDataSource(VAStackViewDataSource *dataSource)
{
    m_dataSource = dataSource;
    reloadSubviews();
}

QList<QWidget *> VAStackView::stackedSubviews() const
{
    QList<QWidget *> views;
    for (const QPointer<QWidget> &view : m_views)
        if (view)
            views.append(view);
    return views;
}

void VAStackView::reloadSubviews()
{
    const QList<QWidget *> fresh = m_dataSource ? m_dataSource->subviewsForStackView(this) : QList<QWidget *>();
    // A dropped view that has since moved to another parent is left visible there.
    for (const QPointer<QWidget> &old : m_views)
        if (old && !fresh.contains(old.data()) && old->parentWidget() == this)
            old->hide();
    m_views.clear();
    for (QWidget *view : fresh) {
        if (!view)
            continue;
        if (view->parentWidget() != this)
            view->setParent(this);
        m_views.append(view);
        // setParent hides a widget, and an earlier reload may have hidden this one, so it needs an
        // explicit show.
        view->show();
    }
    layOut();
    updateGeometry();
}

int VAStackView::preferredHeight(const QWidget *view)
{
    const QSize hint = view->sizeHint();
    const int height = hint.isValid() ? hint.height() : view->height();
    // std::clamp needs its upper bound to be no lower than the lower one.
    return std::clamp(height, view->minimumHeight(), std::max(view->minimumHeight(), view->maximumHeight()));
}

void VAStackView::layOut()
{
    const QList<QWidget *> views = stackedSubviews();
    int y = 0;
    for (int i = 0; i < views.size(); ++i) {
        const bool last = i == views.size() - 1;
        // At height 300, views preferring 40 and 60 get 40 and 260; with no room left the last
        // gets 0.
        const int h = last ? std::max(0, height() - y) : preferredHeight(views[i]);
        views[i]->setGeometry(0, y, width(), h);
        y += h;
    }
}

QSize VAStackView::sizeHint() const
{
    int height = 0, width = 0;
    for (QWidget *view : stackedSubviews()) {
        height += preferredHeight(view);
        width = std::max(width, view->sizeHint().width());
    }
    return QSize(width, height);
}

void VAStackView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}
