/*
 * Exposes an outline column to scripts: its place, type, summary, style, colour, alignment,
 * sorting, format and pop-up members. registerClass ties property keys to small lambdas that
 * unwrap the column and call the static getters and setters here. Choices such as type or
 * alignment travel as four-character codes; a setter decodes the code, refuses an unknown one by
 * exception, changes the column and then names the undo action. New columns come from
 * placeholders, whose properties pass through the same registered setters, with the column type
 * applied ahead of the others.
 */
#include "AppleScript/CVColumnScriptability.h"

#include "AppleScript/CVDocumentScriptability.h"
#include "AppleScript/CVFormatterProperties.h"
#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptCodes.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptValues.h"
#include "Application/CVDocument.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Model/CVColumn.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVFormatterFunctions.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVOutline.h"
#include "Model/Summaries/CVSummary.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Varn/Foundation/VFScriptPlaceholder.h"

#include <QColor>

#include <algorithm>

using CVScriptCodes::code;

namespace {

// Unwraps without testing the kind, so it is meant for objects that arrive through the Column
// class description.
CVColumn *col(const CVScriptObject &o)
{
    return o.as<CVColumn>();
}

// Setters call this after the change has been made, so a refused value leaves no action name
// behind. The name is also the lookup text for translation, so rewording it here detaches existing
// translations.
void nameAction(CVColumn *column, const char *name)
{
    ext::setActionName2(column->undoManager(), platform::tr(name));
}

// Guards the member operations: only a pop-up column (type 4) that has an enumeration gets past,
// and the callers can use the result without a null test.
CVEnumeration *membersOf(CVColumn *column)
{
    CVEnumeration *list = column->typeCode() == 4 ? column->enumeration() : nullptr;
    if (!list)
        platform::Exception::raise(platform::Exception::GenericException,
                                   platform::tr("The 'enumerations' relationship is only valid for enumeration columns."));
    return list;
}

// The kind is tested before the cast, since as would otherwise be asked for a member from an
// object of another class.
CVEnumerationMember *memberArgument(const QVariant &value)
{
    const CVScriptObject object = CVScriptObject::fromVariant(value);
    if (object.kind() != CVScriptObject::Kind::Member)
        platform::Exception::raise(platform::Exception::GenericException,
                                   platform::tr("The 'enumerations' relationship may only contain enumerations."));
    return object.as<CVEnumerationMember>();
}

QVariant memberObject(CVEnumerationMember *member)
{
    return member ? CVScriptObject(CVScriptObject::Kind::Member, member).toVariant() : QVariant();
}

// A value the property does not take is refused by name, with what it takes:
// dropped quietly, the script was told it succeeded while nothing changed.
[[noreturn]] void refuseCode(const char *what, const QVariant &value, const char *accepted)
{
    // The function does not return, which lets callers leave their result variable unset on the
    // refusing branch. The value appears in the message as describe renders it.
    platform::Exception::raise(platform::Exception::InvalidArgumentException,
                               platform::tr("Invalid %1: '%2'. It is one of %3.")
                                   .arg(platform::tr(what), CVScriptValues::describe(value), platform::tr(accepted)));
}

} // namespace

std::optional<CVScriptSpecifier> CVColumnScriptability::objectSpecifier(CVColumn *column)
{
    // A column gets a specifier only while it belongs to a CVDocument and has an outline in which
    // its index is below the column count; otherwise a script has no path to it. The path uses the
    // identifier, not the position, so it still fits after columns are reordered.
    auto *document = dynamic_cast<CVDocument *>(column->document());
    if (!document || !column->outline() || column->outline()->indexOfColumn(column) >= column->outline()->columnCount())
        return std::nullopt;
    return CVDocumentScriptability::objectSpecifier(document).appending(
        CVScriptSpecifier::uniqueIDStep(QStringLiteral("columns"), column->identifier()));
}

platform::Ref<CVColumn> CVColumnScriptability::_CVColumnForPlaceholder(const QVariant &value, CVOutline *outline)
{
    // An existing column is handed back as it is, with no copy made and no properties applied.
    const CVScriptObject object = CVScriptObject::fromVariant(value);
    if (object.kind() == CVScriptObject::Kind::Column)
        return object.as<CVColumn>();
    // The kind test comes first so that the cast to a placeholder is made only on a placeholder.
    // One meant for another class, say a row, is refused along with everything else.
    if (object.kind() != CVScriptObject::Kind::Placeholder
        || object.as<VFScriptPlaceholder>()->targetClass() != QLatin1String("column"))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Only columns can be put among columns, but got a %1").arg(object.className()));
    auto *placeholder = object.as<VFScriptPlaceholder>();
    QVariantMap properties = placeholder->scriptingProperties();
    // The identifier is taken out of the map because it can only be given at construction: it is
    // registered without a setter, and setScriptingProperties would refuse it.
    const QString identifier = properties.take(QStringLiteral("scriptIdentifier")).toString();
    auto column = platform::make<CVColumn>(0, outline, identifier);
    // The placeholder is pointed at the new column before the properties are applied.
    placeholder->setTarget(column.get());
    setScriptingProperties(column.get(), properties);
    return column;
}

void CVColumnScriptability::setScriptingProperties(CVColumn *column, const QVariantMap &properties)
{
    const CVScriptObject object(CVScriptObject::Kind::Column, column);
    const CVScriptClassDescription *desc = CVScriptClassDescription::forObject(object);
    // Works on a copy, so keys already handled can be removed without touching the caller's map.
    QVariantMap rest = properties;
    // The type first: format, summary and members depend on it.
    for (const QString &key : {QStringLiteral("columnType"), QStringLiteral("type")}) {
        // take removes the key, so the loop below does not set the type a second time. If both
        // spellings are present, "type" is applied last and wins.
        if (rest.contains(key))
            setColumnType(column, rest.take(key));
    }
    // The remaining keys run in the map's sorted order, not in the order the script wrote them. No
    // setter other than the type's may therefore count on running before another.
    for (auto it = rest.cbegin(); it != rest.cend(); ++it) {
        const CVScriptClassDescription::Property *p = desc->property(it.key());
        // Read-only properties are refused the same way as unknown ones, since both lack a setter.
        if (!p || !p->set)
            CVScriptErrors::raise(CVScriptErrors::UnknownKey, QStringLiteral("A column has no settable property '%1'.").arg(it.key()));
        p->set(object, it.value());
    }
}

// Scripts count columns from 1, the outline from 0. A column with no outline, or with an index
// outside the column count, gives NotFound.
qint64 CVColumnScriptability::scriptIndex(CVColumn *column)
{
    CVOutline *outline = column->outline();
    const qsizetype index = outline ? outline->indexOfColumn(column) : -1;
    return index < 0 || index >= (outline ? outline->columnCount() : 0) ? NotFound : index + 1;
}

void CVColumnScriptability::setScriptIndex(CVColumn *column, qint64 n)
{
    CVOutline *outline = column->outline();
    // Setting the current index again does nothing and leaves no undo name.
    if (!outline || n == scriptIndex(column))
        return;
    const qint64 count = outline->columnCount();
    qint64 target = 0;
    // Positive numbers count from the left and negative ones from the right, and both are held
    // within the outline. With 4 columns, 2 gives target 1, 10 gives 3, -1 gives 3 and -9 gives 0.
    // Zero keeps the initial target and moves the column to the front.
    if (n > 0)
        target = std::min(n - 1, count - 1);
    else if (n < 0)
        target = std::max<qint64>(count + n, 0);
    // The undo action is named only if the outline reports that the column moved.
    if (outline->moveColumnToIndex(column, qsizetype(target)))
        nameAction(column, "Change Column Ordering");
}

QString CVColumnScriptability::columnType(CVColumn *column)
{
    // Codes run from Oct0 in step with the type numbers, so type 4 gives "Oct4".
    return CVScriptCodes::toString(code("Oct0") + quint32(column->typeCode()));
}

void CVColumnScriptability::setColumnType(CVColumn *column, const QVariant &value)
{
    CVOutline *outline = column->outline();
    // The same error text answers for two cases: the note column, and any column of an outline
    // that is not editable.
    if ((outline && !outline->isEditable()) || column->isNoteColumn())
        platform::Exception::raise(CVScriptErrors::OperationNotSupportedForKeyException,
                                   platform::tr("Can't change type of the Note column"));
    const quint32 given = CVScriptCodes::fromVariant(value);
    // Oct6, plain text, is stored as rich text (0); others keep their distance from Oct0, so Oct5
    // gives 5. For a code below Oct0 the unsigned result is meaningless, but the range check that
    // follows raises before it is used.
    const quint32 type = given == code("Oct6") ? 0 : given - code("Oct0");
    if (given < code("Oct0") || given > code("Oct6"))
        refuseCode("column type", value,
                   "Oct0 (rich text), Oct1 (checkbox), Oct2 (date), Oct3 (duration), Oct4 (pop-up list), Oct5 (number), "
                   "Oct6 (plain text, made rich text)");
    column->setTypeCode(int(type));
    nameAction(column, "Column Type Change");
}

QString CVColumnScriptability::columnSummaryType(CVColumn *column)
{
    const CVSummary *summary = column->summaryClass();
    // A column without a summary answers CVno, the same code that removes one in the setter.
    return CVScriptCodes::toString(summary ? summary->scriptCode() : code("CVno"));
}

void CVColumnScriptability::setColumnSummaryType(CVColumn *column, const QVariant &value)
{
    const quint32 given = CVScriptCodes::fromVariant(value);
    const CVSummary *summary = nullptr;
    // Osm2 has no single summary behind it: which one is calculated depends on the column's type.
    // This is why a type given together with a summary has to be set first.
    if (given == code("Osm2"))
        summary = CVSummary::calculatedSummaryForType(column->typeCode());
    else if (given != code("CVno") && !(summary = CVSummary::summaryForScriptCode(given)))
        refuseCode("summary type", value,
                   "CVno (none), Osm1 (hidden), Osm2 (calculated), Osm3 (total), Osm4 (maximum), Osm5 (minimum), Osm6 (average)");
    column->setSummaryClass(summary);
    nameAction(column, "Column Summary Change");
}

QString CVColumnScriptability::scriptAlignment(CVColumn *column)
{
    switch (column->alignment()) {
    case CVTextAlignment::Left:
        return QStringLiteral("OTa0");
    case CVTextAlignment::Center:
        return QStringLiteral("OTa1");
    case CVTextAlignment::Right:
        return QStringLiteral("OTa2");
    case CVTextAlignment::Justified:
        return QStringLiteral("OTa3");
    // Alignments not listed above are reported as natural.
    default:
        return QStringLiteral("OTa4");
    }
}

void CVColumnScriptability::setScriptAlignment(CVColumn *column, const QVariant &value)
{
    const quint32 given = CVScriptCodes::fromVariant(value);
    // Left without an initial value because each accepted code sets it and the last branch does
    // not return.
    CVTextAlignment alignment;
    if (given == code("OTa0"))
        alignment = CVTextAlignment::Left;
    else if (given == code("OTa1"))
        alignment = CVTextAlignment::Center;
    else if (given == code("OTa2"))
        alignment = CVTextAlignment::Right;
    else if (given == code("OTa3"))
        alignment = CVTextAlignment::Justified;
    else if (given == code("OTa4"))
        alignment = CVTextAlignment::Natural;
    else
        refuseCode("alignment", value, "OTa0 (left), OTa1 (center), OTa2 (right), OTa3 (justified), OTa4 (natural)");
    column->setAlignment(alignment);
    nameAction(column, "Change Column Alignment");
}

QString CVColumnScriptability::scriptSortOrder(CVColumn *column)
{
    const int order = column->sortOrder();
    // Only the sign counts: a negative order is ascending (CVs1), a positive one descending (CVs2)
    // and zero means unsorted. The setter writes -1, 1 and 0 to match.
    return order > 0 ? QStringLiteral("CVs2") : order < 0 ? QStringLiteral("CVs1") : QStringLiteral("CVno");
}

void CVColumnScriptability::setScriptSortOrder(CVColumn *column, const QVariant &value)
{
    const quint32 given = CVScriptCodes::fromVariant(value);
    int order;
    if (given == code("CVs1"))
        order = -1;
    else if (given == code("CVs2"))
        order = 1;
    else if (given == code("CVno"))
        order = 0;
    else
        refuseCode("sort order", value, "CVs1 (ascending), CVs2 (descending), CVno (none)");
    column->setSortOrder(order);
    nameAction(column, "Change Column Sort Order");
}

// Null is the answer both for a column without a formatter and for a formatter whose properties
// hold no "format" entry.
QVariant CVColumnScriptability::scriptFormatString(CVColumn *column)
{
    if (!column->formatter())
        return CVScriptObject::null();
    const QVariant format = CVFormatterProperties::scriptFormatProperties(column->formatter()).value(QStringLiteral("format"));
    return format.isValid() ? format : CVScriptObject::null();
}

void CVColumnScriptability::setScriptFormatString(CVColumn *column, const QVariant &value)
{
    const QString format = value.toString();
    if (column->typeCode() == 2) {
        // The new formatter replaces the old one, so its natural-language setting has to be
        // carried over by hand. If there is no date formatter yet, it starts as off.
        auto *current = dynamic_cast<CVDateFormatter *>(column->formatter());
        column->setFormatter(
            CVDateFormatter::formatterWithDateFormatAllowNaturalLanguage(format, current && current->allowsNaturalLanguage()).get());
    } else if (column->typeCode() == 5) {
        auto *current = dynamic_cast<CVNumberFormatter *>(column->formatter());
        // The present number formatter is copied so that its other settings survive a change of
        // format string. Editing the copy leaves the old object as it was, and setFormatter then
        // sees a different one. adopt takes over the reference that new created.
        auto copy = current ? platform::Ref<CVNumberFormatter>::adopt(new CVNumberFormatter(*current))
                            : platform::make<CVNumberFormatter>();
        // The script's string is passed through CVFixNumberFormatString first; the formatter does
        // not get it as typed.
        copy->setFormat(CVFixNumberFormatString(format));
        column->setFormatter(copy.get());
    } else {
        // Only date (2) and number (5) columns take a format string, even though other columns may
        // have a formatter.
        platform::Exception::raise(CVScriptErrors::OperationNotSupportedForKeyException,
                                   platform::tr("This column type does not have a format string"));
    }
    nameAction(column, "Column Format Change");
}

QVariant CVColumnScriptability::scriptFormatProperties(CVColumn *column)
{
    if (!column->formatter())
        return CVScriptObject::null();
    return CVFormatterProperties::scriptFormatProperties(column->formatter());
}

void CVColumnScriptability::setScriptFormatProperties(CVColumn *column, const QVariant &value)
{
    platform::Ref<CVFormatter> formatter;
    // The existing formatter is the starting point, so a column without one cannot be given format
    // properties. That case, a value that is not a record, and properties that yield no formatter
    // all end in the same exception.
    if (column->formatter() && value.metaType() == QMetaType::fromType<QVariantMap>())
        formatter = CVFormatterProperties::formatterWithProperties(column->formatter(), value.toMap());
    if (!formatter)
        platform::Exception::raise(platform::Exception::InvalidArgumentException, platform::tr("Invalid format"));
    column->setFormatter(formatter.get());
    nameAction(column, "Column Format Change");
}

// Fills the Column description once; the lambdas capture no column and get theirs from the script
// object passed at each call. Each key used by the code has a shorter alias where scripts expect
// another word.
void CVColumnScriptability::registerClass()
{
    CVScriptClassDescription &c = CVScriptClassDescription::registerClass(CVScriptObject::Kind::Column);
    c.objectSpecifier = [](const CVScriptObject &o) { return objectSpecifier(col(o)); };
    c.setScriptingProperties = [](const CVScriptObject &o, const QVariantMap &p) { setScriptingProperties(col(o), p); };

    // These helpers capture c by reference but run only inside this function; they are not stored
    // in the description, unlike the lambdas passed to them.
    auto ro = [&c](const char *key, CVScriptClassDescription::Getter get) {
        c.properties.insert(QLatin1String(key), {std::move(get), {}});
    };
    auto rw = [&c](const char *key, CVScriptClassDescription::Getter get, CVScriptClassDescription::Setter set) {
        c.properties.insert(QLatin1String(key), {std::move(get), std::move(set)});
    };
    auto setTitle = [](const CVScriptObject &o, const QVariant &v) {
        // Only a real string is accepted. A number is refused, not turned into text.
        if (v.metaType() != QMetaType::fromType<QString>())
            platform::Exception::raise(platform::Exception::InvalidArgumentException, platform::tr("Title must be a string"));
        col(o)->setTitle(v.toString());
        nameAction(col(o), "Change Column Title");
    };
    rw("scriptName", [](const CVScriptObject &o) { return QVariant(col(o)->title()); }, setTitle);
    rw("scriptTitle", [](const CVScriptObject &o) { return QVariant(col(o)->title()); }, setTitle);
    c.aliases.insert(QStringLiteral("name"), QStringLiteral("scriptName"));
    c.aliases.insert(QStringLiteral("title"), QStringLiteral("scriptTitle"));
    ro("scriptIdentifier", [](const CVScriptObject &o) { return QVariant(col(o)->identifier()); });
    c.aliases.insert(QStringLiteral("id"), QStringLiteral("scriptIdentifier"));
    rw("scriptIndex", [](const CVScriptObject &o) { return QVariant(scriptIndex(col(o))); },
       [](const CVScriptObject &o, const QVariant &v) {
           if (!CVScriptValues::isNumber(v))
               platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("Index must be a number"));
           // Clamping keeps the index within 32 bits, so that adding it to the column count in
           // setScriptIndex cannot overflow.
           setScriptIndex(col(o), CVScriptValues::clampedInteger(v, -2147483647LL, 2147483647LL));
       });
    c.aliases.insert(QStringLiteral("index"), QStringLiteral("scriptIndex"));
    rw("columnType", [](const CVScriptObject &o) { return QVariant(columnType(col(o))); },
       [](const CVScriptObject &o, const QVariant &v) { setColumnType(col(o), v); });
    c.aliases.insert(QStringLiteral("type"), QStringLiteral("columnType"));
    rw("columnSummaryType", [](const CVScriptObject &o) { return QVariant(columnSummaryType(col(o))); },
       [](const CVScriptObject &o, const QVariant &v) { setColumnSummaryType(col(o), v); });
    c.aliases.insert(QStringLiteral("summaryType"), QStringLiteral("columnSummaryType"));
    rw("scriptStyle",
       [](const CVScriptObject &o) { return CVScriptObject(CVScriptObject::Kind::Style, col(o)->style()).toVariant(); },
       [](const CVScriptObject &o, const QVariant &v) {
           // The style object itself is kept and changed in place; the column is not given a new
           // one. The last argument is wording that says whose style it is.
           CVDocumentScriptability::_CVScriptSetStyle(col(o)->style(), v, QStringLiteral("a column's"));
           nameAction(col(o), "Change Column Style");
       });
    rw("scriptBackgroundColor",
       [](const CVScriptObject &o) {
           const QVariant color = col(o)->backgroundColor();
           return color.isValid() ? color : CVScriptObject::null();
       },
       [](const CVScriptObject &o, const QVariant &v) {
           // Null clears the colour, mirroring the getter, which answers null when none is set. A
           // value that is present but not a colour is refused and leaves the old one.
           if (!v.isValid() || CVScriptObject::isNull(v)) {
               col(o)->setBackgroundColor(QVariant());
           } else {
               const std::optional<QColor> color = CVScriptValues::coerceToColor(v);
               if (!color)
                   platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                              QStringLiteral("Background color must be a color, but got %1").arg(CVScriptValues::describe(v)));
               col(o)->setBackgroundColor(QVariant(*color));
           }
           nameAction(col(o), "Set Background Color");
       });
    c.aliases.insert(QStringLiteral("backgroundColor"), QStringLiteral("scriptBackgroundColor"));
    rw("scriptAlignment", [](const CVScriptObject &o) { return QVariant(scriptAlignment(col(o))); },
       [](const CVScriptObject &o, const QVariant &v) { setScriptAlignment(col(o), v); });
    c.aliases.insert(QStringLiteral("alignment"), QStringLiteral("scriptAlignment"));
    rw("scriptSortOrder", [](const CVScriptObject &o) { return QVariant(scriptSortOrder(col(o))); },
       [](const CVScriptObject &o, const QVariant &v) { setScriptSortOrder(col(o), v); });
    c.aliases.insert(QStringLiteral("sortOrder"), QStringLiteral("scriptSortOrder"));
    rw("scriptFormatString", [](const CVScriptObject &o) { return scriptFormatString(col(o)); },
       [](const CVScriptObject &o, const QVariant &v) { setScriptFormatString(col(o), v); });
    c.aliases.insert(QStringLiteral("formatString"), QStringLiteral("scriptFormatString"));
    rw("scriptFormatProperties", [](const CVScriptObject &o) { return scriptFormatProperties(col(o)); },
       [](const CVScriptObject &o, const QVariant &v) { setScriptFormatProperties(col(o), v); });
    c.aliases.insert(QStringLiteral("formatProperties"), QStringLiteral("scriptFormatProperties"));

    CVScriptClassDescription::Element members;
    members.elementClass = QStringLiteral("pop-up member");
    members.list = [](const CVScriptObject &o) {
        QVariantList list;
        for (const auto &member : membersOf(col(o))->members())
            list << memberObject(member.get());
        return list;
    };
    members.count = [](const CVScriptObject &o) { return membersOf(col(o))->memberCount(); };
    members.atIndex = [](const CVScriptObject &o, qsizetype i) { return memberObject(membersOf(col(o))->memberAtIndex(i)); };
    members.withName = [](const CVScriptObject &o, const QString &name) {
        // A name without a match gives a null member, which memberObject turns into an invalid
        // QVariant.
        return memberObject(membersOf(col(o))->memberForString(name));
    };
    auto insertMember = [](CVColumn *column, const QVariant &v, qsizetype i) {
        CVEnumeration *list = membersOf(column);
        // The Ref keeps the member alive while it moves, as leaving its old list may drop the last
        // other reference to it.
        platform::Ref<CVEnumerationMember> member = memberArgument(v);
        // A member points to one enumeration, so it is taken out of its present list before it
        // joins this one.
        if (CVEnumeration *old = member->enumeration())
            old->removeMember(member.get());
        list->insertMemberAtIndex(member.get(), i);
    };
    members.insertAtIndex = [insertMember](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        insertMember(col(o), v, i);
        nameAction(col(o), "Insert Enumeration Member");
    };
    members.append = [insertMember](const CVScriptObject &o, const QVariant &v) {
        insertMember(col(o), v, membersOf(col(o))->memberCount());
        nameAction(col(o), "Insert Enumeration Member");
    };
    members.replaceAtIndex = [insertMember](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        CVEnumeration *list = membersOf(col(o));
        // The result is dropped on purpose: the call is there to raise for a wrong kind of value
        // before the old member is removed. Without it a bad argument would cost the list a
        // member.
        memberArgument(v);
        list->removeMember(list->memberAtIndex(i));
        insertMember(col(o), v, i);
        nameAction(col(o), "Replace Enumeration Member");
    };
    // The index is zero-based here, as memberAtIndex is given it unchanged.
    members.removeAtIndex = [](const CVScriptObject &o, qsizetype i) {
        CVEnumeration *list = membersOf(col(o));
        list->removeMember(list->memberAtIndex(i));
        nameAction(col(o), "Remove Enumeration Member");
    };
    c.elements.insert(QStringLiteral("scriptEnumerations"), members);
    c.aliases.insert(QStringLiteral("members"), QStringLiteral("scriptEnumerations"));
}
