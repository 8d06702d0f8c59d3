/*
 * Routes the responder chain from a pane's view through its controller and keeps the responder
 * behind both available.
 */
#include "Interface/Inspectors/CVInspectorView.h"

CVInspectorView::CVInspectorView(QWidget *parent) : QWidget(parent) {}

CVInspectorView::~CVInspectorView() = default;

void CVInspectorView::setController(platform::Responder *controller) { m_controller = controller; }

platform::Responder *CVInspectorView::followingResponder() const
{
    return m_hasExplicitNext ? m_next.get() : Responder::nextResponder();
}

platform::Responder *CVInspectorView::nextResponder() const
{
    if (platform::Responder *controller = m_controller.get())
        return controller;
    return followingResponder();
}

void CVInspectorView::setNextResponder(platform::Responder *responder)
{
    m_next = responder;
    // Set for null too, so an explicit null ends the chain instead of restoring the default.
    m_hasExplicitNext = true;
}
