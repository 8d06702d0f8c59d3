/*
 * Draws a colour well and ties it to the shared colour panel. One pointer shared by the whole file
 * records the active well; activating a well points the panel's target and action at it, and the
 * panel's changes come back through changeColor. Panel edits and accepted drops meet in
 * userChangedBrush, which stores the brush, emits the signal and sends the action, while the plain
 * setters just store and repaint. Clicks, Space and a screen reader's press share toggleActive;
 * hiding, disabling and destroying a well go through deactivate, so the panel lets go of it.
 */
#include "Varn/AppKit/VAColorWell.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ColorPanel.h"
#include "Platform/Text/PatternColor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
QPointer<VAColorWell> &active()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QPointer<VAColorWell> &well = *new QPointer<VAColorWell>;
    return well;
}

// Built on first use, so setFactory can be called early in start-up. It starts empty, which makes
// create() return plain wells.
VAColorWell::Factory &factory()
{
    static VAColorWell::Factory made;
    return made;
}

// A reader hears a well as the toggle a click makes of it, named by the
// checkbox or label its owner gives it, with its colour as description.
class ColorWellAccessible : public QAccessibleWidget {
public:
    explicit ColorWellAccessible(VAColorWell *well) : QAccessibleWidget(well, QAccessible::Button) {}

    VAColorWell *well() const { return static_cast<VAColorWell *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // A description set by the owner wins; the colour is read out when there is none. Opaque
        // red gives "#ff0000", red with alpha 128 gives "#80ff0000", and an invalid colour gives
        // an empty string.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
            if (well()->isPatternColor())
                return QCoreApplication::translate("VAColorWell", "Pattern");
            const QColor color = well()->color();
            return color.isValid() ? color.name(color.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb) : QString();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = well()->isActive();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList(pressAction()) << QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        // A press on a disabled well goes to the base class, which does not toggle it.
        if (name == pressAction() && widget()->isEnabled())
            well()->toggleActive();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Call this after active() has changed, because a reader answers the event by asking state() for
// the new value.
void announceActiveChange(VAColorWell *well)
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    // This marks which state changed, not its new value, so it is true both when the well becomes
    // active and when it lets go.
    changed.checked = true;
    QAccessibleStateChangeEvent event(well, changed);
    QAccessible::updateAccessibility(&event);
}

QAccessibleInterface *colorWellAccessible(const QString &, QObject *object)
{
    // Qt offers objects of other classes here too; null leaves them to other factories.
    if (auto *well = qobject_cast<VAColorWell *>(object))
        return new ColorWellAccessible(well);
    return nullptr;
}
} // namespace

VAColorWell *VAColorWell::create(QWidget *parent)
{
    return factory() ? factory()(parent) : new VAColorWell(parent);
}

VAColorWell::Factory VAColorWell::setFactory(Factory made)
{
    // Moved out before the slot is overwritten, so the caller can put the previous factory back
    // later.
    Factory previous = std::move(factory());
    factory() = std::move(made);
    return previous;
}

VAColorWell::VAColorWell(QWidget *parent) : QFrame(parent), m_brush(Qt::white)
{
    setFrameShape(QFrame::Box);
    setMinimumSize(44, 23);
    setAcceptDrops(true);
    setFocusPolicy(Qt::TabFocus);
    // A static initialiser runs once, so the first well installs the accessibility factory and
    // later wells do not install it again.
    static const bool accessible = [] {
        QAccessible::installFactory(colorWellAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // The name must match the action that activate() gives the panel, or the panel's changes would
    // not reach changeColor.
    addActionHandler(QStringLiteral("changeColor:"), [this](QObject *sender) { changeColor(sender); });
}

VAColorWell::~VAColorWell()
{
    // The pointer still refers to this well here, since Qt clears it later, in the base class
    // destructors. The panel must drop its target while the well is still whole.
    if (active() == this)
        deactivate();
}

bool VAColorWell::hasActiveColorWell() { return active() != nullptr; }

VAColorWell *VAColorWell::activeColorWell() { return active(); }

void VAColorWell::setColor(const QColor &color) { setBrush(QBrush(color)); }

void VAColorWell::setBrush(const QBrush &brush)
{
    m_brush = brush;
    update();
}

QVariant VAColorWell::colorValue() const
{
    // The pattern is tested first because a texture brush also answers color(), which would lose
    // the image.
    if (isPatternColor())
        return QVariant::fromValue(platform::PatternColor(m_brush.textureImage()));
    return QVariant::fromValue(m_brush.color());
}

void VAColorWell::setColorValue(const QVariant &value)
{
    const QBrush brush = platform::PatternColor::brushOfValue(value);
    // A value that yields no brush is kept as a solid brush with an invalid colour, so
    // color().isValid() is then false and colorValue() gives back an invalid QColor.
    setBrush(brush.style() == Qt::NoBrush ? QBrush(QColor()) : brush);
}

void VAColorWell::activate(bool)
{
    // The old well lets go before active() is replaced: deactivate() returns early for a well that
    // is not active, so afterwards it would neither repaint nor announce the change.
    if (active() && active() != this)
        active()->deactivate();
    active() = this;
    platform::ColorPanel *panel = platform::ColorPanel::sharedColorPanel();
    panel->setTarget(this);
    panel->setAction(QStringLiteral("changeColor:"));
    if (isPatternColor())
        panel->setPatternImage(m_brush.textureImage());
    else
        panel->setColor(m_brush.color());
    panel->orderFront();
    update();
    announceActiveChange(this);
}

void VAColorWell::deactivate()
{
    if (active() != this)
        return;
    // Cleared before the repaint and the announcement, which both read isActive().
    active() = nullptr;
    // Asking first means that letting go does not call for a panel that was not there. The target
    // is cleared just when it is still this well, so a target set by someone else stays.
    if (platform::ColorPanel::sharedColorPanelExists()) {
        platform::ColorPanel *panel = platform::ColorPanel::sharedColorPanel();
        if (panel->target() == this)
            panel->setTarget(nullptr);
    }
    update();
    announceActiveChange(this);
}

void VAColorWell::changeColor(QObject *sender)
{
    // Senders other than the colour panel are ignored, and so are changes that arrive while the
    // well is disabled.
    auto *panel = qobject_cast<platform::ColorPanel *>(sender);
    if (!panel || !isEnabled())
        return;
    userChangedBrush(panel->brush());
}

void VAColorWell::userChangedBrush(const QBrush &brush)
{
    // Stored first, so that handlers of the signal and of the action read the new brush from the
    // well. The signal goes out even when no action is set.
    setBrush(brush);
    emit colorChanged(brush);
    if (!m_action.isEmpty())
        platform::Application::shared()->sendActionToFrom(m_action, m_target.get(), this);
}

bool VAColorWell::canAcceptMimeData(const QMimeData *data) const { return data && data->hasColor(); }

bool VAColorWell::takeMimeData(const QMimeData *data)
{
    const QColor color = qvariant_cast<QColor>(data->colorData());
    // Returning false leaves the drop unaccepted and the well unchanged.
    if (!color.isValid())
        return false;
    userChangedBrush(QBrush(color));
    return true;
}

void VAColorWell::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The swatch sits 4 pixels in from each side: at the minimum size of 44 by 23 it measures 36
    // by 15.
    const QRect well = rect().adjusted(4, 4, -4, -4);
    // A chequer under the colour shows its transparency.
    painter.fillRect(well, QBrush(Qt::lightGray, Qt::Dense4Pattern));
    painter.fillRect(well, m_brush);
    painter.setPen(isActive() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
    // A one-pixel outline covers one pixel more than its rectangle's width and height, so the
    // rectangle is shrunk by one to stay within the swatch.
    painter.drawRect(well.adjusted(0, 0, -1, -1));
    if (isActive())
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void VAColorWell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return QFrame::mousePressEvent(event);
    // A press just notes where it began. The release toggles the well, unless the movement in
    // between became a drag.
    m_pressed = true;
    m_pressAt = event->position().toPoint();
}

void VAColorWell::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag runs, so a release that follows it does not count as a click.
    m_pressed = false;
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    data->setColorData(m_brush.color());
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    QPixmap swatch(12, 12);
    swatch.fill(m_brush.color());
    drag->setPixmap(swatch);
    drag->exec(Qt::CopyAction);
}

void VAColorWell::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QFrame::mouseReleaseEvent(event);
    m_pressed = false;
    toggleActive();
}

void VAColorWell::toggleActive()
{
    // A click toggles: the active well lets go on a second click.
    if (isActive())
        deactivate();
    else
        activate();
}

void VAColorWell::keyPressEvent(QKeyEvent *event)
{
    // Tab reaches the well, so Space must do what a click does.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && isEnabled()) {
        toggleActive();
        return;
    }
    // Other keys, and Space with a modifier, keep the base class's handling.
    QFrame::keyPressEvent(event);
}

void VAColorWell::dragEnterEvent(QDragEnterEvent *event)
{
    // The well refuses its own drag, so a colour let go where it started changes nothing and sends
    // no action.
    if (isEnabled() && event->source() != this && canAcceptMimeData(event->mimeData()))
        event->acceptProposedAction();
}

void VAColorWell::dropEvent(QDropEvent *event)
{
    if (isEnabled() && takeMimeData(event->mimeData()))
        event->acceptProposedAction();
}

void VAColorWell::hideEvent(QHideEvent *event)
{
    // Hiding a parent hides the well too, so the panel does not go on editing a well that is out
    // of sight.
    deactivate();
    QFrame::hideEvent(event);
}

void VAColorWell::changeEvent(QEvent *event)
{
    // Qt also sends this event when a parent's state disables or enables the well; the second test
    // leaves out enabling.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        deactivate();
    QFrame::changeEvent(event);
}
