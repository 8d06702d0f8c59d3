/*
 * Keeps a column's type, formatter, summary, widths, title and style, and turns cell values into
 * text and back according to the type. Setters register their inverse with the undo manager,
 * change the field, mark the column modified and then tell the outline, which they do only while
 * the column's identifier is registered with it. Changes of type, formatter and alignment share
 * one long method, because they depend on each other and may convert the cells of all rows. A
 * pop-up column also owns a list of members that points back to it and reports its changes here.
 */
#include "Model/CVColumn.h"

#include "Model/CVCellKeys.h"
#include "Varn/Style/VSStyle.h"

#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVFormatter.h"
#include "Model/CVItem.h"
#include "Model/CVItemSorter.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Model/CVUndo.h"
#include "Model/Summaries/CVStateSummary.h"
#include "Platform/Foundation/Exception.h"

#include <QCoreApplication>

#include <typeinfo>

using platform::Ref;

namespace {
// Compares the exact dynamic class, so a subclass does not match its base, and null matches
// nothing, not even null.
bool sameFormatterClass(const CVFormatter *a, const CVFormatter *b)
{
    return a && b && typeid(*a) == typeid(*b);
}

// Keeps the outline's sort postponement balanced when a conversion raises.
class PostponeSorting {
public:
    explicit PostponeSorting(CVOutline *outline) : m_outline(outline) { m_outline->incrementTemporaryPostponeSortingCount(); }
    ~PostponeSorting() { m_outline->decrementTemporaryPostponeSortingCount(); }

private:
    CVOutline *m_outline;
};
} // namespace

CVColumn::CVColumn(int typeCode, CVOutline *outline, const QString &identifier)
    : m_outline(outline), m_identifier(identifier), m_type(platform::make<CVColumnType>(typeCode))
{
    // The defaults go straight into the fields: a column being made registers no undo and sends no
    // change notices.
    m_width = m_type->defaultWidth();
    m_minimumWidth = m_type->defaultMinimumWidth();
    m_formatter = m_type->defaultFormatter();
    if (typeCode == CVPopUpListColumnType)
        _setEnumeration(platform::make<CVEnumeration>().get());
    _makeStyle(CVColumnType::defaultAlignmentForColumnType(typeCode));
    // Joining comes last, so the outline meets a column that already has its type, widths,
    // formatter and style.
    if (outline)
        outline->_columnJoined(this);
}

void CVColumn::_setOutline(CVOutline *outline)
{
    if (outline == m_outline)
        return;
    // The old outline is left before the new one is joined. Null only detaches, and no undo is
    // registered for the move.
    if (m_outline)
        m_outline->_columnLeft(this);
    m_outline = outline;
    if (outline)
        outline->_columnJoined(this);
}

CVColumn::~CVColumn()
{
    if (m_outline)
        m_outline->_columnLeft(this);
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->registerColumnForIdentifier(nullptr, m_identifier);
    // The list may have been given to another column since, so its back pointer is cleared only if
    // it still leads here.
    if (m_enumeration && m_enumeration->column() == this)
        m_enumeration->_setColumn(nullptr);
    // Others may still hold the style, which must not keep a dying column as its owner.
    if (m_style)
        m_style->setOwnerContainerKey(nullptr, QString());
}

Ref<CVColumn> CVColumn::createStatusColumn(CVOutline *outline)
{
    auto column = platform::make<CVColumn>(CVCheckboxColumnType, outline, QString());
    // The summary is set directly, without undo. A checkbox type together with this summary is
    // what shouldRecursivelySetValue looks for.
    column->m_summaryClass = CVStateSummary::shared();
    return column;
}

CVDocumentInterface *CVColumn::document() const
{
    return m_outline ? m_outline->document() : nullptr;
}

platform::UndoManager *CVColumn::undoManager() const
{
    return m_outline ? m_outline->undoManager() : nullptr;
}

// A column does not store its role: the outline does, and the roles are told by comparing
// pointers. A column without an outline therefore has none of them.
bool CVColumn::isNoteColumn() const
{
    return m_outline && m_outline->noteColumn() == this;
}

bool CVColumn::isStatusColumn() const
{
    return m_outline && m_outline->statusColumn() == this;
}

bool CVColumn::isOutlineColumn() const
{
    return m_outline && m_outline->outlineColumn() == this;
}

bool CVColumn::usesFieldEditor() const
{
    // The note column never uses the field editor, whatever its type says.
    return m_type->usesFieldEditor() && !isNoteColumn();
}

QString CVColumn::label() const
{
    if (!m_title.isEmpty())
        return m_title;
    static const QString &note = *new QString(QCoreApplication::translate("CVColumn", "Note"));
    // Never destroyed: the exit handler's backups and closes reach it.
    static const QString &status = *new QString(QCoreApplication::translate("CVColumn", "Status"));
    if (isNoteColumn())
        return note;
    if (isStatusColumn())
        return status;
    const qsizetype index = m_outline ? m_outline->indexOfColumn(this) : CVItem::NotFound;
    // Positions count from 1: index 2 gives "Column #3". A column without an outline, or not found
    // in it, is shown as number 0.
    const qsizetype position = index == CVItem::NotFound ? 0 : index + 1;
    return QCoreApplication::translate("CVColumn", "Column #%1").arg(position);
}

bool CVColumn::shouldRecursivelySetValue(const CVObjectValue &value) const
{
    if (typeCode() != CVCheckboxColumnType || m_summaryClass != CVStateSummary::shared() || !value.isCheckbox())
        return false;
    // Only the two definite states are passed down to the rows below; a mixed state answers false
    // and so stays with the row it is set on.
    const int state = value.checkboxState();
    return state == CVItemStateChecked || state == CVItemStateUnchecked;
}

QString CVColumn::formattedStringForValue(const CVObjectValue &value) const
{
    // Does not look at the type: with a formatter its text is used, without one the value's own.
    // stringValueOfColumnValue below decides by type instead.
    return m_formatter ? m_formatter->stringForObjectValue(value) : value.stringValue();
}

QString CVColumn::stringValueOfColumnValue(const CVObjectValue &value) const
{
    switch (typeCode()) {
    case CVRichTextColumnType:
    case CVLegacyPlainTextColumnType:
        // A missing text gives an empty string that is not null, while a missing pop-up member
        // below gives a null one.
        return value.textStorage() ? value.textStorage()->stringValue() : QString(QLatin1String(""));
    case CVPopUpListColumnType:
        return value.member() ? value.member()->name() : QString();
    case CVDateColumnType:
    case CVDurationColumnType:
    case CVNumberColumnType:
        return m_formatter ? m_formatter->stringForObjectValue(value) : value.stringValue();
    case CVCheckboxColumnType:
        return value.stringValue();
    default:
        return QString();
    }
}

// The reverse of stringValueOfColumnValue. Text that the type cannot read gives an empty value and
// raises nothing.
CVObjectValue CVColumn::columnValueFromStringInItem(const QString &string, CVItem *item) const
{
    switch (typeCode()) {
    case CVRichTextColumnType:
    case CVLegacyPlainTextColumnType: {
        // The text takes the style of the cell it is meant for. Without a row it is made with no
        // base style. The cast is needed because the row's method takes a column that is not
        // const.
        const Ref<VSStyle> cellStyle = item ? item->createStyleForValueInColumn(const_cast<CVColumn *>(this)) : Ref<VSStyle>();
        return CVObjectValue(platform::make<CVTextStorage>(string, cellStyle.get()));
    }
    case CVCheckboxColumnType: {
        const int state = checkboxStateForString(string);
        return state < 0 ? CVObjectValue() : CVObjectValue::checkbox(state);
    }
    case CVPopUpListColumnType:
        return CVObjectValue(m_enumeration ? m_enumeration->memberForString(string) : nullptr);
    case CVDateColumnType:
    case CVDurationColumnType:
    case CVNumberColumnType: {
        CVObjectValue value;
        // A formatter has the last word: text it refuses gives an empty value and is not tried
        // again with the type's own reading, which serves only columns without a formatter.
        if (m_formatter)
            return m_formatter->getObjectValueForString(&value, string, nullptr) ? value : CVObjectValue();
        return CVColumnType::valueFromStringForColumnType(typeCode(), string);
    }
    default:
        return CVObjectValue();
    }
}

CVObjectValue CVColumn::columnValueFromAttributedStringBaseStyle(const platform::AttributedString &string, VSStyle *baseStyle) const
{
    // Only rich text keeps the attributes; the other types read the plain characters.
    if (typeCode() == CVRichTextColumnType)
        return CVObjectValue(platform::make<CVTextStorage>(string, baseStyle, nullptr));
    if (!string.string().isEmpty())
        return columnValueFromStringInItem(string.string(), nullptr);
    // Empty text gives the type's default value and is not parsed. In a checkbox column, parsing
    // it would have given an unchecked box.
    return m_type->createDefaultValueInOutline(m_outline, baseStyle);
}

// Answers one of the three item states, or -1 when the word is not known, which
// columnValueFromStringInItem turns into an empty value.
int CVColumn::checkboxStateForString(const QString &string)
{
    // Text from elsewhere (a pasted line, an imported field) ticks a box
    // only when it says so: "has a tab" is no state.
    const QString word = string.trimmed().toLower();
    static const QStringList checked = {QStringLiteral("checked"), QStringLiteral("yes"), QStringLiteral("true"),
                                        QStringLiteral("1"),       QStringLiteral("x"),   QStringLiteral("[x]"),
                                        QStringLiteral("\u2713"),  QStringLiteral("\u2714"), QStringLiteral("\u2611")};
    // The null string in this list also matches empty text, so a string of blanks, trimmed to
    // nothing, counts as unchecked.
    static const QStringList unchecked = {QString(), QStringLiteral("unchecked"), QStringLiteral("no"),
                                          QStringLiteral("false"), QStringLiteral("0"), QStringLiteral("[ ]"),
                                          QStringLiteral("\u2717"), QStringLiteral("\u2718"), QStringLiteral("\u2610")};
    static const QStringList mixed = {QStringLiteral("indeterminate"), QStringLiteral("mixed"), QStringLiteral("[-]")};
    if (checked.contains(word))
        return CVItemStateChecked;
    if (unchecked.contains(word))
        return CVItemStateUnchecked;
    if (mixed.contains(word))
        return CVItemStateIndeterminate;
    return -1;
}

void CVColumn::touched()
{
    m_modifiedSinceLastSync = true;
}

void CVColumn::setTitle(const QString &title)
{
    // Qt's comparison holds a null and an empty string equal, so nullness is compared too: going
    // from a null title to an empty one is a change that can be undone.
    if (title == m_title && title.isNull() == m_title.isNull())
        return;
    // The inverse is this same setter with the old value, so running it as undo registers the redo
    // in turn. It has to be made before the field is overwritten, since it captures the value at
    // that moment.
    cvundo::registerInverse<CVColumn>(undoManager(), this, [old = m_title](CVColumn &self) { self.setTitle(old); });
    m_title = title;
    touched();
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->columnDidChange(this);
}

void CVColumn::setMinimumWidth(float width)
{
    if (width == m_minimumWidth)
        return;
    cvundo::registerInverse<CVColumn>(undoManager(), this, [old = m_minimumWidth](CVColumn &self) { self.setMinimumWidth(old); });
    m_minimumWidth = width;
    touched();
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->columnDidChangeMinimumWidth(this);
    // Raising the minimum pulls the width along: with width 50, a minimum of 80 makes the width
    // 80. Lowering the minimum leaves the width alone.
    if (m_width < m_minimumWidth)
        setWidth(m_minimumWidth);
}

void CVColumn::setMaximumWidth(float width)
{
    if (width == m_maximumWidth)
        return;
    cvundo::registerInverse<CVColumn>(undoManager(), this, [old = m_maximumWidth](CVColumn &self) { self.setMaximumWidth(old); });
    m_maximumWidth = width;
    touched();
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->columnDidChangeMinimumWidth(this);
}

void CVColumn::setWidthIsUndoable(float width, bool undoable)
{
    if (width == m_width)
        return;
    // In an outline that is not editable the width still changes and is announced, but leaves no
    // undo step.
    if (undoable && (!m_outline || m_outline->isEditable()))
        cvundo::registerInverse<CVColumn>(undoManager(), this, [old = m_width](CVColumn &self) { self.setWidthIsUndoable(old, true); });
    m_width = width;
    // A change that is not undoable ends here: the column is not marked modified and the outline
    // is not told.
    if (!undoable)
        return;
    touched();
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->columnDidChangeWidth(this);
}

void CVColumn::setPlainTextExportWidth(int width)
{
    if (width == m_plainTextExportWidth)
        return;
    cvundo::registerInverse<CVColumn>(undoManager(), this, [old = m_plainTextExportWidth](CVColumn &self) { self.setPlainTextExportWidth(old); });
    m_plainTextExportWidth = width;
    touched();
}

void CVColumn::setSortOrder(int order)
{
    if (order == m_sortOrder)
        return;
    // Needed twice: by the undo step, and by the closure that puts the order back after a stopped
    // sort. That closure writes the field directly, so it neither registers undo nor sorts again.
    const int old = m_sortOrder;
    cvundo::registerInverse<CVColumn>(undoManager(), this, [old](CVColumn &self) { self.setSortOrder(old); });
    m_sortOrder = order;
    touched();
    if (!m_identifierRegisteredWithOutline || !m_outline)
        return;
    // The rows sorted by the new order can be stopped for an ending; the
    // order then goes back with them. A read's is no change of the user's.
    if (m_outline->hasFinishedLoadingIntoDocument())
        CVItemSorter::runStoppable(undoManager(), [this] { m_outline->columnDidChangeSortOrder(this); },
                                   [self = platform::Ref<CVColumn>(this), old] { self->m_sortOrder = old; });
    else
        m_outline->columnDidChangeSortOrder(this);
}

void CVColumn::setPrints(bool flag)
{
    if (flag == m_prints)
        return;
    cvundo::registerInverse<CVColumn>(undoManager(), this, [old = bool(m_prints)](CVColumn &self) { self.setPrints(old); });
    m_prints = flag;
    touched();
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->columnDidChange(this);
}

void CVColumn::setNote(CVTextStorage *note)
{
    // Notes are compared by identity, not by text. The undo step below holds a counted reference,
    // which keeps the replaced note alive.
    if (note == m_note.get())
        return;
    cvundo::registerInverse<CVColumn>(undoManager(), this, [old = m_note](CVColumn &self) { self.setNote(old.get()); });
    m_note = note;
    touched();
}

void CVColumn::setSummaryClass(const CVSummary *summary)
{
    if (summary == m_summaryClass)
        return;
    // Checked before anything is registered or changed, so a refused summary leaves the column as
    // it was. Null passes and removes the summary.
    if (summary && !summary->validForType(typeCode()))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QCoreApplication::translate("CVColumn", "The summary type '%1' is not valid for '%2' columns")
                                       .arg(summary->humanReadableName(), CVColumnType::humanReadableStringForColumnType(typeCode())));
    cvundo::registerInverse<CVColumn>(undoManager(), this, [old = m_summaryClass](CVColumn &self) { self.setSummaryClass(old); });
    m_summaryClass = summary;
    touched();
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->columnDidChangeSummaryType(this);
}

namespace {

void emptyCellsMadeByReading(CVColumn *column, CVItem *row)
{
    bool hasValue = false;
    // With false for creating, the question itself makes no new cell.
    const CVObjectValue value = row->valueForColumnCreateHasValue(column, false, &hasValue);
    const bool madeByReading = (value.isCheckbox() && value.checkboxState() == CVItemStateUnchecked) ||
                               (value.isRichText() && value.isEmpty());
    // A cell is emptied only if it exists, looks untouched and does not fit the column's present
    // type. After undoing a change from number to checkbox, an unchecked box is emptied, while one
    // the user ticked is left alone here.
    if (hasValue && madeByReading && !column->type()->acceptsValue(value))
        row->_setValueForColumnRecursivelyUpdateParentSummary(CVObjectValue(), column, false, false);
    for (const auto &child : row->children())
        emptyCellsMadeByReading(column, child.get());
}

} // namespace

void CVColumn::setTypeCode(int code)
{
    if (code == typeCode())
        return;
    // The current summary is handed on as it is; the method below drops it if the new type does
    // not allow it.
    _setTypeCodeSummaryClassFormatterAlignmentConvertValues(code, m_summaryClass, CVColumnType::defaultFormatterForColumnType(code).get(),
                                                            CVColumnType::defaultAlignmentForColumnType(code), ConvertNow);
}

void CVColumn::setFormatter(CVFormatter *formatter)
{
    // Formatters are compared by content, so an equal one in another object registers no undo.
    if ((!formatter && !m_formatter) || (m_formatter && m_formatter->isEqualToFormatter(formatter)))
        return;
    // The type stays the same, so the stored values are left alone and only their text changes.
    _setTypeCodeSummaryClassFormatterAlignmentConvertValues(typeCode(), m_summaryClass, formatter, alignment(), DoNotConvert);
}

void CVColumn::setAlignment(CVTextAlignment alignment)
{
    _setTypeCodeSummaryClassFormatterAlignmentConvertValues(typeCode(), m_summaryClass, m_formatter.get(), alignment, DoNotConvert);
}

void CVColumn::_setEnumeration(CVEnumeration *enumeration)
{
    if (enumeration == m_enumeration.get())
        return;
    // The old list is released before the new one is taken, and only if it still belongs to this
    // column.
    if (m_enumeration && m_enumeration->column() == this)
        m_enumeration->_setColumn(nullptr);
    m_enumeration = enumeration;
    if (m_enumeration)
        m_enumeration->_setColumn(this);
}

// The mode says when cells are converted. A fresh type change runs with ConvertNow, and its
// inverse carries ConvertWhenRedoing: undoing a change from number to checkbox therefore converts
// nothing, while redoing it converts the cells again. DoNotConvert is passed to the inverse
// unchanged.
void CVColumn::_setTypeCodeSummaryClassFormatterAlignmentConvertValues(int code, const CVSummary *summary, CVFormatter *formatter,
                                                                      CVTextAlignment alignment, int mode,
                                                                      CVEnumeration *enumerationToRestore)
{
    // Holds the column through the calls below, which could otherwise drop the last reference to
    // it.
    Ref<CVColumn> keepAlive(this);
    const int oldCode = typeCode();
    platform::UndoManager *um = undoManager();
    // An unregistered column changes only itself: no rows are read or converted, and the outline
    // gets no notice from this method.
    const bool registered = m_identifierRegisteredWithOutline && m_outline;
    // The inverse also carries the current pop-up list, so that undo and redo
    // give cells back the very members they held, not look-alikes.
    cvundo::registerInverse<CVColumn>(um, this,
                                      [oldCode, oldSummary = m_summaryClass, oldFormatter = m_formatter, oldAlignment = this->alignment(),
                                       inverseMode = mode == ConvertNow ? int(ConvertWhenRedoing) : mode,
                                       oldEnumeration = m_enumeration](CVColumn &self) {
                                          self._setTypeCodeSummaryClassFormatterAlignmentConvertValues(
                                              oldCode, oldSummary, oldFormatter.get(), oldAlignment, inverseMode, oldEnumeration.get());
                                      });
    if (registered) {
        // Has to come before the type, list and formatter are replaced, while the outline can
        // still see the old ones.
        m_outline->columnWillChangeType(this);
        m_outline->startQueuingNotifications();
    }

    if (code != oldCode) {
        if (code == CVPopUpListColumnType) {
            if (enumerationToRestore) {
                _setEnumeration(enumerationToRestore);
            } else {
                // The names are gathered before m_type is replaced below, so the rows still find
                // the old type when they give their values. Without a registered outline the list
                // starts empty.
                QStringList names;
                if (registered && m_outline->rootItem())
                    names = m_outline->rootItem()->valuesFromColumn(this);
                auto enumeration = platform::make<CVEnumeration>();
                enumeration->startCoalescingNotifications();
                try {
                    enumeration->addMembersWithNamesFromArray(names);
                    enumeration->sortMembersByName();
                } catch (...) {
                    // Keeps start and stop paired when adding or sorting raises.
                    enumeration->stopCoalescingNotifications();
                    throw;
                }
                enumeration->stopCoalescingNotifications();
                // The list gets its column only here, once it is filled and sorted.
                _setEnumeration(enumeration.get());
            }
        } else {
            // Leaving the pop-up type lets go of the list, but the undo step registered above
            // still holds it and hands it back later.
            _setEnumeration(nullptr);
        }
        m_type = platform::make<CVColumnType>(code);
        // Goes through the setter, so it registers its own undo step and may widen the column too.
        setMinimumWidth(m_type->defaultMinimumWidth());
    }

    // A summary the new type does not allow is dropped silently, where setSummaryClass would
    // raise.
    const CVSummary *newSummary = summary && summary->validForType(code) ? summary : nullptr;
    const bool summaryChanged = newSummary != m_summaryClass;
    m_summaryClass = newSummary;

    // Kept past the replacement because the conversion below needs the formatter the old values
    // were shown with.
    Ref<CVFormatter> oldFormatter = m_formatter;
    // The formatter already in place is kept without a test. Another one is accepted only if it
    // has exactly the class of the type's default; null or a different class gives the default.
    if (!(formatter && formatter == m_formatter.get())) {
        Ref<CVFormatter> fallback = m_type->defaultFormatter();
        m_formatter = formatter && sameFormatterClass(formatter, fallback.get()) ? Ref<CVFormatter>(formatter) : fallback;
    }

    // Undoing a type change: a cell made since by merely reading it (an
    // unchecked box, an empty text) has no undo of its own, and the old type
    // would show it (as "0"): it is emptied again, as it was before.
    if (registered && code != oldCode && mode == ConvertWhenRedoing && um && um->isUndoing() && m_outline->rootItem()) {
        // This cleaning happens in the middle of an undo and must not add steps of its own to the
        // redo.
        platform::UndoManager::DisabledRegistration off(um);
        emptyCellsMadeByReading(this, m_outline->rootItem());
    }

    // ConvertNow converts at once, ConvertWhenRedoing only during a redo. An undo thus never
    // converts here, and neither does a column that is not registered.
    const bool convert = registered && (mode == ConvertNow || (mode == ConvertWhenRedoing && um && um->isRedoing()));
    if (convert && m_outline->rootItem()) {
        // Holds back sorting while values change row by row; the hold ends with this block, even
        // when the conversion raises.
        PostponeSorting postpone(m_outline);
        m_outline->rootItem()->convertValuesWithFormatterForColumn(oldFormatter.get(), this);
    }

    // Undo and redo replay the style's own change instead.
    if (!cvundo::isUndoingOrRedoing(um))
        _setStyleAlignment(alignment);

    // Told after the conversion, so the outline finds the new type together with the converted
    // cells.
    if (registered) {
        touched();
        m_outline->columnDidChangeType(this);
    }
    // A changed summary is announced to the outline. If the summary stayed but the cells were
    // converted, its stored results come from the old values, and all rows are marked for
    // recalculation instead.
    if (summaryChanged) {
        if (registered)
            m_outline->columnDidChangeSummaryType(this);
    } else if (convert && m_summaryClass && m_outline->rootItem()) {
        m_outline->rootItem()->summaryValuesNeedRecalculationInColumnRecursively(this, true);
    }
}

void CVColumn::enumerationWillChange(CVEnumeration *)
{
    // Passed on only while registered, like enumerationDidChange below, which reports the same
    // change once it is done.
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->columnWillChangeEnumeration(this);
}

void CVColumn::enumerationDidChange(CVEnumeration *)
{
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->columnDidChangeEnumeration(this);
}

void CVColumn::enumerationWillRemoveMember(CVEnumerationMember *member)
{
    // Runs before the member goes: cells holding it are emptied first, so they do not keep a
    // member the list no longer has.
    replaceValueWithValue(CVObjectValue(member), CVObjectValue());
}

void CVColumn::replaceValueWithValue(const CVObjectValue &oldValue, const CVObjectValue &newValue)
{
    // Needs only an outline with a root item; whether the identifier is registered does not matter
    // here.
    if (m_outline && m_outline->rootItem())
        m_outline->rootItem()->recursivelyReplaceValueWithValueInColumn(oldValue, newValue, this);
}

void CVColumn::addedToIdentifierRegistryWithIdentifier(VSIdentifierRegistry *, const QString &identifier)
{
    // The registry may settle on another identifier than the one asked for. The cached cell key
    // stands for the old one, so it is dropped and looked up again on next use; an unchanged
    // identifier keeps its key.
    if (identifier != m_identifier) {
        m_identifier = identifier;
        m_cellKey = 0;
    }
    m_identifierRegisteredWithOutline = true;
}

quint32 CVColumn::cellKey() const
{
    // 0 means not looked up yet, which works because no identifier is ever given 0.
    if (!m_cellKey)
        m_cellKey = cvcellkeys::keyForIdentifier(m_identifier);
    return m_cellKey;
}

void CVColumn::removedFromIdentifierRegistry(VSIdentifierRegistry *)
{
    // The identifier and its key stay, so a column registered again under the same identifier
    // finds its cells under the same number. Until then its setters send the outline no notices.
    m_identifierRegisteredWithOutline = false;
}
