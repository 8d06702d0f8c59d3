/*
 * Installs the window's commands under their selector names and decides for each menu item whether
 * it is enabled and which title or check mark it shows. The same names link the two halves, so
 * renaming a command means changing its handler entry and its validation branch together. Style
 * commands take another way: while the focus is in the drawer, the window claims them and hands
 * both running and validating them to the outline view. Most state is read from the outline and
 * the editor state at the moment of asking, and either may be absent.
 */
#include "Interface/CVWindowController.h"

#include "Interface/CVDrawerControllerInterface.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVEditorState.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/UserInterfaceItem.h"
#include "Varn/AppKit/VAFindPanelController.h"
#include "Varn/StyleView/VSStyledTextView.h"

#include <QCoreApplication>
#include <QMainWindow>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("CVWindowController", text);
}

platform::ControlState onIf(bool flag)
{
    return flag ? platform::ControlState::On : platform::ControlState::Off;
}

void endEditingForUndo(CVOutlineView *view)
{
    if (!view)
        return;
    view->endEditing();
    // endEditing can leave the cell open, hence the second test: an edit that will not end is
    // aborted, so that it does not stay over the value being undone.
    if (view->isEditing())
        view->abortEditing();
    if (CVHeaderView *header = view->headerView(); header && header->isEditing())
        header->endEditing();
}

} // namespace

void CVWindowController::_installWindow3Actions()
{
    // Keeps a second call from adding the handlers again.
    if (m_window3ActionsInstalled)
        return;
    m_window3ActionsInstalled = true;
    // The methods in this table share one signature, taking the sender and returning nothing. The
    // commands below are wrapped in lambdas of their own.
    const std::pair<const char *, void (CVWindowController::*)(QObject *)> actions[] = {
        {"changeColumnSortOrder:", &CVWindowController::changeColumnSortOrder},
        {"sortSelectionByColumn:", &CVWindowController::sortSelectionByColumn},
        {"clearSorting:", &CVWindowController::clearSorting},
        {"togglePostponeSorting:", &CVWindowController::togglePostponeSorting},
        {"changeColumnType:", &CVWindowController::changeColumnType},
        {"changeSummaryType:", &CVWindowController::changeSummaryType},
        {"hoist:", &CVWindowController::hoist},
        {"unhoist:", &CVWindowController::unhoist},
        {"unhoistAll:", &CVWindowController::unhoistAll},
        {"checkSpelling:", &CVWindowController::checkSpelling},
        {"placeAttachment:", &CVWindowController::placeAttachment},
        {"toggleRulerView:", &CVWindowController::toggleRulerView},
    };
    // The init-capture copies the method pointer into the lambda. The handler is kept after this
    // function returns, when the table no longer exists.
    for (const auto &[name, method] : actions)
        addActionHandler(QString::fromLatin1(name), [this, method = method](QObject *sender) { (this->*method)(sender); });

    // The notes: where they show, and the one command that goes to and from them.
    addActionHandler(QStringLiteral("displayNotesInPane:"), [this](QObject *) { displayNotesInPane(); });
    addActionHandler(QStringLiteral("displayNotesInline:"), [this](QObject *) { displayNotesInline(); });
    addActionHandler(QStringLiteral("toggleEditingNote:"), [this](QObject *) { toggleEditingNote(); });

    // The spelling panel's answers for the word the last check found.
    addActionHandler(QStringLiteral("changeSpelling:"), [this](QObject *sender) { changeSpelling(sender); });
    addActionHandler(QStringLiteral("ignoreSpelling:"), [this](QObject *sender) { ignoreSpelling(sender); });

    // Diagnostics, reached from the diagnostics menu only.
    addActionHandler(QStringLiteral("logXMLRepresentation:"), [this](QObject *) { logXMLRepresentation(); });
    // Autosave is asked of the document straight away; a window without one ignores the command.
    addActionHandler(QStringLiteral("forceAutosave:"), [this](QObject *) {
        if (CVDocumentInterface *doc = cvDocument())
            doc->performAutosave();
    });
    addActionHandler(QStringLiteral("logGeometry:"), [this](QObject *) { logGeometry(); });

    // The Find menu drives the shared find panel, whose target is this window.
    addActionHandler(QStringLiteral("performFindPanelAction:"), [](QObject *sender) {
        VAFindPanelController::sharedFindPanelController()->performFindPanelAction(sender);
    });

    // The menu-bar item that opens Sort Once: its items do the work.
    addActionHandler(QStringLiteral("doNothing_sortOnce:"), [](QObject *) {});

    // The view toggles over the editor state.
    addActionHandler(QStringLiteral("toggleStatusCheckboxes:"), [this](QObject *) {
        if (CVEditorState *state = editorState())
            state->setIsStatusVisible(!state->isStatusVisible());
    });
    addActionHandler(QStringLiteral("setColumnHeaderMode:"), [this](QObject *sender) {
        // The sender's tag is the mode itself. validateMenuItem compares the same tag to place the
        // check mark, as it does for the title display mode.
        if (CVEditorState *state = editorState())
            state->setColumnHeaderDisplayMode(platform::UserInterfaceItem::tagOfSender(sender));
    });
    addActionHandler(QStringLiteral("takeTitleDisplayModeFrom:"), [this](QObject *sender) {
        if (CVEditorState *state = editorState())
            state->setTitleDisplayMode(platform::UserInterfaceItem::tagOfSender(sender));
    });
    addActionHandler(QStringLiteral("foldRowText:"), [this](QObject *) {
        if (CVEditorState *state = editorState())
            state->setFoldedEditingEnabled(true);
    });
    addActionHandler(QStringLiteral("showFullRowText:"), [this](QObject *) {
        if (CVEditorState *state = editorState())
            state->setFoldedEditingEnabled(false);
    });
    addActionHandler(QStringLiteral("showAttachmentTags:"), [this](QObject *) {
        if (CVEditorState *state = editorState())
            state->setShowsAttachmentTags(true);
    });
    addActionHandler(QStringLiteral("hideAttachmentTags:"), [this](QObject *) {
        CVEditorState *state = editorState();
        // Hiding has a condition that showing lacks: an attachment being edited has to let go
        // first. If it does not, the tags stay visible.
        if (state && m_outlineView && m_outlineView->stopEditingAnyAttachments())
            state->setShowsAttachmentTags(false);
    });
    addActionHandler(QStringLiteral("toggleAutoLevelStyles:"), [this](QObject *) {
        if (CVOutline *o = outline()) {
            o->setAutogenerateLevelStyles(!o->autogenerateLevelStyles());
        }
    });
    addActionHandler(QStringLiteral("toggleBatchFind:"), [this](QObject *sender) {
        // The drawer is looked up when the command runs and not while installing, so a drawer that
        // appears later is found.
        if (CVDrawerControllerInterface *drawer = drawerController())
            drawer->toggleBatchFind(sender);
    });
    // The View menu's "Show Sections" and the toolbar's drawer button do the same.
    for (const QString &name : {QStringLiteral("toggleSections:"), QStringLiteral("toggleSectionsVisibility:")})
        addActionHandler(name, [this](QObject *sender) {
            if (CVDrawerControllerInterface *drawer = drawerController())
                drawer->toggleSections(sender);
        });
    addActionHandler(QStringLiteral("makeNamedStyleFromSelectedStyle:"),
                     [this](QObject *) { makeNamedStyleFromSelectedStyle(); });
    // A cell left open over an undone change would take the next key into a stale value.
    addActionHandler(QStringLiteral("undo:"), [this](QObject *sender) {
        // Editing ends before the undo and not after it, because closing a cell can write its text
        // into the model.
        endEditingForUndo(m_outlineView);
        undo(sender);
    });
    addActionHandler(QStringLiteral("redo:"), [this](QObject *sender) {
        endEditingForUndo(m_outlineView);
        redo(sender);
    });
}

bool CVWindowController::_topicColumnIsText() const
{
    CVOutline *o = outline();
    // Type code 0 is text. Without an outline or an outline column the answer is false.
    return o && o->outlineColumn() && o->outlineColumn()->typeCode() == 0;
}

void CVWindowController::toggleRulerView(QObject *)
{
    m_flags.showRuler = !m_flags.showRuler;
    CVEditorState *state = editorState();
    // The window has its own flag, and the editor state holds the recorded value. If the state
    // says hidden and the ruler is turned on, true differs from false and metadataChanged runs;
    // going back to the recorded value makes no such call.
    if (state && m_flags.showRuler != state->rulerVisible())
        metadataChanged();
    // The kept list of views is dropped before the reload, so that it is worked out again with the
    // new flag.
    m_stackedViewsArray.reset();
    if (m_stackView)
        m_stackView->reloadSubviews();
}

bool CVWindowController::_focusIsInDrawer() const
{
    // The focus is asked for only once the window is loaded; before that the answer is false. The
    // cast is there because window() is not const.
    QWidget *focus = isWindowLoaded() ? const_cast<CVWindowController *>(this)->window()->focusWidget() : nullptr;
    return focus && drawerContainsView(focus);
}

bool CVWindowController::respondsToAction(const QString &action) const
{
    // performAction and validateMenuItem begin with this same test. The three have to agree, or a
    // style command could be offered here and then run or validated somewhere else.
    if (m_outlineView && CVOutlineView::isStyleCommand(action) && _focusIsInDrawer())
        return true;
    return VAToolbarWindowController::respondsToAction(action);
}

bool CVWindowController::performAction(const QString &action, QObject *sender)
{
    if (m_outlineView && CVOutlineView::isStyleCommand(action) && _focusIsInDrawer())
        return m_outlineView->performAction(action, sender);
    return VAToolbarWindowController::performAction(action, sender);
}

bool CVWindowController::validateMenuItem(platform::MenuItem &item)
{
    const QString action = item.action();
    if (m_outlineView && CVOutlineView::isStyleCommand(action) && _focusIsInDrawer())
        return m_outlineView->validateMenuItem(item);
    CVOutline *o = outline();
    CVEditorState *state = editorState();
    // Both flags are false without an outline view, so the items that return them are dimmed in
    // that case.
    const bool structure = m_outlineView && m_outlineView->canChangeOutlineStructure();
    const bool content = m_outlineView && m_outlineView->canChangeOutlineContent();

    if (action == QLatin1String("toggleStatusCheckboxes:")) {
        // The title names what the next choice will do. It is set before the result is returned,
        // so a dimmed item reads correctly as well.
        item.setTitle(state && state->isStatusVisible() ? localized("Hide Status Checkboxes")
                                                        : localized("Show Status Checkboxes"));
        return structure;
    }
    if (action == QLatin1String("setColumnHeaderMode:")) {
        item.setState(onIf(state && item.tag() == state->columnHeaderDisplayMode()));
        return structure;
    }
    if (action == QLatin1String("toggleSections:")) {
        // This action and toggleSectionsVisibility: run the same handler and test the same state;
        // only the wording of their titles differs.
        item.setTitle(drawerController() && drawerController()->sectionsAreVisible() ? localized("Hide Sections")
                                                                                      : localized("Show Sections"));
        return true;
    }
    if (action == QLatin1String("toggleSectionsVisibility:")) {
        item.setTitle(drawerController() && drawerController()->sectionsAreVisible() ? localized("Hide Utility Drawer")
                                                                                      : localized("Show Utility Drawer"));
        return true;
    }
    if (action == QLatin1String("takeTitleDisplayModeFrom:")) {
        // Without an editor state the mode counts as 0.
        const int mode = state ? state->titleDisplayMode() : 0;
        if (_topicColumnIsText()) {
            item.setState(onIf(item.tag() == mode));
            return true;
        }
        // Without a text topic the title shows only while editing.
        if (item.tag() == 1)
            item.setState(onIf(mode == 0 || mode == 1));
        else if (item.tag() == 0)
            item.setState(platform::ControlState::Off);
        else
            item.setState(onIf(item.tag() == mode));
        // Item 0 is dimmed and its check mark moves to item 1. With mode 0, tag 0 is off, tag 1 is
        // on and tag 2 is off; with mode 2, only tag 2 is on.
        return item.tag() != 0;
    }
    if (action == QLatin1String("toggleRecording:")) {
        // The outline view decides about recording, including the item's title and state if it
        // sets them; without a view the item is dimmed.
        platform::Responder *view = m_outlineView ? platform::Responder::fromObject(m_outlineView) : nullptr;
        return view && view->validateMenuItem(item);
    }
    if (action == QLatin1String("makeNamedStyleFromSelectedStyle:")) {
        QWidget *focus = isWindowLoaded() ? window()->focusWidget() : nullptr;
        // With the focus on the outline, its scroll view or the drawer, the style would come from
        // the outline's selection. Anywhere else the focused view has to be a styled text view
        // holding rich text.
        if (m_outlineView && (focus == m_outlineView || focus == m_outlineScrollView || _focusIsInDrawer()))
            return m_outlineView->hasEffectiveStyleSelection() && m_outlineView->canChangeOutlineStyle();
        // A null focus gives a null result here, and so a disabled item.
        auto *styled = dynamic_cast<VSStyledTextView *>(focus);
        return styled && styled->isRichText();
    }
    if (action == QLatin1String("toggleEditingNote:"))
        return m_outlineView && m_outlineView->selectedRowCount() > 0;
    if (action == QLatin1String("toggleBatchFind:")) {
        item.setTitle(drawerController() && drawerController()->searchFieldIsFirstResponder() ? localized("Hide Batch Find")
                                                                                               : localized("Show Batch Find"));
        return true;
    }
    if (action == QLatin1String("showFullRowText:")) {
        // This item and foldRowText: are a pair showing opposite values. Without an editor state
        // neither is checked; the pairs for notes and attachment tags work the same way.
        item.setState(onIf(state && !state->foldedEditingEnabled()));
        return true;
    }
    if (action == QLatin1String("foldRowText:")) {
        item.setState(onIf(state && state->foldedEditingEnabled()));
        return true;
    }
    if (action == QLatin1String("displayNotesInline:")) {
        item.setState(onIf(state && state->notesDisplayedInline()));
        return structure;
    }
    if (action == QLatin1String("displayNotesInPane:")) {
        item.setState(onIf(state && !state->notesDisplayedInline()));
        return structure;
    }
    if (action == QLatin1String("showAttachmentTags:")) {
        item.setState(onIf(state && state->showsAttachmentTags()));
        return structure;
    }
    if (action == QLatin1String("hideAttachmentTags:")) {
        item.setState(onIf(state && !state->showsAttachmentTags()));
        return structure;
    }
    if (action == QLatin1String("hoist:"))
        return canHoist();
    if (action == QLatin1String("unhoist:") || action == QLatin1String("unhoistAll:"))
        return canUnhoist();
    if (action == QLatin1String("placeAttachment:"))
        return content;
    if (action == QLatin1String("changeColumnType:")) {
        auto *column = item.representedObject().value<CVColumn *>();
        // Items made without a column act on a column selection there is not.
        if (!column && selectedModelColumns().isEmpty())
            return false;
        // The note column keeps its type. An item without a column passes this test and depends on
        // content alone, as the selection was checked above.
        return content && !(o && column && column == o->noteColumn());
    }
    if (action == QLatin1String("changeSummaryType:"))
        return content && !selectedModelColumns().isEmpty();
    // While sorting is postponed the orders remain but cannot be chosen; Postpone Sorting has to
    // be switched off first.
    if (action == QLatin1String("changeColumnSortOrder:"))
        return content && o && !o->userPostponedSorting();
    if (action == QLatin1String("sortSelectionByColumn:")) {
        auto *column = item.representedObject().value<CVColumn *>();
        // The same membership test as in the sorting handlers. It must come before sortOrder() is
        // called below, since an item can outlive its column and the pointer may then no longer be
        // used.
        const bool live = o && column && (column == o->statusColumn() || o->columns().contains(column));
        // A column with a lasting order is excluded, because sorting once has no point where an
        // order is already being kept.
        return content && live && column->sortOrder() == 0;
    }
    if (action == QLatin1String("doNothing_sortOnce:")) {
        const int selected = m_outlineView ? m_outlineView->selectedRowCount() : 0;
        if (selected > 0)
            item.setTitle(localized("Sort Selected Rows"));
        else if (o && o->isHoisted())
            item.setTitle(localized("Sort Hoisted Outline"));
        else
            item.setTitle(localized("Sort Outline"));
        // A single selected row has nothing to be sorted against, so 1 is dimmed. 0 stays enabled,
        // since sortSelectionByColumn then takes the rows of the whole or hoisted outline.
        return selected != 1;
    }
    if (action == QLatin1String("togglePostponeSorting:") || action == QLatin1String("clearSorting:")) {
        // Items of the Keep Sorted menu carry the flags set when it was filled;
        // any other item with these actions asks the outline now.
        if (item.property("CVSortingMenuItem").toBool())
            return item.isEnabled();
        // The status column is tested by itself, as the menus too treat it apart from the
        // outline's list of columns.
        bool anySorted = o && o->statusColumn() && o->statusColumn()->sortOrder() != 0;
        if (o)
            for (CVColumn *column : o->columns())
                anySorted |= column->sortOrder() != 0;
        if (action == QLatin1String("togglePostponeSorting:")) {
            // The check mark is set even when no column is sorted, so a dimmed item still tells
            // whether sorting is postponed.
            item.setState(onIf(o && o->userPostponedSorting()));
            return anySorted;
        }
        // anySorted can be true only when there is an outline, so the pointer needs no further
        // test here.
        return anySorted && !o->userPostponedSorting();
    }
    if (action == QLatin1String("toggleAutoLevelStyles:")) {
        item.setState(onIf(o && o->autogenerateLevelStyles()));
        return true;
    }
    if (action == QLatin1String("toggleRulerView:")) {
        item.setState(onIf(m_flags.showRuler));
        return true;
    }
    return VAToolbarWindowController::validateMenuItem(item);
}
