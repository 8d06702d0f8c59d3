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
#include <QLabel>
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
    for (const platform::Ref<VSStyle> &style : m_styles)
        style->removeListener(this);
    delete m_view.data();
}

void VSSectionedSimpleStyleInspector::styleDidChange(VSStyle *, const VSStyleChange &)
{
    m_redisplayLater.schedule();
}

void VSSectionedSimpleStyleInspector::inspectObjects(const VAInspectedObjects &objects)
{
    VSStyle::StyleList styles;
    for (VSStyle *style : objects.objectsOfClass<VSStyle>())
        styles.append(platform::Ref<VSStyle>(style));
    setInspectedStyles(styles);
}

void VSSectionedSimpleStyleInspector::setInspectedStyles(const VSStyle::StyleList &styles)
{
    VSStyle::StyleList filtered;
    QSet<const VSStyle *> seen; // a selection of every row inspects as many styles
    for (const platform::Ref<VSStyle> &style : styles) {
        VSStyle *edited = filterStyle(style.get());
        if (!edited || seen.contains(edited))
            continue;
        seen.insert(edited);
        filtered.append(platform::Ref<VSStyle>(edited));
    }
    for (const platform::Ref<VSStyle> &style : m_styles)
        style->removeListener(this);
    m_styles = filtered;
    for (const platform::Ref<VSStyle> &style : m_styles)
        style->addListener(this);
    needsRedisplay();
}

QWidget *VSSectionedSimpleStyleInspector::inspectorView()
{
    if (!m_view) {
        m_loading = true;
        auto *root = new QWidget;
        root->setObjectName(QStringLiteral("SectionedStyleInspector"));
        m_sectionsLayout = new QVBoxLayout(root);
        m_sectionsLayout->setContentsMargins(6, 4, 6, 4);
        m_sectionsLayout->setSpacing(4);
        m_view = root;
        loadView(root);
        awakeFromNib();
        addSections();
        m_sectionsLayout->addStretch(1);
        m_loading = false;
        needsRedisplay();
    }
    return m_view;
}

QVariant VSSectionedSimpleStyleInspector::valueForAttribute(const VSStyleAttribute *attribute) const
{
    return VSStyle::commonValueForAttributeStyles(attribute, m_styles);
}

void VSSectionedSimpleStyleInspector::setValueForAttribute(const QVariant &value, const VSStyleAttribute *attribute)
{
    if (!canChangeInspectedStyles()) {
        platform::beep();
        needsRedisplay();
        return;
    }
    // Held, so a change that drops a style from the inspection (a redisplay
    // on notification) cannot free one under the loop.
    const VSStyle::StyleList styles = m_styles;
    for (const platform::Ref<VSStyle> &style : styles)
        style->setValueForAttribute(value, attribute);
    needsRedisplay();
}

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
    return m_styles.isEmpty() ? nullptr : m_styles.first()->undoManager();
}

void VSSectionedSimpleStyleInspector::addSectionWithViewNameTooltipAttributes(
    QWidget *view, const QString &name, const QString &tooltip, const QList<const VSStyleAttribute *> &attributes)
{
    inspectorView();
    auto *heading = new QLabel(QStringLiteral("<b>%1</b>").arg(tooltip.toHtmlEscaped()), m_view);
    heading->setObjectName(name + QStringLiteral("Heading"));
    heading->setToolTip(tooltip);
    const int at = m_sectionsLayout->count() - (m_loading ? 0 : 1);
    m_sectionsLayout->insertWidget(at, heading);
    if (view) {
        view->setParent(m_view);
        m_sectionsLayout->insertWidget(at + 1, view);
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

QWidget *VSSectionedSimpleStyleInspector::createDefaultSettingIndicatorButtonForControlStyleAttributes(
    QWidget *control, const QList<const VSStyleAttribute *> &attributes)
{
    auto *button = new QToolButton(control ? control->parentWidget() : nullptr);
    button->setObjectName(QStringLiteral("defaultSettingIndicator"));
    button->setAutoRaise(true);
    button->setFixedSize(12, 12);
    button->setToolTip(tr("Set here; click to take the inherited value"));
    QObject::connect(button, &QToolButton::clicked, this, [this, attributes] { removeLocalValues(attributes); });
    m_indicators.append({control, button, attributes});
    return button;
}

bool VSSectionedSimpleStyleInspector::anyStyleDefinesLocally(const QList<const VSStyleAttribute *> &attributes) const
{
    for (const platform::Ref<VSStyle> &style : m_styles)
        for (const VSStyleAttribute *attribute : attributes)
            if (style->definesAttributeLocally(attribute))
                return true;
    return false;
}

void VSSectionedSimpleStyleInspector::removeLocalValues(const QList<const VSStyleAttribute *> &attributes)
{
    const VSStyle::StyleList styles = m_styles;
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
        checkbox->setTristate(!value.isValid() && !m_styles.isEmpty());
        checkbox->setCheckState(!value.isValid() && !m_styles.isEmpty() ? Qt::PartiallyChecked
                                : hasColor                             ? Qt::Checked
                                                                       : Qt::Unchecked);
        checkbox->setEnabled(!m_styles.isEmpty());
    }
    if (well) {
        if (hasColor)
            well->setColorValue(value);
        else
            well->setColor(defaultColor);
        well->setEnabled(hasColor);
    }
}

void VSSectionedSimpleStyleInspector::redisplayButtonGroupStyleAttribute(QButtonGroup *group,
                                                                         const VSStyleAttribute *attribute)
{
    if (!group)
        return;
    const QVariant value = valueForAttribute(attribute);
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
        group->setExclusive(false);
        for (QAbstractButton *b : group->buttons())
            b->setChecked(false);
        group->setExclusive(exclusive);
    }
    for (QAbstractButton *b : group->buttons())
        b->setEnabled(!m_styles.isEmpty());
}

void VSSectionedSimpleStyleInspector::redisplayButtonBoolStyleAttribute(QAbstractButton *button,
                                                                        const VSStyleAttribute *attribute)
{
    if (!button)
        return;
    const QVariant value = valueForAttribute(attribute);
    if (auto *box = qobject_cast<QCheckBox *>(button)) {
        box->setTristate(!value.isValid() && !m_styles.isEmpty());
        box->setCheckState(!value.isValid() && !m_styles.isEmpty() ? Qt::PartiallyChecked
                           : value.toBool()                        ? Qt::Checked
                                                                   : Qt::Unchecked);
    } else {
        button->setChecked(value.toBool());
    }
    button->setEnabled(!m_styles.isEmpty());
}

void VSSectionedSimpleStyleInspector::redisplayStepperNumberStyleAttribute(platform::Stepper *stepper,
                                                                           const VSStyleAttribute *attribute)
{
    if (!stepper)
        return;
    const QVariant value = valueForAttribute(attribute);
    if (value.isValid())
        stepper->setDoubleValue(value.toDouble());
    stepper->setEnabled(!m_styles.isEmpty());
}

void VSSectionedSimpleStyleInspector::redisplayTextFieldNumberStyleAttribute(platform::TextField *field,
                                                                             const VSStyleAttribute *attribute)
{
    if (!field)
        return;
    const QVariant value = valueForAttribute(attribute);
    if (value.isValid())
        field->setDoubleValue(value.toDouble());
    else
        field->setStringValue(QString());
    field->setEnabled(!m_styles.isEmpty());
}

void VSSectionedSimpleStyleInspector::needsRedisplay()
{
    if (m_view && !m_loading)
        redisplay();
}

void VSSectionedSimpleStyleInspector::redisplay()
{
    for (const Indicator &indicator : m_indicators) {
        if (!indicator.button)
            continue;
        const bool lit = anyStyleDefinesLocally(indicator.attributes);
        indicator.button->setText(lit ? QStringLiteral("\u25CF") : QString());
        indicator.button->setEnabled(lit);
    }
}
