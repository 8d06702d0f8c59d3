/*
 * Reads and writes a single outline cell for scripts, as text, as a typed value or as a checkbox
 * state. value and setValue choose the route by the column's type code: text cells go through text
 * and setText, checkboxes through the state codes and their name table, and types 2 to 5 through
 * the plain value pair. A write starts queuing the outline's notifications, has the given value
 * converted or checked, and only then stores it in the row. Values that do not fit are refused by
 * exception before the row is changed.
 */
#include "AppleScript/CVCell.h"

#include "AppleScript/CVScriptCodes.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptObject.h"
#include "AppleScript/CVScriptRichText.h"
#include "AppleScript/CVScriptValues.h"
#include "AppleScript/CVTextStorageScriptProxy.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Varn/Foundation/VFEnumNameTable.h"
#include "Varn/Style/VSStyle.h"

#include <QDateTime>

using CVScriptCodes::code;

CVCell::CVCell(CVItem *item, CVColumn *column) : m_item(item), m_column(column) {}

CVCell::~CVCell() = default;

// Makes a second address for the same row and column; no cell content is duplicated.
platform::Ref<CVCell> CVCell::copy() const
{
    return platform::make<CVCell>(m_item.get(), m_column.get());
}

// The identifier is the column's, so cells of one column in different rows share it. It tells
// cells apart only within a row.
QString CVCell::scriptIdentifier() const
{
    return m_column->identifier();
}

QString CVCell::name() const
{
    return m_column->title();
}

VFEnumNameTable *CVCell::cellStateScriptCodes()
{
    static platform::Ref<VFEnumNameTable> table = [] {
        auto t = platform::make<VFEnumNameTable>(int(code("????")));
        t->setNameForEnumValue(QStringLiteral("unchecked"), int(code("CVS0")));
        t->setNameForEnumValue(QStringLiteral("indeterminate"), int(code("CVS1")));
        t->setNameForEnumValue(QStringLiteral("checked"), int(code("CVS2")));
        t->setNameForEnumValue(QStringLiteral("none"), int(code("CVno")));
        return t;
    }();
    return table.get();
}

// A formatter is enough to give a cell text: a number column (5) counts when it has one, while a
// checkbox column (1) without one does not.
bool CVCell::isTextColumn() const
{
    const int type = m_column->typeCode();
    return type == 0 || type == 4 || m_column->formatter();
}

// Takes in date (2), duration (3), pop-up (4) and number (5). Pop-up columns therefore pass both
// this test and isTextColumn.
bool CVCell::isPlainValueColumn() const
{
    const int type = m_column->typeCode();
    return type >= 2 && type <= 5;
}

void CVCell::checkTextColumn() const
{
    if (!isTextColumn())
        platform::Exception::raise(platform::Exception::GenericException,
                                   platform::tr("The 'text' not valid for columns of type %1.")
                                       .arg(CVColumnType::humanReadableStringForColumnType(m_column->typeCode())));
}

QString CVCell::text() const
{
    checkTextColumn();
    // A cell without a styled value reads as an empty string, not as an error.
    platform::Ref<VSStyledTextStorage> value = m_item->attributedStringValueForColumn(m_column.get());
    return value ? value->string() : QString();
}

std::shared_ptr<CVTextStorageScriptProxy> CVCell::textScriptProxy(const QString &actionName)
{
    checkTextColumn();
    // The closures below each hold this Ref, so the cell, and through it the row and column, lives
    // as long as the proxy does. The cell must therefore be owned by reference counting and not
    // sit on the stack.
    platform::Ref<CVCell> cell(this);
    CVTextStorageScriptProxy::Binding binding;
    binding.read = [cell]() { return cell->m_item->attributedStringValueForColumn(cell->m_column.get()); };
    binding.write = [cell](CVTextStorage *text) { cell->setText(QVariant::fromValue(text->attributedString())); };
    binding.undoManager = [cell]() { return cell->m_item->undoManager(); };
    // Queuing has to start before the proxy edits, just as setText does before its own change. A
    // row outside an outline has nothing to queue.
    binding.willEdit = [cell]() {
        if (CVOutline *outline = cell->m_item->outline())
            outline->startQueuingNotifications();
    };
    // Only a rich-text column without a formatter offers its own storage for editing in place.
    // With a formatter the characters are just a rendering of the value, so an edit must be
    // converted back through setText.
    if (m_column->typeCode() == 0 && !m_column->formatter()) {
        binding.live = [cell]() { return cell->m_item->valueForColumn(cell->m_column.get()).textStorage(); };
    } else {
        // Numbers, dates and pop-up names are read back from the edited characters.
        binding.writeString = [cell](const QString &string) { cell->setText(string); };
    }
    return std::make_shared<CVTextStorageScriptProxy>(QStringLiteral("text"), std::move(binding),
                                                      nullptr, actionName);
}

void CVCell::setText(const QVariant &value)
{
    checkTextColumn();
    CVOutline *outline = m_item->outline();
    if (outline)
        outline->startQueuingNotifications();
    m_item->valueForColumn(m_column.get());
    // Styled text takes its own path so that its attributes survive. The row's style for this
    // column serves as the base the column converts against.
    if (value.metaType() == QMetaType::fromType<platform::AttributedString>()) {
        platform::Ref<VSStyle> style = m_item->createStyleForValueInColumn(m_column.get());
        const CVObjectValue converted =
            m_column->columnValueFromAttributedStringBaseStyle(value.value<platform::AttributedString>(), style.get());
        m_item->setValueForColumn(converted, m_column.get());
        // Attachments are dealt with only when the converted value carries a text storage; a
        // column that turns the text into another kind of value skips this.
        if (CVTextStorage *text = converted.textStorage()) {
            text->replaceTextAttachments();
            text->replaceAttachmentsForDocument(m_column->document());
        }
        return;
    }
    QString string;
    // A missing or null value leaves the string empty and goes on as if empty text had been given.
    // Other values must be convertible to a string.
    if (value.isValid() && !CVScriptObject::isNull(value)) {
        if (!CVScriptValues::coerceToString(value, &string))
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       CVScriptValues::cannotMakeInto(value, CVObjectValue::Kind::RichText));
    }
    // The column does the parsing, so the same characters may become text, a date, a number or a
    // pop-up member depending on its type and formatter.
    const CVObjectValue converted = m_column->columnValueFromStringInItem(string, m_item.get());
    // A missing value empties a pop-up cell; an unknown name is refused.
    if (converted.isNone() && m_column->typeCode() == 4 && !string.isEmpty())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   platform::tr("No enumeration member exists with the name '%1' in the column '%2'")
                                       .arg(string, m_column->title()));
    m_item->setValueForColumn(converted, m_column.get());
    ext::setActionName2(m_item->undoManager(), platform::tr("Change Cell Text"));
}

QVariant CVCell::value() const
{
    switch (m_column->typeCode()) {
    case 0:
    case 6:
        return text();
    case 1:
        // Turns the state code back into a name: a row state of 2 gives "CVS2", which the table
        // knows as "checked".
        return cellStateScriptCodes()->nameForEnum(int(CVScriptCodes::fromVariant(state())));
    case 2:
    case 3:
    case 4:
    case 5:
        return _plainValue();
    default:
        platform::Exception::raise(platform::Exception::GenericException,
                                   platform::tr("Unable to get for column '%1'.").arg(m_column->label()));
    }
}

void CVCell::setValue(const QVariant &value)
{
    switch (m_column->typeCode()) {
    case 0:
    case 6:
        setText(value);
        return;
    case 1: {
        const QString name = value.toString();
        // Only the table's names pass here. "checked" becomes the code CVS2, while the text "CVS2"
        // is not a name and ends in the exception below; setState is the entry for codes.
        if (value.metaType() == QMetaType::fromType<QString>() && cellStateScriptCodes()->isEnumName(name)) {
            setStateCode(quint32(cellStateScriptCodes()->enumForName(name)));
            return;
        }
        break;
    }
    case 2:
    case 3:
    case 4:
    case 5:
        _setPlainValue(value);
        return;
    default:
        break;
    }
    platform::Exception::raise(platform::Exception::GenericException,
                               platform::tr("Unable to set value '%1' for column '%2'.")
                                   .arg(CVScriptValues::describe(value), m_column->label()));
}

QString CVCell::state() const
{
    if (m_column->typeCode() != 1)
        platform::Exception::raise(platform::Exception::GenericException,
                                   platform::tr("The 'state' attribute is only valid for checkbox columns."));
    const int s = m_item->stateInColumn(m_column.get());
    // Adding the state to the code changes its last character, so 0 gives CVS0 and 2 gives CVS2.
    // State 3 has the separate code CVno.
    return CVScriptCodes::toString(s == 3 ? code("CVno") : code("CVS0") + quint32(s));
}

void CVCell::setState(const QString &stateCode)
{
    setStateCode(CVScriptCodes::fromVariant(stateCode));
}

void CVCell::setStateCode(quint32 stateCode)
{
    if (m_column->typeCode() != 1)
        platform::Exception::raise(platform::Exception::GenericException,
                                   platform::tr("The 'state' attribute is only valid for checkbox columns."));
    if (CVOutline *outline = m_item->outline())
        outline->startQueuingNotifications();
    int state = 3;
    // CVno and CVS3 both mean state 3, the value already set above, so they skip the arithmetic.
    if (stateCode != code("CVS3") && stateCode != code("CVno")) {
        // The subtraction is unsigned, so a code below CVS0 wraps to a huge number and fails the
        // same test as one above the range. CVS2 gives 2 and is accepted; CVS1 gives 1 and is
        // refused, as the indeterminate state can be read but not set.
        const quint32 difference = stateCode - code("CVS0");
        if (difference > 3 || difference == 1)
            platform::Exception::raise(CVScriptErrors::OperationNotSupportedForKeyException,
                                       platform::tr("Invalid state: %1").arg(CVScriptCodes::hex(difference)));
        state = int(difference);
    }
    m_item->setStateInColumn(state, m_column.get());
    ext::setActionName2(m_item->undoManager(), platform::tr("Change Cell State"));
}

QVariant CVCell::_plainValue() const
{
    if (!isPlainValueColumn())
        platform::Exception::raise(platform::Exception::GenericException,
                                   platform::tr("The 'value' attribute is only valid for number, date, duration and pop-up columns."));
    const CVObjectValue value = m_item->valueForColumn(m_column.get());
    switch (value.kind()) {
    // An empty cell answers the script null object, which _setPlainValue accepts again as a
    // missing value.
    case CVObjectValue::Kind::None:
        return CVScriptObject::null();
    case CVObjectValue::Kind::PopUpMember:
        // A pop-up member is given by name, which is also the form _setPlainValue looks up.
        return value.member()->name();
    default:
        return value.toPlainVariant();
    }
}

void CVCell::_setPlainValue(const QVariant &given)
{
    if (!isPlainValueColumn())
        platform::Exception::raise(platform::Exception::GenericException,
                                   platform::tr("The 'value' attribute is only valid for number, date, duration and pop-up columns."));
    if (CVOutline *outline = m_item->outline())
        outline->startQueuingNotifications();
    // The kind the column stores decides which conversions are tried. They run from the most
    // direct to the most general, and found stops the later ones.
    const CVObjectValue::Kind wanted = m_column->type()->valueClass();
    CVObjectValue value;
    // A missing value skips the conversions and leaves value as default-constructed, which clears
    // the cell when it is stored below.
    const bool missing = !given.isValid() || CVScriptObject::isNull(given);
    if (!missing) {
        bool found = false;
        const bool isNumber = CVScriptValues::isNumber(given);
        const bool isString = given.metaType() == QMetaType::fromType<QString>();
        if (wanted == CVObjectValue::Kind::Date && given.metaType() == QMetaType::fromType<QDateTime>()) {
            value = CVObjectValue(platform::CalendarDate::fromDateTime(given.toDateTime()));
            found = true;
        } else if (wanted == CVObjectValue::Kind::Decimal && isNumber) {
            value = CVObjectValue(CVScriptValues::decimalFromNumber(given));
            found = true;
        } else if (wanted == CVObjectValue::Kind::PopUpMember) {
            QString name;
            // A number is turned into its text and looked up as a member name; it is not taken as
            // a position in the list.
            if (isNumber)
                name = CVScriptValues::numberText(given);
            else if (isString)
                name = given.toString();
            else
                platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                           CVScriptValues::cannotMakeInto(given, wanted));
            // An empty name is not looked up, so it does not raise the unknown-member error and
            // falls through to the conversions below.
            if (!name.isEmpty()) {
                CVEnumeration *list = m_column->enumeration();
                CVEnumerationMember *member = list ? list->memberForString(name) : nullptr;
                if (!member)
                    platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                               platform::tr("'%1' is not a valid enumeration value for the specified column.").arg(name));
                value = CVObjectValue(member);
                found = true;
            }
        }
        // Text for a date, duration or number column is parsed by the column itself. If that
        // yields nothing, found stays false and the general coercion still gets its turn.
        if (!found && isString) {
            value = m_column->columnValueFromStringInItem(given.toString(), m_item.get());
            found = !value.isNone();
        }
        if (!found) {
            std::optional<CVObjectValue> coerced = CVScriptValues::coerceToKind(given, wanted);
            if (coerced) {
                value = *coerced;
                found = true;
            }
        }
        if (!found)
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       CVScriptValues::cannotMakeInto(given, wanted));
    }
    m_item->valueForColumn(m_column.get());
    m_item->setValueForColumn(value, m_column.get());
    ext::setActionName2(m_item->undoManager(), platform::tr("Change Cell Value"));
}
