/*
 * Shows and edits the row attributes of the inspected styles in three sections: numbering, spacing
 * and advanced. The controls send named actions through performAction, the constructor's table
 * leads each name to a change method, and that method writes the attribute through the base class
 * and then names the undo step. Values travel the other way in redisplay, which also shows where
 * the styles disagree. filterStyle decides which styles the pane takes. loadView has to run before
 * awakeFromNib and addSections, as both use its widgets.
 */
#include "Interface/Inspectors/CVItemStyleInspector.h"

#include "Extensions/UndoManagerExtensions.h"
#include "Interface/Inspectors/CVSelectedRowStyles.h"
#include "Model/CVHeading.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVColumn.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Stepper.h"
#include "Platform/AppKit/TextField.h"
#include "Platform/AppKit/UserInterfaceItem.h"
#include "Platform/Foundation/Localization.h"
#include "Varn/AppKit/VAColorWell.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSKeyEquivalent.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNumberStyleAttribute.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QRadioButton>

#include <algorithm>

namespace {

// Stands in the prefix and suffix fields while the styles differ. redisplay writes it and
// headingTextChanged compares against it, both through tr, so the two must keep using this one
// constant; otherwise the marker itself would be stored as heading text.
const char *const kMultiple = "<Multiple>";

} // namespace

CVItemStyleInspector::CVItemStyleInspector()
{
    // Done in the constructor, so the attributes are registered before loadView asks for their
    // ranges or redisplay for their values.
    CVItemStyleAttributes::registerStyleAttributes();
    // Pairs action names with the methods that carry them out. The names must match the strings
    // loadView passes to performAction, colon included. They are matched at run time, so the
    // compiler won't notice a misspelled one.
    const struct {
        const char *action;
        void (CVItemStyleInspector::*method)(QObject *);
    } actions[] = {
        {"changeHeadingType:", &CVItemStyleInspector::changeHeadingType},
        {"changeHeadingCase:", &CVItemStyleInspector::changeHeadingCase},
        {"changeHeadingPrefix:", &CVItemStyleInspector::changeHeadingPrefix},
        {"changeHeadingSuffix:", &CVItemStyleInspector::changeHeadingSuffix},
        {"changeItemChildIndentation:", &CVItemStyleInspector::changeItemChildIndentation},
        {"changePreItemSpace:", &CVItemStyleInspector::changePreItemSpace},
        {"changePostItemSpace:", &CVItemStyleInspector::changePostItemSpace},
        {"changeItemToNoteSpace:", &CVItemStyleInspector::changeItemToNoteSpace},
        {"changeItemPreChildrenSpace:", &CVItemStyleInspector::changeItemPreChildrenSpace},
        {"changeGutterColorCheckbox:", &CVItemStyleInspector::changeGutterColorCheckbox},
        {"changeGutterColor:", &CVItemStyleInspector::changeGutterColor},
        {"changeHandleDisplay:", &CVItemStyleInspector::changeHandleDisplay},
        {"changeAllowChildrenSorting:", &CVItemStyleInspector::changeAllowChildrenSorting},
        {"changeForcePageBreak:", &CVItemStyleInspector::changeForcePageBreak},
    };
    for (const auto &a : actions) {
        // Copied so that the handler holds the method pointer itself. A reference to the table
        // entry would dangle, because the table is local and gone once the constructor returns.
        auto method = a.method;
        addActionHandler(QString::fromLatin1(a.action), [this, method](QObject *sender) { (this->*method)(sender); });
    }
}

CVItemStyleInspector::~CVItemStyleInspector() = default;

QString CVItemStyleInspector::inspectorName() const { return platform::tr("Row"); }

QString CVItemStyleInspector::keyEquivalent() const
{
    // The key code is turned into a character first. When that gives an empty string, "2" is used,
    // so the pane keeps a key to go with the Command modifier.
    const QString key = keyEquivalentForVirtualKeyCode(19);
    return key.isEmpty() ? QStringLiteral("2") : key;
}

unsigned CVItemStyleInspector::keyEquivalentModifierMask() const { return platform::CommandKeyMask; }

// Builds one line of the spacing section and hands both controls back through the reference
// parameters, which fill the caller's members. Stepper and field send the same action, each with
// itself as sender, and setSpacingFromControl tells them apart by type. Columns 1 to 3 are used
// here; column 0 stays free for the indicator that addSections puts there.
QWidget *CVItemStyleInspector::spacingRow(QWidget *parent, QGridLayout *grid, int row, const QString &label,
                                          platform::Stepper *&stepper, platform::TextField *&field,
                                          const char *action, const VSStyleAttribute *attribute)
{
    auto *title = new QLabel(label, parent);
    grid->addWidget(title, row, 1);
    field = new platform::TextField(parent);
    // The label names the field to a screen reader.
    title->setBuddy(field);
    field->setFixedWidth(56);
    field->setAlignment(Qt::AlignRight);
    stepper = new platform::Stepper(parent);
    // The field takes the keys; a reader walking the window finds the stepper named after it too.
    QString name = label;
    // The colon belongs to the visible label only: "Before row:" gives the stepper the name
    // "Before row".
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    stepper->setAccessibleName(name);
    // The stepper goes as far as the style does, no further.
    const VSValueRange range = spacingRange(attribute);
    stepper->setMinValue(range.location);
    stepper->setMaxValue(range.end());
    stepper->setIncrement(1);
    stepper->setTarget(this);
    stepper->setAction(QString::fromLatin1(action));
    const QString actionName = QString::fromLatin1(action);
    platform::TextField *f = field;
    QObject::connect(field, &QLineEdit::editingFinished, this, [this, f, actionName] {
        // editingFinished comes on Return and again when the focus leaves. QLineEdit sets the
        // modified flag only for edits by the user, so tabbing through a field writes nothing. The
        // flag is cleared before the action runs, so Return followed by leaving the field sends
        // one action, not two.
        if (f->isModified()) {
            f->setModified(false);
            performAction(actionName, f);
        }
    });
    grid->addWidget(field, row, 2);
    grid->addWidget(stepper, row, 3);
    return field;
}

void CVItemStyleInspector::loadView(QWidget *root)
{
    // Numbering.
    m_numberingView = new QWidget(root);
    auto *numbering = new QGridLayout(m_numberingView);
    numbering->setContentsMargins(0, 0, 0, 0);
    m_headingType = new QComboBox(m_numberingView);
    m_headingType->setObjectName(QStringLiteral("headingTypePopUpButton"));
    // activated is emitted for a choice by the user, not for setCurrentIndex, so redisplay can
    // select an entry without writing it back to the styles. The check boxes use clicked and the
    // radio buttons idClicked for the same reason.
    QObject::connect(m_headingType, qOverload<int>(&QComboBox::activated), this,
                     [this] { performAction(QStringLiteral("changeHeadingType:"), m_headingType); });
    m_lowercase = new QCheckBox(platform::tr("Lowercase"), m_numberingView);
    QObject::connect(m_lowercase, &QCheckBox::clicked, this,
                     [this] { performAction(QStringLiteral("changeHeadingCase:"), m_lowercase); });
    m_prefix = new platform::TextField(m_numberingView);
    m_suffix = new platform::TextField(m_numberingView);
    // Unlike the spacing fields, these two send their action even when nothing was typed.
    // headingTextChanged sorts out the idle calls later.
    QObject::connect(m_prefix, &QLineEdit::editingFinished, this,
                     [this] { performAction(QStringLiteral("changeHeadingPrefix:"), m_prefix); });
    QObject::connect(m_suffix, &QLineEdit::editingFinished, this,
                     [this] { performAction(QStringLiteral("changeHeadingSuffix:"), m_suffix); });
    // Each label names its control to a screen reader.
    auto labelFor = [this](const QString &text, QWidget *control) {
        auto *label = new QLabel(text, m_numberingView);
        label->setBuddy(control);
        return label;
    };
    numbering->addWidget(labelFor(platform::tr("Type:"), m_headingType), 0, 1);
    numbering->addWidget(m_headingType, 0, 2, 1, 2);
    numbering->addWidget(m_lowercase, 1, 2, 1, 2);
    numbering->addWidget(labelFor(platform::tr("Prefix:"), m_prefix), 2, 1);
    numbering->addWidget(m_prefix, 2, 2);
    numbering->addWidget(labelFor(platform::tr("Suffix:"), m_suffix), 3, 1);
    numbering->addWidget(m_suffix, 3, 2);
    numbering->setColumnStretch(2, 1);

    // Spacing.
    m_spacingView = new QWidget(root);
    auto *spacing = new QGridLayout(m_spacingView);
    spacing->setContentsMargins(0, 0, 0, 0);
    spacingRow(m_spacingView, spacing, 0, platform::tr("Child indentation:"), m_childIndentStepper, m_childIndentField,
               "changeItemChildIndentation:", CVItemChildIndentationStyleAttribute);
    spacingRow(m_spacingView, spacing, 1, platform::tr("Before row:"), m_preItemStepper, m_preItemField,
               "changePreItemSpace:", CVPreItemSpaceStyleAttribute);
    spacingRow(m_spacingView, spacing, 2, platform::tr("After row:"), m_postItemStepper, m_postItemField,
               "changePostItemSpace:", CVPostItemSpaceStyleAttribute);
    spacingRow(m_spacingView, spacing, 3, platform::tr("Row to note:"), m_noteSpaceStepper, m_noteSpaceField,
               "changeItemToNoteSpace:", CVItemToNoteSpaceStyleAttribute);
    spacingRow(m_spacingView, spacing, 4, platform::tr("Row to children:"), m_preChildrenStepper, m_preChildrenField,
               "changeItemPreChildrenSpace:", CVItemPreChildrenSpaceStyleAttribute);
    spacing->setColumnStretch(1, 1);

    // Advanced.
    m_advancedView = new QWidget(root);
    auto *advanced = new QGridLayout(m_advancedView);
    advanced->setContentsMargins(0, 0, 0, 0);
    m_gutterCheckbox = new QCheckBox(platform::tr("Gutter color"), m_advancedView);
    QObject::connect(m_gutterCheckbox, &QCheckBox::clicked, this,
                     [this] { performAction(QStringLiteral("changeGutterColorCheckbox:"), m_gutterCheckbox); });
    m_gutterWell = VAColorWell::create(m_advancedView);
    m_gutterWell->setFixedSize(44, 20);
    m_gutterWell->setAccessibleName(m_gutterCheckbox->text());
    // More than a starting look: awakeFromNib reads this color back as the default gutter color.
    // It is set before colorChanged is connected, so it can't reach the change action and write to
    // a style.
    m_gutterWell->setColor(QColor(226, 232, 244));
    QObject::connect(m_gutterWell, &VAColorWell::colorChanged, this,
                     [this] { performAction(QStringLiteral("changeGutterColor:"), m_gutterWell); });
    m_handleLabel = new QLabel(platform::tr("Show handle:"), m_advancedView);
    m_handleMatrix = new QButtonGroup(m_advancedView);
    auto *handles = new QHBoxLayout;
    const char *const handleTitles[] = {"Always", "Never", "On hover"};
    // The loop counter becomes the button id: 0 for Always, 1 for Never, 2 for On hover. The enum
    // helpers work from this group when they read and write the attribute, so reordering the
    // titles would change what each choice stores.
    for (int tag = 0; tag < 3; ++tag) {
        auto *radio = new QRadioButton(platform::tr(handleTitles[tag]), m_advancedView);
        // "Always" alone says nothing of what it is for: a reader hears the label above the choices too.
        radio->setAccessibleDescription(platform::tr("Show handle"));
        m_handleMatrix->addButton(radio, tag);
        handles->addWidget(radio);
    }
    QObject::connect(m_handleMatrix, &QButtonGroup::idClicked, this,
                     [this] { performAction(QStringLiteral("changeHandleDisplay:"), m_handleMatrix); });
    m_allowSorting = new QCheckBox(platform::tr("Allow sorting of children"), m_advancedView);
    QObject::connect(m_allowSorting, &QCheckBox::clicked, this,
                     [this] { performAction(QStringLiteral("changeAllowChildrenSorting:"), m_allowSorting); });
    m_pageBreak = new QCheckBox(platform::tr("Page break before row"), m_advancedView);
    QObject::connect(m_pageBreak, &QCheckBox::clicked, this,
                     [this] { performAction(QStringLiteral("changeForcePageBreak:"), m_pageBreak); });
    advanced->addWidget(m_gutterCheckbox, 0, 1);
    advanced->addWidget(m_gutterWell, 0, 2, Qt::AlignLeft);
    advanced->addWidget(m_handleLabel, 1, 1);
    // The row of radio buttons was made without a parent; adding it to the grid hands over its
    // ownership.
    advanced->addLayout(handles, 2, 1, 1, 2);
    advanced->addWidget(m_allowSorting, 3, 1, 1, 2);
    advanced->addWidget(m_pageBreak, 4, 1, 1, 2);
    advanced->setColumnStretch(2, 1);
}

void CVItemStyleInspector::awakeFromNib()
{
    // Maps the name the user sees to the class name kept in the styles. Keys are unique, so of two
    // headings with the same localized name the later one wins and the menu shows a single entry.
    QMap<QString, QString> classesByLocalizedName;
    for (const CVHeading *heading : CVHeading::headingClasses())
        classesByLocalizedName.insert(heading->localizedName(), heading->name());
    QStringList names = classesByLocalizedName.keys();
    // Compares by character code, not by the rules of a language, so capitals come before small
    // letters: "Zeta" would stand before "alpha".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    const QString none = CVHeading::shared()->localizedName();
    // The shared heading's entry goes first whatever its letter. Removing it before the insert
    // keeps it from appearing twice when headingClasses lists it as well.
    names.removeAll(none);
    names.insert(0, none);
    // Written last, so this name leads to the shared heading's class even if another heading has
    // the same localized name.
    classesByLocalizedName.insert(none, CVHeading::shared()->name());
    m_headingType->clear();
    // The class name travels as the entry's data. redisplay finds an entry by it and
    // changeHeadingType stores it, so the visible text can be translated freely.
    for (const QString &name : names)
        m_headingType->addItem(name, classesByLocalizedName.value(name));
    // Has to be read before the first redisplay with styles, which may put a style's own color
    // into the well.
    m_defaultGutterColor = m_gutterWell->color();
}

void CVItemStyleInspector::addSections()
{
    // Creates the indicator for a control and puts it at the start of the control's grid row. The
    // suffix field sits in row 3, column 2, so its indicator goes to row 3, column 0. The control
    // must be a direct item of its parent's grid: otherwise indexOf gives -1 and the indicator
    // isn't placed.
    auto place = [this](QWidget *control, const QList<const VSStyleAttribute *> &attributes) {
        QWidget *indicator = createDefaultSettingIndicatorButtonForControlStyleAttributes(control, attributes);
        // The indicator goes in the first column of the control's row.
        auto *grid = qobject_cast<QGridLayout *>(control->parentWidget()->layout());
        int index = grid ? grid->indexOf(control) : -1;
        if (index >= 0) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            grid->addWidget(indicator, row, 0);
        }
    };
    const VSStyleAttribute *type = CVHeadingTypeStyleAttribute, *lower = CVHeadingLowerCaseStyleAttribute,
                           *prefix = CVHeadingPrefixStyleAttribute, *suffix = CVHeadingSuffixStyleAttribute;
    addSectionWithViewNameTooltipAttributes(m_numberingView, QStringLiteral("Numbering"), platform::tr("Numbering"),
                                            {type, lower, prefix, suffix});
    place(m_headingType, {type});
    place(m_lowercase, {lower});
    place(m_prefix, {prefix});
    place(m_suffix, {suffix});

    const VSStyleAttribute *indent = CVItemChildIndentationStyleAttribute, *pre = CVPreItemSpaceStyleAttribute,
                           *post = CVPostItemSpaceStyleAttribute, *note = CVItemToNoteSpaceStyleAttribute,
                           *children = CVItemPreChildrenSpaceStyleAttribute;
    addSectionWithViewNameTooltipAttributes(m_spacingView, QStringLiteral("Spacing"), platform::tr("Spacing"),
                                            {indent, pre, post, note, children});
    // The stepper carries the indicator, placed in the row's first column.
    const std::pair<platform::Stepper *, const VSStyleAttribute *> steppers[] = {
        {m_childIndentStepper, indent}, {m_preItemStepper, pre}, {m_postItemStepper, post},
        {m_noteSpaceStepper, note},     {m_preChildrenStepper, children}};
    for (const auto &[stepper, attribute] : steppers)
        place(stepper, {attribute});

    const VSStyleAttribute *handle = CVItemHandleDrawingModeAttribute, *gutter = CVItemGutterColorStyleAttribute,
                           *sorting = CVAllowChildSortingStyleAttribute, *pageBreak = CVItemForcePageBreakStyleAttribute;
    addSectionWithViewNameTooltipAttributes(m_advancedView, QStringLiteral("Advanced"), platform::tr("Advanced"),
                                            {handle, gutter, sorting, pageBreak});
    place(m_gutterWell, {gutter});
    // The label stands in for the radio buttons, which sit in a nested layout where the grid's
    // indexOf wouldn't find them.
    place(m_handleLabel, {handle});
    place(m_allowSorting, {sorting});
    place(m_pageBreak, {pageBreak});
}

void CVItemStyleInspector::redisplay()
{
    VSSectionedSimpleStyleInspector::redisplay();
    // A redisplay may come before loadView has built the controls; the base class has done its
    // part by then and there is nothing here to fill.
    if (!m_headingType)
        return;
    const QString multiple = platform::tr(kMultiple);
    // With no styles the numbering controls are blanked as well as disabled further down, so
    // values of the last selection don't linger.
    if (!hasInspectedStyles()) {
        m_headingType->setPlaceholderText(QString());
        m_headingType->setCurrentIndex(-1);
        m_lowercase->setTristate(false);
        m_lowercase->setCheckState(Qt::Unchecked);
        m_prefix->setStringValue(QString());
        m_suffix->setStringValue(QString());
    } else {
        // An invalid value is read as disagreement between the inspected styles, here and for the
        // three attributes that follow.
        const QVariant type = valueForAttribute(CVHeadingTypeStyleAttribute);
        if (type.isValid()) {
            // A class name that isn't in the menu makes findData return -1, which leaves the menu
            // without a selection.
            m_headingType->setCurrentIndex(m_headingType->findData(type.toString()));
        } else {
            m_headingType->setPlaceholderText(platform::tr("Multiple"));
            m_headingType->setCurrentIndex(-1);
        }
        const QVariant lower = valueForAttribute(CVHeadingLowerCaseStyleAttribute);
        if (lower.isValid()) {
            // The third state is allowed only while the styles differ. Left on, a click on an
            // unchecked box would go to the partial state, which isn't a value that can be stored.
            m_lowercase->setTristate(false);
            m_lowercase->setCheckState(lower.toBool() ? Qt::Checked : Qt::Unchecked);
        } else {
            // From the partial state Qt's next click leads to checked, so the first click on a
            // mixed box turns lowercase on for the inspected styles.
            m_lowercase->setTristate(true);
            m_lowercase->setCheckState(Qt::PartiallyChecked);
        }
        const QVariant prefix = valueForAttribute(CVHeadingPrefixStyleAttribute);
        m_prefix->setStringValue(prefix.isValid() ? prefix.toString() : multiple);
        const QVariant suffix = valueForAttribute(CVHeadingSuffixStyleAttribute);
        m_suffix->setStringValue(suffix.isValid() ? suffix.toString() : multiple);
    }
    const bool any = hasInspectedStyles();
    for (QWidget *control : {static_cast<QWidget *>(m_headingType), static_cast<QWidget *>(m_lowercase)})
        control->setEnabled(any);
    m_prefix->setEnabled(any);
    m_suffix->setEnabled(any);
    // From here on the base class helpers fill the controls. They run with no inspected styles
    // too, since the branch above deals with numbering alone.
    redisplayColorWellColorStyleAttributeCheckboxDefaultColor(m_gutterWell, CVItemGutterColorStyleAttribute,
                                                              m_gutterCheckbox, m_defaultGutterColor);
    redisplayButtonGroupStyleAttribute(m_handleMatrix, CVItemHandleDrawingModeAttribute);
    redisplayButtonBoolStyleAttribute(m_allowSorting, CVAllowChildSortingStyleAttribute);
    redisplayButtonBoolStyleAttribute(m_pageBreak, CVItemForcePageBreakStyleAttribute);
    const std::tuple<platform::Stepper *, platform::TextField *, const VSStyleAttribute *> spacing[] = {
        {m_childIndentStepper, m_childIndentField, CVItemChildIndentationStyleAttribute},
        {m_preItemStepper, m_preItemField, CVPreItemSpaceStyleAttribute},
        {m_postItemStepper, m_postItemField, CVPostItemSpaceStyleAttribute},
        {m_noteSpaceStepper, m_noteSpaceField, CVItemToNoteSpaceStyleAttribute},
        {m_preChildrenStepper, m_preChildrenField, CVItemPreChildrenSpaceStyleAttribute}};
    for (const auto &[stepper, field, attribute] : spacing) {
        // Stepper and field show the same attribute and are refreshed together, so a change made
        // through one appears in the other.
        redisplayStepperNumberStyleAttribute(stepper, attribute);
        redisplayTextFieldNumberStyleAttribute(field, attribute);
    }
}

// Finds the style this pane should edit for a given one. Named styles, row styles and the
// outline's base style are taken as they are; for others the search goes down the cascade, depth
// first, until it meets one of these. Null means the pane has nothing to edit. The recursion
// relies on a cascade without cycles.
VSStyle *CVItemStyleInspector::filterStyle(VSStyle *style)
{
    if (!style)
        return nullptr;
    // Tested before the owner, so a named style is accepted whoever owns it.
    if (dynamic_cast<VSNamedStyle *>(style))
        return style;
    if (auto *item = dynamic_cast<CVItem *>(style->owner())) {
        CVOutline *outline = item->outline();
        // The column titles' style is owned by an item too but isn't a row's, so it is refused at
        // once, without trying its cascade. An item that has no outline keeps its style.
        return outline && outline->columnTitleStyle() == style ? nullptr : style;
    }
    if (auto *outline = dynamic_cast<CVOutline *>(style->owner()); outline && style == outline->baseStyle())
        return style;
    const VSStyle::StyleList &cascade = style->cascadeStyles();
    // Goes from the last entry to the first. With a cascade of A then B, B and all that B leads to
    // are tried before A.
    for (auto it = cascade.rbegin(); it != cascade.rend(); ++it)
        if (VSStyle *found = filterStyle(it->get()))
            return found;
    return nullptr;
}

bool CVItemStyleInspector::editsUnmadeStylesOfList(const VSInspectedStyleList &list) const
{
    // filterStyle keeps a row's own style, and the one it refuses (the column
    // titles', the root row's) is always made.
    return dynamic_cast<const CVSelectedRowStyles *>(&list) != nullptr;
}

// The change methods call this after their write, and those that return early skip it. A refused
// or empty edit therefore doesn't rename the undo step that came before it.
void CVItemStyleInspector::nameAction(const QString &name) { ext::setActionName2(undoManager(), name); }

void CVItemStyleInspector::changeHeadingType(QObject *)
{
    const QVariant name = m_headingType->currentData();
    // No entry is selected while the styles differ or none is inspected, and currentData is then
    // invalid. Returning here keeps an empty class name out of the styles.
    if (!name.isValid())
        return;
    setValueForAttribute(name.toString(), CVHeadingTypeStyleAttribute);
    nameAction(platform::tr("Change Heading Type"));
}

void CVItemStyleInspector::changeHeadingCase(QObject *)
{
    // The partial state only says that the styles differ, so there is nothing to write for it.
    if (m_lowercase->checkState() == Qt::PartiallyChecked)
        return;
    setValueForAttribute(m_lowercase->checkState() == Qt::Checked, CVHeadingLowerCaseStyleAttribute);
    nameAction(platform::tr("Change Heading Case"));
}

// Gives the limits for both ways of entering a number, the stepper's and the typed one's, so the
// two can't drift apart. An attribute that isn't a number attribute or has no range of its own
// gets 0 to 1000.
VSValueRange CVItemStyleInspector::spacingRange(const VSStyleAttribute *attribute)
{
    auto *number = dynamic_cast<const VSNumberStyleAttribute *>(attribute);
    return number && number->hasValueRange() ? number->valueRange() : VSValueRange{0, 1000};
}

// One style from a read-only outline is enough to refuse the change for the whole selection.
// Styles whose owner leads to no outline don't stand in the way, and an empty selection gives
// true.
bool CVItemStyleInspector::canChangeInspectedStyles() const
{
    // A read-only outline's styles stay as they are, as in the other panes.
    // An unmade row style belongs to the outline of the style it answers.
    for (const platform::Ref<VSStyle> &style : stylesForReading()) {
        CVOutline *outline = nullptr;
        if (auto *item = dynamic_cast<CVItem *>(style->owner()))
            outline = item->outline();
        else if (auto *owner = dynamic_cast<CVOutline *>(style->owner()))
            outline = owner;
        else if (auto *column = dynamic_cast<CVColumn *>(style->owner()))
            outline = column->outline();
        if (outline && !outline->isEditable())
            return false;
    }
    return true;
}

// Returns true when a value was handed on for writing and false when typed text was refused, which
// tells the caller whether to name the undo step.
bool CVItemStyleInspector::setSpacingFromControl(const VSStyleAttribute *attribute, QObject *control)
{
    auto *field = qobject_cast<platform::TextField *>(control);
    // Any sender but a text field goes straight to the base helper. For the stepper no range check
    // is needed here, as spacingRow has already given it the same limits.
    if (!field) {
        setNumberStyleAttributeFromControl(attribute, control);
        return true;
    }
    const QString text = field->text().trimmed();
    bool ok = false;
    // The default locale is tried first and the C locale only if that fails. With a decimal comma,
    // "2,5" is read in the first pass. The order matters where a dot groups thousands: there
    // "1.000" means one thousand, not one.
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    const VSValueRange range = spacingRange(attribute);
    // Both ends of the range are allowed. With 0 to 1000, the values 0 and 1000 pass while -1 and
    // 1000.5 are refused. Empty text isn't a number and is refused as well.
    if (!ok || value < range.location || value > range.end()) {
        // Refused: the old value shows again, and the field says why.
        platform::beep();
        field->setToolTip(platform::tr("Enter a number from %1 to %2.")
                              .arg(QLocale().toString(range.location), QLocale().toString(range.end())));
        redisplayTextFieldNumberStyleAttribute(field, attribute);
        return false;
    }
    // Clears the hint an earlier refusal may have left on the field.
    field->setToolTip(QString());
    setValueForAttribute(value, attribute);
    return true;
}

// Tells a real edit from an editingFinished that merely followed Return or a change of focus. If
// the styles share the prefix "(", a field still showing "(" gives false and "[" gives true.
bool CVItemStyleInspector::headingTextChanged(platform::TextField *field, const VSStyleAttribute *attribute) const
{
    const QString text = field->stringValue();
    // The marker for differing values isn't text to store. Leaving such a field untouched keeps
    // each style's own value.
    if (text == platform::tr(kMultiple))
        return false;
    // Return on an unchanged field keeps an inherited value inherited.
    return text != valueForAttribute(attribute).toString();
}

void CVItemStyleInspector::changeHeadingPrefix(QObject *)
{
    const QString text = m_prefix->stringValue();
    // Checked before the write, so moving through the field neither sets the attribute nor adds an
    // undo step.
    if (!headingTextChanged(m_prefix, CVHeadingPrefixStyleAttribute))
        return;
    setValueForAttribute(text, CVHeadingPrefixStyleAttribute);
    nameAction(platform::tr("Change Heading Prefix"));
}

void CVItemStyleInspector::changeHeadingSuffix(QObject *)
{
    const QString text = m_suffix->stringValue();
    if (!headingTextChanged(m_suffix, CVHeadingSuffixStyleAttribute))
        return;
    setValueForAttribute(text, CVHeadingSuffixStyleAttribute);
    nameAction(platform::tr("Change Heading Suffix"));
}

// The five spacing methods share this pattern: the sender is either the stepper or the field,
// setSpacingFromControl does the reading and writing, and the undo name follows only if it returns
// true.
void CVItemStyleInspector::changeItemChildIndentation(QObject *sender)
{
    if (!setSpacingFromControl(CVItemChildIndentationStyleAttribute, sender))
        return;
    nameAction(platform::tr("Change Children Indentation"));
}

void CVItemStyleInspector::changePreItemSpace(QObject *sender)
{
    if (!setSpacingFromControl(CVPreItemSpaceStyleAttribute, sender))
        return;
    nameAction(platform::tr("Change Space Before Row"));
}

void CVItemStyleInspector::changePostItemSpace(QObject *sender)
{
    if (!setSpacingFromControl(CVPostItemSpaceStyleAttribute, sender))
        return;
    nameAction(platform::tr("Change Space After Row"));
}

void CVItemStyleInspector::changeItemToNoteSpace(QObject *sender)
{
    if (!setSpacingFromControl(CVItemToNoteSpaceStyleAttribute, sender))
        return;
    nameAction(platform::tr("Change Space Between Row and Note"));
}

void CVItemStyleInspector::changeItemPreChildrenSpace(QObject *sender)
{
    if (!setSpacingFromControl(CVItemPreChildrenSpaceStyleAttribute, sender))
        return;
    nameAction(platform::tr("Change Space Between Row and Children"));
}

void CVItemStyleInspector::changeGutterColorCheckbox(QObject *)
{
    // Anything but unchecked counts as on, so a box left in the partial state also enables the
    // color.
    const bool on = m_gutterCheckbox->checkState() != Qt::Unchecked;
    const VSStyleAttribute *attribute = CVItemGutterColorStyleAttribute;
    // Switching on stores the color remembered in awakeFromNib, not the one the well shows at the
    // moment. Switching off stores the attribute's default value explicitly, so the style then
    // holds a value of its own.
    setValueForAttribute(on ? QVariant(m_defaultGutterColor) : attribute->defaultValue(), attribute);
    nameAction(on ? platform::tr("Enable Gutter Color") : platform::tr("Disable Gutter Color"));
}

void CVItemStyleInspector::changeGutterColor(QObject *)
{
    setStyleAttributeFromColorWell(CVItemGutterColorStyleAttribute, m_gutterWell);
    nameAction(platform::tr("Change Gutter Color"));
}

void CVItemStyleInspector::changeHandleDisplay(QObject *sender)
{
    // The sender is the button group itself, because loadView passes m_handleMatrix to
    // performAction and not the radio button that was clicked.
    setEnumStyleAttributeFromButtonGroup(CVItemHandleDrawingModeAttribute, qobject_cast<QButtonGroup *>(sender));
    nameAction(platform::tr("Change Handle Drawing Mode"));
}

void CVItemStyleInspector::changeAllowChildrenSorting(QObject *sender)
{
    // The check box is passed on as a plain button, the type the base helper reads its state from;
    // changeForcePageBreak works the same way.
    setBoolStyleAttributeFromButton(CVAllowChildSortingStyleAttribute, qobject_cast<QAbstractButton *>(sender));
    nameAction(platform::tr("Change Allow Children Sorting"));
}

void CVItemStyleInspector::changeForcePageBreak(QObject *sender)
{
    setBoolStyleAttributeFromButton(CVItemForcePageBreakStyleAttribute, qobject_cast<QAbstractButton *>(sender));
    // Shares the handle matrix's undo name, as the pane always has.
    nameAction(platform::tr("Change Handle Drawing Mode"));
}
