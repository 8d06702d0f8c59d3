/*
 * Converts cell values to and from their archived form, choosing the form by the column's type
 * code. cv2_archivedObjectForItem writes and cv2_valueFromArchivedObject reads, and their two
 * switches must stay matched, since each case reads what its counterpart writes. Input that cannot
 * be parsed mostly becomes no value, but broken RTF survives as plain text. Reading can also
 * change the model: an unknown pop-up name is added to the column's enumeration.
 */
#include "Compatibility/CV2Values.h"

#include "Compatibility/CV2Names.h"
#include "Compatibility/CV2PropertyListAccess.h"
#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVItem.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/RTFDocument.h"
#include "Varn/Style/VSStyle.h"

namespace {
// Shared by writing and reading; changing it would make dates already archived unreadable.
const QString DateFormat = QStringLiteral("%Y-%m-%d");
const QString EmptyMarker = QStringLiteral("*empty*");

QString cellKey(const CVColumn *column)
{
    return QStringLiteral("Cols[%1]").arg(column->identifier());
}

// Every accepted type is turned into text first, since the decimal is parsed from a string. A
// number archived as text therefore never passes through a double and keeps its digits: "0.1" is
// parsed as exactly that.
CVObjectValue decimalFrom(const QVariant &archived, const QString &key)
{
    QString text;
    if (archived.typeId() == QMetaType::QString) {
        text = archived.toString();
    } else if (archived.typeId() == QMetaType::LongLong || archived.typeId() == QMetaType::Int) {
        text = QString::number(archived.toLongLong());
    } else if (archived.typeId() == QMetaType::Double) {
        // 17 significant digits are enough to identify any double exactly. The price is that 0.1
        // becomes "0.10000000000000001".
        text = QString::number(archived.toDouble(), 'g', 17);
    } else {
        cv2::logSkipped(key, QStringLiteral("expected a number, found %1").arg(QString::fromLatin1(archived.typeName())));
        return {};
    }
    const platform::DecimalNumber number = platform::DecimalNumber::fromString(QStringView(text).trimmed());
    // Text that does not parse shows up as NaN, which is turned into no value here so that it
    // cannot end up in a cell.
    if (number.isNaN()) {
        cv2::logSkipped(key, QStringLiteral("not a number"));
        return {};
    }
    return CVObjectValue(number);
}
} // namespace

platform::Ref<CVTextStorage> cv2_textStorageFromAttributedString(const platform::AttributedString &string, VSStyle *baseStyle)
{
    // The runs' own formatting becomes their style, less what the base style gives anyway.
    return platform::make<CVTextStorage>(string, baseStyle, nullptr);
}

platform::Ref<CVTextStorage> cv2_textStorageFromArchivedString(const QString &string, VSStyle *baseStyle)
{
    // Only the very start of the string decides, so markup after a leading space is taken as plain
    // text.
    if (string.startsWith(QLatin1String("{\\rtf1"))) {
        QString error;
        if (auto text = platform::attributedStringWithRTFDocumentAttributes(string.toUtf8(), nullptr, &error))
            return cv2_textStorageFromAttributedString(*text, baseStyle);
        // Keeping the markup loses less than dropping the cell.
        cv2::logSkipped(QStringLiteral("RTF"), QStringLiteral("unreadable (%1); kept as plain text").arg(error));
    }
    return platform::make<CVTextStorage>(string, baseStyle, nullptr);
}

QString cv2_rtfStringForTextStorage(const CVTextStorage *text)
{
    // A null storage is written as the RTF of an empty string. cv2_archivedObjectForItem does not
    // rely on this and writes "" for a missing storage.
    const platform::AttributedString string = text ? text->attributedString() : platform::AttributedString();
    const QByteArray rtf = platform::RTFFromRangeDocumentAttributes(string, platform::Range{0, string.length()});
    return QString::fromUtf8(rtf);
}

QVariant cv2_archivedObjectForItem(CVColumn *column, CVItem *item)
{
    bool hasValue = false;
    const CVObjectValue value = item->valueForColumnCreateHasValue(column, false, &hasValue);
    // No value is archived as an empty string for every column type, and the reader turns that
    // back into none before it looks at the type.
    if (value.isNone())
        return QString(QLatin1String(""));
    switch (column->typeCode()) {
    case CVRichTextColumnType:
        return value.textStorage() ? cv2_rtfStringForTextStorage(value.textStorage()) : QString(QLatin1String(""));
    case CVCheckboxColumnType:
        return qint64(CV2_CVPropertyListArchiveValueForItemState(value.checkboxState()));
    case CVDateColumnType:
        return value.calendarDate().descriptionWithCalendarFormat(DateFormat);
    case CVDurationColumnType:
    case CVNumberColumnType:
        // Written as decimal text, not as a double, so no digits are lost on the way through the
        // file.
        return value.decimalNumber().stringValue();
    case CVPopUpListColumnType:
        return value.member() ? value.member()->name() : QString(QLatin1String(""));
    default:
        platform::log(QStringLiteral("Need archivedObject for unsupported column type: %1").arg(column->typeCode()));
        return QString(QLatin1String(""));
    }
}

CVObjectValue cv2_valueFromArchivedObject(CVColumn *column, const QVariant &archived, CVItem *item, int version)
{
    const QString key = cellKey(column);
    if (archived.typeId() == QMetaType::QString) {
        const QString string = archived.toString();
        // Tested before the column type, so it holds for all columns. With version 5, "*empty*"
        // means no value; with version 6 the same string in a rich text column is ordinary text.
        if (string.isEmpty() || (version <= 5 && string == EmptyMarker))
            return {};
    }
    switch (column->typeCode()) {
    case CVRichTextColumnType: {
        const auto string = cv2::stringValue(archived, key);
        if (!string)
            return {};
        // Without a row there is no base style and the text storage gets null. The reference is
        // held in a local so that the style lives through the call that receives the plain
        // pointer.
        const platform::Ref<VSStyle> base = item ? item->createStyleForValueInColumn(column) : nullptr;
        return CVObjectValue(cv2_textStorageFromArchivedString(*string, base.get()));
    }
    case CVCheckboxColumnType: {
        const auto state = cv2::integerValue(archived, key);
        return state ? CVObjectValue::checkbox(CV2_CVItemStateForPropertyListArchiveValue(int(*state))) : CVObjectValue();
    }
    case CVDateColumnType: {
        const auto string = cv2::stringValue(archived, key);
        if (!string)
            return {};
        // Spaces around the date are dropped before parsing, as decimalFrom does for numbers.
        if (auto date = platform::CalendarDate::dateWithStringCalendarFormat(string->trimmed(), DateFormat))
            return CVObjectValue(*date);
        cv2::logSkipped(key, QStringLiteral("not a date"));
        return {};
    }
    case CVDurationColumnType:
    case CVNumberColumnType:
        return decimalFrom(archived, key);
    case CVPopUpListColumnType: {
        const auto name = cv2::stringValue(archived, key);
        CVEnumeration *list = column->enumeration();
        // A column without an enumeration gives no value, because there is no list in which to
        // find or add the name.
        if (!name || !list)
            return {};
        if (CVEnumerationMember *member = list->memberForString(*name))
            return CVObjectValue(member);
        // A name the list lacks is added rather than lost.
        cv2::logSkipped(key, QStringLiteral("'%1' is not in the pop-up list; added").arg(*name));
        // This changes the column's own list, not just this cell, so reading the same data into
        // another enumeration can extend that one as well.
        return CVObjectValue(list->addMemberWithName(*name));
    }
    // Unlike the writer, which logs an unsupported column type, the reader answers none silently.
    default:
        return {};
    }
}
