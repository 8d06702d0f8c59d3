#pragma once

#include <QColor>
#include <QVariant>

#include <functional>

class QComboBox;
class QPainter;
class QWidget;

// The system's additions to widgets.
namespace ext {

// Whether drawing goes to the screen: false for printers and PDF, true for
// widgets and images (so images show the screen look). Without a painter the
// current graphics context decides; with none either, the screen.
bool isDrawingToScreen(const QPainter *painter = nullptr);

// The window's focus widget is the view or inside it.
bool isOrContainsFirstResponder(const QWidget *view);
// ...and the window is the active one.
bool shouldDrawAsFirstResponder(const QWidget *view);
// The selection colour: the strong highlight while the view draws as first
// responder, a quiet grey otherwise.
QColor selectedControlColor(const QWidget *view);

// The view itself or its nearest ancestor that is an outline view; none outside.
QWidget *containingOutlineView(QWidget *view);

// Enables or disables every control in the view's tree: controls that act
// (buttons, pop-ups, sliders, steppers, and any widget given an "action")
// are enabled or disabled, labels (frameless text) turn grey or back, text
// views become read-only or editable; anything else, including a framed
// text field that sends nothing, is left alone.
void setControlSubviewsEnabled(QWidget *view, bool enabled);
// Only the labels among the view's direct children.
void setLabelSubviewsEnabled(QWidget *view, bool enabled);

// Replaces a pop-up's items by one per object, titled by `title`, each item
// carrying its object as data.
void addRepresentedObjectsTitleSelector(QComboBox *popUp, const QVariantList &objects,
                                        const std::function<QString(const QVariant &)> &title);

// Views that should not animate their scrolling answer false.
class AnimatedScrolling {
public:
    virtual ~AnimatedScrolling();
    virtual bool wantsAnimatedScrolling() const { return true; }
};
bool wantsAnimatedScrolling(const QWidget *view);

} // namespace ext
