/*
 * Edits many styles through one pane while putting off the making of styles that lists offer
 * unmade. inspect splits its input into m_styles, which are edited, and index lists in m_unmade,
 * whose values are read through m_readingStyles; setting a value or asking for the styles
 * themselves first makes the unmade ones. Controls read through valueForAttribute and write
 * through setValueForAttribute. Notifications from styles and lists schedule a later redisplay,
 * while a new inspection or an edit asks for one directly. Nothing is shown until inspectorView
 * has built the view.
 */
#include "Varn/StyleView/VSSectionedSimpleStyleInspector.h"

#include "Platform/AppKit/Beep.h"

#include "Platform/AppKit/Stepper.h"
#include "Platform/AppKit/TextField.h"
#include "Varn/AppKit/VAColorWell.h"
#include "Varn/Style/VSEnumStyleAttribute.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

VSSectionedSimpleStyleInspector::VSSectionedSimpleStyleInspector()
{
    m_redisplayLater.setFunction([this] { needsRedisplay(); });
}

VSSectionedSimpleStyleInspector::~VSSectionedSimpleStyleInspector()
{
    // m_listened holds references, so each style still exists when it is told. The list observers
    // capture this and therefore have to be removed before the pane goes.
    for (const platform::Ref<VSStyle> &style : m_listened)
        style->removeListener(this);
    for (const Unmade &unmade : m_unmade)
        unmade.list->removeObserver(unmade.observer);
    // A QPointer reads as null once its widget is destroyed, so a view already deleted by its Qt
    // parent is not deleted twice.
    delete m_view.data();
}

void VSSectionedSimpleStyleInspector::styleDidChange(VSStyle *, const VSStyleChange &)
{
    // Put off because the edit loops change styles one after another, and a redisplay inside a
    // notification could show values from halfway through.
    m_redisplayLater.schedule();
}

void VSSectionedSimpleStyleInspector::inspectObjects(const VAInspectedObjects &objects)
{
    VSStyle::StyleList styles;
    // Styles that belong to a list are passed on as lists, because fetching one through
    // objectAtIndex would make it.
    for (VSStyle *style : objects.objectsOfClassOutsideLists<VSStyle>())
        styles.append(platform::Ref<VSStyle>(style));
    inspect(styles, objects.objectListsOfClass<VSInspectedStyleList>());
}

void VSSectionedSimpleStyleInspector::setInspectedStyles(const VSStyle::StyleList &styles)
{
    inspect(styles, {});
}

// Explicit styles come first, then those of each list by index. Repeats are judged after
// filtering: if A and B both filter to P, m_styles holds P once.
void VSSectionedSimpleStyleInspector::inspect(const VSStyle::StyleList &styles, const QList<VSInspectedStyleList *> &lists)
{
    VSStyle::StyleList filtered;
    QSet<const VSStyle *> seen; // a selection of every row inspects as many styles
    auto keep = [&](VSStyle *style) {
        VSStyle *edited = filterStyle(style);
        if (!edited || seen.contains(edited))
            return;
        seen.insert(edited);
        filtered.append(platform::Ref<VSStyle>(edited));
    };
    for (const platform::Ref<VSStyle> &style : styles)
        keep(style.get());
    std::vector<Unmade> unmade;
    for (VSInspectedStyleList *list : lists) {
        // Where the pane does not edit a list's styles as they are, filterStyle needs the real
        // object, so every style is made here. Otherwise only the made ones are kept: in a list of
        // five with 1 and 3 made, indices becomes 0, 2, 4.
        const bool asTheyAre = editsUnmadeStylesOfList(*list);
        Unmade entry{platform::Ref<VSInspectedStyleList>(list), {}, 0};
        const qsizetype n = list->count();
        if (asTheyAre)
            entry.indices.reserve(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            if (!asTheyAre)
                keep(list->styleAtIndex(i));
            else if (VSStyle *made = list->madeStyleAtIndex(i))
                keep(made);
            else
                entry.indices.push_back(i);
        }
        // A list with nothing left unmade needs no entry, and so gets no observer.
        if (!entry.indices.empty())
            unmade.push_back(std::move(entry));
    }
    // m_styles has to be in place before setUnmade, which ends in refreshUnmade: that checks newly
    // made styles against m_styles and rebuilds the listeners from it.
    m_styles = filtered;
    setUnmade(std::move(unmade));
    needsRedisplay();
}

void VSSectionedSimpleStyleInspector::setUnmade(std::vector<Unmade> unmade)
{
    // The tokens live in the old entries, so the observers are removed before the vector is
    // replaced.
    for (const Unmade &entry : m_unmade)
        entry.list->removeObserver(entry.observer);
    m_unmade = std::move(unmade);
    // A list may call this often and in the middle of its own work, so it only marks the entries
    // stale and schedules; the rereading waits for the next read.
    for (Unmade &entry : m_unmade)
        entry.observer = entry.list->addObserver([this] {
            m_unmadeStale = true;
            m_redisplayLater.schedule();
        });
    m_unmadeStale = false;
    m_readingStyles.clear();
    refreshUnmade();
}

// Sorts each remembered index again. A style made since then goes through filterStyle to the end
// of m_styles; the others stay and add what they answer to the reading styles. With indices 2, 5,
// 7 and 5 now made, 2 and 7 remain.
void VSSectionedSimpleStyleInspector::refreshUnmade()
{
    m_unmadeStale = false;
    QSet<const VSStyle *> seen;
    for (const platform::Ref<VSStyle> &style : m_styles)
        seen.insert(style.get());
    QSet<const VSStyle *> readingSeen;
    VSStyle::StyleList reading;
    for (Unmade &entry : m_unmade) {
        std::vector<qsizetype> still;
        still.reserve(entry.indices.size());
        // Spares the set lookup for runs of equal answers: P, P, P, Q, P needs three lookups
        // instead of five, and the set still catches the later P. A null answer adds nothing to
        // read, but its index stays unmade.
        const VSStyle *last = nullptr; // neighbours mostly answer alike
        for (qsizetype i : entry.indices) {
            if (VSStyle *made = entry.list->madeStyleAtIndex(i)) {
                VSStyle *edited = filterStyle(made);
                if (edited && !seen.contains(edited)) {
                    seen.insert(edited);
                    m_styles.append(platform::Ref<VSStyle>(edited));
                }
                continue;
            }
            still.push_back(i);
            VSStyle *answers = entry.list->readingStyleAtIndex(i);
            if (!answers || answers == last)
                continue;
            last = answers;
            if (!readingSeen.contains(answers)) {
                readingSeen.insert(answers);
                reading.append(platform::Ref<VSStyle>(answers));
            }
        }
        entry.indices = std::move(still);
    }
    // Once all its styles are made a list is dropped, and its observer must be removed here, while
    // the entry still holds the token.
    std::erase_if(m_unmade, [](const Unmade &entry) {
        if (!entry.indices.empty())
            return false;
        entry.list->removeObserver(entry.observer);
        return true;
    });
    m_readingStyles = reading;
    listenToInspectedStyles();
}

// The const reading methods call this first, so they see a change the list reported even when the
// scheduled redisplay has not run yet.
void VSSectionedSimpleStyleInspector::refreshUnmadeIfStale() const
{
    // What is shown follows the styles: reading them settles what changed.
    if (m_unmadeStale)
        const_cast<VSSectionedSimpleStyleInspector *>(this)->refreshUnmade();
}

// Makes each remaining style and adds its filtered result to m_styles once. Afterwards m_unmade
// and m_readingStyles are empty, so values come from m_styles alone.
void VSSectionedSimpleStyleInspector::makeUnmadeStyles()
{
    if (m_unmade.empty())
        return;
    QSet<const VSStyle *> seen;
    for (const platform::Ref<VSStyle> &style : m_styles)
        seen.insert(style.get());
    std::vector<Unmade> unmade;
    // The entries are moved out and each observer removed before that list's styles are made, so a
    // notification caused by the making cannot mark the pane stale or reach entries being walked.
    unmade.swap(m_unmade);
    for (Unmade &entry : unmade) {
        entry.list->removeObserver(entry.observer);
        for (qsizetype i : entry.indices) {
            VSStyle *edited = filterStyle(entry.list->styleAtIndex(i));
            if (edited && !seen.contains(edited)) {
                seen.insert(edited);
                m_styles.append(platform::Ref<VSStyle>(edited));
            }
        }
    }
    m_unmadeStale = false;
    m_readingStyles.clear();
    listenToInspectedStyles();
}

void VSSectionedSimpleStyleInspector::listenToInspectedStyles()
{
    VSStyle::StyleList listened = m_styles;
    // An unmade style may answer with a style that is itself inspected; the check keeps it from
    // being listened to twice.
    for (const platform::Ref<VSStyle> &style : m_readingStyles)
        if (!listened.contains(style))
            listened.append(style);
    // Everything is unsubscribed before anything is subscribed, so a style in both the old and the
    // new set ends with one registration. The references in m_listened keep the old styles alive
    // until then.
    for (const platform::Ref<VSStyle> &style : m_listened)
        style->removeListener(this);
    m_listened = listened;
    for (const platform::Ref<VSStyle> &style : m_listened)
        style->addListener(this);
}

// The result refers to m_styles itself, which a later inspection or refresh changes. A caller that
// edits while looping needs its own copy, as setValueForAttribute takes.
const VSStyle::StyleList &VSSectionedSimpleStyleInspector::inspectedStyles() const
{
    // Asked for the styles themselves: those not made yet are made.
    const_cast<VSSectionedSimpleStyleInspector *>(this)->makeUnmadeStyles();
    return m_styles;
}

VSStyle::StyleList VSSectionedSimpleStyleInspector::stylesForReading() const
{
    refreshUnmadeIfStale();
    VSStyle::StyleList styles = m_styles;
    // A reading style can also be among the edited ones, and is then listed once.
    for (const platform::Ref<VSStyle> &style : m_readingStyles)
        if (!styles.contains(style))
            styles.append(style);
    return styles;
}

QWidget *VSSectionedSimpleStyleInspector::inspectorView()
{
    if (!m_view) {
        // Blocks needsRedisplay during the build, when redisplay could meet controls that do not
        // exist yet.
        m_loading = true;
        auto *root = new QWidget;
        root->setObjectName(QStringLiteral("SectionedStyleInspector"));
        m_sectionsLayout = new QVBoxLayout(root);
        m_sectionsLayout->setContentsMargins(6, 4, 6, 4);
        m_sectionsLayout->setSpacing(4);
        // Set before the hooks run, because adding a section calls inspectorView again; with
        // m_view still null that call would start a second build.
        m_view = root;
        loadView(root);
        awakeFromNib();
        addSections();
        // The stretch takes the spare height so the sections stay at the top. It has to remain the
        // last item, since sections added later are placed by counting back over it.
        m_sectionsLayout->addStretch(1);
        m_loading = false;
        needsRedisplay();
    }
    return m_view;
}

// Joins two shared values, that of the made styles and that of the reading styles. Both groups at
// 12 give 12; 12 against 14 gives an invalid value, as does a disagreement within either group.
QVariant VSSectionedSimpleStyleInspector::valueForAttribute(const VSStyleAttribute *attribute) const
{
    refreshUnmadeIfStale();
    if (m_readingStyles.isEmpty())
        return VSStyle::commonValueForAttributeStyles(attribute, m_styles);
    const QVariant made = VSStyle::commonValueForAttributeStyles(attribute, m_styles);
    const QVariant unmade = VSStyle::commonValueForAttributeStyles(attribute, m_readingStyles);
    // With no made styles the unmade value stands alone; comparing it with the invalid value of an
    // empty group would look like a difference.
    if (m_styles.isEmpty() || !unmade.isValid())
        return unmade;
    return made.isValid() && attribute->valuesEqual(made, unmade) ? made : QVariant();
}

void VSSectionedSimpleStyleInspector::setValueForAttribute(const QVariant &value, const VSStyleAttribute *attribute)
{
    if (!canChangeInspectedStyles()) {
        platform::beep();
        // The control may already show the refused entry, so the actual values are put back.
        needsRedisplay();
        return;
    }
    // Comes after the permission check, so a refused change makes no styles.
    makeUnmadeStyles();
    // Held, so a change that drops a style from the inspection (a redisplay
    // on notification) cannot free one under the loop.
    const VSStyle::StyleList styles = m_styles;
    for (const platform::Ref<VSStyle> &style : styles)
        style->setValueForAttribute(value, attribute);
    needsRedisplay();
}

// A null control, or one that is neither a text field nor a stepper, fails both casts and changes
// nothing.
void VSSectionedSimpleStyleInspector::setNumberStyleAttributeFromControl(const VSStyleAttribute *attribute,
                                                                         QObject *control)
{
    double value = 0;
    if (auto *field = qobject_cast<platform::TextField *>(control))
        value = field->doubleValue();
    else if (auto *stepper = qobject_cast<platform::Stepper *>(control))
        value = stepper->doubleValue();
    else
        return;
    setValueForAttribute(value, attribute);
}

void VSSectionedSimpleStyleInspector::setBoolStyleAttributeFromButton(const VSStyleAttribute *attribute,
                                                                      QAbstractButton *button)
{
    if (!button)
        return;
    // isChecked() is also true for a partly checked box, so without this test the mixed state
    // would be written as true to every style.
    if (auto *box = qobject_cast<QCheckBox *>(button); box && box->checkState() == Qt::PartiallyChecked)
        return;
    setValueForAttribute(button->isChecked(), attribute);
}

void VSSectionedSimpleStyleInspector::setEnumStyleAttributeFromButtonGroup(const VSStyleAttribute *attribute,
                                                                           QButtonGroup *group)
{
    if (!group || group->checkedId() == -1)
        return;
    QVariant value = group->checkedId();
    // An enumeration attribute takes the name that belongs to the checked id; other kinds take the
    // id as an integer. The cast relies on this kind being used by VSEnumStyleAttribute.
    if (attribute->kind() == VSStyleAttribute::Kind::Enumeration)
        value = static_cast<const VSEnumStyleAttribute *>(attribute)->nameForEnumValue(group->checkedId());
    setValueForAttribute(value, attribute);
}

void VSSectionedSimpleStyleInspector::setStyleAttributeFromColorWell(const VSStyleAttribute *attribute,
                                                                     VAColorWell *well)
{
    if (well)
        setValueForAttribute(well->colorValue(), attribute); // a pattern stays one
}

platform::UndoManager *VSSectionedSimpleStyleInspector::undoManager() const
{
    // An unmade style takes the context of what it answers.
    if (m_styles.isEmpty())
        return m_readingStyles.isEmpty() ? nullptr : m_readingStyles.first()->undoManager();
    return m_styles.first()->undoManager();
}

void VSSectionedSimpleStyleInspector::addSectionWithViewNameTooltipAttributes(
    QWidget *view, const QString &name, const QString &tooltip, const QList<const VSStyleAttribute *> &attributes)
{
    // Called for its effect: it builds the root view and the layout if they do not exist yet.
    // During loading it returns at once.
    inspectorView();
    auto *heading = new QLabel(QStringLiteral("<b>%1</b>").arg(tooltip.toHtmlEscaped()), m_view);
    heading->setObjectName(name + QStringLiteral("Heading"));
    // No tip: the heading draws those words already, and a reader read them twice, as its description too.
    const int at = m_sectionsLayout->count() - (m_loading ? 0 : 1);
    // While loading there is no stretch yet and the heading goes at the end. Later it goes before
    // the stretch: with four widgets and the stretch, count is 5 and at is 4.
    m_sectionsLayout->insertWidget(at, heading);
    if (view) {
        view->setParent(m_view);
        m_sectionsLayout->insertWidget(at + 1, view);
        // Qt hides a widget when its parent is changed, so it has to be shown again.
        view->show();
    }
    m_sections.append({view, name, attributes});
}

QString VSSectionedSimpleStyleInspector::sectionName(int index) const
{
    return index >= 0 && index < m_sections.size() ? m_sections[index].name : QString();
}

QList<const VSStyleAttribute *> VSSectionedSimpleStyleInspector::sectionAttributes(int index) const
{
    return index >= 0 && index < m_sections.size() ? m_sections[index].attributes
                                                   : QList<const VSStyleAttribute *>();
}

namespace {

// The words that label a control: its own text, its label, or the text in its grid row.
QString labelOfControl(QWidget *control)
{
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    QWidget *parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return QString();
    // A buddy names its control outright, so it is preferred to a guess from the grid row.
    for (QLabel *label : parent->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == control)
            return label->text();
    auto *grid = qobject_cast<QGridLayout *>(parent->layout());
    const int index = grid ? grid->indexOf(control) : -1;
    if (index < 0)
        return QString();
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    // The search starts at column 0, so the leftmost text in the row wins. It does not stop at the
    // control, so a label to its right serves when there is none to its left.
    for (int c = 0; c < grid->columnCount(); ++c) {
        QLayoutItem *item = grid->itemAtPosition(row, c);
        QWidget *widget = item ? item->widget() : nullptr;
        if (auto *label = qobject_cast<QLabel *>(widget))
            return label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
            return button->text();
    }
    return QString();
}

// The lit dot is a Tab stop: an auto-raised tool button draws no focus of its own, so a keyboard user
// could not see that the keys were on it.
class IndicatorButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QToolButton::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen width, 1.5 / 2 = 0.75, which keeps the whole stroke inside the
        // widget: at 12 by 12 the outline runs from 0.75 to 11.25.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    }
};

} // namespace

QWidget *VSSectionedSimpleStyleInspector::createDefaultSettingIndicatorButtonForControlStyleAttributes(
    QWidget *control, const QList<const VSStyleAttribute *> &attributes)
{
    auto *button = new IndicatorButton(control ? control->parentWidget() : nullptr);
    button->setObjectName(QStringLiteral("defaultSettingIndicator"));
    button->setAutoRaise(true);
    button->setFixedSize(12, 12);
    button->setToolTip(tr("Set here; click to take the inherited value"));
    // Unlit it draws nothing, so it is hidden (from readers and Tab too); its column keeps its width.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    button->hide();
    // Tab reaches it right after its control (a stepper's field), not after the whole pane.
    QWidget *after = control && control->focusPolicy() == Qt::NoFocus ? control->previousInFocusChain() : control;
    if (after && after != button)
        QWidget::setTabOrder(after, button);
    // A screen reader needs a name, and which value it takes back: the control's own label.
    QString what = labelOfControl(control);
    // The mnemonic sign and a closing colon are not meant to be read out: "&Blur:" becomes "Blur",
    // and the name "Take Inherited Blur".
    what.remove(QLatin1Char('&'));
    what = what.trimmed();
    if (what.endsWith(QLatin1Char(':')))
        what.chop(1);
    button->setAccessibleName(what.isEmpty() ? tr("Take Inherited Value") : tr("Take Inherited %1").arg(what));
    // The attributes are captured by value because the caller's list may be gone by the time of a
    // click. With this as context, the connection ends with the pane.
    QObject::connect(button, &QToolButton::clicked, this, [this, attributes] { removeLocalValues(attributes); });
    m_indicators.append({control, button, attributes});
    return button;
}

bool VSSectionedSimpleStyleInspector::anyStyleDefinesLocally(const QList<const VSStyleAttribute *> &attributes) const
{
    // An unmade style holds nothing of its own.
    refreshUnmadeIfStale();
    // One attribute set in one style is enough, so the indicator is lit even when the other styles
    // all inherit.
    for (const platform::Ref<VSStyle> &style : m_styles)
        for (const VSStyleAttribute *attribute : attributes)
            if (style->definesAttributeLocally(attribute))
                return true;
    return false;
}

void VSSectionedSimpleStyleInspector::removeLocalValues(const QList<const VSStyleAttribute *> &attributes)
{
    if (!canChangeInspectedStyles()) {
        platform::beep();
        needsRedisplay();
        return;
    }
    // Only made styles hold values of their own.
    refreshUnmadeIfStale();
    // Copied for the same reason as in setValueForAttribute. Unlike there, the unmade styles are
    // left unmade, as they have nothing to remove.
    const VSStyle::StyleList styles = m_styles;
    // An invalid QVariant stands for no value of the style's own, so the inherited one applies
    // again.
    for (const platform::Ref<VSStyle> &style : styles)
        for (const VSStyleAttribute *attribute : attributes)
            style->setValueForAttribute(QVariant(), attribute);
    needsRedisplay();
}

bool VSSectionedSimpleStyleInspector::indicatorIsLitForControl(QWidget *control) const
{
    for (const Indicator &indicator : m_indicators)
        if (indicator.control == control)
            return anyStyleDefinesLocally(indicator.attributes);
    return false;
}

void VSSectionedSimpleStyleInspector::redisplayColorWellColorStyleAttributeCheckboxDefaultColor(
    VAColorWell *well, const VSStyleAttribute *attribute, QCheckBox *checkbox, const QColor &defaultColor)
{
    const QVariant value = valueForAttribute(attribute);
    const QColor color = value.value<QColor>();
    // A clear colour is the attribute's "none".
    const bool hasColor = value.isValid() && color.isValid() && color.alpha() != 0;
    if (checkbox) {
        checkbox->setTristate(!value.isValid() && hasInspectedStyles());
        // Differing colours show as partly checked, a shared visible colour as checked, and a
        // clear colour or an empty inspection as unchecked.
        checkbox->setCheckState(!value.isValid() && hasInspectedStyles() ? Qt::PartiallyChecked
                                : hasColor                               ? Qt::Checked
                                                                         : Qt::Unchecked);
        checkbox->setEnabled(hasInspectedStyles());
    }
    if (well) {
        // The whole value is passed on, not the QColor taken from it, so that a pattern is not
        // flattened to a plain colour.
        if (hasColor)
            well->setColorValue(value);
        else
            well->setColor(defaultColor);
        // Without a shared visible colour the well shows the default and cannot be used.
        well->setEnabled(hasColor);
    }
}

void VSSectionedSimpleStyleInspector::redisplayButtonGroupStyleAttribute(QButtonGroup *group,
                                                                         const VSStyleAttribute *attribute)
{
    if (!group)
        return;
    const QVariant value = valueForAttribute(attribute);
    // -1 is QButtonGroup's id for no button, so without a shared value the lookup below finds none
    // and all the buttons are unchecked. An id that no button carries ends the same way.
    int id = -1;
    if (value.isValid())
        id = attribute->kind() == VSStyleAttribute::Kind::Enumeration
                 ? static_cast<const VSEnumStyleAttribute *>(attribute)->enumValueForValue(value)
                 : value.toInt();
    QAbstractButton *button = group->button(id);
    if (button) {
        button->setChecked(true);
    } else {
        // Differing values: no radio shows.
        const bool exclusive = group->exclusive();
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for the loop and then put back as it was.
        group->setExclusive(false);
        for (QAbstractButton *b : group->buttons())
            b->setChecked(false);
        group->setExclusive(exclusive);
    }
    for (QAbstractButton *b : group->buttons())
        b->setEnabled(hasInspectedStyles());
}

void VSSectionedSimpleStyleInspector::redisplayButtonBoolStyleAttribute(QAbstractButton *button,
                                                                        const VSStyleAttribute *attribute)
{
    if (!button)
        return;
    const QVariant value = valueForAttribute(attribute);
    if (auto *box = qobject_cast<QCheckBox *>(button)) {
        // The third state is allowed only while values differ; with a shared value a click moves
        // between checked and unchecked alone.
        box->setTristate(!value.isValid() && hasInspectedStyles());
        box->setCheckState(!value.isValid() && hasInspectedStyles() ? Qt::PartiallyChecked
                           : value.toBool()                         ? Qt::Checked
                                                                    : Qt::Unchecked);
    } else {
        // Other buttons have no mixed state: an invalid value converts to false, so differing
        // values look the same as off.
        button->setChecked(value.toBool());
    }
    button->setEnabled(hasInspectedStyles());
}

void VSSectionedSimpleStyleInspector::redisplayStepperNumberStyleAttribute(platform::Stepper *stepper,
                                                                           const VSStyleAttribute *attribute)
{
    if (!stepper)
        return;
    const QVariant value = valueForAttribute(attribute);
    // When the values differ the stepper keeps its previous number, while the text field is
    // emptied.
    if (value.isValid())
        stepper->setDoubleValue(value.toDouble());
    stepper->setEnabled(hasInspectedStyles());
}

void VSSectionedSimpleStyleInspector::redisplayTextFieldNumberStyleAttribute(platform::TextField *field,
                                                                             const VSStyleAttribute *attribute)
{
    if (!field)
        return;
    const QVariant value = valueForAttribute(attribute);
    // An old number left in the field could be taken for a shared value, so differing values empty
    // it.
    if (value.isValid())
        field->setDoubleValue(value.toDouble());
    else
        field->setStringValue(QString());
    field->setEnabled(hasInspectedStyles());
}

void VSSectionedSimpleStyleInspector::needsRedisplay()
{
    // Calls made before the view is ready can be dropped, because inspectorView asks for a
    // redisplay once loading is done.
    if (m_view && !m_loading)
        redisplay();
}

// Only the indicators are updated here, so an override that shows its own controls has to call
// this one too or the dots no longer follow the styles.
void VSSectionedSimpleStyleInspector::redisplay()
{
    for (const Indicator &indicator : m_indicators) {
        // The pointer is null once the button has been destroyed along with its parent widget.
        if (!indicator.button)
            continue;
        const bool lit = anyStyleDefinesLocally(indicator.attributes);
        indicator.button->setText(lit ? QStringLiteral("\u25CF") : QString());
        indicator.button->setEnabled(lit);
        indicator.button->setVisible(lit);
        indicator.button->setToolTip(tr("Set here; click to take the inherited value"));
    }
}
