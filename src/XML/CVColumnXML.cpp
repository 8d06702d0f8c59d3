/*
 * Writes columns, with their formatters and pop-up lists, as XML elements and reads them back.
 * Writing pushes an element, sets its attributes, appends its children and pops it again; reading
 * walks the children with a cursor that is opened and closed around nested content. A column's
 * type has to be known before its summary, formatter and enumeration, since all three are checked
 * against it. Loading a set of columns fills the outline first and then pairs its columns with
 * those of a destination outline, which gives a map from source to destination identifiers.
 */
#include "XML/CVColumnXML.h"

#include "Model/CVColumn.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVFormatterFunctions.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Model/Summaries/CVSummary.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXMLImporter.h"
#include "XML/CVXMLStyledText.h"
#include "Varn/Style/VSStyle.h"

namespace {

QString widthText(float width)
{
    // Widths are written as whole numbers, rounded and without a decimal point: 72.6 becomes "73".
    // Reading takes them back as integers.
    return QString::asprintf("%.0f", double(width));
}

int sortOrderFromName(const QString &name)
{
    // Ascending is -1 and descending 1. An absent or unknown name gives 0, which means unsorted.
    if (name == u"ascending")
        return -1;
    if (name == u"descending")
        return 1;
    return 0;
}

QString sortOrderName(int order)
{
    // Zero would come out as "descending", so callers test for a non-zero order first.
    return order < 0 ? QStringLiteral("ascending") : QStringLiteral("descending");
}

void setSummaryIfValid(CVColumn *column, const CVSummary *summary)
{
    // A null summary skips this test and clears the column's summary below. One that does not fit
    // the type is logged, and the column keeps the summary it had. The type code must therefore be
    // final before this is called.
    if (summary && !summary->validForType(column->typeCode())) {
        platform::log(QStringLiteral("Ignoring summary '%1' that '%2' columns cannot have")
                          .arg(summary->xmlName(), CVXMLStringForColumnType(column->typeCode())));
        return;
    }
    column->setSummaryClass(summary);
}

// The plain text of the styled text the cursor's current element holds, or its character data.
QString plainTextOfElement(VFXMLCursor *cursor)
{
    // The character data is fetched before the cursor moves to the first child. If that child is
    // styled text, its string without the styling is the answer; otherwise the bare characters
    // are, so a title may be stored either way. The caller must have opened the element.
    const QString characterData = CVCharacterDataFromElement(cursor->currentElement());
    VFXMLElement *child = cursor->nextChildElement();
    if (child && CVXMLStyledText::canReadFromNode(cursor->currentChild()))
        return CVXMLStyledText::readFromCursor(cursor)->string();
    return characterData;
}

} // namespace

namespace CVColumnXML {

void appendXML(const CVColumn *column, VFXMLDocument *document)
{
    // Attributes go to the element pushed last, so those of the column have to be set before the
    // style, title, formatter or enumeration is appended. Settings at their default are mostly
    // left out, and loadXML supplies the same default when the attribute is missing.
    const QString yes = QStringLiteral("yes");
    document->pushElement(QStringLiteral("column"));
    if (!column->identifier().isEmpty())
        document->setAttributeString(QStringLiteral("id"), column->identifier());
    document->setAttributeString(QStringLiteral("type"), CVXMLStringForColumnType(column->typeCode()));
    if (const CVSummary *summary = column->summaryClass())
        document->setAttributeString(QStringLiteral("summary"), summary->xmlName());
    document->setAttributeString(QStringLiteral("width"), widthText(column->width()));
    document->setAttributeString(QStringLiteral("minimum-width"), widthText(column->minimumWidth()));
    document->setAttributeString(QStringLiteral("maximum-width"), widthText(column->maximumWidth()));
    document->setAttributeString(QStringLiteral("text-export-width"), widthText(float(column->plainTextExportWidth())));
    if (column->isOutlineColumn()) {
        document->setAttributeString(QStringLiteral("is-outline-column"), yes);
        // The sort order of the status column travels on the outline column, as "status-sort";
        // loadColumns hands it back to the status column.
        const CVColumn *status = column->outline() ? column->outline()->statusColumn() : nullptr;
        if (status && status->sortOrder() != 0)
            document->setAttributeString(QStringLiteral("status-sort"), sortOrderName(status->sortOrder()));
    }
    const bool isNote = column->isNoteColumn();
    if (isNote)
        document->setAttributeString(QStringLiteral("is-note-column"), yes);
    if (column->sortOrder() != 0)
        document->setAttributeString(QStringLiteral("sort"), sortOrderName(column->sortOrder()));
    // Printing is the default, so just the "no" is written, and loadXML takes any value but "no"
    // as yes. A note column never gets the attribute.
    if (!column->prints() && !isNote)
        document->setAttributeString(QStringLiteral("prints"), QStringLiteral("no"));

    if (const VSStyle *style = column->_style(); style && !style->isEmpty())
        style->appendXML(document);
    document->pushElement(QStringLiteral("title"));
    // The title is wrapped in a temporary text storage so that it is written in the same styled
    // text form as other text. Reading keeps the plain string alone.
    const auto title = platform::make<CVTextStorage>(column->title());
    CVXMLStyledText::appendXML(document, title.get());
    document->popElement();
    if (column->formatter())
        CVFormatterXML::appendXML(column->formatter(), document);
    // An enumeration element is written for a pop-up column even if it has no list; it is then
    // empty.
    if (column->typeCode() == CVPopUpListColumnType)
        CVEnumerationXML::appendXML(column->enumeration(), document);
    document->popElement();
}

void loadXML(CVColumn *column, VFXMLCursor *cursor, CVXMLImporter *importer)
{
    const VFXMLElement *e = cursor->currentElement();
    // Both helpers look at the column element itself. The element is fetched once, before the loop
    // below moves the cursor through its children.
    auto attr = [e](const char *name) { return e->attributeNamed(QString::fromLatin1(name)); };
    auto has = [e](const char *name) { return e->hasAttributeNamed(QString::fromLatin1(name)); };
    const bool isNote = attr("is-note-column") == u"yes";
    if (isNote) {
        // A note column has a fixed width: all three values are 18, whatever widths the file
        // gives.
        column->setMinimumWidth(18);
        column->setMaximumWidth(18);
        column->setWidth(18);
    } else {
        // Bounded, so that a hostile width cannot overflow the layout's arithmetic.
        auto width = [e](const char *name) {
            // Out of range values are moved to the nearer bound: -5 becomes 0 and 5000000 becomes
            // 1000000.
            return float(std::clamp<qint64>(e->integerValueForAttribute(QString::fromLatin1(name)), 0, 1000000));
        };
        if (has("maximum-width"))
            column->setMaximumWidth(width("maximum-width"));
        if (has("minimum-width"))
            column->setMinimumWidth(width("minimum-width"));
        if (has("width"))
            column->setWidth(width("width"));
    }
    column->setSortOrder(sortOrderFromName(attr("sort")));
    column->setPrints(attr("prints") != u"no");
    if (attr("needs-sync") == u"yes")
        column->setModifiedSinceLastSync(true);
    // The type comes before the summary and the child elements because they are judged by it.
    // Without the attribute the column keeps the type it was made with, which is rich text when
    // loadColumns made it.
    if (has("type"))
        column->setTypeCode(CVColumnTypeFromXMLString(attr("type")));
    if (has("summary")) {
        const QString name = attr("summary");
        const CVSummary *summary = CVSummary::summaryForXMLName(name);
        // An unknown name is logged and then clears the summary, as the null pointer is passed on.
        if (!summary)
            platform::log(QStringLiteral("Unable to find summary class for '%1'").arg(name));
        setSummaryIfValid(column, summary);
    } else {
        // Without "summary", the attribute "summary-type" decides: "hidden" and "calculated" pick
        // a summary, the latter by column type, and anything else, or nothing, clears it.
        // appendXML writes "summary" and not this form.
        const QString type = attr("summary-type");
        if (type == u"hidden")
            setSummaryIfValid(column, CVSummary::summaryForXMLName(QStringLiteral("hidden")));
        else if (type == u"calculated")
            setSummaryIfValid(column, CVSummary::calculatedSummaryForType(column->typeCode()));
        else
            setSummaryIfValid(column, nullptr);
    }
    if (has("text-export-width"))
        column->setPlainTextExportWidth(int(std::clamp<qint64>(e->integerValueForAttribute(QStringLiteral("text-export-width")), 0, 100000)));

    while (VFXMLElement *child = cursor->nextChildElement()) {
        const QString &name = child->name();
        if (name == VSStyle::XMLElementName) {
            // When styles are to be discarded the element is passed over without being opened, and
            // it is not rejected, since it is a known one.
            if (!(importer && importer->discardStyles())) {
                cursor->openElement();
                column->style()->loadXML(cursor);
                cursor->closeElement();
            }
        } else if (name == u"title") {
            cursor->openElement();
            column->setTitle(plainTextOfElement(cursor));
            cursor->closeElement();
        } else if (name == u"formatter") {
            // The formatter is read from the element as the cursor's current child, so the cursor
            // is not opened here. A formatter that does not suit the column type comes back as
            // null, and that null is what the column is given.
            column->setFormatter(CVFormatterXML::formatterFromXML(cursor, column->typeCode()).get());
        } else if (name == u"note") {
            // Column notes are not kept in files.
        } else if (name == u"enumeration") {
            // For other column types the list is ignored without rejecting the element. For pop-up
            // columns the old list is detached first, and the new one is attached once all its
            // members have been read.
            if (column->typeCode() == CVPopUpListColumnType) {
                column->_setEnumeration(nullptr);
                auto enumeration = platform::make<CVEnumeration>();
                cursor->openElement();
                CVEnumerationXML::loadXML(enumeration.get(), cursor);
                cursor->closeElement();
                column->_setEnumeration(enumeration.get());
            }
        } else {
            VFXMLRejectElement(cursor);
        }
    }
    // Done last, when the type is settled. The minimum can only be raised here: if the type asks
    // for 40, a stored 10 becomes 40 and a stored 60 stays.
    const float minimum = column->type()->defaultMinimumWidth();
    if (minimum > column->minimumWidth())
        column->setMinimumWidth(minimum);
}

void appendXMLForColumns(CVOutline *outline, VFXMLDocument *document)
{
    document->pushElement(QStringLiteral("columns"));
    for (CVColumn *column : outline->columns())
        appendXML(column, document);
    document->popElement();
}

std::optional<QHash<QString, QString>> loadColumns(CVOutline *outline, VFXMLCursor *cursor, CVXMLImporter *importer)
{
    // The status column is set up before the loop because an outline column in the file sets its
    // sort order.
    outline->_recreateStatusColumn();
    while (VFXMLElement *child = cursor->nextChildElement()) {
        if (child->name() != u"column") {
            VFXMLRejectElement(cursor);
            continue;
        }
        // Rich text is a provisional type that loadXML replaces when the element names one. The
        // identifier is given at construction, as loadXML does not read it.
        auto column = platform::make<CVColumn>(CVRichTextColumnType, outline, child->attributeNamed(QStringLiteral("id")));
        cursor->openElement();
        loadXML(column.get(), cursor, importer);
        cursor->closeElement();
        outline->addColumn(column.get());
        // The outline and note roles are assigned after the column has been added to the outline.
        // A missing "status-sort" gives 0 and so leaves the status column unsorted.
        if (child->attributeNamed(QStringLiteral("is-outline-column")) == u"yes") {
            outline->setOutlineColumn(column.get());
            outline->statusColumn()->setSortOrder(sortOrderFromName(child->attributeNamed(QStringLiteral("status-sort"))));
        }
        if (child->attributeNamed(QStringLiteral("is-note-column")) == u"yes")
            outline->setNoteColumn(column.get());
    }
    // Without an importer, or without a destination in it, the outline is its own destination and
    // the mapping below is none.
    CVOutline *destination = importer && importer->destinationOutline() ? importer->destinationOutline() : outline;
    return mappingFromSourceOutline(destination, outline);
}

std::optional<QHash<QString, QString>> mappingFromSourceOutline(CVOutline *destination, CVOutline *source)
{
    if (destination == source)
        return std::nullopt;
    QList<std::pair<CVColumn *, CVColumn *>> pairs;
    // Note and status columns are paired by role, not by position. Either side may be null, which
    // the loop below deals with.
    pairs.append(std::make_pair(source->noteColumn(), destination->noteColumn()));
    pairs.append(std::make_pair(source->statusColumn(), destination->statusColumn()));
    auto withoutNote = [](CVOutline *outline) {
        QList<CVColumn *> columns = outline->columns();
        // The note column is taken out of the lists because it is already paired and its position
        // would shift the others.
        columns.removeAll(outline->noteColumn());
        return columns;
    };
    const QList<CVColumn *> sourceColumns = withoutNote(source);
    const QList<CVColumn *> destinationColumns = withoutNote(destination);
    // Pairing stops at the shorter list. With source columns A, B, C and destination columns X, Y
    // the pairs are A to X and B to Y; C gets no entry, and the unequal sizes alone make the
    // result a real mapping.
    for (qsizetype i = 0; i < sourceColumns.size() && i < destinationColumns.size(); ++i)
        pairs.append(std::make_pair(sourceColumns[i], destinationColumns[i]));
    QHash<QString, QString> mapping;
    bool allSame = sourceColumns.size() == destinationColumns.size();
    for (const auto &[from, to] : pairs) {
        // A pair with a missing side adds no entry. If both sides are missing they still count as
        // the same; if one is, the outlines differ.
        if (!from || !to) {
            allSame = allSame && from == to;
            continue;
        }
        mapping.insert(from->identifier(), to->identifier());
        // Equal identifiers are not enough: a column of another type or with another pop-up list
        // makes the outlines differ, and then the whole mapping is returned, including entries
        // that map an identifier to itself.
        if (from->identifier() != to->identifier() || from->typeCode() != to->typeCode() || from->enumeration() != to->enumeration())
            allSame = false;
    }
    if (allSame)
        return std::nullopt;
    return mapping;
}

} // namespace CVColumnXML

namespace CVFormatterXML {

void appendXML(const CVFormatter *formatter, VFXMLDocument *document)
{
    // The kind is found by dynamic cast. A null formatter fails all three casts, so nothing is
    // written for it.
    if (const auto *date = dynamic_cast<const CVDateFormatter *>(formatter)) {
        document->pushElement(QStringLiteral("formatter"));
        document->setAttributeString(QStringLiteral("type"), QStringLiteral("date"));
        if (date->allowsNaturalLanguage())
            document->setAttributeString(QStringLiteral("allow-natural-language"), QStringLiteral("yes"));
        // The long and short formats are written as fixed marker strings in place of a pattern.
        // formatterFromXML compares with the same constants to restore the tag.
        if (date->dateFormatTag() == CVDateFormatter::LongDateFormatTag)
            document->appendString(CVLongDateFormatString);
        else if (date->dateFormatTag() == CVDateFormatter::ShortDateFormatTag)
            document->appendString(CVShortDateFormatString);
        else
            document->appendString(date->dateFormat());
        document->popElement();
    } else if (const auto *duration = dynamic_cast<const CVDurationFormatter *>(formatter)) {
        const VFTimeSpanFormatter *span = duration->timeSpanFormatter();
        document->pushElement(QStringLiteral("formatter"));
        document->setAttributeString(QStringLiteral("type"), QStringLiteral("duration"));
        document->setAttributeInteger(QStringLiteral("hours-per-day"), span->hoursPerDay());
        document->setAttributeInteger(QStringLiteral("hours-per-week"), span->hoursPerWeek());
        document->setAttributeInteger(QStringLiteral("hours-per-month"), span->hoursPerMonth());
        if (span->shouldUseVerboseFormat())
            document->setAttributeString(QStringLiteral("should-use-verbose-format"), QStringLiteral("yes"));
        document->popElement();
    } else if (const auto *number = dynamic_cast<const CVNumberFormatter *>(formatter)) {
        document->pushElement(QStringLiteral("formatter"));
        document->setAttributeString(QStringLiteral("type"), QStringLiteral("number"));
        // The separators are written as a pair as soon as one differs from the comma and the
        // point, although reading can default each one separately.
        if (number->thousandSeparator() != u',' || number->decimalSeparator() != u'.') {
            document->setAttributeString(QStringLiteral("thousand-separator"), QString(number->thousandSeparator()));
            document->setAttributeString(QStringLiteral("decimal-separator"), QString(number->decimalSeparator()));
        }
        document->appendString(number->format());
        document->popElement();
    }
}

platform::Ref<CVFormatter> formatterFromXML(VFXMLCursor *cursor, int columnType)
{
    const VFXMLElement *e = cursor->currentChild().element();
    if (!e)
        return nullptr;
    const QString type = e->attributeNamed(QStringLiteral("type"));
    const QString text = CVCharacterDataFromElement(e);
    if (columnType == CVDateColumnType) {
        // The element must be of the kind the column type takes, and a date or number formatter
        // also needs a pattern in its character data; otherwise there is no formatter.
        if (type != u"date" || text.isEmpty())
            return nullptr;
        const bool natural = e->attributeNamed(QStringLiteral("allow-natural-language")) == u"yes";
        if (text == CVLongDateFormatString)
            return platform::make<CVDateFormatter>(CVDateFormatter::LongDateFormatTag, natural);
        if (text == CVShortDateFormatString)
            return platform::make<CVDateFormatter>(CVDateFormatter::ShortDateFormatTag, natural);
        return CVDateFormatter::plainFormatterWithDateFormat(CVFixDateFormatString(text), natural);
    }
    if (columnType == CVDurationColumnType) {
        if (type != u"duration")
            return nullptr;
        auto span = platform::make<VFTimeSpanFormatter>();
        const auto hours = [e](const char *name, int fallback) {
            const qint64 value = e->integerValueForAttributeDefaultValue(QString::fromLatin1(name), 0);
            // Values from 1 to 100000 are accepted. A missing attribute, 0, -8 or 200000 gives the
            // default for that unit.
            return value > 0 && value <= 100000 ? int(value) : fallback;
        };
        span->setHoursPerDay(hours("hours-per-day", VFTimeSpanFormatter::DefaultHoursPerDay));
        span->setHoursPerWeek(hours("hours-per-week", VFTimeSpanFormatter::DefaultHoursPerWeek));
        span->setHoursPerMonth(hours("hours-per-month", VFTimeSpanFormatter::DefaultHoursPerMonth));
        span->setUseVerboseFormat(e->attributeNamed(QStringLiteral("should-use-verbose-format")) == u"yes");
        return platform::make<CVDurationFormatter>(span.get());
    }
    if (columnType == CVNumberColumnType) {
        if (type != u"number" || text.isEmpty())
            return nullptr;
        const QString thousand = e->attributeNamed(QStringLiteral("thousand-separator"));
        const QString decimal = e->attributeNamed(QStringLiteral("decimal-separator"));
        // Just the first character of each separator is used, and an absent or empty one falls
        // back to the comma or the point.
        return platform::make<CVNumberFormatter>(CVFixNumberFormatString(text), thousand.isEmpty() ? QChar(u',') : thousand.at(0),
                                                 decimal.isEmpty() ? QChar(u'.') : decimal.at(0));
    }
    // Other column types take no formatter from the file.
    return nullptr;
}

} // namespace CVFormatterXML

namespace CVEnumerationXML {

void appendXML(const CVEnumeration *enumeration, VFXMLDocument *document)
{
    document->pushElement(QStringLiteral("enumeration"));
    // A null enumeration still produces the element, without members.
    if (enumeration) {
        for (const auto &member : enumeration->members()) {
            document->pushElement(QStringLiteral("member"));
            const auto name = platform::make<CVTextStorage>(member->name());
            CVXMLStyledText::appendXML(document, name.get());
            document->popElement();
        }
    }
    document->popElement();
}

void loadXML(CVEnumeration *enumeration, VFXMLCursor *cursor)
{
    // The names are gathered in file order and added in one call after the loop. Children other
    // than "member" are rejected and do not stop the reading.
    QStringList names;
    while (VFXMLElement *child = cursor->nextChildElement()) {
        if (child->name() != u"member") {
            VFXMLRejectElement(cursor);
            continue;
        }
        cursor->openElement();
        names.append(plainTextOfElement(cursor));
        cursor->closeElement();
    }
    enumeration->addMembersWithNamesFromArray(names);
}

} // namespace CVEnumerationXML
