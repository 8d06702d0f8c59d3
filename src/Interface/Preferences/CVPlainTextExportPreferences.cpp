/*
 * Runs the settings pane for plain text export: six marker strings, two space counts and an
 * encoding, all kept in the defaults. Controls and keys are paired by index, so the key lists, the
 * registered values and the control arrays must keep the same order. updateUI carries the defaults
 * into the controls, and edits come back through setValueForSender, which finds the control that
 * sent them and stores its value under the matching key.
 */
#include "Interface/Preferences/CVPlainTextExportPreferences.h"

#include "Interface/Preferences/CVExportHandleFields.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVObjectValue.h"
#include "Platform/AppKit/TextField.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAHierarchicalPopUpController.h"

#include <QFormLayout>
#include <QPushButton>

namespace {

const QString EncodingKey = QStringLiteral("CVDefaultStringEncoding");
const QString FavoriteCharsetsKey = QStringLiteral("VAFavoriteCharsets");

} // namespace

CVPlainTextExportPreferences::CVPlainTextExportPreferences(const QString &title)
    : VAPreferenceClient(title.isEmpty() ? platform::tr("Plain Text Export") : title,
                         textKeys() + countKeys() + QStringList{EncodingKey})
{
    // One formatter checks both counts, so they share the range 0 to 100.
    m_widthFormatter = platform::make<CVNumberFormatter>(QStringLiteral("0"), u',', u'.');
    m_widthFormatter->setMinimum(platform::DecimalNumber::zero());
    m_widthFormatter->setMaximum(platform::DecimalNumber(100));
}

CVPlainTextExportPreferences::~CVPlainTextExportPreferences() = default;

// The position in this list is what ties a key to its entry in m_texts and to its registered
// value. Reordering it alone would show and store strings under the wrong field.
QStringList CVPlainTextExportPreferences::textKeys()
{
    return {QStringLiteral("CVPTENoChildrenHandleString"),    QStringLiteral("CVPTEExpandedChildrenHandleString"),
            QStringLiteral("CVPTECollapsedChildrenHandleString"), QStringLiteral("CVPTECheckedItemString"),
            QStringLiteral("CVPTEUncheckedItemString"),        QStringLiteral("CVPTEIndeterminateItemString")};
}

// Same order as the labels in createControlBox: level first, columns second.
QStringList CVPlainTextExportPreferences::countKeys()
{
    return {QStringLiteral("CVPTESpacesPerLevel"), QStringLiteral("CVPTESpacesBetweenColumns")};
}

QVariantMap CVPlainTextExportPreferences::registeredDefaults()
{
    // Paired with textKeys() by position: the third entry, "+", belongs to collapsed children and
    // the fourth, "[x]", to checked items.
    const QStringList texts{QStringLiteral("-"),   QStringLiteral("-"),   QStringLiteral("+"),
                            QStringLiteral("[x]"), QStringLiteral("[ ]"), QStringLiteral("[-]")};
    QVariantMap values;
    for (int i = 0; i < 6; ++i)
        values.insert(textKeys()[i], texts[i]);
    values.insert(countKeys()[0], 4);
    values.insert(countKeys()[1], 2);
    // Registered in the same form that setValueForSender writes, so updateUI can decode either one
    // the same way.
    values.insert(EncodingKey, platform::TextEncoding::defaultValueForEncoding(platform::CFStringEncodingUTF8));
    return values;
}

QWidget *CVPlainTextExportPreferences::createControlBox()
{
    auto *box = new QWidget;
    // Has to run before the connections below, which go through the fields in m_texts.
    QFormLayout *form = CVCreateExportHandleFields(box, "PlainTextExportPreferences", m_texts);
    const char *const countLabels[] = {"Spaces per level:", "Spaces between columns:"};
    for (int i = 0; i < 2; ++i) {
        m_counts[i] = new platform::TextField(box);
        m_counts[i]->setFixedWidth(60);
        form->addRow(platform::tr(countLabels[i]), m_counts[i]);
    }
    // editingFinished comes on Return or when the field loses focus, not on each keystroke, so
    // half-typed text is not stored.
    for (platform::TextField *field : m_texts)
        connect(field, &QLineEdit::editingFinished, this, [this, field] { setValueForSender(field); });
    for (platform::TextField *field : m_counts)
        connect(field, &QLineEdit::editingFinished, this, [this, field] { setValueForSender(field); });
    m_encodingPopUp = new QPushButton(box);
    m_encodingController = new VAHierarchicalPopUpController(m_encodingPopUp, this);
    m_encodingController->setMenuStructure(VAHierarchicalPopUpController::buildEncodingPopupMenuStructure());
    m_encodingController->setRecentSelections(QString(), 5, FavoriteCharsetsKey);
    // The controller passes itself as the sender, not the button, because setValueForSender
    // compares with the controller.
    m_encodingController->setAction([this](const QVariant &) { setValueForSender(m_encodingController); });
    form->addRow(platform::tr("Encoding:"), m_encodingPopUp);
    return box;
}

void CVPlainTextExportPreferences::updateUI()
{
    // The fields exist only once createControlBox has run; before that there is nothing to fill.
    if (!m_texts[0])
        return;
    for (int i = 0; i < 6; ++i)
        m_texts[i]->setStringValue(defaults().stringForKey(textKeys()[i]));
    for (int i = 0; i < 2; ++i)
        m_counts[i]->setStringValue(QString::number(defaults().integerForKey(countKeys()[i])));
    const platform::CFStringEncoding encoding =
        platform::TextEncoding::encodingForDefaultValue(defaults().objectForKey(EncodingKey));
    // The encoding is looked up as a quint32, the counterpart of the toUInt with which
    // setValueForSender reads the choice back.
    m_encodingController->selectItemWithRepresentedObject(QVariant::fromValue(quint32(encoding)));
}

void CVPlainTextExportPreferences::setValueForSender(QObject *sender)
{
    // Text is stored just as typed, with an empty string accepted too.
    for (int i = 0; i < 6; ++i)
        if (sender == m_texts[i])
            defaults().setStringForKey(m_texts[i]->stringValue(), textKeys()[i]);
    for (int i = 0; i < 2; ++i) {
        if (sender != m_counts[i])
            continue;
        // Whole numbers 0 to 100; anything else is refused and the stored count shows again.
        CVObjectValue value;
        // Typing 12 yields the decimal 12 and stores the integer 12. Going through a double loses
        // nothing in a range that ends at 100. If parsing fails or the result is no decimal, the
        // stored count stays as it was.
        if (m_widthFormatter->getObjectValueForString(&value, m_counts[i]->stringValue(), nullptr) && value.isDecimal())
            defaults().setIntegerForKey(qint64(value.decimalNumber().doubleValue()), countKeys()[i]);
    }
    if (sender == m_encodingController) {
        const auto encoding = platform::CFStringEncoding(m_encodingController->selectedObject().toUInt());
        defaults().setStringForKey(platform::TextEncoding::defaultValueForEncoding(encoding), EncodingKey);
    }
    // Runs for every sender, even after a refused count when nothing was stored.
    valuesHaveChanged();
}
