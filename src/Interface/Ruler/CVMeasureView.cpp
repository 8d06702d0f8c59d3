/*
 * Connects a ruler and its buttons to whatever text or list has the keyboard focus. Before the
 * window displays, updateTarget walks up from the focused widget to find a target, and setTarget
 * files the ruler in a registry keyed by the target object's address. Paragraph style and markers
 * are loaded lazily from the target by _ensureDataLoaded; an edit sends a whole new style to the
 * target and then calls invalidateData, so the next read shows what the target really holds.
 * targetChanged uses the same registry to invalidate the rulers that show a changed object.
 */
#include "Interface/Ruler/CVMeasureView.h"

#include "Editing/CVTextView.h"
#include "Interface/Outline/CVMeasureViewTarget.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewRulerTarget.h"
#include "Interface/Ruler/CVMeasureMarkerType.h"
#include "Interface/Ruler/CVMeasureUnit.h"
#include "Interface/Ruler/CVMeasureViewAccessible.h"
#include "Interface/Ruler/CVMeasureViewGeometry.h"
#include "Interface/Ruler/CVMeasureViewSpacingSheet.h"
#include "Interface/Ruler/CVTextViewRulerTarget.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

#include <cmath>

const QString CVMeasureViewChangedUnits = QStringLiteral("CVMeasureViewChangedUnits");
const QString CVMeasureViewStylesWillPopUp = QStringLiteral("NSPopUpButtonWillPopUpNotification");

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("CVMeasureView", text);
}

// Maps a target object's address to the rulers now editing it. The address serves as a key and is
// not dereferenced, so looking up an object that is already gone does no harm.
QHash<const void *, QList<CVMeasureView *>> &registry()
{
    // Never destroyed: a ruler may outlive static destruction at exit.
    static auto *table = new QHash<const void *, QList<CVMeasureView *>>;
    return *table;
}

const char *const ResponderDelegateProperty = "CVMeasureViewResponderDelegate";

std::vector<CVMeasureView::TargetResolver> &resolvers()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static std::vector<CVMeasureView::TargetResolver> &list = *new std::vector<CVMeasureView::TargetResolver>;
    return list;
}

// Tab is text in a note, so Ctrl+Tab takes the keys from the text the ruler edits to the ruler,
// which keeps it as its target: the keyboard's way to what a click on the band does.
class TargetKeys : public QObject {
public:
    explicit TargetKeys(CVMeasureView *ruler) : QObject(ruler), m_ruler(ruler) { setObjectName(QStringLiteral("targetKeys")); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // ShortcutOverride comes before KeyPress for the same key, so both are handled. The test
        // on the watched object ignores events from a text that is no longer the ruler's target.
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            || watched != m_ruler->targetObject() || !m_ruler->target() || !m_ruler->isVisible())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out before comparing; Ctrl+Shift+Tab or any further modifier
        // does not match and goes on to the text.
        if (key->key() != Qt::Key_Tab || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        // Accepting the ShortcutOverride makes Qt deliver the key as a KeyPress instead of firing
        // a shortcut; the focus moves on that second event. The target survives the move because
        // updateTarget returns early while the ruler has the focus.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            m_ruler->setFocus(Qt::TabFocusReason);
            CVMeasureViewAccessible::keysCameFromTarget(m_ruler);
        }
        return true;
    }

private:
    CVMeasureView *m_ruler;
};

platform::TextView *textTarget(QObject *object)
{
    auto *text = qobject_cast<platform::TextView *>(object);
    // A field editor gets no key filter, so Ctrl+Tab keeps its usual meaning there.
    return text && !text->isFieldEditor() ? text : nullptr;
}

// One adaptor per outline view, gone with its view.
CVMeasureViewTarget *outlineViewTarget(QObject *object)
{
    auto *view = qobject_cast<CVOutlineView *>(object);
    if (!view)
        return nullptr;
    static auto *adaptors = new QHash<QObject *, std::shared_ptr<CVOutlineViewRulerTarget>>;
    // Handing back the same adaptor for the same view matters: setTarget compares target pointers,
    // and a fresh adaptor on every lookup would look like a new target and drop the loaded data
    // each time the window displays.
    auto found = adaptors->find(view);
    if (found != adaptors->end())
        return found->get();
    auto adaptor = std::make_shared<CVOutlineViewRulerTarget>(view);
    adaptors->insert(view, adaptor);
    // The lambda uses the view's address as a key and nothing else, since the view is already
    // being destroyed when the signal arrives.
    QObject::connect(view, &QObject::destroyed, [view] { adaptors->remove(view); });
    return adaptor.get();
}

// Every text view answers the ruler through one adaptor of its own.
CVMeasureViewTarget *textViewTarget(QObject *object)
{
    auto *view = qobject_cast<platform::TextView *>(object);
    if (!view)
        return nullptr;
    static auto *adaptors = new QHash<QObject *, std::shared_ptr<CVTextViewRulerTarget>>;
    auto found = adaptors->find(view);
    if (found != adaptors->end())
        return found->get();
    auto adaptor = std::make_shared<CVTextViewRulerTarget>(view);
    adaptors->insert(view, adaptor);
    QObject::connect(view, &QObject::destroyed, [view] { adaptors->remove(view); });
    return adaptor.get();
}

// Finds the target that answers for an object, first match wins: the object itself if it
// implements the interface, then the outline view adaptor, then the text view adaptor, then the
// added resolvers in the order they were added. Null means the object cannot be edited by the
// ruler.
CVMeasureViewTarget *resolveTarget(QObject *object)
{
    if (auto *target = dynamic_cast<CVMeasureViewTarget *>(object))
        return target;
    if (CVMeasureViewTarget *target = outlineViewTarget(object))
        return target;
    if (CVMeasureViewTarget *target = textViewTarget(object))
        return target;
    for (const auto &resolver : resolvers())
        if (CVMeasureViewTarget *target = resolver(object))
            return target;
    return nullptr;
}

QToolButton *smallButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    button->setFont(font);
    button->setAutoRaise(false);
    return button;
}
} // namespace

CVMeasureView::CVMeasureView(QWidget *parent) : QWidget(parent), m_geometry(std::make_unique<Geometry>())
{
    setObjectName(QStringLiteral("measureView"));
    CVMeasureViewAccessible::installFactory();
    // Qt does not erase the background of an opaque widget, so painting has to cover the whole
    // ruler or old pixels stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_styles = smallButton(this, QStringLiteral("stylesPullDown"));
    m_styles->setText(tr("Styles"));
    m_styles->setToolTip(tr("Common and Named Styles"));
    m_styles->setPopupMode(QToolButton::InstantPopup);
    m_stylesMenu = new QMenu(m_styles);
    m_styles->setMenu(m_stylesMenu);
    // Posted before the menu appears, with this ruler as the object, so an observer can still
    // change the items.
    connect(m_stylesMenu, &QMenu::aboutToShow, this, [this] {
        platform::NotificationCenter::defaultCenter().postNotificationName(CVMeasureViewStylesWillPopUp,
                                                                           static_cast<const void *>(this));
    });

    const struct {
        const char *name;
        const char *glyph;
        const char *tip;
        platform::TextAlignment alignment;
    } cells[4] = {
        {"alignLeft", "\u2261\u2190", "Align left", platform::LeftTextAlignment},
        {"alignCenter", "\u2261", "Center", platform::CenterTextAlignment},
        {"alignJustified", "\u2630", "Justify", platform::JustifiedTextAlignment},
        {"alignRight", "\u2192\u2261", "Align right", platform::RightTextAlignment},
    };
    for (int i = 0; i < 4; ++i) {
        QToolButton *cell = smallButton(this, QString::fromLatin1(cells[i].name));
        cell->setText(QString::fromUtf8(cells[i].glyph));
        cell->setToolTip(tr(cells[i].tip));
        // A reader would spell the glyphs out.
        cell->setAccessibleName(tr(cells[i].tip));
        cell->setCheckable(true);
        // _ensureDataLoaded reads this property back to decide which cell to show as checked.
        cell->setProperty("alignment", int(cells[i].alignment));
        // Copied for the lambda, because the cells array is gone once the constructor returns.
        const platform::TextAlignment alignment = cells[i].alignment;
        connect(cell, &QToolButton::clicked, this, [this, alignment] { _align(alignment); });
        m_alignment[i] = cell;
    }

    m_spacing = smallButton(this, QStringLiteral("lineSpacingPullDown"));
    m_spacing->setText(tr("Spacing"));
    m_spacing->setToolTip(tr("Line and paragraph spacing"));
    m_spacing->setPopupMode(QToolButton::InstantPopup);
    m_spacingMenu = new QMenu(m_spacing);
    const struct {
        const char *title;
        double multiple;
    } presets[] = {{"Single", 1.0}, {"One and a half", 1.5}, {"Double", 2.0}, {"Triple", 3.0}};
    for (const auto &preset : presets) {
        QAction *item = m_spacingMenu->addAction(tr(preset.title));
        const double multiple = preset.multiple;
        connect(item, &QAction::triggered, this, [this, multiple] { setLineSpacingMultiple(multiple); });
    }
    m_spacingMenu->addSeparator();
    QAction *other = m_spacingMenu->addAction(tr("Other..."));
    connect(other, &QAction::triggered, this, &CVMeasureView::openSpacingSheet);
    m_spacing->setMenu(m_spacingMenu);

    m_units = new QComboBox(this);
    m_units->setObjectName(QStringLiteral("unitsPopUp"));
    m_units->setFont(m_styles->font());
    // The unit's address is stored as an integer so that setMeasurementUnit can find the row with
    // findData and the handler below can turn it back into a pointer. That works because units are
    // never freed.
    for (const CVMeasureUnit *unit : CVMeasureUnit::allUnits())
        m_units->addItem(unit->abbreviation(), QVariant::fromValue(quintptr(unit)));
    // activated fires on a user's choice but not on setCurrentIndex, so setMeasurementUnit can
    // select a row without being called again.
    connect(m_units, &QComboBox::activated, this, [this](int index) {
        setMeasurementUnit(reinterpret_cast<const CVMeasureUnit *>(m_units->itemData(index).value<quintptr>()));
    });

    // The hooks are process-wide and are installed once, by the first ruler made. They capture no
    // ruler and reach the right ones through the registry.
    static const bool hooked = [] {
        CVTextView::setRulerTargetChangedHook([](CVTextView *view) { targetChanged(view); });
        CVOutlineViewRulerTarget::setTargetChangedHook(
            [](CVOutlineView *view) { targetChanged(static_cast<const QObject *>(view)); });
        return true;
    }();
    (void)hooked;

    // Typing in a sheet over the window does not redisplay the window itself.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            QWidget *win = window();
            QWidget *sheet = now ? now->window() : nullptr;
            if (sheet && win != this && sheet != win && sheet->parentWidget() && sheet->parentWidget()->window() == win)
                updateTarget();
        });
    }

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The order counts: sizeHint derives the height from the alignment buttons' geometry, so they
    // must be laid out before the fixed height is taken. The null unit selects the preferred one.
    _layoutControls();
    setMeasurementUnit(nullptr);
    setFixedHeight(sizeHint().height());
    _updateControlsEnabled();
}

CVMeasureView::~CVMeasureView()
{
    _hideMarkerIndicator();
    if (m_windowToken)
        platform::NotificationCenter::defaultCenter().removeObserver(m_windowToken);
    // Removes this ruler from every list it is in and drops lists left empty, so targetChanged
    // cannot reach a destroyed ruler. erase returns the next iterator, so the loop advances in
    // just one of the two branches.
    for (auto it = registry().begin(); it != registry().end();) {
        it->removeAll(this);
        it = it->isEmpty() ? registry().erase(it) : std::next(it);
    }
}

double CVMeasureView::pointScale() const
{
    // Pixels per ruler point: at 96 dpi this is 96 / 72, about 1.33.
    return logicalDpiY() / 72.0;
}

void CVMeasureView::_layoutControls()
{
    int x = 3;
    const int y = 3;
    m_styles->adjustSize();
    m_styles->move(x, y);
    x += m_styles->width() + 3;
    int cellWidth = 0;
    // The first pass finds one width for the four cells, the largest of their widths and heights,
    // so that none is narrower than its natural height. The second pass places them side by side
    // without gaps.
    for (QToolButton *cell : m_alignment) {
        cell->adjustSize();
        cellWidth = std::max({cellWidth, cell->width(), cell->height()});
    }
    for (QToolButton *cell : m_alignment) {
        cell->setGeometry(x, y, cellWidth, m_styles->height());
        x += cellWidth;
    }
    x += 3;
    m_spacing->adjustSize();
    m_spacing->setGeometry(x, y, m_spacing->width(), m_styles->height());
    m_units->adjustSize();
    _positionUnitsPopUpButton();
}

void CVMeasureView::_positionUnitsPopUpButton()
{
    // QRect::right() is the last pixel inside the rectangle, hence the 1 before the gap of 3. With
    // the spacing button ending at pixel 259 the pop-up may start at 263 or later: a 50 pixel
    // pop-up in a 400 pixel ruler goes to 347, but in a 300 pixel ruler it stays at 263 rather
    // than cover the button.
    const int right = m_spacing->geometry().right() + 1 + 3;
    m_units->setGeometry(std::max(right, width() - 3 - m_units->width()), 3, m_units->width(), m_styles->height());
}

double CVMeasureView::requiredThickness() const
{
    const QRect cell = m_alignment[0]->geometry();
    // The result is in points, while widget geometry is in pixels. Buttons ending at 27 pixels at
    // 96 dpi give 20.25 + 20 = 40.25 points, which sizeHint turns into 53.67 and rounds up to 54
    // pixels.
    return (cell.y() + cell.height()) / pointScale() + 20;
}

QSize CVMeasureView::sizeHint() const
{
    return QSize(200, int(std::ceil(requiredThickness() * pointScale())));
}

void CVMeasureView::resizeEvent(QResizeEvent *)
{
    _positionUnitsPopUpButton();
}

void CVMeasureView::setMeasurementUnit(const CVMeasureUnit *unit)
{
    if (!unit)
        unit = CVMeasureUnit::preferredUnit();
    // Choosing the current unit again skips the reload and repaint, but the notification below is
    // still posted.
    if (unit != m_unit) {
        m_unit = unit;
        const int index = m_units->findData(QVariant::fromValue(quintptr(unit)));
        m_units->setCurrentIndex(index);
        _invalidateGeometryCache();
        update();
        m_units->setToolTip(tr("Ruler units: %1").arg(unit->title()));
        CVMeasureViewAccessible::markersReloaded(this);
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(CVMeasureViewChangedUnits,
                                                                       static_cast<const void *>(this));
}

// ---- Targets

void CVMeasureView::addTargetResolver(TargetResolver resolver)
{
    resolvers().push_back(std::move(resolver));
}

void CVMeasureView::setResponderDelegate(QObject *responder, QObject *delegate)
{
    // The delegate is held through a QPointer, so one that has been destroyed reads back as null
    // in responderDelegate instead of as a stale address.
    if (responder)
        responder->setProperty(ResponderDelegateProperty, QVariant::fromValue(QPointer<QObject>(delegate)));
}

QObject *CVMeasureView::responderDelegate(QObject *responder)
{
    if (!responder)
        return nullptr;
    const QVariant delegate = responder->property(ResponderDelegateProperty);
    return delegate.isValid() ? delegate.value<QPointer<QObject>>().data() : nullptr;
}

void CVMeasureView::targetChanged(const void *object)
{
    // value() returns a copy of the list, so the loop is unaffected if the registry changes while
    // the rulers are being invalidated.
    const QList<CVMeasureView *> rulers = registry().value(object);
    for (CVMeasureView *ruler : rulers)
        ruler->invalidateData();
}

int CVMeasureView::rulerCountForTarget(const void *object)
{
    return int(registry().value(object).size());
}

void CVMeasureView::setTarget(CVMeasureViewTarget *target, QObject *object)
{
    // Target and object go together: if either is missing, both become null and the ruler has no
    // target.
    if (!target || !object) {
        target = nullptr;
        object = nullptr;
    }
    if (object == m_targetObject && target == m_target)
        return;
    // m_targetObject turns null by itself when its object is destroyed. The old address is then
    // unknown, so the loop below removes this ruler from all lists instead of from one key.
    const void *oldKey = m_targetObject ? static_cast<const void *>(m_targetObject.data()) : nullptr;
    // The registry keys by address, so a destroyed target's entry is dropped too.
    for (auto it = registry().begin(); it != registry().end();) {
        if (it->contains(this) && (it.key() == oldKey || !m_targetObject))
            it->removeAll(this);
        it = it->isEmpty() ? registry().erase(it) : std::next(it);
    }
    // An adaptor dies with its view, so the old target is told of the change only while its object
    // still exists.
    CVMeasureViewTarget *old = m_targetObject ? m_target : nullptr;
    // A ruler has one key filter, a child found by its object name. It is taken off the old text
    // and put on the new one, and is created the first time a text becomes the target.
    auto *keys = findChild<TargetKeys *>(QStringLiteral("targetKeys"), Qt::FindDirectChildrenOnly);
    if (platform::TextView *text = keys ? textTarget(m_targetObject) : nullptr)
        text->removeEventFilter(keys);
    m_target = target;
    m_targetObject = object;
    if (platform::TextView *text = textTarget(object))
        text->installEventFilter(keys ? keys : new TargetKeys(this));
    // Called after the members have been switched, so a target that calls back into the ruler
    // finds its successor there.
    if (old)
        old->measureViewDidClearTarget(this);
    if (object)
        registry()[object].append(this);
    m_keyMarker.reset();
    invalidateData();
    _updateControlsEnabled();
}

void CVMeasureView::updateTarget()
{
    QWidget *win = window();
    if (!win || win == this || !win->isVisible())
        return;
    // The ruler's own sheets (spacing) edit the current target: while one is
    // up, what has the focus there is no target of its own.
    if (m_spacingSheet && m_spacingSheet->isVisible())
        return;
    // Covers any window opened from the ruler, however deeply nested: if the active window's chain
    // of parents leads to this ruler, the present target is kept.
    if (QWidget *active = QApplication::activeWindow(); active && active != win) {
        for (QWidget *owner = active->parentWidget(); owner; owner = owner->parentWidget())
            if (owner == this)
                return;
    }
    CVMeasureViewTarget *found = nullptr;
    QObject *foundObject = nullptr;
    // A sheet over the ruler's window (the page set-up's header editors) is
    // where the user types while it is up.
    QWidget *focus = win->focusWidget();
    // The ruler's own keys (its band, its buttons) edit the target it has.
    if (focus && (focus == this || isAncestorOf(focus)))
        return;
    // A sheet with a ruler of its own (page set-up) is that ruler's.
    if (QWidget *active = QApplication::activeWindow(); active && active != win && active->isVisible()
                                                         && active->parentWidget() && active->parentWidget()->window() == win
                                                         && !active->findChild<CVMeasureView *>())
        focus = active->focusWidget();
    // Walks from the focused widget up through its parents, asking the object first and its
    // delegate second, and stops at the first target that agrees in measureViewWillMakeTarget. The
    // parent chain crosses window borders, so from a sheet the walk may go on into the window
    // beneath. If nobody agrees, setTarget receives nulls and the controls are disabled.
    for (QObject *responder = focus; responder; responder = responder->parent()) {
        CVMeasureViewTarget *candidate = resolveTarget(responder);
        if (candidate && candidate->measureViewWillMakeTarget(this)) {
            found = candidate;
            foundObject = responder;
            break;
        }
        // A responder that is no target may have a delegate that is (a list's controller).
        QObject *delegate = responderDelegate(responder);
        CVMeasureViewTarget *delegated = delegate ? resolveTarget(delegate) : nullptr;
        if (delegated && delegated->measureViewWillMakeTarget(this)) {
            found = delegated;
            // The delegate, not the widget that names it, becomes the registry key, so changes
            // have to be reported with the delegate's address.
            foundObject = delegate;
            break;
        }
    }
    setTarget(found, foundObject);
}

void CVMeasureView::_observeWindow()
{
    QWidget *win = window();
    // A ruler that is its own window has not been placed yet, so there is nothing to observe.
    if (win == this || win == m_observedWindow)
        return;
    auto &center = platform::NotificationCenter::defaultCenter();
    // Without this, the previous window would go on driving the ruler after it has moved to
    // another one.
    if (m_windowToken)
        center.removeObserver(m_windowToken);
    m_windowToken = 0;
    m_observedWindow = win;
    if (!win)
        return;
    m_windowToken = center.addObserver(this, CVWindowWillDisplayIfNeededNotification, win, [this](const platform::Notification &) {
        updateTarget();
        // A target that has not told of a change (a selection moved) still shows what it answers now.
        if (target() && m_paragraphStyle) {
            // The comparison runs only when a style is loaded, since otherwise the next read asks
            // the target anyway. The fallback to the default style is the one used in loading, so
            // a target that gives no answer does not count as changed on every display.
            const std::optional<platform::ParagraphStyle> now = m_target->measureViewParagraphStyle(this);
            if (now.value_or(platform::ParagraphStyle::defaultParagraphStyle()) != *m_paragraphStyle)
                invalidateData();
        }
    });
}

bool CVMeasureView::event(QEvent *event)
{
    // ParentChange goes to the moved widget alone, so Show is needed for the case where an
    // ancestor of the ruler was put into another window.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        _observeWindow();
    // The marker keys are the ruler's, not the menus' (Delete would delete rows).
    if (event->type() == QEvent::ShortcutOverride && target()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int code = key->key();
        // Shift and the keypad flag are allowed; with Ctrl, Alt or Meta the key is left to the
        // menus. An accepted override comes back to the ruler as an ordinary KeyPress.
        const bool plain = !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
        if (plain && (code == Qt::Key_Up || code == Qt::Key_Down || code == Qt::Key_Left || code == Qt::Key_Right
                      || code == Qt::Key_Delete || code == Qt::Key_Backspace)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void CVMeasureView::_updateControlsEnabled()
{
    const bool on = target() != nullptr;
    // A Tab stop only with markers to move.
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    m_styles->setEnabled(on);
    m_spacing->setEnabled(on);
    m_units->setEnabled(on);
    for (QToolButton *cell : m_alignment) {
        cell->setEnabled(on);
        // Without a target no alignment applies. With one, the check marks are set when the data
        // is loaded, not here.
        if (!on)
            cell->setChecked(false);
    }
}

// ---- Loaded data

void CVMeasureView::invalidateData()
{
    // An empty style is the mark for "not loaded" that _ensureDataLoaded tests, so this line is
    // what makes the next read ask the target again. Selection and drag refer to the markers being
    // dropped, so they go as well.
    m_paragraphStyle.reset();
    m_markers.clear();
    m_selectedMarker = -1;
    m_drag.reset();
    _invalidateGeometryCache();
    m_targetMeasureRange = {};
    update();
}

bool CVMeasureView::_ensureDataLoaded()
{
    // True means that this call did the loading. False covers both a ruler without a target and
    // data that was already there, so callers that need the style must check m_paragraphStyle or
    // target() as well.
    if (!target() || m_paragraphStyle)
        return false;
    m_paragraphStyle = m_target->measureViewParagraphStyle(this).value_or(platform::ParagraphStyle::defaultParagraphStyle());
    m_markers.clear();
    CVAppendMeasureMarkers(*m_paragraphStyle, m_markers);
    CVSortMeasureMarkers(m_markers);
    const platform::TextAlignment alignment = m_paragraphStyle->alignment();
    // Natural alignment has no button of its own and leaves all four unchecked.
    for (QToolButton *cell : m_alignment)
        cell->setChecked(alignment != platform::NaturalTextAlignment && cell->property("alignment").toInt() == int(alignment));
    CVMeasureViewAccessible::markersReloaded(this);
    return true;
}

std::optional<platform::ParagraphStyle> CVMeasureView::paragraphStyle()
{
    _ensureDataLoaded();
    return m_paragraphStyle;
}

const CVMeasureMarkerList &CVMeasureView::markers()
{
    _ensureDataLoaded();
    // This is the live list, not a copy: invalidateData empties it, so a caller must not hold the
    // reference across an edit.
    return m_markers;
}

// The single road from the ruler to its target.
void CVMeasureView::_changedMarkers()
{
    if (!target() || !m_paragraphStyle)
        return;
    // Works on local copies of markers and style, because a target may report its change during
    // the call below, and targetChanged would then clear the members through invalidateData.
    CVMeasureMarkerList sorted = m_markers;
    CVSortMeasureMarkers(sorted);
    platform::ParagraphStyle style = *m_paragraphStyle;
    CVSetMeasureMarkers(style, sorted);
    m_target->measureViewSetParagraphStyleExtraMarkers(this, style, {});
    invalidateData();
}

void CVMeasureView::_align(platform::TextAlignment alignment)
{
    if (!target()) {
        QApplication::beep();
        return;
    }
    // An outline view is given the alignment command itself; any other target receives the loaded
    // style with its alignment replaced.
    if (auto *view = qobject_cast<CVOutlineView *>(m_targetObject.data())) {
        // The view names its own undo step.
        switch (alignment) {
        case platform::LeftTextAlignment: view->alignLeft(this); break;
        case platform::CenterTextAlignment: view->alignCenter(this); break;
        case platform::JustifiedTextAlignment: view->alignJustified(this); break;
        case platform::RightTextAlignment: view->alignRight(this); break;
        default: break;
        }
    } else if (_ensureDataLoaded() || m_paragraphStyle) {
        platform::ParagraphStyle style = *m_paragraphStyle;
        style.setAlignment(alignment);
        m_target->measureViewSetParagraphStyleExtraMarkers(this, style, {});
    }
    // Also needed when the alignment did not change: a click toggles a checkable button by itself,
    // and the reload puts the check marks back to what the target holds.
    invalidateData();
}

void CVMeasureView::setLineSpacingMultiple(double multiple)
{
    if (!target())
        return;
    _ensureDataLoaded();
    platform::ParagraphStyle style = *m_paragraphStyle;
    const platform::ParagraphStyle &defaults = platform::ParagraphStyle::defaultParagraphStyle();
    // The other spacing values go back to their defaults, so that the multiple alone decides the
    // spacing. Choosing "Double" thus sends 2.0 and discards, for example, an earlier minimum line
    // height.
    style.setLineSpacing(defaults.lineSpacing());
    style.setParagraphSpacing(defaults.paragraphSpacing());
    style.setMinimumLineHeight(defaults.minimumLineHeight());
    style.setMaximumLineHeight(defaults.maximumLineHeight());
    style.setParagraphSpacingBefore(defaults.paragraphSpacingBefore());
    style.setLineHeightMultiple(multiple);
    // _changedMarkers builds the style it sends from this member, so the new spacing must be
    // stored here first.
    m_paragraphStyle = style;
    _changedMarkers();
}

void CVMeasureView::openSpacingSheet()
{
    if (!target())
        return;
    _ensureDataLoaded();
    // The sheet is made once and reused, and finished is connected only at that time, so opening
    // it again does not add a second handler.
    if (!m_spacingSheet) {
        // The line height is asked for when the sheet needs it, not fixed now, and is 0 if the
        // target has gone by then.
        m_spacingSheet = new CVMeasureViewSpacingSheet(this, [this] { return target() ? m_target->measureViewLineHeight(this) : 0.0; });
        connect(m_spacingSheet, &QDialog::finished, this, [this](int code) {
            // The working copy carries the style's own indents and tabs, so it
            // goes as it is: the loaded markers may have been dropped meanwhile.
            if (code == QDialog::Accepted && target()) {
                m_target->measureViewSetParagraphStyleExtraMarkers(this, m_spacingSheet->workingStyle(), {});
                invalidateData();
            }
        });
    }
    // Set on every opening, so values left from an earlier, cancelled session do not come back.
    m_spacingSheet->setWorkingStyle(*m_paragraphStyle);
    m_spacingSheet->open();
}
