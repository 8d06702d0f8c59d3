/*
 * Shows and stores the RTF export settings: six styled texts and four lengths, with two computed
 * minimum widths beside them. Values flow from the user defaults into m_style through
 * takeDefaultValues(), and from there into the fields; an edit goes the other way, from the field
 * through setValueForSender() into the defaults, and m_style picks it up at its next reading. A
 * text field holds characters only, so m_shown keeps the attributed text last shown in each one,
 * and an edit takes its font and colour from there. The fields exist only once createControlBox()
 * has run, which the updating methods check first.
 */
#include "Interface/Preferences/CVRTFExportPreferences.h"

#include "Exporting/CVRTFExportStyle.h"
#include "Interface/Preferences/CVExportHandleFields.h"
#include "Model/CVLengthFormatter.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/TextField.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/MutableAttributedString.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

#include <cmath>

namespace {

// A width is a number, optionally with a unit; text without one (empty text
// aside, which is 0) would read as 0 and is refused instead.
bool startsWithNumber(const QString &text)
{
    // Accepts an optional sign, then an optional point, then requires a digit: "-.5 in" passes
    // because the digit is found at index 2, while "in 3" and a lone "." fail. Only the start is
    // judged; the unit and the rest are left to the formatter.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    qsizetype i = 0;
    if (trimmed.at(i) == u'+' || trimmed.at(i) == u'-')
        ++i;
    if (i < trimmed.size() && trimmed.at(i) == u'.')
        ++i;
    return i < trimmed.size() && trimmed.at(i).isDigit();
}

} // namespace

// The base class receives the keys of all ten stored values: the six texts and the four editable
// widths. The two minimum widths have no key, as they are computed from the style.
CVRTFExportPreferences::CVRTFExportPreferences(const QString &title)
    : VAPreferenceClient(title.isEmpty() ? platform::tr("RTF Export") : title,
                         CVRTFExportStyle::stringKeys() +
                             QStringList{CVRTFExportStyle::HandleWidthKey, CVRTFExportStyle::CheckboxWidthKey,
                                         CVRTFExportStyle::IndentWidthPerLevelKey,
                                         CVRTFExportStyle::DistanceBetweenColumnsKey})
{
    m_style = CVRTFExportStyle::defaultStyle();
    m_widthFormatter = makeWidthFormatter(CVLengthFormatter::defaultLengthDisplayUnit());
}

platform::Ref<CVLengthFormatter> CVRTFExportPreferences::makeWidthFormatter(const QString &displayUnit)
{
    auto formatter = platform::make<CVLengthFormatter>(QStringLiteral("0.3"), CVLengthFormatter::lengthUnitDescriptors(),
                                                       CVInchesUnitName, displayUnit);
    formatter->setMinValue(0);
    // The limit grows with the unit's scale, so it stays at four of whichever unit is displayed.
    // With clipping on, a number outside the range is brought to the nearest limit and not
    // reported as an error.
    formatter->setMaxValue(4 * formatter->displayUnitScale());
    formatter->setClipsValuesInsteadOfRejecting(true);
    return formatter;
}

CVRTFExportPreferences::~CVRTFExportPreferences() = default;

QVariantMap CVRTFExportPreferences::registeredDefaults()
{
    // Both values are in points: 18 is a quarter of an inch and 12 a sixth.
    return {{CVRTFExportStyle::IndentWidthPerLevelKey, 18.0}, {CVRTFExportStyle::DistanceBetweenColumnsKey, 12.0}};
}

QWidget *CVRTFExportPreferences::createControlBox()
{
    auto *box = new QWidget;
    // This call has to come before the loop, which connects the fields it puts into m_texts.
    QFormLayout *form = CVCreateExportHandleFields(box, "RTFExportPreferences", m_texts);
    for (platform::TextField *field : m_texts) {
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            // editingFinished can come on Return and again when the focus leaves, even with
            // nothing typed. The modified flag lets only a real edit through, and clearing it
            // before the store keeps the same edit from being stored twice.
            if (field->isModified()) {
                field->setModified(false);
                setValueForSender(field);
            }
        });
    }
    for (platform::TextField *&field : m_widths) {
        field = new platform::TextField(box);
        field->setFixedWidth(80);
    }
    // Both minimums are results of the texts, so they can be read and copied but not edited.
    m_widths[MinimumHandle]->setReadOnly(true);
    m_widths[MinimumCheckbox]->setReadOnly(true);
    auto pair = [&](const QString &label, WidthField value, WidthField minimum) {
        // The labels name their fields for a screen reader; "at least" alone would say too little.
        auto *title = new QLabel(label, box);
        auto *least = new QLabel(platform::tr("at least"), box);
        title->setBuddy(m_widths[value]);
        least->setBuddy(m_widths[minimum]);
        // For "Handle width:" the colon is dropped and the second label added, which gives "Handle
        // width at least".
        m_widths[minimum]->setAccessibleName(QString(label).remove(QLatin1Char(':')) + u' ' + least->text());
        auto *row = new QHBoxLayout;
        row->addWidget(m_widths[value]);
        row->addWidget(least);
        row->addWidget(m_widths[minimum]);
        row->addStretch(1);
        form->addRow(title, row);
    };
    pair(platform::tr("Handle width:"), Handle, MinimumHandle);
    pair(platform::tr("Checkbox width:"), Checkbox, MinimumCheckbox);
    form->addRow(platform::tr("Indentation per level:"), m_widths[IndentPerLevel]);
    form->addRow(platform::tr("Space between columns:"), m_widths[BetweenColumns]);
    // The two minimum fields are left out, since setValueForSender() has no key for them.
    for (WidthField which : {Handle, Checkbox, IndentPerLevel, BetweenColumns}) {
        platform::TextField *field = m_widths[which];
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            if (field->isModified()) {
                field->setModified(false);
                setValueForSender(field);
            }
        });
    }
    return box;
}

void CVRTFExportPreferences::setAttributedStringOnTextField(const platform::AttributedString &string,
                                                            platform::TextField *field)
{
    // Remembers the text for attributedStringOfTextField(). A field that isn't one of the six is
    // still drawn below, but nothing is remembered for it.
    for (int i = 0; i < 6; ++i)
        if (field == m_texts[i])
            m_shown[i] = string;
    field->setStringValue(string.string());
    QColor colour(Qt::black);
    QFont font = platform::defaultTextFont();
    if (string.length() > 0) {
        const platform::AttributeDictionary first = string.attributesAtIndex(0);
        const QColor c = first.value(platform::ForegroundColorAttributeName).value<QColor>();
        // A text without a colour attribute gives an invalid QColor here, and black stays in
        // force.
        if (c.isValid())
            colour = c;
        font = platform::fontFromAttributes(first);
    }
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, colour);
    field->setPalette(palette);
    field->setFont(font);
}

platform::AttributedString CVRTFExportPreferences::attributedStringOfTextField(platform::TextField *field) const
{
    // The field edits the characters; the font and colour are the text's as shown.
    for (int i = 0; i < 6; ++i) {
        if (field != m_texts[i])
            continue;
        const platform::AttributedString &shown = m_shown[i];
        // An empty text has no character to take attributes from, so the built-in text of the same
        // index supplies them. Without this, the first characters typed into an emptied field
        // would have no font or colour.
        const platform::AttributeDictionary attributes =
            shown.length() > 0 ? shown.attributesAtIndex(0) : CVRTFExportStyle::builtInString(i).attributesAtIndex(0);
        return platform::AttributedString(field->stringValue(), attributes);
    }
    return platform::AttributedString(field->stringValue());
}

// Reads the defaults afresh, so it can be called after a change made elsewhere. Before the control
// box exists there is nothing to fill and it returns.
void CVRTFExportPreferences::updateUI()
{
    if (!m_texts[0])
        return;
    m_style->takeDefaultValues();
    for (int i = 0; i < 6; ++i)
        setAttributedStringOnTextField(m_style->stringAtIndex(i), m_texts[i]);
    m_widths[IndentPerLevel]->setStringValue(m_widthFormatter->stringForPoints(m_style->indentWidthPerLevel()));
    m_widths[BetweenColumns]->setStringValue(m_widthFormatter->stringForPoints(m_style->distanceBetweenColumns()));
    updateMinimumWidths();
}

// Takes the values again because it can also be called on its own. The handle and checkbox widths
// are filled here with their minimums, so both halves of an "at least" row come from the same
// reading of the style.
void CVRTFExportPreferences::updateMinimumWidths()
{
    if (!m_texts[0])
        return;
    m_style->takeDefaultValues();
    m_widths[MinimumHandle]->setStringValue(m_widthFormatter->stringForPoints(m_style->minimumHandleWidth()));
    m_widths[MinimumCheckbox]->setStringValue(m_widthFormatter->stringForPoints(m_style->minimumCheckboxWidth()));
    m_widths[Handle]->setStringValue(m_widthFormatter->stringForPoints(m_style->handleWidth()));
    m_widths[Checkbox]->setStringValue(m_widthFormatter->stringForPoints(m_style->checkboxWidth()));
}

// Finds the sender among the four editable widths, then among the six texts, and stores it under
// its own key. A refused width returns early, so valuesHaveChanged() isn't called when nothing was
// stored.
void CVRTFExportPreferences::setValueForSender(QObject *sender)
{
    const std::pair<WidthField, QString> widthKeys[] = {
        {Handle, CVRTFExportStyle::HandleWidthKey},
        {Checkbox, CVRTFExportStyle::CheckboxWidthKey},
        {IndentPerLevel, CVRTFExportStyle::IndentWidthPerLevelKey},
        {BetweenColumns, CVRTFExportStyle::DistanceBetweenColumnsKey}};
    for (const auto &[which, key] : widthKeys) {
        if (sender != m_widths[which])
            continue;
        platform::TextField *field = m_widths[which];
        double points = 0;
        QString error;
        // The formatter is asked only if the text begins like a number. Its own message is kept
        // when it gives one; the general message fills in when it fails without a word.
        if (!startsWithNumber(field->stringValue()))
            error = platform::tr("Enter a length, such as 0.25 in or 18 pt.");
        else if (!m_widthFormatter->getPointsForString(&points, field->stringValue(), &error) && error.isEmpty())
            error = platform::tr("Enter a length, such as 0.25 in or 18 pt.");
        if (!error.isEmpty()) {
            // Refused: the width in use shows again, and the field says why.
            platform::beep();
            field->setToolTip(error);
            m_style->takeDefaultValues();
            const double shown = which == Handle     ? m_style->handleWidth()
                                 : which == Checkbox ? m_style->checkboxWidth()
                                 : which == IndentPerLevel ? m_style->indentWidthPerLevel()
                                                           : m_style->distanceBetweenColumns();
            field->setStringValue(m_widthFormatter->stringForPoints(shown));
            // The restored width isn't an edit, so leaving the field must not send it through here
            // again.
            field->setModified(false);
            return;
        }
        field->setToolTip(QString());
        // Lengths are stored as whole points: "0.3 in" is 21.6 points and is stored as 22. Whole
        // numbers of this size pass through float unchanged.
        defaults().setDoubleForKey(double(float(std::round(points))), key);
    }
    // The keys, m_texts, stringAtIndex() and builtInString() share one index from 0 to 5; changing
    // the order of one without the others would store a text under another's key.
    const QStringList keys = CVRTFExportStyle::stringKeys();
    for (int i = 0; i < 6; ++i) {
        if (sender != m_texts[i])
            continue;
        platform::MutableAttributedString text(attributedStringOfTextField(m_texts[i]));
        // The paragraph style is taken off the whole text before it is turned into RTF, so the
        // stored value carries the other attributes, such as font and colour, without it.
        text.removeAttributeRange(platform::ParagraphStyleAttributeName, platform::Range{0, text.length()});
        defaults().setObjectForKey(CVRTFExportStyle::rtfData(text), keys[i]);
        // The minimum widths follow the new text at once.
        updateUI();
    }
    valuesHaveChanged();
}
