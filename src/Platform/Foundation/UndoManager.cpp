/*
 * Records closures that reverse changes, gathers them into steps and runs them for undo and redo.
 * An action goes into the innermost open group; a closed inner group becomes an entry of the one
 * around it, and a closed outermost group becomes a step on the undo stack, or on the redo stack
 * while an undo runs. Undoing runs the newest step, and what its actions register meanwhile forms
 * the opposite step. Each step carries a serial naming the state it leads to, which stateSerial()
 * reports.
 */
#include "Platform/Foundation/UndoManager.h"

#include "Platform/Foundation/EventScope.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace platform {

const QString UndoManager::WillUndoChangeNotification = QStringLiteral("NSUndoManagerWillUndoChangeNotification");
const QString UndoManager::DidUndoChangeNotification = QStringLiteral("NSUndoManagerDidUndoChangeNotification");
const QString UndoManager::WillRedoChangeNotification = QStringLiteral("NSUndoManagerWillRedoChangeNotification");
const QString UndoManager::DidRedoChangeNotification = QStringLiteral("NSUndoManagerDidRedoChangeNotification");
const QString UndoManager::DidOpenUndoGroupNotification = QStringLiteral("NSUndoManagerDidOpenUndoGroupNotification");
const QString UndoManager::WillCloseUndoGroupNotification =
    QStringLiteral("NSUndoManagerWillCloseUndoGroupNotification");
const QString UndoManager::CheckpointNotification = QStringLiteral("NSUndoManagerCheckpointNotification");
const QString UndoManager::DidCloseUndoGroupNotification = QStringLiteral("NSUndoManagerDidCloseUndoGroupNotification");
const QString UndoManager::DidRemoveStepsNotification = QStringLiteral("UndoManagerDidRemoveStepsNotification");
const QString UndoManager::ChangedNothingKey = QStringLiteral("changedNothing");

namespace detail {

struct UndoEntry {
    WeakRef<const RefCounted> target;
    // Tells an action registered without a target, which can always run, from one whose target has
    // died; an empty weak reference alone could not separate the two.
    bool hasTarget = false;
    std::function<void()> action;
    std::unique_ptr<UndoManager::Group> group;
};

} // namespace detail

using detail::UndoEntry;

struct UndoManager::Group {
    std::vector<UndoEntry> entries;
    QString actionName;
    // The state reached once this step is done (see stateSerial).
    quint64 serial = 0;
};

namespace {

using Steps = std::vector<std::unique_ptr<UndoManager::Group>>;

std::vector<UndoManager *> &liveManagers()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static std::vector<UndoManager *> &managers = *new std::vector<UndoManager *>;
    return managers;
}

bool isLive(const UndoManager *m)
{
    const auto &list = liveManagers();
    return std::find(list.begin(), list.end(), m) != list.end();
}

// A step is worth offering while at least one action in it, at any depth, can still run: one
// without a target, or one whose target is alive. An empty group counts as dead.
bool hasLiveAction(const UndoManager::Group &g)
{
    for (const UndoEntry &e : g.entries) {
        if (e.group ? hasLiveAction(*e.group) : (!e.hasTarget || e.target.get()))
            return true;
    }
    return false;
}

// Later changes may rest on earlier ones, so nested groups are reversed too: A, {B, C}, D runs as
// D, C, B, A. The target is checked just before each call, because an action that ran earlier may
// have released it.
void runReversed(UndoManager::Group &g)
{
    for (auto it = g.entries.rbegin(); it != g.entries.rend(); ++it) {
        if (it->group)
            runReversed(*it->group);
        else if (!it->hasTarget || it->target.get())
            it->action();
    }
}

// Moves the entries aimed at `target` into `removed`; answers whether the
// group still holds anything.
bool stripTarget(UndoManager::Group &g, const RefCounted *target, std::vector<UndoEntry> &removed)
{
    // A nested group goes too when nothing is left in it: taking A out of {A, {A}, B} leaves {B}.
    // Entries are moved out, not destroyed here, since a closure's destructor may call back while
    // the vector is being walked.
    auto &entries = g.entries;
    for (auto it = entries.begin(); it != entries.end();) {
        const bool drop = it->group ? !stripTarget(*it->group, target, removed)
                                    : (it->hasTarget && it->target.address() == target);
        if (drop) {
            removed.push_back(std::move(*it));
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    return !entries.empty();
}

// Zero-interval pass that closes groups opened outside any event.
void scheduleOutsideEventClose()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QPointer<QTimer> &timer = *new QPointer<QTimer>;
    if (!QCoreApplication::instance())
        return;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [] {
            // Inside a handler's nested event loop the outer event's end
            // closes the group instead.
            if (EventScope::depth() <= 1)
                UndoManager::endEventGroupings(true);
        });
    }
    if (!timer->isActive())
        timer->start();
}

// One counter serves all managers, so a state number handed out by one is not handed out again by
// another; the first is 1.
quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

} // namespace

UndoManager::UndoManager()
{
    liveManagers().push_back(this);
}

UndoManager::~UndoManager()
{
    auto &list = liveManagers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Destroy the recorded closures while the manager is still whole: their
    // arguments' destructors may call back (removeAllActionsWithTarget).
    Steps undo = std::move(m_undoStack), redo = std::move(m_redoStack), open = std::move(m_openGroups);
    m_undoStack.clear();
    m_redoStack.clear();
    m_openGroups.clear();
}

void UndoManager::post(const QString &name)
{
    NotificationCenter::defaultCenter().postNotificationName(name, static_cast<const RefCounted *>(this));
}

void UndoManager::registerUndo(const RefCounted *target, std::function<void()> action)
{
    if (!isUndoRegistrationEnabled() || !action)
        return;
    if (m_openGroups.empty())
        openGroup(true);
    if (m_openGroups.empty())
        return; // an observer of the opening closed it again
    // A new change makes the redo steps meaningless, but actions registered by a running undo or
    // redo must leave them alone. The old steps are destroyed only at return, once the new action
    // is in place.
    Steps staleRedo;
    if (!m_undoing && !m_redoing)
        staleRedo.swap(m_redoStack);
    UndoEntry e;
    if (target) {
        e.target.reset(target);
        e.hasTarget = true;
    }
    e.action = std::move(action);
    m_openGroups.back()->entries.push_back(std::move(e));
    ++m_changeCount;
}

void UndoManager::disableUndoRegistration()
{
    ++m_disableCount;
}

void UndoManager::enableUndoRegistration()
{
    if (m_disableCount == 0)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("enableUndoRegistration without a matching disableUndoRegistration"));
    --m_disableCount;
}

void UndoManager::openGroup(bool automatic)
{
    if (!m_openGroups.empty())
        post(CheckpointNotification);
    m_openGroups.push_back(std::make_unique<Group>());
    m_openGroups.back()->serial = nextSerial();
    // Only the outermost group sets these flags, which decide whether the end of an event may
    // close it.
    if (m_openGroups.size() == 1) {
        m_automaticGroupOpen = automatic;
        m_automaticGroupInEvent = EventScope::depth() > 0;
        if (automatic && m_groupsByEvent && !m_automaticGroupInEvent)
            scheduleOutsideEventClose();
    }
    post(DidOpenUndoGroupNotification);
}

void UndoManager::beginUndoGrouping()
{
    openGroup(false);
}

void UndoManager::endUndoGrouping()
{
    if (m_openGroups.empty())
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("endUndoGrouping without a matching beginUndoGrouping"));
    // Observers of the two posts below may open or close groups; the closing goes on only if the
    // depth is still the same.
    const size_t level = m_openGroups.size();
    post(CheckpointNotification);
    // Observers may still register here (the outline flushes its queued
    // notifications); their actions join this group.
    post(WillCloseUndoGroupNotification);
    if (m_openGroups.size() != level)
        return; // an observer closed it already
    std::unique_ptr<Group> group = std::move(m_openGroups.back());
    m_openGroups.pop_back();
    if (m_openGroups.empty())
        m_automaticGroupOpen = false;
    // An empty group vanishes: it makes no step, posts no did-close notification and leaves the
    // state's serial as it was.
    if (group->entries.empty())
        return;
    if (!m_openGroups.empty()) {
        UndoEntry e;
        e.group = std::move(group);
        m_openGroups.back()->entries.push_back(std::move(e));
    } else {
        pushStep(std::move(group), m_undoing);
        post(DidCloseUndoGroupNotification);
    }
}

// While this object lives, new actions go into the newest undo step instead of starting their own.
// Nothing is reopened when a group is already open, during undo or redo, or with registration off.
UndoManager::JoiningNewestStep::JoiningNewestStep(UndoManager *um) : m_um(um)
{
    if (!um || !um->m_openGroups.empty() || um->m_undoing || um->m_redoing || !um->isUndoRegistrationEnabled())
        return;
    um->pruneDeadSteps();
    // With no step to join, actions registered in this scope are dropped rather than made into a
    // step; the destructor turns registration on again.
    if (um->m_undoStack.empty()) {
        um->disableUndoRegistration();
        m_mode = Mode::Disabled;
        return;
    }
    // Reopened as it stood: not automatic, so no event's end closes it under us.
    m_serial = um->m_undoStack.back()->serial;
    m_entries = um->m_undoStack.back()->entries.size();
    // Moved by hand, not through openGroup(): no notification goes out, and the step keeps its
    // entries, name and serial.
    um->m_openGroups.push_back(std::move(um->m_undoStack.back()));
    um->m_undoStack.pop_back();
    um->m_automaticGroupOpen = false;
    m_mode = Mode::Reopened;
}

UndoManager::JoiningNewestStep::~JoiningNewestStep()
{
    UndoManager *um = m_um.get();
    if (m_mode == Mode::Disabled) {
        um->enableUndoRegistration();
        return;
    }
    // If the group was closed meanwhile, or another is still open inside it, there is nothing to
    // put back here.
    if (m_mode != Mode::Reopened || um->m_openGroups.size() != 1)
        return;
    const bool grew = um->m_openGroups.back()->entries.size() != m_entries;
    if (grew) {
        // What closing a group tells its observers (the outline flushes its queued changes here).
        um->post(CheckpointNotification);
        um->post(WillCloseUndoGroupNotification);
        if (um->m_openGroups.size() != 1)
            return;
    }
    std::unique_ptr<Group> group = std::move(um->m_openGroups.back());
    um->m_openGroups.pop_back();
    // A step that took more is a state never seen before; one that took nothing stays the state it was.
    group->serial = grew ? nextSerial() : m_serial;
    um->pushStep(std::move(group), false);
    if (grew)
        um->post(DidCloseUndoGroupNotification);
}

// Drops the oldest steps beyond the limit. The state below the remaining undo steps is then the
// one the last dropped step reached: with serials 4, 5, 6, 7 and a limit of 3, step 4 goes and
// m_baseSerial becomes 4, the state left once the other three are undone.
void UndoManager::pushStep(std::unique_ptr<Group> group, bool toRedo)
{
    Steps &stack = toRedo ? m_redoStack : m_undoStack;
    stack.push_back(std::move(group));
    if (m_levelsOfUndo > 0 && int(stack.size()) > m_levelsOfUndo) {
        Steps dropped;
        const auto excess = stack.size() - size_t(m_levelsOfUndo);
        std::move(stack.begin(), stack.begin() + excess, std::back_inserter(dropped));
        stack.erase(stack.begin(), stack.begin() + excess);
        if (!toRedo)
            m_baseSerial = dropped.back()->serial;
    }
}

// Drops steps that can no longer do anything, but only from the top: a dead step under a live one
// stays until it surfaces. Though const, it changes the stacks, so asking canUndo() or canRedo()
// may shorten them.
void UndoManager::pruneDeadSteps() const
{
    Steps dead;
    for (Steps *stack : {&m_undoStack, &m_redoStack}) {
        while (!stack->empty() && !hasLiveAction(*stack->back())) {
            dead.push_back(std::move(stack->back()));
            stack->pop_back();
        }
    }
}

bool UndoManager::canUndo() const
{
    // An open outermost group counts as undoable, because undo() first closes it into a step.
    if (!m_undoing && !m_redoing && m_openGroups.size() == 1 && hasLiveAction(*m_openGroups.front()))
        return true;
    pruneDeadSteps();
    return !m_undoStack.empty();
}

bool UndoManager::canRedo() const
{
    pruneDeadSteps();
    return !m_redoStack.empty();
}

void UndoManager::undo()
{
    if (m_undoing || m_redoing)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("undo was called while undoing or redoing"));
    // A single open group, automatic or not, is closed so that its changes are undone first.
    // Deeper nesting stays open and makes undoNestedGroup() raise.
    if (m_openGroups.size() == 1)
        endUndoGrouping();
    undoNestedGroup();
}

void UndoManager::undoNestedGroup()
{
    if (m_undoing || m_redoing)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("undo was called while undoing or redoing"));
    if (!m_openGroups.empty())
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("undo was called with too many nested undo groups"));
    // Observers may still change the stacks at the checkpoint, so pruning and the test for an
    // empty stack come after it.
    post(CheckpointNotification);
    pruneDeadSteps();
    if (m_undoStack.empty())
        return;
    std::unique_ptr<Group> step = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    perform(std::move(step), true);
}

void UndoManager::redo()
{
    if (m_undoing || m_redoing)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("redo was called while undoing or redoing"));
    if (m_openGroups.size() == 1)
        endUndoGrouping();
    if (!m_openGroups.empty())
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("redo was called with too many nested undo groups"));
    post(CheckpointNotification);
    pruneDeadSteps();
    if (m_redoStack.empty())
        return;
    std::unique_ptr<Group> step = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    perform(std::move(step), false);
}

void UndoManager::perform(std::unique_ptr<Group> step, bool undoing)
{
    // An action or observer may release the last other reference to this manager.
    Ref<UndoManager> keepAlive(this);
    ++m_changeCount;
    post(undoing ? WillUndoChangeNotification : WillRedoChangeNotification);
    (undoing ? m_undoing : m_redoing) = true;
    // Opened only after the flag is set, because endUndoGrouping() reads m_undoing to pick the
    // stack for the inverses collected here. The group is not automatic, so the end of an event
    // inside a nested loop does not close it midway.
    openGroup(false);
    // Name and serial travel with the step. With undo serials 5 and 6, undoing puts an inverse
    // numbered 6 on the redo stack and leaves state 5; redoing it brings state 6 back.
    m_openGroups.front()->actionName = step->actionName;
    // The opposite step leads back to the state this one reached.
    m_openGroups.front()->serial = step->serial;

    // Whatever happens, the inverses recorded so far become the opposite
    // step and the manager leaves the undoing state.
    bool &flag = undoing ? m_undoing : m_redoing;
    // A loop, because an action may have left nested groups open.
    auto closeOpposite = [this] {
        while (!m_openGroups.empty())
            endUndoGrouping();
    };
    try {
        runReversed(*step);
        closeOpposite();
    } catch (...) {
        flag = false;
        try {
            closeOpposite();
        } catch (...) {
        }
        throw;
    }
    // Still undoing while "did undo" is delivered: observers that flush
    // (the outline) skip the work the inverses restored, and nothing they
    // register can clear the redo stack.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{flag};
    post(undoing ? DidUndoChangeNotification : DidRedoChangeNotification);
}

// The name belongs to the whole step, so the outermost group gets it however deep the nesting.
// With none open the newest undo step is renamed; without one the name is dropped.
void UndoManager::setActionName(const QString &name)
{
    if (!m_openGroups.empty())
        m_openGroups.front()->actionName = name;
    else if (!m_undoStack.empty())
        m_undoStack.back()->actionName = name;
}

// An open group with entries is what undo() would take next, so its name wins. During undo or redo
// that group holds inverses and is passed over.
QString UndoManager::undoActionName() const
{
    if (!m_undoing && !m_redoing && !m_openGroups.empty() && !m_openGroups.front()->entries.empty())
        return m_openGroups.front()->actionName;
    return m_undoStack.empty() ? QString() : m_undoStack.back()->actionName;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back()->actionName;
}

QString UndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? tr("Undo") : tr("Undo %1").arg(name);
}

QString UndoManager::redoMenuItemTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? tr("Redo") : tr("Redo %1").arg(name);
}

void UndoManager::setLevelsOfUndo(int levels)
{
    // Zero or less means no limit.
    m_levelsOfUndo = std::max(0, levels);
    if (m_levelsOfUndo == 0)
        return;
    Steps dropped;
    // Takes from the front: the oldest undo steps, and the redo steps farthest from the current
    // state. With undo serials 4, 5, 6 and a limit of 1, steps 4 and 5 go and m_baseSerial ends as
    // 5.
    for (Steps *stack : {&m_undoStack, &m_redoStack}) {
        while (int(stack->size()) > m_levelsOfUndo) {
            if (stack == &m_undoStack)
                m_baseSerial = stack->front()->serial;
            dropped.push_back(std::move(stack->front()));
            stack->erase(stack->begin());
        }
    }
}

quint64 UndoManager::stateSerial() const
{
    return m_undoStack.empty() ? m_baseSerial : m_undoStack.back()->serial;
}

// Both tests are needed: with undo serials 5 and 6, losing step 5 keeps the state at 6 and changes
// only the count. A removal that touched nothing but open groups stays silent.
void UndoManager::postRemoval(quint64 stateBefore, size_t stepsBefore, bool changedNothing)
{
    if (stateSerial() == stateBefore && m_undoStack.size() + m_redoStack.size() == stepsBefore)
        return;
    NotificationCenter::defaultCenter().postNotificationName(DidRemoveStepsNotification,
                                                             static_cast<const RefCounted *>(this),
                                                             {{ChangedNothingKey, changedNothing}});
}

void UndoManager::removeAllActions()
{
    const quint64 state = stateSerial();
    const size_t steps = m_undoStack.size() + m_redoStack.size();
    // Nothing is undone: the state keeps its name, now below every step.
    m_baseSerial = state;
    Steps undo, redo;
    undo.swap(m_undoStack);
    redo.swap(m_redoStack);
    // Open groups stay open but lose their entries, so whoever opened them can still close them.
    // All removed closures die at return, when destructors that call back find the stacks already
    // emptied.
    std::vector<std::vector<UndoEntry>> open;
    for (auto &g : m_openGroups)
        open.push_back(std::move(g->entries)), g->entries.clear();
    ++m_changeCount;
    postRemoval(state, steps, false);
}

// Takes the target's actions out of both stacks and the open groups. A null target does nothing,
// so actions without a target cannot be removed this way. `removedActions` has no effect on what
// goes; it is only passed on to observers.
void UndoManager::removeAllActionsWithTarget(const RefCounted *target, RemovedActions removedActions)
{
    if (!target)
        return;
    const quint64 state = stateSerial();
    const size_t steps = m_undoStack.size() + m_redoStack.size();
    std::vector<UndoEntry> removed;
    Steps emptied;
    for (Steps *stack : {&m_undoStack, &m_redoStack}) {
        for (auto it = stack->begin(); it != stack->end();) {
            if (!stripTarget(**it, target, removed)) {
                emptied.push_back(std::move(*it));
                it = stack->erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &g : m_openGroups)
        stripTarget(*g, target, removed);
    if (!removed.empty())
        ++m_changeCount;
    postRemoval(state, steps, removedActions == RemovedActions::ChangedNothing);
}

// `onlyByEvent` keeps to managers that group by event; `includeOutsideEvents` then adds groups
// opened outside any event. Managers with nested groups open, or busy undoing or redoing, are left
// alone.
void UndoManager::closeAutomaticGroups(bool onlyByEvent, bool includeOutsideEvents)
{
    // A few passes: an observer of a closing group may register with a
    // manager that was already looked at.
    for (int pass = 0; pass < 8; ++pass) {
        // Collected first, since closing posts notifications whose observers may create or destroy
        // managers and so change the list being walked.
        std::vector<Ref<UndoManager>> toClose;
        for (UndoManager *m : liveManagers()) {
            if (m->m_automaticGroupOpen && m->m_openGroups.size() == 1 && !m->m_undoing && !m->m_redoing
                && (!onlyByEvent || (m->m_groupsByEvent && (includeOutsideEvents || m->m_automaticGroupInEvent))))
                toClose.emplace_back(m);
        }
        if (toClose.empty())
            return;
        for (const auto &m : toClose) {
            if (isLive(m.get()) && m->m_automaticGroupOpen && m->m_openGroups.size() == 1)
                m->endUndoGrouping();
        }
    }
}

// Acts whether or not this manager groups by event, but leaves a group from beginUndoGrouping() to
// its caller.
void UndoManager::endAutomaticGrouping()
{
    if (m_automaticGroupOpen && m_openGroups.size() == 1 && !m_undoing && !m_redoing)
        endUndoGrouping();
}

void UndoManager::endTopLevelGroupings()
{
    closeAutomaticGroups(false, true);
}

// Given false, it leaves groups opened outside events to the zero-interval timer, which passes
// true.
void UndoManager::endEventGroupings(bool includeOutsideEvents)
{
    closeAutomaticGroups(true, includeOutsideEvents);
}

} // namespace platform
