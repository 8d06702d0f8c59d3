/*
 * Answers questions about a view's focus, colours and place in the widget tree, and switches whole
 * trees of controls on or off. The focus answers build on one another: selectedControlColor asks
 * shouldDrawAsFirstResponder, which asks isOrContainsFirstResponder. setControlSubviewsEnabled
 * walks the tree and leaves each view to _setCVEnabled, which acts by the kind of widget it finds;
 * setLabelSubviewsEnabled shares only the label test and the colouring. Nothing is stored here
 * between calls: the widgets hold the state.
 */
#include "Extensions/Views/ViewExtensions.h"

#include "Extensions/Views/CVOutlineViewMarker.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/TextView/TextView.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

CVOutlineViewMarker::~CVOutlineViewMarker() = default;

namespace ext {

AnimatedScrolling::~AnimatedScrolling() = default;

bool isDrawingToScreen(const QPainter *painter)
{
    if (painter)
        return platform::GraphicsContext::isScreenDevice(painter->device());
    if (auto *context = platform::GraphicsContext::current())
        return context->isDrawingToScreen();
    return true;
}

bool isOrContainsFirstResponder(const QWidget *view)
{
    if (!view)
        return false;
    // A window keeps its focus widget while it is inactive, so this can answer true in a
    // background window; shouldDrawAsFirstResponder adds the active-window test for that reason.
    const QWidget *focus = view->window()->focusWidget();
    return focus && (focus == view || view->isAncestorOf(focus));
}

bool shouldDrawAsFirstResponder(const QWidget *view)
{
    return isOrContainsFirstResponder(view) && view->window()->isActiveWindow();
}

QColor selectedControlColor(const QWidget *view)
{
    if (view && shouldDrawAsFirstResponder(view))
        return view->palette().color(QPalette::Active, QPalette::Highlight);
    return QColor(212, 212, 212);
}

QWidget *containingOutlineView(QWidget *view)
{
    for (QWidget *w = view; w; w = w->parentWidget())
        if (dynamic_cast<CVOutlineViewMarker *>(w))
            return w;
    return nullptr;
}

namespace {

bool sendsAction(const QWidget *view)
{
    if (qobject_cast<const QAbstractButton *>(view) || qobject_cast<const QAbstractSlider *>(view)
        || qobject_cast<const QAbstractSpinBox *>(view) || qobject_cast<const QComboBox *>(view))
        return true;
    // Fields and other widgets wired to the responder chain carry their action's name.
    return !view->property("action").toString().isEmpty();
}

bool isLabel(const QWidget *view)
{
    if (qobject_cast<const QLabel *>(view))
        return true;
    auto *field = qobject_cast<const QLineEdit *>(view);
    return field && !field->hasFrame();
}

void setLabelEnabled(QWidget *label, bool enabled)
{
    // The application's colours, not the label's own: those may be grey from before.
    const QPalette standard = QApplication::palette(label);
    const QColor text = enabled ? standard.color(QPalette::Active, QPalette::WindowText)
                                : standard.color(QPalette::Disabled, QPalette::WindowText);
    // Only colours change; the label's enabled flag stays as it was. The Inactive group gets the
    // same colour as Active, so the label looks the same when its window loses activation.
    QPalette palette = label->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text}) {
        palette.setColor(QPalette::Active, role, text);
        palette.setColor(QPalette::Inactive, role, text);
    }
    label->setPalette(palette);
}

// One view's step: what it is decides what enabling means for it.
void _setCVEnabled(QWidget *view, bool enabled)
{
    // The first match decides: a frameless line edit with an "action" is enabled or disabled here
    // and does not reach the label branch.
    if (sendsAction(view))
        view->setEnabled(enabled);
    else if (isLabel(view))
        setLabelEnabled(view, enabled);
    else if (auto *textView = qobject_cast<platform::TextView *>(view))
        textView->setEditable(enabled);
    else if (auto *textEdit = qobject_cast<QTextEdit *>(view))
        textEdit->setReadOnly(!enabled);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(view))
        plain->setReadOnly(!enabled);
}

QList<QWidget *> childWidgets(QWidget *view)
{
    return view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
}

} // namespace

void setControlSubviewsEnabled(QWidget *view, bool enabled)
{
    if (!view)
        return;
    const QList<QWidget *> children = childWidgets(view);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        setControlSubviewsEnabled(*it, enabled);
    _setCVEnabled(view, enabled);
}

void setLabelSubviewsEnabled(QWidget *view, bool enabled)
{
    if (!view)
        return;
    const QList<QWidget *> children = childWidgets(view);
    // Only isLabel is asked, so a frameless field with an action is recoloured here, while
    // setControlSubviewsEnabled would enable or disable it.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (isLabel(*it))
            setLabelEnabled(*it, enabled);
}

void addRepresentedObjectsTitleSelector(QComboBox *popUp, const QVariantList &objects,
                                        const std::function<QString(const QVariant &)> &title)
{
    if (!popUp)
        return;
    popUp->clear();
    // Inserting at the current count appends, so the items keep the objects' order and equal
    // objects get an item apiece. Without a title function the object's own string is the title.
    for (const QVariant &object : objects)
        popUp->insertItem(popUp->count(), title ? title(object) : object.toString(), object);
}

bool wantsAnimatedScrolling(const QWidget *view)
{
    // A null view, or one that does not implement AnimatedScrolling, gives a null cast and so the
    // default, true.
    auto *answer = dynamic_cast<const AnimatedScrolling *>(view);
    return answer ? answer->wantsAnimatedScrolling() : true;
}

} // namespace ext
