/*
 * Carries the model outline over to an outline view: its table columns, their cells, and the
 * colours and switches of the whole document. configureViewWithColumns drops the view's columns
 * and adds one for each chosen model column through insertColumnIntoViewAtIndexLoadData, which
 * fills in the settings and a cell prototype suited to the column's type. The model column becomes
 * the table column's identifier, which is the way back from the view to the model. Document
 * properties and changed locale settings have their own methods, which leave the set of columns
 * alone.
 */
#include "Interface/CVEnumerationTitleFormatter.h"
#include "Interface/CVWindowController.h"

#include "Interface/CVStackViewSeparator.h"
#include "Platform/TextView/TextView.h"

#include "Editing/CVCheckboxCell.h"
#include "Editing/CVEnumerationPrototypeCell.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVNoteCell.h"
#include "Editing/CVOutlineCell.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVEditorState.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVOutline.h"
#include "Model/Summaries/CVHiddenSummary.h"
#include "Platform/Foundation/UndoManager.h"

#include "Platform/Foundation/Log.h"

void CVWindowController::configureViewWithColumnsIncludeNoteColumnIncludeNonPrintingColumns(CVOutlineView *view,
                                                                                           bool includeNote,
                                                                                           bool includeNonPrinting)
{
    CVOutline *o = outline();
    if (!o || !view)
        return;
    QList<CVColumn *> columns = o->columns();
    // Going from the end keeps the indexes still to be visited valid; going forward would skip the
    // column after each one removed.
    for (qsizetype i = columns.size() - 1; i >= 0; --i) {
        CVColumn *column = columns[i];
        if ((!includeNonPrinting && !column->prints()) || (!includeNote && column->isNoteColumn()))
            columns.removeAt(i);
    }
    configureViewWithColumns(view, columns);
}

void CVWindowController::configureViewWithColumns(CVOutlineView *view, const QList<CVColumn *> &columns)
{
    CVOutline *o = outline();
    if (!o || !view)
        return;
    view->removeAllTableColumns();
    // The outline's order decides, and the list passed in only selects. With outline columns A, B,
    // C and a list of C, A, the view gets A at index 0 and C at index 1.
    for (CVColumn *column : o->columns()) {
        if (columns.contains(column))
            insertColumnIntoViewAtIndexLoadData(column, view, int(view->tableColumns().size()), false);
    }
    // A view always has its outline column.
    if (view->tableColumns().empty() && o->outlineColumn())
        insertColumnIntoViewAtIndexLoadData(o->outlineColumn(), view, 0, false);

    // Note text has a table column of its own, handed over separately from the ordinary ones. It
    // is made even when the outline has no note column, and then has a null identifier and keeps
    // its default background.
    CVColumn *noteColumn = o->noteColumn();
    auto note = platform::make<CVTableColumn>(view);
    if (noteColumn)
        note->setBackgroundColor(noteColumn->backgroundColor().value<QColor>());
    note->setShouldEditDynamically(true);
    note->setShouldAllowRichText(true);
    note->setCanEditNonLeafValues(true);
    note->setCanBeRemoved(false);
    note->setIdentifier(noteColumn);
    view->setNoteTextColumn(note.get());

    view->initializeIsTrackingScrollviewWidth();
    view->updatedColumns();
}

void CVWindowController::insertColumnIntoViewAtIndexLoadData(CVColumn *column, CVOutlineView *view, int index, bool load)
{
    if (!column || !view)
        return;
    platform::Ref<CVTableColumn> tableColumn;
    // The outline column is made by its own factory and also registered with the view, in addition
    // to being inserted like the others.
    if (column->isOutlineColumn()) {
        tableColumn = CVTableColumn::createOutlineColumn(view);
        view->setOutlineColumn(tableColumn.get());
    } else {
        tableColumn = platform::make<CVTableColumn>(view);
    }
    // The table column is filled in before it is inserted, so the view receives it with its
    // identifier, widths and cell already set.
    updateTableColumnFromModelColumnForView(tableColumn.get(), column, view);
    view->insertColumnAtIndexLoadData(tableColumn.get(), index, load);
}

void CVWindowController::updateTableColumnFromModelColumnForView(CVTableColumn *tableColumn, CVColumn *column,
                                                                 CVOutlineView *view)
{
    if (!tableColumn || !column)
        return;
    const bool isNote = column->isNoteColumn();
    // Type 0 is the rich text type; this one flag controls both dynamic editing and the use of
    // rich text.
    const bool richText = column->typeCode() == 0;
    tableColumn->setTitle(column->title());
    tableColumn->setIdentifier(column);
    // The limits go first, so that the new range is already in place when the width is set.
    tableColumn->setMinimumWidth(column->minimumWidth());
    tableColumn->setMaximumWidth(column->maximumWidth());
    tableColumn->setWidth(column->width());
    // The note column's colour is instead put on the note text column in configureViewWithColumns.
    if (!isNote)
        tableColumn->setBackgroundColor(column->backgroundColor().value<QColor>());
    tableColumn->setDataCellPrototype(dataCellPrototypeForModelColumnInOutlineView(column, view).get());
    tableColumn->setShouldEditDynamically(richText);
    tableColumn->setShouldAllowRichText(richText);
    tableColumn->setUsesFieldEditor(column->usesFieldEditor());
    tableColumn->setAlignment(int(column->alignment()));
    // Only the shared hidden summary switches the values off. A column with no summary at all has
    // a null class, which differs from the hidden one, so the flag stays true for it.
    tableColumn->setShouldShowSummaryValues(column->summaryClass() != CVHiddenSummary::shared());
    // Rows with children can be edited only in a column without a summary. The hidden summary is a
    // non-null class too, so it also blocks editing there.
    tableColumn->setCanEditNonLeafValues(!column->summaryClass());
    // The outline column and the note column must stay, so neither can be removed from the view.
    tableColumn->setCanBeRemoved(!column->isOutlineColumn() && !isNote);
    tableColumn->setIsNoteColumn(isNote);
    tableColumn->setPrints(!isNote && column->prints());
}

// Picks a cell by type code, then gives it the alignment and formatter, and last wraps it if this
// is the outline column. A note column returns early with its own cell, whatever its type code.
platform::Ref<CVOutlineViewCellProtocol> CVWindowController::dataCellPrototypeForModelColumnInOutlineView(CVColumn *column,
                                                                                                         CVOutlineView *)
{
    if (!column)
        return nullptr;
    if (column->isNoteColumn())
        return platform::make<CVNoteCell>();

    platform::Ref<CVOutlineViewCellProtocol> cell;
    CVFormatter *formatter = column->formatter();
    platform::Ref<CVFormatter> enumerationFormatter;
    switch (column->typeCode()) {
    case 0: // rich text
    case 2: // date
    case 3: // duration
    case 5: // number
        cell = platform::make<CVLiveTextFieldCell>(QString());
        break;
    case 1: {
        auto checkbox = platform::make<CVCheckboxCell>();
        checkbox->setAllowsMixedState(true);
        cell = checkbox;
        break;
    }
    case 4: {
        // Each row's copy is a pop-up list cell offering the column's members.
        enumerationFormatter = platform::make<_CVEnumerationTitleFormatter>(column->enumeration());
        auto prototype = platform::make<CVEnumerationPrototypeCell>();
        CVEnumerationPrototypeCell::Members members;
        // Without an enumeration the member list stays empty, but the cell is still made.
        if (CVEnumeration *enumeration = column->enumeration()) {
            for (const auto &member : enumeration->members())
                members.append(member);
        }
        prototype->setEnumeratedObjects(members);
        prototype->setFormatter(enumerationFormatter.get());
        cell = prototype;
        break;
    }
    default:
        // A kind this version does not know (from an older file) still gets a
        // cell: its values show as text instead of leaving rows without one.
        platform::log(QStringLiteral("Unknown column type %1").arg(column->typeCode()));
        cell = platform::make<CVLiveTextFieldCell>(QString());
        break;
    }
    if (cell) {
        cell->setAlignment(platform::TextAlignment(int(column->alignment())));
        // The column's own formatter goes to text cells only, including the fallback for unknown
        // types. An enumeration cell already has the title formatter made above, and a checkbox
        // gets none.
        if (auto *text = dynamic_cast<CVLiveTextFieldCell *>(cell.get()))
            text->setFormatter(formatter);
    }
    // The typed cell becomes the title inside the outline cell, so the outline column can have any
    // type and still be drawn as an outline. Alignment and formatter have to be set before this,
    // on the inner cell.
    if (column->isOutlineColumn()) {
        auto outlineCell = platform::make<CVOutlineCell>();
        if (cell)
            outlineCell->setTitleCell(cell.get());
        return outlineCell;
    }
    return cell;
}

// Colours and editability come from the outline, while the display switches come from the editor
// state. If either is missing, the view is left entirely as it was.
void CVWindowController::configureViewWithDocumentProperties(CVOutlineView *view)
{
    CVOutline *o = outline();
    CVEditorState *state = editorState();
    if (!o || !view || !state)
        return;
    if (platform::TextView *editor = view->fieldEditor())
        editor->setContinuousSpellCheckingEnabled(isContinuousSpellCheckingEnabled());
    view->setBackgroundColor(o->backgroundColor());
    view->setAlternateColor(o->alternateColor());
    view->setHorizontalGridColor(o->horizontalGridColor());
    view->setVerticalGridColor(o->verticalGridColor());
    view->setIsStatusVisible(state->isStatusVisible());
    view->setHeaderDisplayMode(state->columnHeaderDisplayMode());
    view->setShouldDrawNotesInline(state->notesDisplayedInline());
    view->setInlineNotesSpanView(state->inlineNotesSpanDocument());
    view->setShouldDrawFolded(state->foldedEditingEnabled());
    // One flag sets all three permissions. The style commands in this class ask the view for
    // canChangeOutlineStyle before they change anything.
    const bool editable = o->isEditable();
    view->setCanChangeOutlineContent(editable);
    view->setCanChangeOutlineStructure(editable);
    view->setCanChangeOutlineStyle(editable);
    // The separator uses the horizontal grid colour, so it has to be refreshed along with the
    // colours above.
    _updateSectionTitleSeparatorColor();
}

void CVWindowController::_updateSectionTitleSeparatorColor()
{
    CVOutline *o = outline();
    CVStackViewSeparator *separator = sectionTitleSeparatorView();
    if (!separator || !o)
        return;
    // The outline's own grid colour, else the system's.
    const QColor grid = o->horizontalGridColor();
    separator->setColor(grid.isValid() ? grid : CVStackViewSeparator::systemGridColor());
}

// Brings date and number columns up to date with the system's formats. A tagged date format gets a
// new formatter built from the same tag and natural language setting, whereas number columns keep
// theirs and are only reloaded.
void CVWindowController::_updateLocaleSpecificSettings()
{
    CVOutline *o = outline();
    if (!o || !m_outlineView)
        return;
    const QList<CVColumn *> columns = o->columns();
    // Replacing a formatter here is not an edit by the user, so undo registration stays off until
    // the method returns. Otherwise a change of locale would leave undo steps in the document.
    platform::UndoManager::DisabledRegistration off(undoManager());
    for (qsizetype i = columns.size() - 1; i >= 0; --i) {
        CVColumn *column = columns[i];
        CVFormatter *formatter = column->formatter();
        if (auto *date = dynamic_cast<CVDateFormatter *>(formatter)) {
            // A tagged format follows the system's formats; a fixed one stays.
            if (date->hasDateFormatTag())
                column->setFormatter(
                    platform::make<CVDateFormatter>(date->dateFormatTag(), date->allowsNaturalLanguage()).get());
        } else if (!dynamic_cast<CVNumberFormatter *>(formatter)) {
            continue;
        }
        if (i < qsizetype(m_outlineView->tableColumns().size()))
            m_outlineView->reloadColumn(m_outlineView->tableColumns()[size_t(i)].get());
    }
}
