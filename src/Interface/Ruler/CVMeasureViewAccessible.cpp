#include "Interface/Ruler/CVMeasureViewAccessible.h"

#include "Interface/Ruler/CVMeasureMarkerType.h"
#include "Interface/Ruler/CVMeasureUnit.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Platform/AppKit/AccessibleEvents.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("CVMeasureView", text);
}

// A place on the band as its labels read it: from the start of the measured
// range, in the ruler's unit. A tail indent counts from the range's end.
double pointsFromRangeStart(const CVMeasureMarker &marker, const _CVMeasureRange &range)
{
    return marker.type() == CVMeasureMarkerType::tailIndentMarkerType() ? range.width + marker.location()
                                                                         : marker.location();
}

QString valueText(double value, const CVMeasureUnit *unit)
{
    return CVMeasureNumberText(value) + QLatin1Char(' ') + unit->abbreviation();
}

double stepInPoints(const CVMeasureUnit *unit)
{
    return unit->stepInPoints();
}

class MarkerAccessible : public QAccessibleInterface, public QAccessibleValueInterface, public QAccessibleActionInterface {
public:
    // An indent is known by its kind, a tab by its place among the tabs: the list
    // is sorted by place, so a moved head indent may come after the tail indent.
    MarkerAccessible(CVMeasureView *ruler, const CVMeasureMarkerType *indent, int tab)
        : m_ruler(ruler), m_indent(indent), m_tab(tab)
    {
        remember();
    }

    CVMeasureView *ruler() const { return m_ruler; }
    // Its index in the ruler's markers now, -1 when gone.
    int index() const
    {
        if (!m_ruler || !m_ruler->target())
            return -1;
        const CVMeasureMarkerList &markers = m_ruler->markers();
        int tabs = 0;
        for (int i = 0; i < markers.size(); ++i) {
            if (m_indent ? markers[i].type() == m_indent : markers[i].type()->addable() && tabs++ == m_tab)
                return i;
        }
        return -1;
    }

    bool isValid() const override { return index() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_ruler && m_ruler->window() ? m_ruler->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override { return m_ruler ? QAccessible::queryAccessibleInterface(m_ruler) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Slider; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return marker().type()->title();
        case QAccessible::Description:
            // The number alone says no unit; the band's labels are in the ruler's.
            return valueText(value(), m_ruler->measurementUnit());
        case QAccessible::Help:
            return marker().type()->addable() ? localized("Drag to move, off the ruler to remove") : localized("Drag to move");
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QList<QRectF> rects = m_ruler->markerRects();
        const int at = index();
        if (at >= rects.size())
            return {};
        const double s = m_ruler->pointScale();
        const QRectF r = rects[at];
        const QRect local(QPoint(int(std::floor(r.x() * s)), int(std::floor(r.y() * s))),
                          QPoint(int(std::ceil(r.right() * s)) - 1, int(std::ceil(r.bottom() * s)) - 1));
        return QRect(m_ruler->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QList<QRectF> rects = m_ruler->markerRects();
        const double s = m_ruler->pointScale();
        const int at = index();
        const bool drawn = at < rects.size() && QRectF(m_ruler->rect()).intersects(QRectF(rects[at].topLeft() * s, rects[at].size() * s));
        state.invisible = !m_ruler->isVisible() || !drawn;
        state.offscreen = state.invisible;
        state.disabled = !m_ruler->isEnabled() || !marker().type()->movable();
        state.movable = !state.disabled;
        state.focusable = (m_ruler->focusPolicy() & Qt::TabFocus) != 0;
        state.focused = m_ruler->hasFocus() && m_ruler->keyMarkerIndex() == at;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // Value: the place in the ruler's unit, as the band's labels count.
    QVariant currentValue() const override { return isValid() ? QVariant(value()) : QVariant(); }
    void setCurrentValue(const QVariant &v) override
    {
        if (!isValid() || !v.canConvert<double>())
            return;
        const _CVMeasureRange range = m_ruler->targetMeasureRange();
        double points = v.toDouble() * m_ruler->measurementUnit()->pointsPerUnit();
        if (marker().type() == CVMeasureMarkerType::tailIndentMarkerType())
            points -= range.width;
        m_ruler->moveMarker(index(), points);
        // Loads the new markers now, so the change is heard without waiting for a display.
        m_ruler->markers();
    }
    QVariant minimumValue() const override { return 0.0; }
    QVariant maximumValue() const override
    {
        return isValid() ? QVariant(std::max(m_ruler->targetMeasureRange().width, 0.0) / m_ruler->measurementUnit()->pointsPerUnit())
                         : QVariant();
    }
    QVariant minimumStepSize() const override
    {
        return isValid() ? QVariant(stepInPoints(m_ruler->measurementUnit()) / m_ruler->measurementUnit()->pointsPerUnit())
                         : QVariant();
    }

    // Actions: steps, and for a tab what its menu offers (another kind, Delete).
    QStringList actionNames() const override
    {
        if (!isValid())
            return {};
        QStringList names{increaseAction(), decreaseAction()};
        if (marker().type()->addable()) {
            for (const CVMeasureMarkerType *type : CVMeasureMarkerType::addableTypes())
                if (type != marker().type())
                    names.append(type->title());
            names.append(deleteTitle());
        }
        return names;
    }
    QString localizedActionDescription(const QString &name) const override
    {
        if (name == deleteTitle())
            return localized("Remove this tab");
        for (const CVMeasureMarkerType *type : CVMeasureMarkerType::addableTypes())
            if (name == type->title())
                return localized("Make this a %1").arg(type->title());
        return QAccessibleActionInterface::localizedActionDescription(name);
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        if (name == increaseAction() || name == decreaseAction()) {
            const double step = stepInPoints(m_ruler->measurementUnit());
            m_ruler->moveMarker(index(), marker().location() + (name == increaseAction() ? step : -step));
        } else if (name == deleteTitle()) {
            m_ruler->deleteMarker(index());
        } else {
            for (const CVMeasureMarkerType *type : CVMeasureMarkerType::addableTypes())
                if (name == type->title())
                    m_ruler->changeMarkerType(index(), type);
        }
        m_ruler->markers();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // Where it was when last heard: a gone child is told by that index.
    int heardIndex() const { return m_heardIndex; }

    // What the reader last heard of this marker; a reload tells the differences.
    void announceChanges()
    {
        // A marker gone (a deleted tab, no target) reads invalid when asked.
        if (!isValid())
            return;
        const QString name = text(QAccessible::Name);
        const double now = value();
        if (name != m_heardName)
            platform::announceNameChange(this, name);
        if (!m_heardValue || *m_heardValue != now)
            platform::announceValueChange(this, now);
        // A new unit says 0 as before, in other words.
        const QString description = text(QAccessible::Description);
        if (description != m_heardDescription)
            platform::announceDescriptionChange(this, description);
        remember();
    }

private:
    static QString deleteTitle() { return localized("Delete"); }
    const CVMeasureMarker &marker() const { return m_ruler->markers()[index()]; }
    double value() const
    {
        return pointsFromRangeStart(marker(), m_ruler->targetMeasureRange()) / m_ruler->measurementUnit()->pointsPerUnit();
    }
    void remember()
    {
        if (!isValid())
            return;
        m_heardName = text(QAccessible::Name);
        m_heardValue = value();
        m_heardDescription = text(QAccessible::Description);
        m_heardIndex = index();
    }

    QPointer<CVMeasureView> m_ruler;
    const CVMeasureMarkerType *m_indent;
    int m_tab;
    QString m_heardName;
    std::optional<double> m_heardValue;
    QString m_heardDescription;
    int m_heardIndex = -1;
};

// The ruler's own controls first, as Qt's events number them; then the markers in the ruler's order
// (indents, then tabs from left to right).
class RulerAccessible : public QAccessibleWidget {
public:
    explicit RulerAccessible(CVMeasureView *ruler) : QAccessibleWidget(ruler, QAccessible::Pane) {}
    ~RulerAccessible() override
    {
        for (const auto &[key, id] : m_elements)
            QAccessible::deleteAccessibleInterface(id);
    }

    CVMeasureView *ruler() const { return static_cast<CVMeasureView *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (text.isEmpty() && t == QAccessible::Name)
            return localized("Ruler");
        // What it edits, which the window shows only by where the keys or the last click were.
        if (text.isEmpty() && t == QAccessible::Description)
            return targetName();
        return text;
    }

    QString targetName() const
    {
        auto *widget = ruler()->target() ? qobject_cast<QWidget *>(ruler()->targetObject()) : nullptr;
        QAccessibleInterface *element = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        return element ? element->text(QAccessible::Name) : QString();
    }
    // A hidden ruler draws no markers, so a reader's walk meets none.
    int markerCount() const
    {
        return ruler()->isVisible() && ruler()->target() ? int(ruler()->markers().size()) : 0;
    }

    int childCount() const override { return QAccessibleWidget::childCount() + markerCount(); }

    QAccessibleInterface *child(int index) const override
    {
        const int controls = QAccessibleWidget::childCount();
        if (index < controls)
            return QAccessibleWidget::child(index);
        return marker(index - controls);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (auto *element = dynamic_cast<const MarkerAccessible *>(child)) {
            const int index = element->ruler() == ruler() ? element->index() : -1;
            return index < 0 ? -1 : QAccessibleWidget::childCount() + index;
        }
        return QAccessibleWidget::indexOfChild(child);
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPointF point = QPointF(ruler()->mapFromGlobal(QPoint(x, y))) / ruler()->pointScale();
        // The hit test reads the laid-out band; markerRects() lays it out first.
        const int index = ruler()->target() && !ruler()->markerRects().isEmpty() ? ruler()->hitMarkerIndex(point) : -1;
        return index >= 0 ? marker(index) : QAccessibleWidget::childAt(x, y);
    }

    QAccessibleInterface *focusChild() const override
    {
        return ruler()->hasFocus() && markerCount() > 0 ? marker(ruler()->keyMarkerIndex()) : QAccessibleWidget::focusChild();
    }

    void markersReloaded()
    {
        // Tabs are elements by their place among the tabs: a tab added is heard as
        // the last one come, a tab gone as the last one gone, and those between as moved.
        const int controls = QAccessibleWidget::childCount();
        int tabs = 0;
        std::vector<int> tabIndexes;
        if (markerCount() > 0) {
            const CVMeasureMarkerList &markers = ruler()->markers();
            for (int i = 0; i < markers.size(); ++i)
                if (markers[i].type()->addable())
                    tabIndexes.push_back(i);
            tabs = int(tabIndexes.size());
        }
        for (int tab = tabs; tab < m_heardTabs; ++tab) {
            const auto found = m_elements.find({nullptr, tab});
            auto *element = found == m_elements.end() ? nullptr
                                                      : static_cast<MarkerAccessible *>(QAccessible::accessibleInterface(found->second));
            if (element)
                platform::announceChildRemoved(this, found->second,
                                               element->heardIndex() < 0 ? -1 : controls + element->heardIndex());
        }
        for (const auto &[key, id] : m_elements)
            if (auto *element = static_cast<MarkerAccessible *>(QAccessible::accessibleInterface(id)))
                element->announceChanges();
        for (int tab = std::max(m_heardTabs, 0); m_heardTabs >= 0 && tab < tabs; ++tab)
            platform::announceChildAdded(this, marker(tabIndexes[size_t(tab)]));
        m_heardTabs = tabs;
        // A tab moved past another by the keys is another element now.
        if (ruler()->hasFocus())
            followKeys(false);
    }

    // The marker the keys move, heard focused; `again` after the ruler's own focus event.
    void followKeys(bool again)
    {
        QAccessibleInterface *element = markerCount() > 0 ? marker(ruler()->keyMarkerIndex()) : nullptr;
        const QAccessible::Id id = element ? QAccessible::uniqueId(element) : 0;
        if (!element || (!again && id == m_focusHeard))
            return;
        m_focusHeard = id;
        QAccessibleEvent event(element, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }

private:
    QAccessibleInterface *marker(int index) const
    {
        if (index < 0 || index >= markerCount())
            return nullptr;
        const CVMeasureMarkerList &markers = ruler()->markers();
        const CVMeasureMarkerType *type = markers[index].type();
        const CVMeasureMarkerType *indent = type->addable() ? nullptr : type;
        int tab = -1;
        if (!indent) {
            tab = 0;
            for (int i = 0; i < index; ++i)
                tab += markers[i].type()->addable() ? 1 : 0;
        }
        QAccessible::Id &id = m_elements[{indent, tab}];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new MarkerAccessible(ruler(), indent, tab));
        return QAccessible::accessibleInterface(id);
    }

    // Kept while the ruler lives, so an element a reader holds stays good.
    mutable std::map<std::pair<const CVMeasureMarkerType *, int>, QAccessible::Id> m_elements;
    // The tabs a reader could count at the last reload (-1 before any).
    int m_heardTabs = -1;
    QAccessible::Id m_focusHeard = 0;
};

QAccessibleInterface *rulerAccessible(const QString &, QObject *object)
{
    auto *ruler = qobject_cast<CVMeasureView *>(object);
    return ruler ? new RulerAccessible(ruler) : nullptr;
}

} // namespace

namespace CVMeasureViewAccessible {

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(rulerAccessible);
        return true;
    }();
    (void)installed;
}

void markersReloaded(CVMeasureView *ruler)
{
    if (!QAccessible::isActive() || !ruler || ruler->property("cvAnnouncePending").toBool())
        return;
    // After the reload's own layout: the values read from it.
    ruler->setProperty("cvAnnouncePending", true);
    QTimer::singleShot(0, ruler, [ruler] {
        ruler->setProperty("cvAnnouncePending", false);
        if (auto *element = dynamic_cast<RulerAccessible *>(QAccessible::queryAccessibleInterface(ruler)))
            element->markersReloaded();
    });
}

void keysCameFromTarget(CVMeasureView *ruler)
{
    if (!QAccessible::isActive() || !ruler)
        return;
    // After the marker's focus event: what is heard last is which text the markers belong to.
    QTimer::singleShot(0, ruler, [ruler] {
        auto *element = ruler->hasFocus() ? dynamic_cast<RulerAccessible *>(QAccessible::queryAccessibleInterface(ruler))
                                          : nullptr;
        const QString name = element ? element->targetName() : QString();
        if (!name.isEmpty())
            platform::announceMessage(element, localized("Ruler for %1").arg(name));
    });
}

void keyMarkerChanged(CVMeasureView *ruler)
{
    if (!QAccessible::isActive() || !ruler)
        return;
    // After Qt's own focus event for the ruler, which comes once the focus-in is handled.
    QTimer::singleShot(0, ruler, [ruler] {
        if (!ruler->hasFocus())
            return;
        if (auto *element = dynamic_cast<RulerAccessible *>(QAccessible::queryAccessibleInterface(ruler)))
            element->followKeys(true);
    });
}

} // namespace CVMeasureViewAccessible
