/*
 * Writes outline rows as "item" elements and reads them back. Writing starts at appendXML, which
 * puts out a row's attributes, styles, cells, note, children and conduit settings, calling itself
 * for each child. Reading mirrors this: loadChildren makes a row, attaches it and lets loadXML
 * fill it, and loadXML calls loadChildren for the next level. Cells carry no column name and are
 * matched by position, so both sides must use the same column list in the same order. The cursor
 * has to be opened on an element before its loader runs and closed afterwards. Exporter and
 * importer may both be null.
 */
#include "XML/CVItemXML.h"

#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVFormatter.h"
#include "Model/CVItem.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Style/VSStyle.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXMLImporter.h"
#include "XML/CVXMLStyledText.h"

namespace {
// 66 years with 17 leap days are 24107 days, and 24107 * 86400 gives this number of seconds. It is
// added when writing Palm dates and subtracted when reading them.
constexpr double PalmOffset = 2082844800.0; // 1904-01-01 to 1970-01-01
// Level styles deeper than any outline could nest are not read.
constexpr int MaximumStyleDepth = 1024;

// Looks the value up with creation turned off, so that writing a row does not give it values it
// never had. A cell without a value comes back as a default CVObjectValue, which appendXML then
// writes as "null".
CVObjectValue existingValue(CVItem *item, CVColumn *column)
{
    bool has = false;
    CVObjectValue value = item->valueForColumnCreateHasValue(column, false, &has);
    return has ? value : CVObjectValue();
}

// Falls back to 0 without an exporter, the same fallback loadValue uses without an importer. The
// two must stay alike for such a file to read back.
int dateFormatOf(const CVXMLExporter *exporter)
{
    return exporter ? exporter->dateFormat() : 0;
}
} // namespace

namespace CVItemXML {

// The note column is left out because appendXML gives notes their own "note" element. The order of
// the returned list is the order of the cells inside "values", so the reader needs its archived
// columns in this order too.
QList<CVColumn *> columnsForXMLArchive(CVOutline *outline)
{
    QList<CVColumn *> columns = outline->columns();
    columns.removeAll(outline->noteColumn());
    return columns;
}

namespace {
// The cell's value as already looked up by the caller.
void appendXMLForExistingValue(CVColumn *column, const CVObjectValue &value, VFXMLDocument *document,
                               const CVXMLExporter *exporter);
} // namespace

// Unlike appendXML, this writes no "null" for a missing value: the element still follows the
// column's type, so an absent date gives a "date" element with empty text.
void appendXMLForValue(CVColumn *column, CVItem *item, VFXMLDocument *document, const CVXMLExporter *exporter)
{
    appendXMLForExistingValue(column, existingValue(item, column), document, exporter);
}

namespace {
void appendXMLForExistingValue(CVColumn *column, const CVObjectValue &value, VFXMLDocument *document,
                               const CVXMLExporter *exporter)
{
    // Affects numbers and durations only. Dates follow the exporter's date format instead.
    const bool formatted = exporter && exporter->writeFormattedNumbers();
    switch (column->typeCode()) {
    case CVCheckboxColumnType:
        document->appendElementContainingString(QStringLiteral("checkbox"), CVXMLStringForItemState(value.checkboxState()));
        return;
    case CVDateColumnType: {
        QString text(QLatin1String(""));
        if (value.isDate()) {
            const platform::CalendarDate date = value.calendarDate();
            // Midnight UTC on 1970-01-01 is written as 0 in the Unix format and as 2082844800 in
            // the Palm format. The formatted variant is for export only, since loadValue raises an
            // exception when asked to read it.
            switch (dateFormatOf(exporter)) {
            case CVXMLExporterUnixDateFormat:
                text = platform::DecimalNumber::fromDouble(date.timeIntervalSince1970()).toString();
                break;
            case CVXMLExporterPalmDateFormat:
                text = platform::DecimalNumber::fromDouble(date.timeIntervalSince1970() + PalmOffset).toString();
                break;
            case CVXMLExporterFormattedDateFormat:
                text = column->formattedStringForValue(value);
                break;
            default:
                text = date.descriptionWithCalendarFormat(CVCalendardDateFormatString);
                break;
            }
        }
        document->appendElementContainingString(QStringLiteral("date"), text);
        return;
    }
    case CVDurationColumnType:
    case CVNumberColumnType: {
        QString text(QLatin1String(""));
        // The display form needs both the exporter's request and a formatter on the column.
        // Otherwise the plain decimal is written, which is the form loadValue parses.
        if (value.isDecimal())
            text = formatted && column->formatter() ? column->formattedStringForValue(value) : value.decimalNumber().toString();
        document->appendElementContainingString(CVXMLValueElementNameForColumnType(column->typeCode()), text);
        return;
    }
    case CVPopUpListColumnType:
        // The member is stored by name, and loadValue finds it again through the archived column's
        // enumeration. A cell with no member gives an empty element.
        document->appendElementContainingString(QStringLiteral("enum"), value.member() ? value.member()->name() : QString());
        return;
    default:
        CVXMLStyledText::appendXML(document, value.textStorage());
        return;
    }
}
} // namespace

void appendXMLForStyles(CVItem *item, VFXMLDocument *document)
{
    // Depth is not written anywhere; loadXML takes it from the position of the style element. Gaps
    // must therefore be filled, while empty styles at the end can be dropped. With content at
    // depths 0 and 2, nothing made at 1 and an empty style at 3, deepest is 2 and three elements
    // are written. If no style holds anything, deepest stays -1 and nothing is written.
    int deepest = -1;
    // A style not made yet holds nothing: written as an empty one, never made.
    for (int depth = 0; depth < item->currentlyDefinedStyleDepth(); ++depth) {
        const VSStyle *style = item->madeStyleForDepth(depth);
        if (style && !style->isEmpty())
            deepest = depth;
    }
    for (int depth = 0; depth <= deepest; ++depth) {
        if (const VSStyle *style = item->madeStyleForDepth(depth)) {
            style->appendXML(document);
        } else {
            document->pushElement(VSStyle::XMLElementName);
            document->popElement();
        }
    }
}

// Pasted rows leave their cascade behind: each depth's effective style, everything folded in.
static void appendXMLForFlattenedStyles(CVItem *item, VFXMLDocument *document)
{
    for (int depth = 0; depth < item->currentlyDefinedStyleDepth(); ++depth) {
        // The row style always counts: it is what the row looks like where it was.
        if (VSStyle *style = item->styleForDepthCreateIfAbsent(depth, depth == 0))
            style->createFlattenedStyle()->appendXML(document);
    }
}

// Expects the cursor on the style element and leaves it at the same level, so the caller can go on
// to the next sibling.
void loadXMLForStyle(CVItem *item, VFXMLCursor *cursor, int depth)
{
    VSStyle *style = item->styleForDepth(depth);
    cursor->openElement();
    style->loadXML(cursor);
    cursor->closeElement();
}

void appendXMLForConduitSettings(CVItem *item, VFXMLDocument *document, const CVXMLExporter *exporter)
{
    VFXMLElement *settings = item->conduitSettings();
    if (!settings)
        return;
    // In a plain save, or without an exporter, the row's own settings element is used as it
    // stands, with every "conduit-id" kept.
    if (!exporter || exporter->saveOperation() == CVXMLExporter::SaveOperationPlain) {
        document->topElement()->appendChild(VFXMLNode(settings));
        return;
    }
    // The ids are removed from a deep copy because the row goes on using the original. Only the
    // direct child elements are stripped, not the settings element itself or anything nested
    // deeper.
    platform::Ref<VFXMLElement> copy = settings->deepCopy();
    for (VFXMLElement *child : copy->childElements())
        child->removeAttributeNamed(QStringLiteral("conduit-id"));
    document->topElement()->appendChild(VFXMLNode(copy.get()));
}

void appendXML(CVItem *item, VFXMLDocument *document, const QList<CVColumn *> &columns, bool flattenStyles,
               const CVXMLExporter *exporter)
{
    // Runs once for each row written, descendants included, because children come through this
    // method as well.
    if (exporter)
        exporter->rowWillBeWritten();
    const QString yes = QStringLiteral("yes");
    document->pushElement(QStringLiteral("item"));
    // A row's parts are written as each completes (when the document is written as built).
    document->markTopElementHoldsElementsOnly();
    // All attributes are set before the first child element is added. When the document is written
    // as it is built, the start tag may already be out by the time a child completes.
    if (!item->identifier().isEmpty())
        document->setAttributeString(QStringLiteral("id"), item->identifier());
    if (item->isExpanded())
        document->setAttributeString(QStringLiteral("expanded"), yes);
    if (item->childrenAreSections())
        document->setAttributeString(QStringLiteral("children-are-sections"), yes);
    // The state comes from the status column whether or not that column is in the list of columns.
    // Unchecked is not written, and loadXML leaves the state alone when the attribute is missing.
    if (CVColumn *status = item->outline() ? item->outline()->statusColumn() : nullptr) {
        const int state = existingValue(item, status).checkboxState();
        if (state != CVItemStateUnchecked) {
            const QString name = CVXMLStringForItemState(state);
            if (!name.isEmpty())
                document->setAttributeString(QStringLiteral("state"), name);
        }
    }
    if (flattenStyles)
        appendXMLForFlattenedStyles(item, document);
    else
        appendXMLForStyles(item, document);
    if (!columns.isEmpty()) {
        document->pushElement(QStringLiteral("values"));
        document->markTopElementHoldsElementsOnly();
        const bool writeSummaries = exporter && exporter->writeSummaryValues();
        for (CVColumn *column : columns) {
            // A row with children in a column that has a summary writes "null" unless the exporter
            // asks for summary values. A row without children writes its own value in that same
            // column.
            const bool summarised = item->hasChildren() && column->summaryClass() && !writeSummaries;
            // A cell that holds nothing is "null" too, so that it reads back as it was.
            const CVObjectValue value = existingValue(item, column);
            // A cell without content still needs an element to hold its place. With three columns
            // and the second one empty, leaving it out would make the reader put the third value
            // into the second column.
            if (value.isNone() || summarised || (column->typeCode() == CVRichTextColumnType && value.isEmpty())) {
                document->appendElementContainingString(QStringLiteral("null"), QString());
                continue;
            }
            appendXMLForExistingValue(column, value, document, exporter);
        }
        document->popElement();
    }
    if (CVColumn *noteColumn = item->outline() ? item->outline()->noteColumn() : nullptr) {
        const CVObjectValue note = existingValue(item, noteColumn);
        // A note without text is not written at all, and its expanded state goes with it.
        if (note.textStorage() && note.textStorage()->length() > 0) {
            document->pushElement(QStringLiteral("note"));
            if (item->noteExpanded())
                document->setAttributeString(QStringLiteral("expanded"), yes);
            document->markTopElementHoldsElementsOnly();
            CVXMLStyledText::appendXML(document, note.textStorage());
            document->popElement();
        }
    }
    if (item->hasChildren()) {
        document->pushElement(QStringLiteral("children"));
        document->markTopElementHoldsElementsOnly();
        // Passing false means only the row the call was made for is flattened. Its descendants are
        // written with their own styles, whatever flattenStyles was.
        for (const auto &child : item->children())
            appendXML(child.get(), document, columns, false, exporter);
        document->popElement();
    }
    appendXMLForConduitSettings(item, document, exporter);
    document->popElement();
}

// Works in two steps: the element is parsed against the type of archivedColumn, the column as the
// file describes it, and the result is then stored in valueColumn, converted if the two differ. An
// element that does not suit the archived type yields no value. With no value, or with a null
// valueColumn, the item is left untouched; an existing value is not cleared.
void loadValue(CVItem *item, VFXMLCursor *cursor, CVColumn *archivedColumn, CVColumn *valueColumn, CVXMLImporter *importer)
{
    const VFXMLNode &node = cursor->currentChild();
    const int archivedType = archivedColumn->typeCode();
    CVObjectValue value;
    if (CVXMLStyledText::canReadFromNode(node)) {
        // The text's base style comes from the column the text will end up in, or from the
        // archived column when it has no destination.
        platform::Ref<VSStyle> base = item->baseStyleForTextInColumn(valueColumn ? valueColumn : archivedColumn);
        platform::Ref<CVTextStorage> text = CVXMLStyledText::readFromCursor(
            cursor, base.get(), importer && importer->discardStyles(), importer ? importer->attachments() : nullptr,
            item->outline() ? item->outline()->document() : nullptr);
        // Empty text counts as no value, matching appendXML, which writes an empty rich text cell
        // as "null".
        if (archivedType == CVRichTextColumnType && text->length() > 0)
            value = CVObjectValue(text);
    } else if (const VFXMLElement *e = node.element()) {
        const QString &name = e->name();
        const QString text = CVCharacterDataFromElement(e);
        if (name == QLatin1StringView("plain-text")) {
            if (!text.isEmpty() && archivedType == CVRichTextColumnType)
                value = CVObjectValue(platform::make<CVTextStorage>(text));
        } else if (name == QLatin1StringView("checkbox")) {
            if (archivedType == CVCheckboxColumnType)
                value = CVObjectValue::checkbox(CVItemStateForXMLString(text));
        } else if (name == QLatin1StringView("date")) {
            if (archivedType == CVDateColumnType && !text.isEmpty()) {
                const int format = importer ? importer->dateFormat() : 0;
                // This is raised even when the cell has no destination column, because valueColumn
                // is only checked further down. An empty "date" element does not get here.
                if (format == CVXMLExporterFormattedDateFormat)
                    platform::Exception::raise(
                        platform::Exception::InvalidArgumentException,
                        QStringLiteral("Preformatted date values are lossy in general and thus are only supported for exporting, not importing."));
                if (format == CVXMLExporterCalendarDateFormat) {
                    if (auto date = platform::CalendarDate::dateWithStringCalendarFormat(QStringView(text).trimmed(), CVCalendardDateFormatString))
                        value = CVObjectValue(*date);
                } else {
                    // Every format other than the calendar one is read as a number of seconds. A
                    // Palm value of 2082844860 becomes 60, one minute past midnight UTC on
                    // 1970-01-01. Text that is not a number, or a number that makes no valid date,
                    // leaves the cell without a value.
                    const platform::DecimalNumber number = platform::DecimalNumber::fromString(QStringView(text).trimmed());
                    if (!number.isNaN()) {
                        double seconds = number.doubleValue();
                        if (format == CVXMLExporterPalmDateFormat)
                            seconds -= PalmOffset;
                        platform::CalendarDate date = platform::CalendarDate::dateWithTimeIntervalSince1970(seconds);
                        date.setCalendarFormat(CVCalendardDateFormatString);
                        if (date.isValid())
                            value = CVObjectValue(date);
                    }
                }
            }
        } else if (name == QLatin1StringView("duration") || name == QLatin1StringView("number")) {
            // The element name must agree with the archived type: a "number" in a duration column
            // is dropped rather than converted.
            const int type = name == QLatin1StringView("duration") ? CVDurationColumnType : CVNumberColumnType;
            if (archivedType == type && !text.isEmpty()) {
                const platform::DecimalNumber number = platform::DecimalNumber::fromString(QStringView(text).trimmed());
                if (!number.isNaN())
                    value = CVObjectValue(number);
            }
        } else if (name == QLatin1StringView("enum")) {
            if (archivedType == CVPopUpListColumnType && archivedColumn->enumeration())
                value = CVObjectValue(archivedColumn->enumeration()->memberForString(text));
            // A lookup that finds no member would leave a value wrapped around null. Resetting it
            // makes the check below treat the cell as having no value.
            if (value.member() == nullptr)
                value = CVObjectValue();
        } else if (name == QLatin1StringView("null")) {
        } else {
            VFXMLRejectElement(cursor);
            return;
        }
    }
    if (value.isNone() || !valueColumn)
        return;
    // Conversion is needed only when the type or the enumeration differs. A number going to
    // another number column with the same enumeration pointer is stored unchanged. If the
    // conversion yields nothing, the destination cell is left as it was.
    if (valueColumn != archivedColumn &&
        (valueColumn->typeCode() != archivedType || valueColumn->enumeration() != archivedColumn->enumeration())) {
        value = item->createConvertedValueFormatterForColumn(value, archivedColumn->formatter(), valueColumn);
        if (value.isNone())
            return;
    }
    item->setValueForColumn(value, valueColumn);
}

// Expects the cursor inside "values" and pairs the nth element with the nth archived column.
// Surplus elements are not read, and columns for which the file has no element keep what they had.
static void loadValues(CVItem *item, VFXMLCursor *cursor, const QList<CVColumn *> &archivedColumns, CVXMLImporter *importer)
{
    CVOutline *destination = importer && importer->destinationOutline() ? importer->destinationOutline() : item->outline();
    const auto &mapping = importer ? importer->columnMapping() : std::optional<QHash<QString, QString>>();
    // The columns values go to are the same for every row of a file: looked up once.
    const QList<CVColumn *> *known = importer ? &importer->_valueColumnsForArchivedColumns(archivedColumns) : nullptr;
    qsizetype i = 0;
    while (i < archivedColumns.size() && cursor->nextChildElement()) {
        // The position advances for each element, even one that loadValue rejects, so a bad cell
        // does not shift those after it.
        const qsizetype index = i++;
        CVColumn *archived = archivedColumns[index];
        CVColumn *valueColumn = nullptr;
        if (known) {
            // This list runs parallel to archivedColumns, so one index serves both. A null entry
            // means the cell is parsed but not stored.
            valueColumn = (*known)[index];
        } else {
            QString identifier = archived->identifier();
            if (mapping)
                identifier = mapping->value(identifier);
            // Without an importer, a column is found in the row's own outline by its identifier;
            // an empty identifier means the cell has no destination.
            valueColumn = identifier.isEmpty() ? nullptr : destination->columnForIdentifier(identifier);
        }
        loadValue(item, cursor, archived, valueColumn, importer);
    }
}

// Expects the cursor inside "note" and reads only the first child element, which has to be styled
// text. The expanded state is not handled here: loadXML takes it from the element's attribute.
static void loadNote(CVItem *item, VFXMLCursor *cursor, CVXMLImporter *importer)
{
    CVOutline *destination = importer && importer->destinationOutline() ? importer->destinationOutline() : item->outline();
    cursor->nextChildElement();
    if (!CVXMLStyledText::canReadFromNode(cursor->currentChild()))
        return;
    CVColumn *noteColumn = destination->noteColumn();
    // An outline without a note column has nowhere to keep the text, so the note is dropped.
    if (!noteColumn)
        return;
    platform::Ref<VSStyle> base = item->createStyleForValueInColumn(noteColumn);
    platform::Ref<CVTextStorage> note = CVXMLStyledText::readFromCursor(cursor, base.get(), importer && importer->discardStyles(),
                                                                        importer ? importer->attachments() : nullptr,
                                                                        destination->document());
    item->setValueForColumn(CVObjectValue(note), noteColumn);
}

// Expects the cursor to be opened inside the "item" element already, since the attributes are
// taken from its current element. Flags are only ever switched on here: an attribute that is
// missing or has another value leaves the row's setting as it was.
void loadXML(CVItem *item, VFXMLCursor *cursor, const QList<CVColumn *> &archivedColumns, CVXMLImporter *importer)
{
    const VFXMLElement *e = cursor->currentElement();
    auto isTrue = [e](const QString &name) { return e->attributeNamed(name) == QLatin1StringView("yes"); };
    static const QString expanded = QStringLiteral("expanded"), noteExpanded = QStringLiteral("note-expanded"),
                         childrenAreSections = QStringLiteral("children-are-sections"),
                         needsSync = QStringLiteral("needs-sync");
    // The false keeps this change from generating an item change notification.
    if (isTrue(expanded))
        item->_setIsExpandedGenerateItemChangeNotification(true, false);
    if (isTrue(noteExpanded))
        item->setNoteExpanded(true);
    if (isTrue(childrenAreSections))
        item->setChildrenAreSections(true);
    if (isTrue(needsSync))
        item->setModifiedSinceLastSync(true);
    if (e->hasAttributeNamed(QStringLiteral("state"))) {
        // The attribute is applied before the child elements are read, so a checkbox cell in
        // "values" that goes to the status column replaces it.
        CVOutline *destination = importer && importer->destinationOutline() ? importer->destinationOutline() : item->outline();
        if (CVColumn *status = destination->statusColumn())
            item->setStateInColumn(CVItemStateForXMLString(e->attributeNamed(QStringLiteral("state"))), status);
    }
    int styles = 0;
    while (VFXMLElement *child = cursor->nextChildElement()) {
        const QString &name = child->name();
        if (name == VSStyle::XMLElementName) {
            // The first style element belongs to depth 0, the next to depth 1, and so on, which is
            // why the writer fills gaps with empty elements. Once depths 0 to 1023 are taken,
            // further styles are passed over.
            if (!(importer && importer->discardStyles()) && styles < MaximumStyleDepth)
                loadXMLForStyle(item, cursor, styles++);
        } else if (name == QLatin1StringView("values")) {
            cursor->openElement();
            loadValues(item, cursor, archivedColumns, importer);
            cursor->closeElement();
        } else if (name == QLatin1StringView("note")) {
            cursor->openElement();
            loadNote(item, cursor, importer);
            cursor->closeElement();
            // This applies even when loadNote stored no text. An expanded note can also be marked
            // by "note-expanded" on the item itself.
            if (child->attributeNamed(QStringLiteral("expanded")) == QLatin1StringView("yes"))
                item->setNoteExpanded(true);
        } else if (name == QLatin1StringView("children")) {
            // A collapsed row's children may come after the first frame.
            if (importer && importer->_passesChildrenOf(item))
                continue;
            // Opening and closing must be paired so that the loop continues with the next part of
            // this row, not with one of its children.
            cursor->openElement();
            loadChildren(item, cursor, archivedColumns, importer);
            cursor->closeElement();
        } else if (name == QLatin1StringView("conduit-settings")) {
            // The settings element is handed to the row whole, without being opened or
            // interpreted, just as appendXMLForConduitSettings writes it whole.
            item->setConduitSettings(child);
        } else {
            VFXMLRejectElement(cursor);
        }
    }
}

// Expects the cursor inside "children". It and loadXML call each other, so the recursion goes as
// deep as the rows are nested.
void loadChildren(CVItem *item, VFXMLCursor *cursor, const QList<CVColumn *> &archivedColumns, CVXMLImporter *importer)
{
    while (VFXMLElement *child = cursor->nextChildElement()) {
        // Anything but an "item" is rejected, and the rows after it are still read.
        if (child->name() != QLatin1StringView("item")) {
            VFXMLRejectElement(cursor);
            continue;
        }
        CVOutline *factory = importer && importer->destinationOutline() ? importer->destinationOutline() : item->outline();
        platform::Ref<CVItem> row = factory->newItemWithIdentifier(child->attributeNamed(QStringLiteral("id")));
        // The row joins its parent before its content is loaded, so its styles and values are read
        // with the row already in its place in the outline.
        item->_addChildItemDisableStyleNotifications(row.get(), true);
        cursor->openElement();
        loadXML(row.get(), cursor, archivedColumns, importer);
        cursor->closeElement();
    }
}

} // namespace CVItemXML
