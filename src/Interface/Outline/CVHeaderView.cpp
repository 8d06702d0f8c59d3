#include "Interface/Outline/CVHeaderView.h"

#include "Interface/Outline/CVOutlineView.h"

CVHeaderView::CVHeaderView(QWidget *parent) : QWidget(parent) {}

void CVHeaderView::setOutlineView(CVOutlineView *view)
{
    m_outlineView = view;
    update();
}

void CVHeaderView::sizeToFit()
{
    update();
}

bool CVHeaderView::scrollViewMouseMoved(QWidget *, QMouseEvent *)
{
    return false;
}

bool CVHeaderView::scrollViewMouseExited(QWidget *, QEvent *)
{
    return false;
}
