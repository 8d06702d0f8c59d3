#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace platform {

// Records inverses of changes as closures on a target and replays them as
// undo and redo steps.
//
// - The target is held weakly: an action whose target has died is dropped,
//   never called. The closure holds its arguments strongly. An object that
//   registers actions removes them in its destructor (removeAllActionsWithTarget).
// - Grouping by event: the first registration outside any open group opens a
//   top-level group; it closes when the outermost dispatched event ends
//   (EventScope), or at the next zero-interval pass of the event loop when the
//   registration happened outside any event. Explicit groups nest inside it.
// - Registrations while undoing land on the redo stack, while redoing on the
//   undo stack; others clear the redo stack.
// - Notifications go to NotificationCenter::defaultCenter() with the manager
//   as sender. An observer of WillCloseUndoGroupNotification may still
//   register actions: they join the group that is closing.
// Main thread only.
class UndoManager : public RefCounted {
public:
    static const QString WillUndoChangeNotification;    // "NSUndoManagerWillUndoChangeNotification"
    static const QString DidUndoChangeNotification;     // "NSUndoManagerDidUndoChangeNotification"
    static const QString WillRedoChangeNotification;    // "NSUndoManagerWillRedoChangeNotification"
    static const QString DidRedoChangeNotification;     // "NSUndoManagerDidRedoChangeNotification"
    static const QString DidOpenUndoGroupNotification;  // "NSUndoManagerDidOpenUndoGroupNotification"
    static const QString WillCloseUndoGroupNotification; // "NSUndoManagerWillCloseUndoGroupNotification"
    static const QString CheckpointNotification;        // "NSUndoManagerCheckpointNotification"
    // A top-level group became a step (also the opposite step of an undo or redo).
    static const QString DidCloseUndoGroupNotification; // "NSUndoManagerDidCloseUndoGroupNotification"
    // Steps left a stack without being undone. The user info's
    // ChangedNothingKey is true when the caller vouched that they changed
    // nothing the manager's owner keeps (a field editor's typing).
    static const QString DidRemoveStepsNotification;
    static const QString ChangedNothingKey;

    UndoManager();
    ~UndoManager() override;

    // Does nothing while registration is disabled (the closure is dropped at
    // once). A null target means the action is never dropped for a dead target.
    void registerUndo(const RefCounted *target, std::function<void()> action);
    template <class T>
    void registerUndo(T *target, std::type_identity_t<std::function<void(T &)>> action)
    {
        WeakRef<T> weak(target);
        registerUndo(static_cast<const RefCounted *>(target), [weak, action = std::move(action)] {
            if (T *t = weak.get())
                action(*t);
        });
    }

    bool isUndoRegistrationEnabled() const { return m_disableCount == 0; }
    void disableUndoRegistration();
    // Raises "NSInternalInconsistencyException" without a matching disable.
    void enableUndoRegistration();

    // Registration off for a scope (loaders, pasteboard readers), on again
    // also when an exception passes. A null manager is allowed.
    class DisabledRegistration {
    public:
        explicit DisabledRegistration(UndoManager *um) : m_um(um)
        {
            if (m_um)
                m_um->disableUndoRegistration();
        }
        ~DisabledRegistration()
        {
            if (m_um)
                m_um->enableUndoRegistration();
        }
        DisabledRegistration(const DisabledRegistration &) = delete;
        DisabledRegistration &operator=(const DisabledRegistration &) = delete;

    private:
        Ref<UndoManager> m_um;
    };

    void beginUndoGrouping();
    // Raises "NSInternalInconsistencyException" when no group is open.
    void endUndoGrouping();
    int groupingLevel() const { return int(m_openGroups.size()); }
    // With grouping by event off, a registration outside any group still
    // opens a top-level group, but only endTopLevelGroupings(), undo() or
    // redo() close it: a burst of script commands stays one step.
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool on) { m_groupsByEvent = on; }

    bool canUndo() const;
    bool canRedo() const;
    // Both first close an open top-level group; they raise
    // "NSInternalInconsistencyException" while undoing or redoing, or while
    // nested groups are open.
    void undo();
    void redo();
    void undoNestedGroup();
    // Both still answer true while the did-undo / did-redo notification is
    // delivered (after the opposite step closed).
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    // Names the open top-level group, or the last closed step when none is open.
    void setActionName(const QString &name);
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo" or "Undo <name>" (localised), likewise for redo: menu item titles.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    // 0 means unlimited; older steps are dropped beyond the limit.
    int levelsOfUndo() const { return m_levelsOfUndo; }
    void setLevelsOfUndo(int levels);

    void removeAllActions();
    // What the removed actions did: by default they may have changed the
    // owner's data (a target that dies); a helper's own steps, such as a field
    // editor's typing dropped when its value is stored, changed nothing.
    enum class RemovedActions { MayHaveChanged, ChangedNothing };
    void removeAllActionsWithTarget(const RefCounted *target,
                                    RemovedActions removed = RemovedActions::MayHaveChanged);

    // Closes this manager's automatically opened top-level group now (a
    // document saved: what follows is a step of its own).
    void endAutomaticGrouping();
    // Closes the automatically opened top-level group of every live undo
    // manager, also of those that do not group by event.
    static void endTopLevelGroupings();
    // What the end of an outermost event does: the same for the managers that
    // group by event, for groups opened during an event. The zero-interval
    // pass also closes those opened outside any event (so that a Qt-internal
    // event sent from plain code does not cut them short).
    static void endEventGroupings(bool includeOutsideEvents = false);

    // For typing that extends its last action in place: a number that changes
    // whenever an action is registered, a step is undone or redone, or actions
    // are removed. A caller that registered an action and finds the number
    // unchanged later knows its action is still the newest on the undo stack
    // (closing groups does not change it). Breaking the run is the caller's
    // business: it simply registers a new action next time.
    quint64 changeCount() const { return m_changeCount; }
    // Makes the next change a step of its own, also typing that would have
    // extended its step in place (a document was saved in between).
    void breakCoalescing() { ++m_changeCount; }

    // Names the state the undo stack stands at: the newest step's number, or
    // the number of the state below the oldest step. Undoing a step and
    // redoing it comes back to the same number; a new change gets a number
    // never used before. A document compares it with the one it was saved at.
    quint64 stateSerial() const;

    // While it lives, changes made with no group open belong to the newest
    // step, as consequences of it (rows sorted again after an edit to their
    // order); with no step to join (a document just read) they record nothing.
    // Inside an open group it does nothing: the changes join that group.
    class JoiningNewestStep {
    public:
        explicit JoiningNewestStep(UndoManager *um);
        ~JoiningNewestStep();
        JoiningNewestStep(const JoiningNewestStep &) = delete;
        JoiningNewestStep &operator=(const JoiningNewestStep &) = delete;

    private:
        Ref<UndoManager> m_um;
        enum class Mode { Nothing, Reopened, Disabled } m_mode = Mode::Nothing;
        size_t m_entries = 0;
        quint64 m_serial = 0;
    };

    // Steps on the stacks (for tests and diagnostics).
    int undoCount() const { return int(m_undoStack.size()); }
    int redoCount() const { return int(m_redoStack.size()); }

    struct Group;

private:
    void post(const QString &name);
    void openGroup(bool automatic);
    static void closeAutomaticGroups(bool onlyByEvent, bool includeOutsideEvents);
    void pushStep(std::unique_ptr<Group> group, bool toRedo);
    void perform(std::unique_ptr<Group> group, bool undoing);
    void pruneDeadSteps() const;
    void postRemoval(quint64 stateBefore, size_t stepsBefore, bool changedNothing);

    mutable std::vector<std::unique_ptr<Group>> m_undoStack;
    mutable std::vector<std::unique_ptr<Group>> m_redoStack;
    std::vector<std::unique_ptr<Group>> m_openGroups;
    int m_disableCount = 0;
    int m_levelsOfUndo = 0;
    quint64 m_changeCount = 0;
    quint64 m_baseSerial = 0;
    bool m_groupsByEvent = true;
    bool m_automaticGroupOpen = false;
    bool m_automaticGroupInEvent = false;
    bool m_undoing = false;
    bool m_redoing = false;
};

} // namespace platform
