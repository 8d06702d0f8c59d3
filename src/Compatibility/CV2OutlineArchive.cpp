/*
 * Reads and writes whole outlines as property lists of the previous file format, for files and for
 * the pasteboard. A load checks the version, clears the outline, rebuilds the columns and
 * settings, then creates the root item, fills the level styles and finally adds the rows; each
 * stage needs the one before it. Saving mirrors this: the structure comes first, and the rows are
 * added under "Root Item". Cells carry no column name and are matched by position, so the order of
 * the columns ties the two halves together. Unusable single values are generally skipped, while a
 * damaged file, an unsupported version or an unknown column type raises.
 */
#include "Compatibility/CV2OutlineArchive.h"

#include "Compatibility/CV2ArchiveExtras.h"
#include "Compatibility/CV2Formatters.h"
#include "Compatibility/CV2Names.h"
#include "Compatibility/CV2PropertyListAccess.h"
#include "Compatibility/CV2StyleConversion.h"
#include "Compatibility/CV2Styles.h"
#include "Compatibility/CV2Values.h"
#include "Model/CVColumn.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVEditorState.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"
#include "Varn/Foundation/VFXMLIdentifier.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QSet>

#include <algorithm>
#include <cmath>

using platform::PropertyListDictionary;
using platform::Ref;

// The pasteboard carries two lists: this type holds the array of rows, the next one the structure
// with the columns those rows' cells refer to. Loading needs both.
const QString CV2ItemPboardType = QStringLiteral("CVItemPboardType");
const QString CV2OutlinePboardType = QStringLiteral("CVOutlinePboardType");

namespace {

// Input bounds: the property-list reader's own, whose depth matches what the
// writer can write, so a file that reads can be saved again.
platform::PropertyListLimits archiveLimits()
{
    return platform::PropertyListLimits();
}

// The note column's width is fixed in both directions, with one value for the model and others for
// the file, so a width set elsewhere is neither read nor written.
constexpr float NoteColumnReadWidth = 18;
constexpr float NoteColumnWrittenWidth = 13;
constexpr float NoteColumnWrittenMaximumWidth = 30;
// Added to the outline column's width on writing and taken off on reading, so 200 is stored as 202
// and comes back as 200. Changing one side alone would make the column drift with every save.
constexpr float OutlineColumnWidthOffset = 2;
constexpr float MaximumColumnWidth = 1000000;
const QString ProductWebPage = QStringLiteral("https://www.varngroup.com/corvel/");

// Used only to log keys outside the set; an unknown key never refuses a file. Some listed keys,
// such as "TextColor", are not read here but still count as known and stay out of the log.
const QSet<QString> &knownTopLevelKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("Version"),        QStringLiteral("Columns"),         QStringLiteral("Styles"),
        QStringLiteral("StatusHidden"),   QStringLiteral("GutterColor"),     QStringLiteral("AlternateColor"),
        QStringLiteral("BackgroundColor"), QStringLiteral("NoteHeight"),     QStringLiteral("IsNoteExpanded"),
        QStringLiteral("Other Information"), QStringLiteral("OutlineColumn"), QStringLiteral("NoteColumn"),
        QStringLiteral("IsEditable"),     QStringLiteral("TextColor"),       QStringLiteral("TextFont"),
        QStringLiteral("Root Item"),
    };
    return keys;
}

const QSet<QString> &knownColumnKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("Identifier"),   QStringLiteral("Title"),       QStringLiteral("Width"),
        QStringLiteral("MinimumWidth"), QStringLiteral("MaximumWidth"), QStringLiteral("BackgroundColor"),
        QStringLiteral("Type"),         QStringLiteral("Formatter"),   QStringLiteral("SummaryType"),
        QStringLiteral("Enumeration"),  QStringLiteral("Alignment"),   QStringLiteral("CVPlainTextExportWidthKey"),
    };
    return keys;
}

const QSet<QString> &knownRowKeys()
{
    static const QSet<QString> keys{QStringLiteral("Style"), QStringLiteral("Expanded"), QStringLiteral("State"),
                                    QStringLiteral("Children"), QStringLiteral("Cols"), QStringLiteral("Name")};
    return keys;
}

void logUnknownKeys(const PropertyListDictionary &dict, const QSet<QString> &known, const QString &where)
{
    for (const auto &entry : dict) {
        if (!known.contains(entry.first))
            cv2::logSkipped(where + entry.first, QStringLiteral("unknown key"));
    }
}

// Callers rely on this not returning: the code after a refusal goes on as if the check had passed.
[[noreturn]] void refuse(const QString &message)
{
    platform::Exception::raise(platform::Exception::InternalInconsistencyException, message);
}

float boundedWidth(double width)
{
    // Clamped while still a double, so a huge number in the file cannot overflow the float. A
    // negative width becomes 0.
    return float(std::clamp(width, 0.0, double(MaximumColumnWidth)));
}

// Everything a load needs besides the outline.
struct Loader {
    // Not owned; it must outlive the loader.
    CVOutline *outline = nullptr;
    // May be null, in which case an archived page layout is logged and dropped.
    CV2ArchiveExtras *extras = nullptr;
    // Decides how the outline column is found and where a row's topic is kept: the first rule
    // changes at version 5, and rows up to version 4 use "Name".
    int version = 0;
    // The columns in file order, filled by loadStructure(). loadCells() finds a cell's column by
    // its position here, so it must run afterwards.
    QList<CVColumn *> archivedColumns;
    QSet<const CVColumn *> columnsLoggedAsValueless;

    void clearOutline();
    void loadStructure(const PropertyListDictionary &plist);
    Ref<CVColumn> loadColumn(const PropertyListDictionary &dict, const QString &outlineIdentifier,
                             const QString &noteIdentifier, bool isFirst);
    void loadItem(CVItem *item, const PropertyListDictionary &dict);
    void loadChildren(CVItem *item, const PropertyListDictionary &dict);
    void loadCells(CVItem *item, const PropertyListDictionary &dict);
};

// Empties the outline before a load. The root item and the two special column roles go first, so
// no role still names a column while the loop removes them.
void Loader::clearOutline()
{
    outline->setRootItem(nullptr);
    outline->setNoteColumn(nullptr);
    outline->setOutlineColumn(nullptr);
    while (outline->columnCount() > 0)
        outline->removeColumn(outline->lastColumn());
}

QString identifierFrom(const PropertyListDictionary &dict, const QString &key)
{
    if (!dict.contains(key))
        return QString();
    const auto text = cv2::stringValue(dict.value(key), key);
    // Columns and the "OutlineColumn" and "NoteColumn" references all pass through this
    // conversion, so strings that are equal in the file still match afterwards. A missing,
    // unreadable or empty value gives an empty identifier, which the callers never treat as a
    // match.
    return text && !text->isEmpty() ? VFXMLIDFromString(*text) : QString();
}

// Builds one column from its dictionary without adding it to the outline, which loadStructure()
// does for all of them together. A missing or unusable value leaves the column's default in most
// cases; only an unknown type name raises.
Ref<CVColumn> Loader::loadColumn(const PropertyListDictionary &dict, const QString &outlineIdentifier,
                                 const QString &noteIdentifier, bool isFirst)
{
    logUnknownKeys(dict, knownColumnKeys(), QStringLiteral("Columns."));
    // The writer leaves out "Type" for rich text, so a missing key means exactly that.
    int type = CVRichTextColumnType;
    if (dict.contains(QStringLiteral("Type"))) {
        if (auto name = cv2::stringValue(dict.value(QStringLiteral("Type")), QStringLiteral("Type")))
            type = cv2_columnTypeForString(*name); // an unknown type refuses the file
    }
    const QString identifier = identifierFrom(dict, QStringLiteral("Identifier"));
    auto column = platform::make<CVColumn>(type, outline, identifier);
    column->setTypeCode(type);

    // The test for empty matters: a file naming no note column would otherwise match every column
    // without an identifier.
    const bool isNote = !noteIdentifier.isEmpty() && identifier == noteIdentifier;
    // From version 5 the file names its outline column; in older files it is the first one.
    const bool isOutline = version >= 5 ? (!outlineIdentifier.isEmpty() && identifier == outlineIdentifier) : isFirst;

    if (dict.contains(QStringLiteral("Title"))) {
        if (auto title = cv2::stringValue(dict.value(QStringLiteral("Title")), QStringLiteral("Title")))
            column->setTitle(*title);
    }
    if (isNote) {
        // The note column has a fixed width here, whatever the file says.
        column->setMinimumWidth(NoteColumnReadWidth);
        column->setMaximumWidth(NoteColumnReadWidth);
        column->setWidth(NoteColumnReadWidth);
    } else {
        // A missing width counts as 0. For the outline column that becomes -2 after the offset,
        // which boundedWidth() brings back to 0.
        double width = 0;
        if (dict.contains(QStringLiteral("Width")))
            width = cv2::realValue(dict.value(QStringLiteral("Width")), QStringLiteral("Width")).value_or(0);
        if (isOutline)
            width -= OutlineColumnWidthOffset;
        column->setWidth(boundedWidth(width));
        for (const char *name : {"MinimumWidth", "MaximumWidth"}) {
            const QString key = QString::fromLatin1(name);
            if (!dict.contains(key))
                continue;
            if (auto value = cv2::realValue(dict.value(key), key)) {
                if (key == QLatin1String("MinimumWidth"))
                    column->setMinimumWidth(boundedWidth(*value));
                else
                    column->setMaximumWidth(boundedWidth(*value));
            }
        }
    }
    if (dict.contains(QStringLiteral("BackgroundColor"))) {
        if (auto color = cv2_colorFromPropertyListRepresentation(dict.value(QStringLiteral("BackgroundColor")),
                                                                 QStringLiteral("Columns.BackgroundColor")))
            column->setBackgroundColor(*color);
    }
    if (dict.contains(QStringLiteral("Formatter"))) {
        const CV2Formatter formatter = cv2_formatterFromPropertyList(dict.value(QStringLiteral("Formatter")));
        // The formatter has to be of the class that belongs to the column type, so a date
        // formatter on a number column is logged and dropped. A null formatter fails all three
        // casts and is passed over here without a second log entry.
        const bool fits = (type == CVDateColumnType && dynamic_cast<CVDateFormatter *>(formatter.formatter.get()))
                       || (type == CVNumberColumnType && dynamic_cast<CVNumberFormatter *>(formatter.formatter.get()))
                       || (type == CVDurationColumnType && dynamic_cast<CVDurationFormatter *>(formatter.formatter.get()));
        if (fits)
            column->setFormatter(formatter.formatter.get());
        else if (!formatter.isNull())
            cv2::logSkipped(QStringLiteral("Formatter"), QStringLiteral("does not fit a column of type %1").arg(type));
    }
    if (dict.contains(QStringLiteral("SummaryType"))) {
        if (auto name = cv2::stringValue(dict.value(QStringLiteral("SummaryType")), QStringLiteral("SummaryType"))) {
            const CVSummary *summary = cv2_summaryClassForString(*name, type);
            // A null summary has two meanings: the file said "None", which clears the column's
            // summary, or the name has no summary for this type, which is only logged.
            if (summary || *name == QLatin1String("None"))
                column->setSummaryClass(summary);
            else
                cv2::logSkipped(QStringLiteral("SummaryType"), QStringLiteral("no summary '%1' for this column").arg(*name));
        }
    }
    if (dict.contains(QStringLiteral("Enumeration"))) {
        const auto list = cv2::dictionaryValue(dict.value(QStringLiteral("Enumeration")), QStringLiteral("Enumeration"));
        const auto members = list ? cv2::arrayValue(list->value(QStringLiteral("Members")), QStringLiteral("Enumeration.Members"))
                                  : std::nullopt;
        // Members are added only if the column has an enumeration; on other columns the list is
        // ignored. Entries that are not usable as strings are left out, and the rest keep their
        // order.
        if (members && column->enumeration()) {
            QStringList names;
            for (const QVariant &member : *members) {
                if (auto name = cv2::stringValue(member, QStringLiteral("Enumeration.Members")))
                    names.append(*name);
            }
            column->enumeration()->addMembersWithNamesFromArray(names);
        }
    }
    if (dict.contains(QStringLiteral("Alignment"))) {
        if (auto name = cv2::stringValue(dict.value(QStringLiteral("Alignment")), QStringLiteral("Alignment")))
            column->setAlignment(CV2_NSTextAlignmentFromString(*name));
    }
    if (dict.contains(QStringLiteral("CVPlainTextExportWidthKey"))) {
        if (auto width = cv2::integerValue(dict.value(QStringLiteral("CVPlainTextExportWidthKey")),
                                           QStringLiteral("CVPlainTextExportWidthKey")))
            column->setPlainTextExportWidth(int(std::clamp<qint64>(*width, 0, 100000)));
    }
    // Comes last so that it overrules whatever minimum was set above, for the note column too.
    if (column->type()->defaultMinimumWidth() > column->minimumWidth())
        column->setMinimumWidth(column->type()->defaultMinimumWidth());
    return column;
}

// Rebuilds everything except the styles and rows: columns first, then their roles, then the editor
// state and colours. It expects an outline emptied by clearOutline() and leaves it with an outline
// column in every case, since the rows need one for their topics.
void Loader::loadStructure(const PropertyListDictionary &plist)
{
    // The load starts from an emptied outline, and loadItem() stores each row's checkbox state in
    // the status column.
    outline->_recreateStatusColumn();
    const QString outlineIdentifier = identifierFrom(plist, QStringLiteral("OutlineColumn"));
    const QString noteIdentifier = identifierFrom(plist, QStringLiteral("NoteColumn"));

    // Holds the references while the columns are not yet in the outline. They are released when
    // this method returns, so the raw pointers in archivedColumns depend on the outline keeping
    // its columns.
    std::vector<Ref<CVColumn>> made;
    if (plist.contains(QStringLiteral("Columns"))) {
        if (auto columns = cv2::arrayValue(plist.value(QStringLiteral("Columns")), QStringLiteral("Columns"))) {
            for (const QVariant &entry : *columns) {
                if (auto dict = cv2::dictionaryValue(entry, QStringLiteral("Columns")))
                    made.push_back(loadColumn(*dict, outlineIdentifier, noteIdentifier, made.empty()));
            }
        }
    }
    QList<CVColumn *> columns;
    for (const auto &column : made)
        columns.append(column.get());
    outline->addColumnsFromArray(columns);
    archivedColumns = columns;

    // The identifiers as the file gave them: the registry renames a taken one.
    CVColumn *outlineColumn = nullptr;
    CVColumn *noteColumn = nullptr;
    for (CVColumn *column : columns) {
        // The note column is tested first, so that one column cannot take both roles. With
        // duplicate identifiers the first match wins. In a version 4 file whose first column is
        // the note column, the second one becomes the outline column.
        if (!noteColumn && !noteIdentifier.isEmpty() && column->identifier() == noteIdentifier)
            noteColumn = column;
        if (!outlineColumn && column != noteColumn) {
            if (version >= 5 ? (!outlineIdentifier.isEmpty() && column->identifier() == outlineIdentifier) : true)
                outlineColumn = column;
        }
    }
    if (!outlineColumn) {
        // A file naming no usable outline column still needs one for its topics.
        for (CVColumn *column : columns) {
            if (column != noteColumn && column->typeCode() == CVRichTextColumnType) {
                outlineColumn = column;
                break;
            }
        }
    }
    // Reached when there are no columns at all, or none of rich text apart from the note column.
    if (!outlineColumn) {
        cv2::logSkipped(QStringLiteral("OutlineColumn"), QStringLiteral("no text column to hold the topics; one added"));
        auto topic = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
        topic->setTitle(platform::tr("Topic"));
        outline->addColumn(topic.get());
        outlineColumn = topic.get();
    }
    outline->setOutlineColumn(outlineColumn);

    CVEditorState *state = outline->editorState();
    if (plist.contains(QStringLiteral("StatusHidden"))) {
        const auto text = cv2::stringValue(plist.value(QStringLiteral("StatusHidden")), QStringLiteral("StatusHidden"));
        // Only the exact word "Yes" hides the status column; any other value shows it. The writer
        // stores the key only when the column is hidden.
        state->setIsStatusVisible(!(text && *text == QLatin1String("Yes")));
    }
    if (plist.contains(QStringLiteral("IsEditable"))) {
        const auto text = cv2::stringValue(plist.value(QStringLiteral("IsEditable")), QStringLiteral("IsEditable"));
        // Only the exact word "No" locks the outline; anything else leaves the setting as it was.
        if (text && *text == QLatin1String("No"))
            outline->setIsEditable(false);
    }
    for (const char *name : {"AlternateColor", "BackgroundColor"}) {
        const QString key = QString::fromLatin1(name);
        std::optional<QColor> color;
        if (plist.contains(key))
            color = cv2_colorFromPropertyListRepresentation(plist.value(key), key);
        // A missing or unreadable "AlternateColor" clears the outline's own. A white
        // "BackgroundColor" is not applied, because the writer also uses white for the platform's
        // standard background and the two cannot be told apart.
        if (key == QLatin1String("AlternateColor"))
            outline->setAlternateColor(color ? QVariant(*color) : QVariant());
        else if (color && *color != QColor(Qt::white))
            outline->setBackgroundColor(*color);
    }
    if (plist.contains(QStringLiteral("NoteHeight"))) {
        if (auto height = cv2::integerValue(plist.value(QStringLiteral("NoteHeight")), QStringLiteral("NoteHeight")))
            state->setNoteHeight(quint32(std::clamp<qint64>(*height, 0, 100000)));
    }
    if (plist.contains(QStringLiteral("IsNoteExpanded"))) {
        if (auto flag = cv2::boolValue(plist.value(QStringLiteral("IsNoteExpanded")), QStringLiteral("IsNoteExpanded")))
            state->setIsNoteExpanded(*flag);
    }
    // Without a match the outline has no note column yet; loadArchivePropertyList() adds one
    // afterwards.
    if (noteColumn)
        outline->setNoteColumn(noteColumn);
    else if (!noteIdentifier.isEmpty())
        cv2::logSkipped(QStringLiteral("NoteColumn"), QStringLiteral("no column '%1'").arg(noteIdentifier));
    if (plist.contains(QStringLiteral("Other Information"))) {
        const auto other = cv2::dictionaryValue(plist.value(QStringLiteral("Other Information")), QStringLiteral("Other Information"));
        if (other && other->contains(QStringLiteral("SpellCheckingEnabled"))) {
            if (auto flag = cv2::boolValue(other->value(QStringLiteral("SpellCheckingEnabled")), QStringLiteral("SpellCheckingEnabled")))
                state->setIsContinuousSpellCheckingEnabled(*flag);
        }
        if (other && other->contains(QStringLiteral("Page Layout"))) {
            const QVariant layout = other->value(QStringLiteral("Page Layout"));
            // An archive of platform objects: kept as bytes, never unarchived.
            if (layout.typeId() != QMetaType::QByteArray)
                cv2::logSkipped(QStringLiteral("Page Layout"), QStringLiteral("not data"));
            else if (extras)
                extras->printInfoArchive = layout.toByteArray();
            else
                cv2::logSkipped(QStringLiteral("Page Layout"), QStringLiteral("archived page layout not kept"));
        }
    }
}

// Fills the row's values from its cells, matched to columns purely by position. It uses the
// outline column and archivedColumns, so loadStructure() must have run.
void Loader::loadCells(CVItem *item, const PropertyListDictionary &dict)
{
    if (version <= 4 && dict.contains(QStringLiteral("Name"))) {
        if (auto name = cv2::stringValue(dict.value(QStringLiteral("Name")), QStringLiteral("Name"))) {
            if (CVColumn *column = outline->outlineColumn()) {
                // The archived text is converted on top of the style the item gives for this
                // column.
                const Ref<VSStyle> base = item->createStyleForValueInColumn(column);
                item->_setValueForColumnRecursivelyUpdateParentSummary(
                    CVObjectValue(cv2_textStorageFromArchivedString(*name, base.get())), column, false, false);
            }
        }
    }
    if (!dict.contains(QStringLiteral("Cols")))
        return;
    const auto cells = cv2::arrayValue(dict.value(QStringLiteral("Cols")), QStringLiteral("Cols"));
    if (!cells)
        return;
    // Up to version 4 the first column's text is in "Name" and "Cols" begins with the second
    // column. With three columns and the cells [a, b], a goes to column 1 and b to column 2,
    // counting from 0; from version 5 on they go to 0 and 1.
    const qsizetype offset = version <= 4 ? 1 : 0;
    // Both bounds matter: a row may have fewer cells than there are columns, and surplus cells are
    // ignored.
    for (qsizetype i = 0; i < cells->size() && i + offset < archivedColumns.size(); ++i) {
        CVColumn *column = archivedColumns.at(i + offset);
        const QVariant &archived = cells->at(i);
        if (column->type()->valueClass() == CVObjectValue::Kind::None) {
            // Columns of no value type (the deprecated plain text) hold nothing; say so once per column.
            const bool blank = archived.typeId() == QMetaType::QString && archived.toString().isEmpty();
            if (!blank && !columnsLoggedAsValueless.contains(column)) {
                columnsLoggedAsValueless.insert(column);
                platform::log(QStringLiteral("Unknown archived column value of type %1").arg(column->typeCode()));
            }
            continue;
        }
        const CVObjectValue value = cv2_valueFromArchivedObject(column, archived, item, version);
        // A cell that gives no value leaves the item without one, rather than storing an empty
        // value.
        if (!value.isNone())
            item->_setValueForColumnRecursivelyUpdateParentSummary(value, column, false, false);
    }
}

// Loads what belongs to the row itself; its children are left to loadChildren(). The style is
// filled before loadCells() asks the item for the style its text is based on.
void Loader::loadItem(CVItem *item, const PropertyListDictionary &dict)
{
    logUnknownKeys(dict, knownRowKeys(), QStringLiteral("row."));
    if (dict.contains(QStringLiteral("Expanded"))) {
        if (auto flag = cv2::boolValue(dict.value(QStringLiteral("Expanded")), QStringLiteral("Expanded")))
            item->_setIsExpandedGenerateItemChangeNotification(*flag, false);
    }
    if (dict.contains(QStringLiteral("State"))) {
        if (auto state = cv2::integerValue(dict.value(QStringLiteral("State")), QStringLiteral("State"))) {
            if (CVColumn *status = outline->statusColumn())
                item->_setValueForColumnRecursivelyUpdateParentSummary(
                    CVObjectValue::checkbox(CV2_CVItemStateForPropertyListArchiveValue(int(*state))), status, false, false);
        }
    }
    if (dict.contains(QStringLiteral("Style"))) {
        if (auto style = cv2_sanitizedStylePropertyList(dict.value(QStringLiteral("Style")), false))
            CV2_FillStyleFromPropertyList(item->style(), *style);
    }
    loadCells(item, dict);
}

void Loader::loadChildren(CVItem *parent, const PropertyListDictionary &parentDict)
{
    // Depth first without recursion, so the depth of the file cannot exhaust the stack.
    struct Pending {
        // The item that receives the children; `next` is the index of the child to load when the
        // walk comes back to this entry.
        CVItem *parent;
        QVariantList children;
        qsizetype next = 0;
    };
    std::vector<Pending> stack;
    // Rows without a usable "Children" array get no entry, so leaves cost no stack space.
    const auto push = [&](CVItem *item, const PropertyListDictionary &dict) {
        if (!dict.contains(QStringLiteral("Children")))
            return;
        if (auto children = cv2::arrayValue(dict.value(QStringLiteral("Children")), QStringLiteral("Children")))
            stack.push_back({item, *children});
    };
    push(parent, parentDict);
    // Each round either drops a finished level or loads one child and goes down into it. For a
    // root with A and C, where A holds B, the rows are created in the order A, B, C.
    while (!stack.empty()) {
        Pending &top = stack.back();
        if (top.next >= top.children.size()) {
            stack.pop_back();
            continue;
        }
        // The entry and its owner are copied out, and the index is moved on, before push() can
        // reallocate the stack and leave `top` dangling.
        const QVariant entry = top.children.at(top.next++);
        CVItem *owner = top.parent;
        const auto dict = cv2::dictionaryValue(entry, QStringLiteral("Children"));
        // An entry that is not a dictionary is skipped together with everything below it; its
        // siblings are still loaded.
        if (!dict)
            continue;
        Ref<CVItem> child = outline->newItem();
        // The child is attached before it is loaded, so it already has its place in the tree when
        // its style and cells are set. The owner must keep it alive, since the local reference
        // ends with this round.
        owner->_addChildItemDisableStyleNotifications(child.get(), true);
        loadItem(child.get(), *dict);
        push(child.get(), *dict); // may move `top`
    }
}

void writeColor(PropertyListDictionary &plist, const QString &key, const std::optional<QColor> &color)
{
    if (color)
        plist.insert(key, cv2_propertyListRepresentationOfColor(*color));
}

} // namespace

// Parses the bytes and passes the result on. Unreadable data raises before the outline is touched;
// the parser's reason goes to the log, while the user gets a general message.
bool CV2OutlineArchive::loadArchiveData(CVOutline *outline, const QByteArray &data, CV2ArchiveExtras *extras)
{
    QString error;
    const QVariant plist = platform::PropertyListSerialization::propertyListWithData(data, nullptr, &error, archiveLimits());
    if (!plist.isValid()) {
        platform::log(QStringLiteral("Legacy outline: not a property list: %1").arg(error));
        refuse(platform::tr("This document is damaged or is not an outline of a previous version of Corvel."));
    }
    return loadArchivePropertyList(outline, plist, extras);
}

// Replaces the outline's contents with the archive. The result tells whether the file has an older
// version than the one written now; false is not a failure, because failures raise. An unknown
// column type raises only after the outline has been cleared.
bool CV2OutlineArchive::loadArchivePropertyList(CVOutline *outline, const QVariant &propertyList, CV2ArchiveExtras *extras)
{
    if (!cv2::isDictionary(propertyList)) {
        platform::log(QStringLiteral("Legacy outline: the top level is not a dictionary"));
        refuse(platform::tr("This document is damaged or is not an outline of a previous version of Corvel."));
    }
    const PropertyListDictionary plist = PropertyListDictionary::fromVariant(propertyList);

    // The version is checked before the outline is touched, so a refused file changes nothing.
    qint64 version = 0;
    if (plist.contains(QStringLiteral("Version")))
        version = cv2::integerValue(plist.value(QStringLiteral("Version")), QStringLiteral("Version")).value_or(0);
    // A missing or unreadable version counts as 0 and is refused as too old.
    if (version <= 0)
        refuse(platform::tr("This document was created with a very old version of Corvel.  Please load and save it in Corvel2 "
                            "before loading it in this version of Corvel."));
    if (version > latestVersion)
        refuse(platform::tr("This document was created with a newer version of Corvel that uses file version %1, whereas the "
                            "version you have only is version %2, and so loading this file would corrupt it. Check %3 to see "
                            "if there's a more recent version you can download.")
                   .arg(QString::number(version), QString::number(latestVersion), ProductWebPage));
    logUnknownKeys(plist, knownTopLevelKeys(), QString());

    // Reading a file is never an undo step.
    platform::UndoManager::DisabledRegistration noUndo(outline->undoManager());
    Loader loader;
    loader.outline = outline;
    loader.extras = extras;
    loader.version = int(version);
    loader.clearOutline();
    outline->startQueuingNotifications();
    loader.loadStructure(plist);
    // Runs after the structure is loaded, so a note column named by the file is kept and one is
    // added only where none was found.
    if (!outline->noteColumn())
        outline->addNoteColumn();

    Ref<CVItem> root = outline->newItem();
    // The root has to be in the outline before the styles and rows are read: the level styles are
    // reached through it, and loadChildren() hangs the rows below it.
    outline->setRootItem(root.get());

    if (plist.contains(QStringLiteral("Styles"))) {
        if (auto styles = cv2::arrayValue(plist.value(QStringLiteral("Styles")), QStringLiteral("Styles"))) {
            // The first entry is the root row's style, each further one the next level's.
            int depth = 0;
            for (const QVariant &entry : *styles) {
                // The depth advances even when the entry turns out to be unusable, so later styles
                // keep their level: if the second of three entries is damaged, the third still
                // goes to depth 2.
                VSStyle *style = root->styleForDepth(depth++);
                if (auto values = cv2_sanitizedStylePropertyList(entry, true))
                    CV2_FillLevelStyleFromPropertyList(style, *values);
                style->removeRedundantValues();
                style->enableUndo();
            }
        }
    }
    if (plist.contains(QStringLiteral("GutterColor"))) {
        // The gutter attribute is used right below, so the attributes are registered first; the
        // writer does the same.
        CVItemStyleAttributes::registerStyleAttributes();
        if (auto color = cv2_colorFromPropertyListRepresentation(plist.value(QStringLiteral("GutterColor")), QStringLiteral("GutterColor")))
            outline->baseStyle()->setValueForAttribute(*color, CVItemGutterColorStyleAttribute);
    }

    if (plist.contains(QStringLiteral("Root Item"))) {
        if (auto rootDict = cv2::dictionaryValue(plist.value(QStringLiteral("Root Item")), QStringLiteral("Root Item"))) {
            loader.loadItem(root.get(), *rootDict);
            loader.loadChildren(root.get(), *rootDict);
        }
    }
    // Waits until all rows are in, since it walks the whole tree below the root.
    root->recursivelyCleanupStylesAfterImport();
    // The root stays expanded whatever the file says; otherwise the top-level rows could be
    // hidden.
    root->_setIsExpandedGenerateItemChangeNotification(true, false);
    return version < latestVersion;
}

// Writes one column in the form loadColumn() reads. Values the reader assumes by itself, such as
// the rich text type, are left out.
PropertyListDictionary CV2OutlineArchive::archivePropertyListForColumn(CVColumn *column)
{
    PropertyListDictionary plist;
    const bool isNote = column->isNoteColumn();
    const bool isOutline = column->isOutlineColumn();
    plist.insert(QStringLiteral("Identifier"), column->identifier());
    plist.insert(QStringLiteral("Title"), column->title());
    if (isNote) {
        plist.insert(QStringLiteral("Width"), double(NoteColumnWrittenWidth));
        plist.insert(QStringLiteral("MinimumWidth"), double(NoteColumnWrittenWidth));
        plist.insert(QStringLiteral("MaximumWidth"), double(NoteColumnWrittenMaximumWidth));
    } else {
        // Adds back the offset that loadColumn() takes off the outline column.
        plist.insert(QStringLiteral("Width"), double(column->width() + (isOutline ? OutlineColumnWidthOffset : 0)));
        plist.insert(QStringLiteral("MinimumWidth"), double(column->minimumWidth()));
        plist.insert(QStringLiteral("MaximumWidth"), double(column->maximumWidth()));
    }
    const QVariant background = column->backgroundColor();
    if (background.isValid())
        plist.insert(QStringLiteral("BackgroundColor"), cv2_propertyListRepresentationOfColor(background.value<QColor>()));
    const int type = column->typeCode();
    if (type != CVRichTextColumnType) {
        const QString name = cv2_stringForColumnType(type);
        // A type code without a legacy name is written without "Type", so it reads back as rich
        // text.
        if (!name.isNull())
            plist.insert(QStringLiteral("Type"), name);
    }
    const QVariant formatter = cv2_propertyListForFormatter(column->formatter());
    if (formatter.isValid())
        plist.insert(QStringLiteral("Formatter"), formatter);
    if (column->summaryClass())
        plist.insert(QStringLiteral("SummaryType"), cv2_stringForSummaryClass(column->summaryClass(), type));
    if (type == CVPopUpListColumnType && column->enumeration()) {
        QVariantList members;
        for (const auto &member : column->enumeration()->members())
            members.append(member->name());
        plist.insert(QStringLiteral("Enumeration"), PropertyListDictionary{{QStringLiteral("Members"), members}}.toVariant());
    }
    // Natural alignment is expressed by leaving out the key; on reading, the column then keeps its
    // default.
    if (column->alignment() != CVTextAlignment::Natural) {
        const QString name = CV2_NSStringFromTextAlignment(column->alignment());
        if (!name.isNull())
            plist.insert(QStringLiteral("Alignment"), name);
    }
    plist.insert(QStringLiteral("CVPlainTextExportWidthKey"), qint64(column->plainTextExportWidth()));
    return plist;
}

// Archives a row with everything below it. The item may be without an outline, in which case no
// checkbox state is written.
PropertyListDictionary CV2OutlineArchive::archivePropertyListForItemWithColumns(CVItem *item, const QList<CVColumn *> &columns)
{
    // Built bottom-up without recursion: each row's dictionary is finished once its children's are.
    struct Frame {
        // `next` counts the children already started, and `children` collects their finished
        // dictionaries in order.
        CVItem *item;
        PropertyListDictionary dict;
        QVariantList children;
        size_t next = 0;
    };
    CVOutline *outline = item->outline();
    CVColumn *status = outline ? outline->statusColumn() : nullptr;
    // Builds everything about a row except its children: the dictionary, and apart from it the
    // cells, so that "Cols" can be inserted after "Children".
    const auto head = [&](CVItem *row) {
        PropertyListDictionary dict;
        // Empty styles are left out, and the reader then leaves the new item's style alone.
        if (row->hasStyle() && !row->style()->isEmpty())
            dict.insert(QStringLiteral("Style"), CV2_PropertyListFromStyle(row->style()).toVariant());
        if (row->isExpanded() || (outline && row == outline->rootItem()))
            dict.insert(QStringLiteral("Expanded"), true);
        if (status) {
            bool hasValue = false;
            const int state = row->valueForColumnCreateHasValue(status, false, &hasValue).checkboxState();
            const int legacy = CV2_CVPropertyListArchiveValueForItemState(state);
            // 0 stands for no state worth storing, so ordinary rows carry no "State" key.
            if (legacy != 0)
                dict.insert(QStringLiteral("State"), qint64(legacy));
        }
        QVariantList cells;
        // Every column gives exactly one cell, even an empty one, because the reader matches by
        // position; leaving one out would shift all later values into the wrong columns.
        for (CVColumn *column : columns)
            cells.append(cv2_archivedObjectForItem(column, row));
        return std::make_pair(dict, cells);
    };
    std::vector<Frame> stack;
    stack.push_back({item, {}, {}, 0});
    PropertyListDictionary result;
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next < top.item->children().size()) {
            // `next` moves on before the new frame is pushed, and `top` is not used afterwards
            // because the push may relocate the stack. For A holding B and C the frames finish as
            // B, C, A.
            CVItem *child = top.item->children()[top.next++].get();
            stack.push_back({child, {}, {}, 0});
            continue;
        }
        auto [dict, cells] = head(top.item);
        if (!top.children.isEmpty())
            dict.insert(QStringLiteral("Children"), top.children);
        dict.insert(QStringLiteral("Cols"), cells);
        // `dict` is a copy of its own, so the frame can go before the dictionary is handed to the
        // parent, which is then at the back of the stack. The last frame to go is the starting
        // row, whose dictionary is the result.
        stack.pop_back();
        if (stack.empty())
            result = dict;
        else
            stack.back().children.append(dict.toVariant());
    }
    return result;
}

// Writes everything except the rows, for files and the pasteboard alike. Whatever version an
// outline was read from, it is saved with the latest one.
void CV2OutlineArchive::addStructureToPropertyList(CVOutline *outline, PropertyListDictionary &plist,
                                                   const CV2ArchiveExtras *extras)
{
    plist.insert(QStringLiteral("Version"), qint64(latestVersion));
    QVariantList columns;
    // The order of this list is the order in which each row's cells are read back.
    for (CVColumn *column : outline->columns())
        columns.append(archivePropertyListForColumn(column).toVariant());
    plist.insert(QStringLiteral("Columns"), columns);

    QVariantList styles;
    if (CVItem *root = outline->rootItem()) {
        const VSStyle *previous = nullptr;
        for (VSStyle *style : root->allStyles()) {
            // Each level's style is written relative to the one above it, and the first has
            // nothing to compare with. The position in the list is the depth on reading, so no
            // level may be skipped.
            styles.append(CV2_PropertyListFromLevelStyleWithPreviousStyle(style, previous).toVariant());
            previous = style;
        }
    }
    plist.insert(QStringLiteral("Styles"), styles);

    CVEditorState *state = outline->editorState();
    if (!state->isStatusVisible())
        plist.insert(QStringLiteral("StatusHidden"), QStringLiteral("Yes"));
    CVItemStyleAttributes::registerStyleAttributes();
    const VSStyleAttribute *gutter = CVItemGutterColorStyleAttribute;
    const QVariant gutterColor = outline->baseStyle()->valueForAttribute(gutter);
    // The default gutter colour is not written, so the key appears only where the colour really
    // differs.
    if (gutterColor.isValid() && !gutter->valuesEqual(gutterColor, gutter->defaultValue()))
        writeColor(plist, QStringLiteral("GutterColor"), gutterColor.value<QColor>());
    if (outline->alternateColor().isValid())
        writeColor(plist, QStringLiteral("AlternateColor"), outline->alternateColor());
    // The platform's control background is written as opaque white.
    writeColor(plist, QStringLiteral("BackgroundColor"), outline->backgroundColor());
    plist.insert(QStringLiteral("NoteHeight"), qint64(state->noteHeight()));
    plist.insert(QStringLiteral("IsNoteExpanded"), state->isNoteExpanded());
    PropertyListDictionary other{{QStringLiteral("SpellCheckingEnabled"), state->isContinuousSpellCheckingEnabled()}};
    // Puts back the bytes an earlier load stored in the extras, unchanged.
    if (extras && !extras->printInfoArchive.isEmpty())
        other.insert(QStringLiteral("Page Layout"), extras->printInfoArchive);
    plist.insert(QStringLiteral("Other Information"), other.toVariant());
    if (CVColumn *column = outline->outlineColumn())
        plist.insert(QStringLiteral("OutlineColumn"), column->identifier());
    if (CVColumn *column = outline->noteColumn())
        plist.insert(QStringLiteral("NoteColumn"), column->identifier());
}

// The structure alone, without "Root Item"; the pasteboard carries the rows as a separate list.
PropertyListDictionary CV2OutlineArchive::structurePropertyList(CVOutline *outline, const CV2ArchiveExtras *extras)
{
    PropertyListDictionary plist;
    addStructureToPropertyList(outline, plist, extras);
    return plist;
}

PropertyListDictionary CV2OutlineArchive::archivePropertyList(CVOutline *outline, const CV2ArchiveExtras *extras)
{
    PropertyListDictionary plist = structurePropertyList(outline, extras);
    // The rows get the same column list as the structure, which keeps cells and columns aligned.
    // An outline without a root is written without the key.
    if (CVItem *root = outline->rootItem())
        plist.insert(QStringLiteral("Root Item"), archivePropertyListForItemWithColumns(root, outline->columns()).toVariant());
    return plist;
}

// Empty data is the sign of failure. `error` may be null and is set only in that case, so callers
// should test the result and not the string.
QByteArray CV2OutlineArchive::archiveData(CVOutline *outline, const CV2ArchiveExtras *extras, QString *error)
{
    QString reason;
    const QByteArray data = platform::PropertyListSerialization::dataWithPropertyList(
        archivePropertyList(outline, extras).toVariant(), platform::PropertyListXMLFormat_v1_0, &reason);
    if (data.isEmpty()) {
        platform::log(QStringLiteral("Unable to serialize CV2 property list: %1").arg(reason));
        if (error)
            *error = reason;
    }
    return data;
}

QVariantList CV2OutlineArchive::itemsPropertyList(const QList<CVItem *> &items)
{
    QVariantList list;
    for (CVItem *item : items) {
        // Items that are null or belong to no outline are left out, as there are no columns to
        // write their cells by.
        if (item && item->outline())
            list.append(archivePropertyListForItemWithColumns(item, item->outline()->columns()).toVariant());
    }
    return list;
}

// Does nothing without a pasteboard, rows or an outline for the first row. The structure comes
// from the first row's outline while each row uses the columns of its own, so all rows should come
// from one outline. The first item must not be null.
void CV2OutlineArchive::writeItemsToPasteboard(const QList<CVItem *> &items, platform::Pasteboard *pasteboard)
{
    if (!pasteboard || items.isEmpty() || !items.first()->outline())
        return;
    pasteboard->setPropertyListForType(itemsPropertyList(items), CV2ItemPboardType);
    pasteboard->setPropertyListForType(structurePropertyList(items.first()->outline()).toVariant(), CV2OutlinePboardType);
}

bool CV2OutlineArchive::loadFromPasteboardPropertyLists(CVOutline *outline, const QVariant &structure, const QVariant &items,
                                                        CV2ArchiveExtras *extras)
{
    // The shape is checked before anything is changed, so false means the outline is untouched.
    // Errors found later, such as an unsupported version, raise instead.
    if (!cv2::isDictionary(structure) || !cv2::isArray(items)) {
        platform::log(QStringLiteral("Legacy outline: the pasteboard holds no rows of the previous version"));
        return false;
    }
    PropertyListDictionary plist = PropertyListDictionary::fromVariant(structure);
    // Wraps the rows in a root row that has nothing but children, which lets the pasteboard go
    // through the same path as a file. Rows [A, B] become the top-level rows of the loaded
    // outline.
    plist.insert(QStringLiteral("Root Item"), PropertyListDictionary{{QStringLiteral("Children"), items}}.toVariant());
    // The result is not passed on: it only tells whether the version was old, while this method
    // answers whether there was something to load.
    loadArchivePropertyList(outline, plist.toVariant(), extras);
    return true;
}

bool CV2OutlineArchive::loadFromPasteboard(CVOutline *outline, platform::Pasteboard *pasteboard, CV2ArchiveExtras *extras)
{
    if (!pasteboard)
        return false;
    return loadFromPasteboardPropertyLists(outline, pasteboard->propertyListForType(CV2OutlinePboardType),
                                           pasteboard->propertyListForType(CV2ItemPboardType), extras);
}
