/*
 * Maps action names such as "indent:" to edits, moves and scrolling of an outline view. One table
 * links a name to a member function for performAction; a second links names to a group of
 * conditions that validateAction evaluates. Menu items, toolbar items and the commands themselves
 * ask that same gate, so a key press is held to the rules its menu item shows. A typical command
 * checks the gate, beeps on refusal, hands the selected items to the data source and then names
 * the undo step. Order matters around the field editor: its selection and column are read before
 * editing ends, since undo closures and splits need them afterwards.
 */
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"
#include "Platform/Foundation/LongOperation.h"

#include "Editing/CVAudioNoteRecorder.h"

#include "Editing/CVCheckboxCell.h"
#include "Editing/CVKeyboardPreferences.h"
#include "Editing/CVOutlineFieldEditor.h"
#include "Platform/TextView/TextView.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/SpellingPanel.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/TextStorage.h"
#include "Varn/AppKit/VAImage.h"
#include "Varn/Style/VSStyle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include <exception>
#include <optional>

namespace {

using Command = void (CVOutlineView::*)(QObject *);

// The table is built on the first call and then shared by every view. Keys must match the
// dispatched string exactly, trailing colon included; a name not listed here goes to the base
// Responder instead.
const QHash<QString, Command> &commandTable()
{
    static const QHash<QString, Command> table = [] {
        QHash<QString, Command> t;
        auto add = [&t](const char *name, Command command) { t.insert(QString::fromLatin1(name), command); };
        add("addItem:", &CVOutlineView::addItem);
        add("addItemAbove:", &CVOutlineView::addItemAbove);
        add("addItemAndIndent:", &CVOutlineView::addItemAndIndent);
        add("addItemAndOutdent:", &CVOutlineView::addItemAndOutdent);
        add("insertNewline:", &CVOutlineView::insertNewline);
        add("splitEditedItem:", &CVOutlineView::splitEditedItem);
        add("delete:", &CVOutlineView::delete_);
        add("deleteItem:", &CVOutlineView::deleteItem);
        add("deleteBackward:", &CVOutlineView::deleteBackward);
        add("deleteForward:", &CVOutlineView::deleteForward);
        add("cut:", &CVOutlineView::cut);
        add("copy:", &CVOutlineView::copy);
        add("paste:", &CVOutlineView::paste);
        add("pasteAsPlainText:", &CVOutlineView::pasteAsPlainText);
        add("addColumn:", &CVOutlineView::addColumn);
        add("removeColumn:", &CVOutlineView::removeColumn);
        add("selectNextColumn:", &CVOutlineView::selectNextColumn);
        add("selectPreviousColumn:", &CVOutlineView::selectPreviousColumn);
        add("takeColumnTitlesFromRow:", &CVOutlineView::takeColumnTitlesFromRow);
        add("indent:", &CVOutlineView::indent);
        add("outdent:", &CVOutlineView::outdent);
        add("group:", &CVOutlineView::group);
        add("ungroup:", &CVOutlineView::ungroup);
        add("reorganizeUp:", &CVOutlineView::reorganizeUp);
        add("reorganizeDown:", &CVOutlineView::reorganizeDown);
        add("reorganizeLeft:", &CVOutlineView::reorganizeLeft);
        add("reorganizeRight:", &CVOutlineView::reorganizeRight);
        add("expandSelection:", &CVOutlineView::expandSelection);
        add("expandSelectionCompletely:", &CVOutlineView::expandSelectionCompletely);
        add("collapseSelection:", &CVOutlineView::collapseSelection);
        add("collapseSelectionCompletely:", &CVOutlineView::collapseSelectionCompletely);
        add("collapseSelectionOrParent:", &CVOutlineView::collapseSelectionOrParent);
        add("collapseSelectionOrParentCompletely:", &CVOutlineView::collapseSelectionOrParentCompletely);
        add("expandAll:", &CVOutlineView::expandAll);
        add("collapseAll:", &CVOutlineView::collapseAll);
        add("collapseNote:", &CVOutlineView::collapseNote);
        add("checkSelection:", &CVOutlineView::checkSelection);
        add("uncheckSelection:", &CVOutlineView::uncheckSelection);
        add("removeStatusFromSelection:", &CVOutlineView::removeStatusFromSelection);
        add("calculatedStatusForSelection:", &CVOutlineView::calculatedStatusForSelection);
        add("edit:", &CVOutlineView::edit);
        add("editNote:", &CVOutlineView::editNote);
        add("stopEditing:", &CVOutlineView::stopEditing);
        add("insertTab:", &CVOutlineView::insertTab);
        add("insertBacktab:", &CVOutlineView::insertBacktab);
        add("moveLeft:", &CVOutlineView::moveLeft);
        add("moveRight:", &CVOutlineView::moveRight);
        add("moveUp:", &CVOutlineView::moveUp);
        add("moveDown:", &CVOutlineView::moveDown);
        add("moveUpAndModifySelection:", &CVOutlineView::moveUpAndModifySelection);
        add("moveDownAndModifySelection:", &CVOutlineView::moveDownAndModifySelection);
        add("moveToBeginningOfLine:", &CVOutlineView::moveToBeginningOfLine);
        add("moveToEndOfLine:", &CVOutlineView::moveToEndOfLine);
        add("moveToBeginningOfDocument:", &CVOutlineView::moveToBeginningOfDocument);
        add("moveToEndOfDocument:", &CVOutlineView::moveToEndOfDocument);
        add("scrollPageUp:", &CVOutlineView::scrollPageUp);
        add("scrollPageDown:", &CVOutlineView::scrollPageDown);
        add("selectAll:", &CVOutlineView::selectAll);
        // deselectAll has two overloads. The cast names the one that takes a sender; that one
        // calls the overload without arguments to do the clearing.
        add("deselectAll:", static_cast<Command>(&CVOutlineView::deselectAll));
        add("toggleContinuousSpellChecking:", &CVOutlineView::toggleContinuousSpellChecking);
        add("showGuessPanel:", &CVOutlineView::showGuessPanel);
        add("toggleShowRowStyles:", &CVOutlineView::toggleShowRowStyles);
        add("toggleRecording:", &CVOutlineView::toggleRecording);
        add("alignLeft:", &CVOutlineView::alignLeft);
        add("alignRight:", &CVOutlineView::alignRight);
        add("alignCenter:", &CVOutlineView::alignCenter);
        add("alignJustified:", &CVOutlineView::alignJustified);
        add("changeFont:", &CVOutlineView::changeFont);
        add("changeColor:", &CVOutlineView::changeColor);
        add("changeDocumentBackgroundColor:", &CVOutlineView::changeDocumentBackgroundColor);
        add("underline:", &CVOutlineView::underline);
        add("outline:", &CVOutlineView::outline);
        add("toggleBaseWritingDirection:", &CVOutlineView::toggleBaseWritingDirection);
        add("deleteLocalStyles:", &CVOutlineView::deleteLocalStyles);
        add("copyFont:", &CVOutlineView::copyFont);
        add("copyRuler:", &CVOutlineView::copyRuler);
        add("pasteFont:", &CVOutlineView::pasteFont);
        add("pasteRuler:", &CVOutlineView::pasteRuler);
        return t;
    }();
    return table;
}

// The groups of the gate, one per row of its table.
enum class Gate {
    Structure,
    Cut,
    Delete,
    Content,
    RemoveColumn,
    Indent,
    EffectiveStructure,
    Edit,
    Outdent,
    Expand,
    Collapse,
    ExpandCompletely,
    Ungroup,
    Split,
    Copy,
    MoveUp,
    MoveDown,
    Paste,
    CopyStyle,
    PasteFont,
    PasteRuler,
    Style,
    EditNote,
    Recording,
};

// A command with no entry here counts as allowed unless the data source refuses it, as with
// "expandAll:" or "moveUp:". A new command that changes the outline therefore needs an entry, or a
// locked outline will not stop it.
const QHash<QString, Gate> &gateTable()
{
    static const QHash<QString, Gate> table = [] {
        QHash<QString, Gate> t;
        // Inserting a name that is already present replaces its gate, so each name belongs in one
        // group.
        auto add = [&t](Gate gate, std::initializer_list<const char *> names) {
            for (const char *name : names)
                t.insert(QString::fromLatin1(name), gate);
        };
        add(Gate::Structure, {"addItem:", "addItemAbove:", "addItemAndIndent:", "addColumn:"});
        add(Gate::Cut, {"cut:"});
        add(Gate::Delete, {"delete:", "deleteBackward:", "deleteForward:", "deleteItem:"});
        add(Gate::Content, {"takeColumnTitlesFromRow:"});
        add(Gate::RemoveColumn, {"removeColumn:"});
        add(Gate::Indent, {"indent:", "reorganizeRight:"});
        add(Gate::EffectiveStructure, {"group:"});
        add(Gate::Edit, {"edit:"});
        // Adding a row one level out shares the outdent condition, so it needs a selected row that
        // could itself move out.
        add(Gate::Outdent, {"outdent:", "reorganizeLeft:", "addItemAndOutdent:"});
        add(Gate::Expand, {"expandSelection:"});
        add(Gate::Collapse, {"collapseSelection:", "collapseSelectionCompletely:", "collapseSelectionOrParent:",
                             "collapseSelectionOrParentCompletely:"});
        add(Gate::ExpandCompletely, {"expandSelectionCompletely:"});
        add(Gate::Ungroup, {"ungroup:"});
        add(Gate::Split, {"splitEditedItem:"});
        add(Gate::Copy, {"copy:"});
        add(Gate::MoveUp, {"reorganizeUp:"});
        add(Gate::MoveDown, {"reorganizeDown:"});
        add(Gate::Paste, {"paste:", "pasteAsPlainText:"});
        add(Gate::CopyStyle, {"copyFont:", "copyRuler:"});
        add(Gate::PasteFont, {"pasteFont:"});
        add(Gate::PasteRuler, {"pasteRuler:"});
        add(Gate::Style, {"alignLeft:", "alignRight:", "alignCenter:", "alignJustified:", "deleteLocalStyles:",
                          "underline:", "changeColor:", "changeDocumentBackgroundColor:", "changeFont:",
                          // Their menu items ask the same; a key must not change a locked outline either.
                          "outline:", "toggleBaseWritingDirection:"});
        add(Gate::EditNote, {"editNote:"});
        add(Gate::Recording, {"toggleRecording:"});
        return t;
    }();
    return table;
}

// Serves the free functions here, such as setStatus, with the CVOutlineView translation context.
// Inside the member functions the class's own inherited tr is found first.
QString tr(const char *text)
{
    return QCoreApplication::translate("CVOutlineView", text);
}

// One value for the whole process, not one per view. An empty optional means the real keyboard is
// asked; an optional holding NoModifier is different and means that no modifier counts as pressed.
std::optional<Qt::KeyboardModifiers> &modifiersOverride()
{
    static std::optional<Qt::KeyboardModifiers> modifiers;
    return modifiers;
}

// The event the keyboard preferences read: a key press with the modifiers of
// the event being dispatched.
QKeyEvent currentKeyEvent()
{
    // The key code is 0, so only the modifiers carry meaning. Callers keep the result in a local
    // variable because the preferences take its address.
    return QKeyEvent(QEvent::KeyPress, 0, CVOutlineView::currentModifiers());
}

// Row creation in one of its four forms.
enum class AddMode { Below, Above, Indent, Outdent };

// Lowers the sorting delay however the creation ends.
struct SortingDelayGuard {
    // Must be constructed right after the matching increment. The destructor runs on return and on
    // a throw alike; since performAction swallows exceptions, a missed decrement would otherwise
    // leave the delay raised while the program carries on.
    CVOutlineView *view;
    CVOutlineViewDatasourceProtocol *source;
    ~SortingDelayGuard()
    {
        if (source)
            source->outlineViewDecrementSortingDelay(view);
    }
};

} // namespace

// ---- Dispatch

bool CVOutlineView::isStyleCommand(const QString &action)
{
    // Derives the answer from the gate table: a command is a style command when its gate is one of
    // the four style groups. A style command added to one of those groups is covered without a
    // change here, while a new style gate must be added to this switch.
    const auto it = gateTable().constFind(action);
    if (it == gateTable().cend())
        return false;
    switch (it.value()) {
    case Gate::Style:
    case Gate::CopyStyle:
    case Gate::PasteFont:
    case Gate::PasteRuler:
        return true;
    default:
        return false;
    }
}

bool CVOutlineView::respondsToAction(const QString &action) const
{
    // While the flag is set the view denies knowing style commands, even though they are in its
    // table, so that a search for a responder can go on to another one.
    if (m_passesStyleCommandsOn && isStyleCommand(action))
        return false;
    return commandTable().contains(action) || platform::Responder::respondsToAction(action);
}

// Returns true for any command in the table, even one that beeped or threw: true means the name
// was handled here, not that the outline changed.
bool CVOutlineView::performAction(const QString &action, QObject *sender)
{
    const auto it = commandTable().constFind(action);
    if (it == commandTable().cend())
        return platform::Responder::performAction(action, sender);
    // Qt does not support exceptions travelling through its event handlers, so these two kinds are
    // logged and dropped here. The platform type comes first because it offers a name and a reason
    // as well. An exception of another type still passes through.
    try {
        (this->*(it.value()))(sender);
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("%1 raised %2: %3").arg(action, e.name(), e.reason()));
    } catch (const std::exception &e) {
        platform::log(QStringLiteral("%1 raised: %2").arg(action, QString::fromLocal8Bit(e.what())));
    }
    return true;
}

// The override wins whenever one is set, even if it holds no modifiers at all. Commands that
// depend on Shift or Meta should ask here and not Qt directly, or an override would miss them.
Qt::KeyboardModifiers CVOutlineView::currentModifiers()
{
    if (modifiersOverride())
        return *modifiersOverride();
    return QGuiApplication::keyboardModifiers();
}

// The value stays in force for all views until this is called again; pass std::nullopt to return
// to the real keyboard.
void CVOutlineView::setModifiersOverride(std::optional<Qt::KeyboardModifiers> modifiers)
{
    modifiersOverride() = modifiers;
}

// ---- Validation

platform::UndoManager *CVOutlineView::_dataSourceUndoManager()
{
    // Gives null when there is no data source, so code that registers undo tests the result first.
    return m_dataSource ? m_dataSource->undoManagerForOutlineView(this) : nullptr;
}

bool CVOutlineView::_anySelectedRowPasses(const std::function<bool(CVOutlineRow *)> &test) const
{
    // Any one row decides, so the rows are not put in order first: a menu
    // opened over a large selection stops at the first row that passes.
    if (selectedRowCount() == 0)
        return false;
    // The row lookup is not a const member, hence the cast. Its second argument, false, asks it
    // not to create a row for an item that has none.
    auto *self = const_cast<CVOutlineView *>(this);
    for (const auto &item : m_selectedItems) {
        CVOutlineRow *row = self->rowForItemCreateIfNecessary(item.get(), false);
        // Items without a row and the root row are skipped and count as not passing. Gates built
        // on this are therefore false for an empty selection.
        if (row && !row->isRootRow() && test(row))
            return true;
    }
    return false;
}

// Answers without beeping or changing the outline, so menus can ask freely. The data source is
// asked first and can veto any name, including those without a gate; its consent does not skip the
// gate, which still has to pass.
bool CVOutlineView::validateAction(const QString &action)
{
    if (m_flags.dataSourceRespondsToValidateAction && m_dataSource && !m_dataSource->outlineViewValidateAction(this, action))
        return false;
    const bool content = canChangeOutlineContent();
    const bool structure = canChangeOutlineStructure();
    const auto it = gateTable().constFind(action);
    if (it == gateTable().cend())
        return true;
    switch (it.value()) {
    case Gate::Structure:
        return structure;
    case Gate::Cut:
        // Cutting removes rows, so it needs the right to change structure on top of what Copy asks
        // below.
        return structure && (hasActionItem() || hasStyleSelection());
    case Gate::Delete:
        return structure && (hasEffectiveStyleSelection() || hasActionItem());
    case Gate::Content:
        return content;
    case Gate::RemoveColumn:
    {
        if (!structure || m_selectedColumns.empty())
            return false;
        // The list is known to be non-empty here, which makes front() valid as the fallback when
        // no first column is reported.
        CVTableColumn *first = firstSelectedColumn();
        return (first ? first : m_selectedColumns.front().get())->canBeRemoved();
    }
    case Gate::Indent:
        // One indentable row is enough. The command then passes the whole selection to the data
        // source, rows that cannot be indented included.
        return structure && _anySelectedRowPasses([](CVOutlineRow *r) { return r->isIndentable(); });
    case Gate::EffectiveStructure:
        return structure && hasEffectiveStyleSelection();
    case Gate::Edit:
        return content && hasEffectiveStyleSelection();
    case Gate::Outdent:
        return structure && _anySelectedRowPasses([](CVOutlineRow *r) { return r->isOutdentable(); });
    case Gate::Expand:
        // Asks for a row that is not open yet, whereas the complete form further down accepts any
        // selection, because an open row can still have closed descendants.
        return _anySelectedRowPasses([](CVOutlineRow *r) { return r->isNotAlreadyExpanded(); });
    case Gate::Collapse: {
        const bool expanded = _anySelectedRowPasses([](CVOutlineRow *r) { return r->isExpanded(); });
        // With several rows selected, at least one must be open. A single open row passes here
        // too; only a single closed row, or no row at all, goes on to the test of the parent.
        if (selectedRowCount() > 1 || expanded)
            return expanded;
        CVOutlineRow *row = firstSelectedRow();
        if (!row)
            return true;
        Item *root = m_dataSource ? m_dataSource->rootItemForOutlineView(this) : nullptr;
        // A single closed row passes when it has an enclosing row other than the root. For
        // example, a closed top-level row has the root as its parent and is refused, while a
        // closed row one level deeper is accepted.
        return !row->parent() || row->parent()->item() != root;
    }
    case Gate::ExpandCompletely:
        return selectedRowCount() > 0;
    case Gate::Ungroup:
        // Any child counts: a count is not a yes-or-no answer.
        return structure && _anySelectedRowPasses([](CVOutlineRow *r) { return r->numberOfChildren() > 0; });
    case Gate::Split:
        return content && structure && isEditing();
    case Gate::Copy:
        return hasActionItem() || hasStyleSelection();
    case Gate::MoveUp:
        return structure && _anySelectedRowPasses([](CVOutlineRow *r) { return r->canMoveUp(); });
    case Gate::MoveDown:
        return structure && _anySelectedRowPasses([](CVOutlineRow *r) { return r->canMoveDown(); });
    case Gate::Paste: {
        platform::Pasteboard *general = platform::Pasteboard::generalPasteboard();
        // An empty type string means that the pasteboard offers nothing the view can read.
        return structure && general && !general->availableTypeFromArray(readablePasteboardTypes()).isEmpty();
    }
    case Gate::CopyStyle:
        return hasEffectiveStyleSelection();
    case Gate::PasteFont:
    case Gate::PasteRuler: {
        if (!canChangeOutlineStyle() || !hasEffectiveStyleSelection())
            return false;
        // Font and ruler styles have pasteboards of their own, so the general pasteboard has no
        // say in whether these two commands are enabled.
        platform::Pasteboard *board = platform::Pasteboard::pasteboardWithName(
            it.value() == Gate::PasteFont ? platform::FontPboard : platform::RulerPboard);
        return board && !board->availableTypeFromArray(readablePasteboardTypes()).isEmpty();
    }
    case Gate::Style:
        return canChangeOutlineStyle() && hasEffectiveStyleSelection();
    case Gate::EditNote:
        return shouldDrawNotesInline() && hasEffectiveStyleSelection();
    case Gate::Recording:
        return structure && recordingIsPossible();
    }
    // Each enumerator returns inside the switch. Leaving out a default case lets the compiler warn
    // when a new gate has no case; this line only serves a value outside the enum.
    return true;
}

bool CVOutlineView::validateUserInterfaceItem(platform::UserInterfaceItem &item)
{
    return validateAction(item.action());
}

bool CVOutlineView::isRecordingDocument()
{
    // Only a running recording has an owner: no recording reads "Start Recording".
    const void *recording = CVAudioNoteRecorder::recordingDataStoreIdentifier();
    // The identifiers are compared by address, so a recording that belongs to another document
    // gives false.
    return recording && m_dataSource && recording == m_dataSource->applicationUniqueDataStoreIdentifierForOutlineView(this);
}

// With an editor open, that editor decides by whether it accepts graphics. Without one the outline
// column decides, since toggleRecording then adds a row to get an editor before it starts.
bool CVOutlineView::recordingIsPossible()
{
    if (!CVOutlineFieldEditor::audioNotes())
        return false;
    if (platform::TextView *editor = fieldEditor())
        return editor->importsGraphics();
    CVTableColumn *column = outlineColumn();
    return column && column->shouldEditDynamically();
}

// Besides returning whether the item is enabled, this sets its title or checkmark. That happens
// before the enabled test in the branches that do it, so a greyed-out item still shows the right
// wording.
bool CVOutlineView::validateMenuItem(platform::MenuItem &item)
{
    const QString action = item.action();
    const int rows = selectedRowCount();
    if (action == QLatin1String("expandSelection:")) {
        item.setTitle(rows == 1 ? tr("Expand Row") : tr("Expand Rows"));
        // A single row must be expandable and still closed. With several rows one expandable row
        // is enough, open or not; with none the plural title is shown and the item is disabled.
        if (rows == 1) {
            CVOutlineRow *row = firstSelectedRow();
            return row && row->isExpandable() && !row->isExpanded();
        }
        return _anySelectedRowPasses([](CVOutlineRow *r) { return r->isExpandable(); });
    }
    if (action == QLatin1String("expandSelectionCompletely:")) {
        item.setTitle(rows == 1 ? tr("Expand Row Completely") : tr("Expand Rows Completely"));
        return _anySelectedRowPasses([](CVOutlineRow *r) { return r->isExpandable(); });
    }
    if (action == QLatin1String("collapseSelection:") || action == QLatin1String("collapseSelectionOrParent:")) {
        item.setTitle(rows == 1 ? tr("Collapse Row") : tr("Collapse Rows"));
        return validateAction(action);
    }
    if (action == QLatin1String("collapseSelectionCompletely:")
        || action == QLatin1String("collapseSelectionOrParentCompletely:")) {
        item.setTitle(rows == 1 ? tr("Collapse Row Completely") : tr("Collapse Rows Completely"));
        return validateAction(action);
    }
    if (action == QLatin1String("toggleContinuousSpellChecking:")) {
        item.setState(m_dataSource && m_dataSource->isContinuousSpellCheckingEnabled() ? platform::ControlState::On
                                                                                      : platform::ControlState::Off);
        return !(m_flags.dataSourceRespondsToValidateAction && m_dataSource
                 && !m_dataSource->outlineViewValidateAction(this, action));
    }
    if (action == QLatin1String("toggleRecording:")) {
        item.setTitle(isRecordingDocument() ? tr("Stop Recording") : tr("Start Recording"));
        return validateAction(action);
    }
    if (action == QLatin1String("toggleShowRowStyles:")) {
        item.setTitle(shouldShowRowStyles() ? tr("Hide Styles View") : tr("Show Styles View"));
        return validateAction(action);
    }
    const bool check = action == QLatin1String("checkSelection:");
    const bool uncheck = action == QLatin1String("uncheckSelection:");
    const bool remove = action == QLatin1String("removeStatusFromSelection:");
    const bool calculated = action == QLatin1String("calculatedStatusForSelection:");
    if (check || uncheck || remove || calculated) {
        CVOutlineRow *first = firstSelectedRow();
        // The value -2 stands for having no row or no data source. It equals none of the states
        // compared below, so no checkmark appears in that case.
        const int state = first && m_dataSource
                              ? m_dataSource->outlineViewStateForItemColumn(this, first->item(), _columnIdentifierForStatusAction())
                              : -2;
        // These are the numbers the status commands write: 2 for check, 0 for uncheck, 3 for
        // remove. Only the first selected row is consulted, so in a mixed selection the checkmark
        // describes that row alone.
        const bool on = (check && state == 2) || (uncheck && state == 0) || (remove && state == 3);
        item.setState(on ? platform::ControlState::On : platform::ControlState::Off);
        bool enabled = canChangeOutlineContent() && isStatusVisible() && rows > 0;
        // Using first without a null test is sound only because of the order: state can be 3 only
        // if a first row existed, and the test for 3 comes before the call.
        if (calculated)
            enabled = enabled && state == 3 && first->isExpandable();
        return enabled;
    }
    if (action == QLatin1String("outline:") || action == QLatin1String("toggleBaseWritingDirection:")) {
        // The first effective selection speaks for the rest. Without an item or a column there is
        // no style to read, and the item is switched off and disabled.
        const CVSelection first = firstEffectiveSelection();
        VSStyle *style = (first.item() || first.column()) ? styleForSelection(first) : nullptr;
        if (!style) {
            item.setState(platform::ControlState::Off);
            return false;
        }
        bool on = false;
        if (action == QLatin1String("outline:"))
            on = VSStyle::isStyleOutlinedAttributeMap(style, nullptr);
        else
            on = int(style->createParagraphStyleWithAttributeMap(nullptr).baseWritingDirection()) == 1;
        item.setState(on ? platform::ControlState::On : platform::ControlState::Off);
        return canChangeOutlineStyle();
    }
    return validateAction(action);
}

bool CVOutlineView::validateToolbarItem(platform::ToolbarItem &item)
{
    // An item shown in another window's toolbar is that window's to answer.
    bool ours = false;
    for (QObject *object : item.associatedObjects()) {
        // An action can also be attached to objects that are not widgets, for which the cast gives
        // null.
        auto *widget = qobject_cast<QWidget *>(object);
        if (widget && widget->window() == window())
            ours = true;
    }
    if (!ours)
        return false;
    if (item.action() == QLatin1String("toggleRecording:")) {
        // If the image cannot be found, the item keeps the icon it had.
        if (VAImage *image = VAImage::imageNamedInBundle(isRecordingDocument() ? QStringLiteral("StopRecording")
                                                                                : QStringLiteral("StartRecording")))
            item.setImage(image->icon());
    }
    return validateAction(item.action());
}

// ---- Row creation

namespace {

// Describes where a new row goes: as child number index of parent. The reference row is the one
// that was selected, kept so that undo can return to it. These are raw pointers, so addRow takes
// counted references to the items before it changes anything.
struct AddPlan {
    CVOutlineView::Item *parent = nullptr;
    int index = 0;
    bool below = true;
    CVOutlineRow *reference = nullptr;
};

// Only works out the position and changes nothing. The data source must exist, which addRow checks
// beforehand. Take a selected row at index 2 of its parent: Below gives index 3, Above gives index
// 2, and Indent gives index 0 inside the row itself.
AddPlan planRowCreation(CVOutlineView *view, AddMode mode)
{
    CVOutlineViewDatasourceProtocol *source = view->dataSource();
    CVOutlineView::Item *root = source->rootItemForOutlineView(view);
    const int rootCount = root ? source->outlineViewNumberOfChildrenOfItem(view, root) : 0;
    AddPlan plan;
    // With several rows selected, Above starts from the first and the other modes from the last,
    // so the new row is placed from the matching end of the selection.
    plan.reference = mode == AddMode::Above ? view->firstSelectedRow() : view->lastSelectedRow();
    CVOutlineRow *row = plan.reference;
    switch (mode) {
    case AddMode::Below:
        // Below an open row the next line on screen is its first child. When the preference allows
        // it, the new row takes that place instead of landing after all the children.
        if (row && row->isExpanded() && CVKeyboardPreferences::returnShouldPossiblyIndent()) {
            plan.parent = row->item();
            plan.index = 0;
        } else if (row && row->parent()) {
            plan.parent = row->parent()->item();
            plan.index = row->indexInParent() + 1;
        } else {
            // With no usable row the new one goes to the end of the top level.
            plan.parent = root;
            plan.index = rootCount;
        }
        break;
    case AddMode::Above:
        plan.below = false;
        if (row && row->parent()) {
            plan.parent = row->parent()->item();
            plan.index = row->indexInParent();
        } else {
            plan.parent = root;
            plan.index = 0;
        }
        break;
    case AddMode::Indent:
        if (row) {
            plan.parent = row->item();
            plan.index = 0;
        } else {
            plan.parent = root;
            plan.index = rootCount;
        }
        break;
    case AddMode::Outdent: {
        CVOutlineRow *parent = row ? row->parent() : nullptr;
        // A top-level row has the root as its parent and therefore no grandparent here, so the new
        // row falls back to the end of the top level.
        CVOutlineRow *grandparent = parent && !parent->isRootRow() ? parent->parent() : nullptr;
        if (grandparent) {
            plan.parent = grandparent->item();
            // Places the new row directly after the old parent: if that parent has index 1 under
            // the grandparent, the new row gets index 2.
            plan.index = parent->indexInParent() + 1;
        } else {
            plan.parent = root;
            plan.index = rootCount;
        }
        break;
    }
    }
    return plan;
}

} // namespace

// The steps depend on their order: check the gate, plan the position, save what undo needs, close
// the editor, create the row, then select and edit it. Planning comes first because it reads the
// selection, which the later steps change.
static void addRow(CVOutlineView *view, AddMode mode, const char *action)
{
    if (!view->validateAction(QString::fromLatin1(action)) || !view->dataSource()) {
        platform::beep();
        return;
    }
    CVOutlineViewDatasourceProtocol *source = view->dataSource();
    const AddPlan plan = planRowCreation(view, mode);
    // The items are held by reference from here on and the plan's row pointer is not used again,
    // since closing the editor and creating a row can change the rows. Only the index and the
    // direction are still read from the plan.
    platform::Ref<CVOutlineView::Item> parent(plan.parent);
    platform::Ref<CVOutlineView::Item> reference(plan.reference ? plan.reference->item() : nullptr);
    CVTableColumn *editingColumn = view->editingColumn();
    platform::Ref<CVOutlineView::Item> columnIdentifier(editingColumn ? editingColumn->identifier() : nullptr);
    // Taken while the editor is still open; undo uses it to restore the cursor or text selection.
    const platform::Range range = view->fieldEditor() ? view->fieldEditor()->selectedRange() : platform::Range(0, 0);

    // A typed number or date is stored first, as a change undone on its own before the new row.
    if (view->fieldEditor() && (mode == AddMode::Outdent || !view->isEditingDynamically())) {
        // Read before the editor closes, because the question concerns the edit in progress.
        // Outdent also closes a dynamic edit at this point, but then the undo group is left open.
        const bool plain = !view->isEditingDynamically();
        view->_textDidEndEditing(view->fieldEditor());
        if (platform::UndoManager *undo = plain ? view->_dataSourceUndoManager() : nullptr)
            undo->endAutomaticGrouping();
    }
    source->outlineViewIncrementSortingDelay(view);
    // Placed directly after the increment so that no early exit can come between the two.
    SortingDelayGuard guard{view, source};
    // A dynamic edit in the Below, Above or Indent mode is still open here and ends inside the
    // sorting delay, together with the creation of the new row.
    if (view->fieldEditor())
        view->_textDidEndEditing(view->fieldEditor());
    platform::Ref<CVOutlineView::Item> created(
        source->outlineViewCreateChildOfItemAtIndexAddingBelow(view, parent.get(), plan.index, plan.below));
    if (mode == AddMode::Indent) {
        // The parent is opened so that its new child can be seen; the last argument, false, leaves
        // the levels below it as they are.
        if (parent)
            source->outlineViewSetIsExpandedForItemUpdateRecursively(view, true, parent.get(), false);
        if (created) {
            view->setSelectedItem(created.get());
            view->editItem(created.get());
        }
    } else {
        view->setSelectedItem(created.get());
        view->editItem(created.get());
    }
    if (reference) {
        if (platform::UndoManager *undo = view->_dataSourceUndoManager()) {
            QPointer<CVOutlineView> guardView(view);
            // The undo entry can outlive the view, so the view is held weakly and tested when undo
            // runs. The item and the column identifier are held by counted references, which keep
            // them alive as long as the entry. Without a reference row nothing is registered.
            undo->registerUndo(view->_undoTargetObject(), [guardView, reference, columnIdentifier, range] {
                if (guardView)
                    guardView->_toggleSelectionInItemColumnIdentifierRange(reference.get(), columnIdentifier.get(), range);
            });
        }
    }
}

void CVOutlineView::addItem(QObject *)
{
    addRow(this, AddMode::Below, "addItem:");
}

void CVOutlineView::addItemAbove(QObject *)
{
    addRow(this, AddMode::Above, "addItemAbove:");
}

void CVOutlineView::addItemAndIndent(QObject *)
{
    addRow(this, AddMode::Indent, "addItemAndIndent:");
}

void CVOutlineView::addItemAndOutdent(QObject *)
{
    addRow(this, AddMode::Outdent, "addItemAndOutdent:");
}

// Shift takes precedence and adds a row above, even while editing. Splitting needs a dynamic edit
// and the consent of the preferences; anything else adds a row below. The gate is checked inside
// the command that is finally called.
void CVOutlineView::insertNewline(QObject *sender)
{
    platform::TextView *editor = fieldEditor();
    if (editor && isEditingDynamically()) {
        const platform::Range range = editor->rangeForUserTextChange();
        // Selected text is removed first, as Return would do in a plain text view. The editor must
        // approve the change before the storage is touched and be told afterwards through
        // didChangeText; both calls belong to the same edit.
        if (!range.isNotFound() && range.length > 0
            && editor->shouldChangeTextInRangeReplacementString(range, QString())) {
            platform::TextStorage *storage = editor->textStorage();
            storage->beginEditing();
            storage->replaceCharactersInRangeWithString(range, QString());
            storage->endEditing();
            editor->didChangeText();
        }
    }
    const QKeyEvent event = currentKeyEvent();
    if (currentModifiers() & Qt::ShiftModifier)
        addItemAbove(sender);
    else if (isEditing() && isEditingDynamically() && CVKeyboardPreferences::splitWhenCreatingItemWithEvent(&event))
        splitEditedItem(sender);
    else
        addItem(sender);
}

void CVOutlineView::splitEditedItem(QObject *)
{
    if (!validateAction(QStringLiteral("splitEditedItem:")) || !m_dataSource) {
        platform::beep();
        return;
    }
    // The position must be read before endEditing, when the editor still exists. Only the start of
    // a selection counts: with characters 5 to 8 selected, the text is split at 5.
    const platform::Range range = fieldEditor() ? fieldEditor()->selectedRange() : platform::Range(0, 0);
    platform::Ref<Item> item(editingRow() ? editingRow()->item() : nullptr);
    platform::Ref<Item> column(editingColumn() ? editingColumn()->identifier() : nullptr);
    endEditing();
    CVOutlineRow *last = lastSelectedRow();
    // The same rule as for adding a row below: if the last selected row is open and the preference
    // agrees, the second part becomes a child instead of a sibling.
    const bool toChildren = CVKeyboardPreferences::returnShouldPossiblyIndent() && last && last->isExpanded();
    m_dataSource->outlineViewSplitItemColumnAtIndexAddNewItemToChildren(this, item.get(), column.get(),
                                                                        unsigned(range.location), toChildren);
    if (platform::UndoManager *undo = _dataSourceUndoManager()) {
        QPointer<CVOutlineView> self(this);
        undo->registerUndo(_undoTargetObject(), [self, item, column, range] {
            if (self)
                self->_toggleSelectionInItemColumnIdentifierRange(item.get(), column.get(), range);
        });
    }
}

// ---- Deleting, cut, copy and paste

void CVOutlineView::delete_(QObject *)
{
    // The trailing underscore is there because delete is a C++ keyword; the action name has none.
    if (!validateAction(QStringLiteral("delete:"))) {
        platform::beep();
        return;
    }
    // Ending the edit first makes deleteForward act on the selected rows, styles or columns.
    // Otherwise an open cell that is not edited dynamically would lose a character instead.
    endEditing();
    deleteForward(nullptr);
}

void CVOutlineView::deleteItem(QObject *)
{
    delete_(nullptr);
}

// The targets are tried in a fixed order: an open cell that is not dynamic, then selected styles,
// then rows, then columns. The first that applies is the only one affected.
void CVOutlineView::deleteBackward(QObject *sender)
{
    if (!validateAction(QStringLiteral("deleteBackward:"))) {
        platform::beep();
        return;
    }
    if (isEditing() && !isEditingDynamically())
        _deleteBackwardInNonLiveEditingCell(sender);
    else if (hasStyleSelection())
        _deleteSelectedStyles();
    else if (hasActionItem())
        _deleteActionItemsSelectingItem(rightClickedRow() ? nullptr : _closestItemBeforeActionItems());
    else
        _removeSelectedColumnsWithMoveSelector(QStringLiteral("selectPreviousColumn:"));
}

// Mirrors deleteBackward with the same order of targets, but picks the following item, or the next
// column, to be selected afterwards.
void CVOutlineView::deleteForward(QObject *sender)
{
    if (!validateAction(QStringLiteral("deleteForward:"))) {
        platform::beep();
        return;
    }
    if (isEditing() && !isEditingDynamically())
        _deleteForwardInNonLiveEditingCell(sender);
    else if (hasStyleSelection())
        _deleteSelectedStyles();
    else if (hasActionItem())
        _deleteActionItemsSelectingItem(rightClickedRow() ? nullptr : _closestItemAfterActionItems());
    else
        _removeSelectedColumnsWithMoveSelector(QStringLiteral("selectNextColumn:"));
}

void CVOutlineView::cut(QObject *)
{
    if (!validateAction(QStringLiteral("cut:"))) {
        platform::beep();
        return;
    }
    // Only what reached the clipboard may go from the outline.
    platform::Pasteboard *general = platform::Pasteboard::generalPasteboard();
    if (!general || !writeActionObjectsToPasteboard(general)) {
        platform::beep();
        return;
    }
    delete_(nullptr);
    ext::setActionName2(_dataSourceUndoManager(), tr("Cut"));
}

void CVOutlineView::copy(QObject *)
{
    platform::Pasteboard *general = platform::Pasteboard::generalPasteboard();
    // The operands run from left to right, so nothing is written unless the gate has passed and
    // the pasteboard exists.
    if (!validateAction(QStringLiteral("copy:")) || !general || !writeActionObjectsToPasteboard(general))
        platform::beep();
}

void CVOutlineView::paste(QObject *)
{
    platform::Pasteboard *general = platform::Pasteboard::generalPasteboard();
    // The last operand performs the paste itself, so it has to stay behind the two checks; its
    // result tells whether anything was accepted.
    if (!validateAction(QStringLiteral("paste:")) || !general || !readSelectionFromPasteboard(general)) {
        platform::beep();
        return;
    }
    ext::setActionName2(_dataSourceUndoManager(), tr("Paste"));
}

void CVOutlineView::pasteAsPlainText(QObject *)
{
    platform::Pasteboard *general = platform::Pasteboard::generalPasteboard();
    if (!validateAction(QStringLiteral("pasteAsPlainText:")) || !general
        || !pasteItemsFromPasteboardDraggingInfoDiscardStyles(general, nullptr, true)) {
        platform::beep();
        return;
    }
    ext::setActionName2(_dataSourceUndoManager(), tr("Paste"));
}

// ---- Columns

void CVOutlineView::addColumn(QObject *)
{
    if (!validateAction(QStringLiteral("addColumn:")) || !m_dataSource) {
        platform::beep();
        return;
    }
    CVTableColumn *selected = selectedColumn();
    // The data source makes the column and returns only its identifier; the view then looks up its
    // own column object. If either is missing, nothing is selected or renamed. Without a selected
    // column null is passed as the one to insert after.
    Item *identifier =
        m_dataSource->outlineViewCreateNewColumnAfterColumnWithIdentifier(this, selected ? selected->identifier() : nullptr);
    if (CVTableColumn *column = identifier ? tableColumnWithIdentifier(identifier) : nullptr) {
        selectColumnExtendSelection(column, false);
        scrollColumnToVisible(column);
        // The new column is named at once.
        if (CVHeaderView *header = headerView())
            header->editHeaderForTableColumn(column);
    }
}

void CVOutlineView::removeColumn(QObject *)
{
    if (!validateAction(QStringLiteral("removeColumn:"))) {
        platform::beep();
        return;
    }
    _removeSelectedColumnsWithMoveSelector(QStringLiteral("selectPreviousColumn:"));
}

void CVOutlineView::selectNextColumn(QObject *)
{
    // Going right starts at the last selected column and going left at the first, so Shift widens
    // the selection at its outer edge. With B and C selected among A to D, this reaches D and
    // selectPreviousColumn reaches A. The false rules out wrapping around, so the edge beeps.
    CVTableColumn *last = lastSelectedColumn();
    CVTableColumn *next = last ? columnAfterColumnWrap(last, false) : nullptr;
    if (!next) {
        platform::beep();
        return;
    }
    selectColumnExtendSelection(next, currentModifiers() & Qt::ShiftModifier);
}

void CVOutlineView::selectPreviousColumn(QObject *)
{
    CVTableColumn *first = firstSelectedColumn();
    CVTableColumn *previous = first ? columnBeforeColumnWrap(first, false) : nullptr;
    if (!previous) {
        platform::beep();
        return;
    }
    selectColumnExtendSelection(previous, currentModifiers() & Qt::ShiftModifier);
}

void CVOutlineView::takeColumnTitlesFromRow(QObject *)
{
    if (!validateAction(QStringLiteral("takeColumnTitlesFromRow:")) || !m_dataSource) {
        platform::beep();
        return;
    }
    CVOutlineRow *row = firstSelectedRow();
    if (!row)
        return;
    // Works on a copy because setting a title goes through the data source, which may lead to a
    // change of the column list during the loop. The references in the copy keep the columns
    // alive.
    const std::vector<platform::Ref<CVTableColumn>> columns = m_tableColumns;
    for (const auto &column : columns) {
        const CVObjectValue value =
            m_dataSource->outlineViewObjectValueForColumnByItemCreate(this, column->identifier(), row->item(), false);
        if (value.isNone())
            continue;
        const QString title = value.stringValue();
        // Null and empty strings differ in Qt: a null string keeps the old title, while an empty
        // one is passed on and blanks it.
        if (title.isNull())
            continue;
        m_dataSource->outlineViewSetTitleForColumn(this, title, column->identifier());
    }
}

// Works in three stages: collect the identifiers, move the selection to a column that stays, then
// delete. Collecting first means a refusal leaves the columns and the selection as they were.
void CVOutlineView::_removeSelectedColumnsWithMoveSelector(const QString &moveAction)
{
    if (m_headerView)
        m_headerView->endEditing();
    ItemList identifiers;
    for (auto it = m_selectedColumns.crbegin(); it != m_selectedColumns.crend(); ++it) {
        CVTableColumn *column = it->get();
        // The outline column and the note column cannot be removed. One of them in the selection
        // refuses the whole command, not just that column.
        if (column == m_outlineColumn.get() || (m_noteTextColumn && column->identifier() == m_noteTextColumn->identifier())) {
            platform::beep();
            return;
        }
        identifiers.append(column->identifier());
    }
    if (identifiers.isEmpty()) {
        platform::beep();
        return;
    }
    // Finds a column that survives the deletion, scanning from the chosen side. With C and D
    // selected among A to D, a scan from the right skips both and returns B. The result is null
    // when no unselected column is left.
    auto firstUnselected = [this](bool fromLeft) -> CVTableColumn * {
        const int n = int(m_tableColumns.size());
        for (int i = 0; i < n; ++i) {
            CVTableColumn *column = m_tableColumns[size_t(fromLeft ? i : n - 1 - i)].get();
            if (!isColumnSelected(column))
                return column;
        }
        return nullptr;
    };
    if (moveAction == QLatin1String("selectNextColumn:")) {
        // There is nothing to the right of the last column, so the nearest unselected one from the
        // right end is taken. The other branch does the same from the left.
        if (isColumnSelected(lastColumn())) {
            if (CVTableColumn *column = firstUnselected(false))
                selectColumnExtendSelection(column, false);
        } else {
            selectNextColumn(nullptr);
        }
    } else if (moveAction == QLatin1String("selectPreviousColumn:")) {
        if (isColumnSelected(firstColumn())) {
            if (CVTableColumn *column = firstUnselected(true))
                selectColumnExtendSelection(column, false);
        } else {
            selectPreviousColumn(nullptr);
        }
    } else {
        performAction(moveAction, nullptr);
    }
    // Uses the list gathered at the start, because the selection now points to the columns that
    // stay.
    _deleteColumns(identifiers);
}

// ---- Structure

namespace {

// Beyond validateAction this also demands a data source. After true, m_dataSource is known to be
// set, which is why the callers use it without a test of their own.
bool gate(CVOutlineView *view, const char *action)
{
    if (view->validateAction(QString::fromLatin1(action)) && view->dataSource())
        return true;
    platform::beep();
    return false;
}

} // namespace

void CVOutlineView::indent(QObject *)
{
    if (!gate(this, "indent:"))
        return;
    m_dataSource->outlineViewIndentItems(this, selectedItems());
    // Comes after the data source call, so that the rows are already in their new places when the
    // move is reported.
    CVOutlineViewAccessible::rowsMoved(this);
}

void CVOutlineView::outdent(QObject *)
{
    if (!gate(this, "outdent:"))
        return;
    m_dataSource->outlineViewOutdentItems(this, selectedItems());
    CVOutlineViewAccessible::rowsMoved(this);
}

void CVOutlineView::group(QObject *)
{
    if (!gate(this, "group:"))
        return;
    // The new parent is held by reference across the flush. Queued notifications are delivered
    // first so that the view can catch up with the new structure before it is asked to edit that
    // item.
    platform::Ref<Item> parent(m_dataSource->outlineViewGroupItems(this, selectedItems()));
    m_dataSource->outlineViewFlushQueuedNotifications(this);
    if (parent)
        editItem(parent.get());
}

void CVOutlineView::ungroup(QObject *)
{
    if (gate(this, "ungroup:"))
        m_dataSource->outlineViewUngroupItems(this, selectedItems());
}

void CVOutlineView::reorganizeUp(QObject *)
{
    if (!gate(this, "reorganizeUp:"))
        return;
    m_dataSource->outlineViewMoveUpItems(this, selectedItems());
    // The moved rows may have left the visible part, so the view follows them.
    scrollSelectedRowsToVisible();
    CVOutlineViewAccessible::rowsMoved(this);
}

void CVOutlineView::reorganizeDown(QObject *)
{
    if (!gate(this, "reorganizeDown:"))
        return;
    m_dataSource->outlineViewMoveDownItems(this, selectedItems());
    scrollSelectedRowsToVisible();
    CVOutlineViewAccessible::rowsMoved(this);
}

void CVOutlineView::reorganizeLeft(QObject *)
{
    if (!gate(this, "reorganizeLeft:"))
        return;
    m_dataSource->outlineViewMoveLeftItems(this, selectedItems());
    CVOutlineViewAccessible::rowsMoved(this);
}

void CVOutlineView::reorganizeRight(QObject *sender)
{
    // The same change as indent, which checks the gate under its own name; only the undo name
    // differs.
    indent(sender);
    ext::setActionName2(_dataSourceUndoManager(), tr("Move Right"));
}

// ---- Expansion

void CVOutlineView::expandSelection(QObject *)
{
    if (gate(this, "expandSelection:"))
        _setIsExpandedForItemsUpdateRecursively(true, selectedItems(), false);
}

void CVOutlineView::expandSelectionCompletely(QObject *)
{
    if (gate(this, "expandSelectionCompletely:"))
        _setIsExpandedForItemsUpdateRecursively(true, selectedItems(), true);
}

void CVOutlineView::collapseSelection(QObject *sender)
{
    // Forwards to the other form, so the data source is asked about "collapseSelectionOrParent:"
    // and not about the name that was dispatched. Both names share one gate.
    collapseSelectionOrParent(sender);
}

void CVOutlineView::collapseSelectionCompletely(QObject *sender)
{
    collapseSelectionOrParentCompletely(sender);
}

void CVOutlineView::collapseSelectionOrParent(QObject *)
{
    if (gate(this, "collapseSelectionOrParent:"))
        _collapseItemsRecursively(selectedItems(), false);
}

void CVOutlineView::collapseSelectionOrParentCompletely(QObject *)
{
    if (gate(this, "collapseSelectionOrParentCompletely:"))
        _collapseItemsRecursively(selectedItems(), true);
}

void CVOutlineView::expandAll(QObject *)
{
    if (!m_dataSource || !m_rootRow)
        return;
    platform::startLongOperation(tr("Expanding"), this);
    // Opening the root's item recursively reaches the whole outline, whatever is selected.
    m_dataSource->outlineViewSetIsExpandedForItemUpdateRecursively(this, true, m_rootRow->item(), true);
}

void CVOutlineView::collapseAll(QObject *)
{
    // Editing of attachments is stopped last, and only when there is something to collapse; if
    // that is refused, the outline stays as it is.
    if (m_dataSource && m_rootRow && stopEditingAnyAttachments())
        m_dataSource->outlineViewSetIsExpandedForItemUpdateRecursively(this, false, m_rootRow->item(), true);
}

void CVOutlineView::collapseNote(QObject *)
{
    if (!gate(this, "collapseNote:"))
        return;
    if (CVOutlineRow *row = firstSelectedRow())
        m_dataSource->outlineViewSetNoteExpandedForItem(this, false, row->item());
}

// ---- Status

CVOutlineView::Item *CVOutlineView::_columnIdentifierForStatusAction() const
{
    // While a checkbox column other than the outline column is being edited, status commands act
    // on that column. Otherwise they act on the status column named by the data source, or on
    // nothing (null) without one.
    CVTableColumn *editing = editingColumn();
    if (editing && editing != m_outlineColumn.get()
        && dynamic_cast<CVCheckboxCell *>(editing->dataCellPrototype()))
        return editing->identifier();
    return m_dataSource ? m_dataSource->statusColumnIdentifierForOutlineView(const_cast<CVOutlineView *>(this)) : nullptr;
}

namespace {

// Shared by the three commands that write a fixed state. The state is applied to the whole
// selection in the column chosen above, and the undo step is named after the change.
void setStatus(CVOutlineView *view, const char *action, int state, const char *undoName)
{
    if (!gate(view, action))
        return;
    view->dataSource()->outlineViewSetStateForItemsColumn(view, state, view->selectedItems(),
                                                          view->_columnIdentifierForStatusAction());
    ext::setActionName2(view->_dataSourceUndoManager(), tr(undoName));
}

} // namespace

void CVOutlineView::checkSelection(QObject *)
{
    setStatus(this, "checkSelection:", 2, "Check");
}

void CVOutlineView::uncheckSelection(QObject *)
{
    setStatus(this, "uncheckSelection:", 0, "Uncheck");
}

void CVOutlineView::removeStatusFromSelection(QObject *)
{
    setStatus(this, "removeStatusFromSelection:", 3, "Remove Status");
}

void CVOutlineView::calculatedStatusForSelection(QObject *)
{
    if (!gate(this, "calculatedStatusForSelection:"))
        return;
    Item *column = _columnIdentifierForStatusAction();
    ItemList items;
    // Only rows whose state is 3 are changed. With selected rows in states 2, 3 and 0, the second
    // alone is passed on with -1, and the other two keep what they have.
    for (Item *item : selectedItems())
        if (m_dataSource->outlineViewStateForItemColumn(this, item, column) == 3)
            items.append(item);
    m_dataSource->outlineViewSetStateForItemsColumn(this, -1, items, column);
    ext::setActionName2(_dataSourceUndoManager(), tr("Calculated Status"));
}

// ---- Editing and moving

void CVOutlineView::edit(QObject *)
{
    if (!gate(this, "edit:"))
        return;
    // Several rows may be selected, but only the first of them is opened for editing, in its first
    // editable column.
    if (CVOutlineRow *row = firstSelectedRow())
        editRowColumnRangeWithEvent(row, firstEditableColumnInRow(row), platform::Range(platform::Range::NotFound, 2),
                                    nullptr);
}

void CVOutlineView::editNote(QObject *)
{
    if (!gate(this, "editNote:"))
        return;
    if (CVOutlineRow *row = firstSelectedRow())
        editNoteRangeWithEvent(row, platform::Range(platform::Range::NotFound, 2), nullptr);
}

void CVOutlineView::stopEditing(QObject *)
{
    // Must be worked out before endEditing, which ends the very edit these fields describe. The
    // scroll below is meant only for a cell outside the outline and note columns.
    const bool inCell = m_flags.isEditing && m_editingColumn && m_editingColumn != m_outlineColumn
                        && m_editingColumn != m_noteTextColumn;
    endEditing();
    // The keys are back on the row, which its topic names: show that, not the far column left behind
    // (a reader heard the row while the window showed only its last cells).
    if (inCell && m_outlineColumn && m_scrollView) {
        CVTableColumn *topic = m_outlineColumn.get();
        const QRectF v = visibleRect();
        // From the row's start (the note column before the topic) when that fits beside the topic.
        const double right = topic->xPosition() + topic->width();
        // With the topic at 40 and 300 wide, right is 340. A visible width of 500 holds it all, so
        // the area starts at 0; a width of 300 does not, so it starts at 40 and spans just the
        // topic. The vertical position is taken over unchanged.
        const double left = right <= v.width() ? 0 : topic->xPosition();
        m_scrollView->scrollRectToVisible(QRectF(left, v.y(), topic->xPosition() + topic->width() - left, v.height()));
    }
}

namespace {

// Text-movement codes of the old platform.
constexpr int LeftTextMovement = 19;
constexpr int RightTextMovement = 20;

void selectWholeEditorText(CVOutlineView *view)
{
    if (platform::TextView *editor = view->fieldEditor())
        editor->setSelectedRange(platform::Range(0, editor->textStorage()->length()));
}

} // namespace

void CVOutlineView::insertTab(QObject *sender)
{
    const QKeyEvent event = currentKeyEvent();
    // The preference decides between two meanings of Tab: indenting the row or going to the next
    // cell. It may depend on the modifiers, which is why it receives an event.
    if (!CVKeyboardPreferences::tabShouldNavigateCellsWithEvent(&event)) {
        indent(sender);
        return;
    }
    // Tab passes over the note column, whereas the arrow commands below pass null and avoid no
    // column. The text of the cell reached is then selected whole, so typing replaces it.
    _moveInDirectionAvoidingColumn(RightTextMovement, m_noteTextColumn.get());
    selectWholeEditorText(this);
}

void CVOutlineView::insertBacktab(QObject *sender)
{
    const QKeyEvent event = currentKeyEvent();
    if (!CVKeyboardPreferences::tabShouldNavigateCellsWithEvent(&event)) {
        outdent(sender);
        return;
    }
    _moveInDirectionAvoidingColumn(LeftTextMovement, m_noteTextColumn.get());
    selectWholeEditorText(this);
}

void CVOutlineView::moveLeft(QObject *sender)
{
    // Qt reports the Control key as Meta on macOS, unless told not to swap them, and the Windows
    // key as Meta elsewhere.
    if (currentModifiers() & Qt::MetaModifier)
        moveToBeginningOfLine(sender);
    else
        _moveInDirectionAvoidingColumn(LeftTextMovement, nullptr);
}

void CVOutlineView::moveRight(QObject *sender)
{
    if (currentModifiers() & Qt::MetaModifier)
        moveToEndOfLine(sender);
    else
        _moveInDirectionAvoidingColumn(RightTextMovement, nullptr);
}

namespace {

// During an edit the same column is opened in the target row, so the user keeps editing down or up
// one column. Otherwise the target is just selected and scrolled into view.
void moveToRow(CVOutlineView *view, CVOutlineRow *target)
{
    if (CVTableColumn *column = view->isEditing() ? view->editingColumn() : nullptr) {
        // Holds the column while the current edit gives way to the new one, since the pointer came
        // from the view's editing state.
        platform::Ref<CVTableColumn> keep(column);
        view->editRowColumnWithEvent(target, column, nullptr);
        return;
    }
    view->selectRow(target);
    view->scrollRowToVisible(target);
}

} // namespace

// Starts from the first selected row, so with B and C selected among A to C it goes to A. With no
// selection it starts at the bottom, and in an outline without rows it adds one. The root row is
// never a target.
void CVOutlineView::moveUp(QObject *sender)
{
    CVOutlineRow *target = nullptr;
    if (CVOutlineRow *first = firstSelectedRow()) {
        target = first->previousVisibleRow();
        if (!target || target->isRootRow()) {
            platform::beep();
            return;
        }
    } else {
        target = lastVisibleRow();
        if (!target) {
            addItem(sender);
            return;
        }
    }
    moveToRow(this, target);
}

// The counterpart of moveUp: starts from the last selected row, or from the first row of the
// outline when nothing is selected.
void CVOutlineView::moveDown(QObject *sender)
{
    CVOutlineRow *target = nullptr;
    if (CVOutlineRow *last = lastSelectedRow()) {
        target = last->nextVisibleRow();
        if (!target) {
            platform::beep();
            return;
        }
    } else {
        target = firstRow();
        if (!target) {
            addItem(sender);
            return;
        }
    }
    moveToRow(this, target);
}

// No anchor is kept. Up extends from the first selected row and Down from the last, so from B
// alone, Up and then Down reach for A and then C instead of giving A back.
void CVOutlineView::moveUpAndModifySelection(QObject *)
{
    CVOutlineRow *first = firstSelectedRow();
    if (!first) {
        moveUp(nullptr);
        return;
    }
    CVOutlineRow *target = first->previousVisibleRow();
    if (!target || target->isRootRow()) {
        platform::beep();
        return;
    }
    selectRowExtendSelection(target, true);
    scrollRowToVisible(target);
}

void CVOutlineView::moveDownAndModifySelection(QObject *)
{
    CVOutlineRow *last = lastSelectedRow();
    if (!last) {
        moveDown(nullptr);
        return;
    }
    CVOutlineRow *target = last->nextVisibleRow();
    if (!target) {
        platform::beep();
        return;
    }
    selectRowExtendSelection(target, true);
    scrollRowToVisible(target);
}

void CVOutlineView::moveToBeginningOfLine(QObject *)
{
    CVOutlineRow *row = firstSelectedRow();
    // This starts an edit, so a locked outline yields no column and the command ends quietly,
    // without a beep.
    CVTableColumn *column = row && canChangeOutlineContent() ? firstEditableColumnInRow(row) : nullptr;
    if (!column)
        return;
    editRowColumnWithEvent(row, column, nullptr);
    if (platform::TextView *editor = fieldEditor())
        editor->setSelectedRange(platform::Range(0, 0));
}

void CVOutlineView::moveToEndOfLine(QObject *)
{
    CVOutlineRow *row = firstSelectedRow();
    CVTableColumn *column = row && canChangeOutlineContent() ? lastEditableColumnInRow(row) : nullptr;
    // The end of the line is the last editable cell before the note, if the note comes last. The
    // false rules out wrapping, so null is possible and is tested next.
    if (column && column == m_noteTextColumn.get())
        column = editableColumnInRowBeforeColumnWrap(row, column, false);
    if (!column)
        return;
    editRowColumnWithEvent(row, column, nullptr);
    if (platform::TextView *editor = fieldEditor())
        editor->setSelectedRange(platform::Range(editor->textStorage()->length(), 0));
}

// Only scrolls: the selection and the horizontal position stay as they are.
void CVOutlineView::moveToBeginningOfDocument(QObject *)
{
    if (m_scrollView)
        m_scrollView->scrollClipViewToPoint(QPointF(visibleRect().x(), bounds().y()));
}

void CVOutlineView::moveToEndOfDocument(QObject *)
{
    if (m_scrollView)
        m_scrollView->scrollClipViewToPoint(QPointF(visibleRect().x(), bounds().y() + bounds().height()));
}

void CVOutlineView::scrollPageUp(QObject *)
{
    if (m_scrollView)
        m_scrollView->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
}

void CVOutlineView::scrollPageDown(QObject *)
{
    if (m_scrollView)
        m_scrollView->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
}

void CVOutlineView::selectAll(QObject *)
{
    platform::startLongOperation(tr("Selecting"), this);
    // The edit ends before the selection is replaced, so the open cell is dealt with while its row
    // is still the one selected.
    endEditing();
    if (m_rootRow)
        selectVisibleChildrenOfRow(m_rootRow.get());
    _selectionDidChange();
}

void CVOutlineView::deselectAll(QObject *)
{
    // No gate covers this name, so only the data source can refuse it, and a refusal is silent.
    if (!validateAction(QStringLiteral("deselectAll:")))
        return;
    if (isEditing())
        endEditing();
    deselectAll();
    _selectionDidChange();
}

// ---- Toggles

void CVOutlineView::toggleContinuousSpellChecking(QObject *)
{
    // The setting lives in the data source and not in the view; the menu checkmark is read from
    // the same place.
    if (m_dataSource)
        m_dataSource->setContinuousSpellCheckingEnabled(!m_dataSource->isContinuousSpellCheckingEnabled());
}

void CVOutlineView::showGuessPanel(QObject *)
{
    platform::SpellingPanel *panel = platform::SpellingPanel::sharedSpellingPanel();
    // Showing a window that is already open does not bring it to the front, hence the other two
    // calls.
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void CVOutlineView::toggleShowRowStyles(QObject *)
{
    setShouldShowRowStyles(!shouldShowRowStyles());
}

void CVOutlineView::toggleRecording(QObject *sender)
{
    if (!validateAction(QStringLiteral("toggleRecording:"))) {
        platform::beep();
        return;
    }
    // The editor does the recording, so one is needed first; adding a row opens one for it.
    if (!fieldEditor())
        addItem(nullptr);
    // The editor is asked for again because addItem may have just created it. If there is still
    // none, the cast of a null pointer gives null and nothing is sent.
    if (auto *editor = dynamic_cast<platform::Responder *>(fieldEditor()))
        editor->tryToPerformWith(QStringLiteral("toggleRecording:"), sender);
}
