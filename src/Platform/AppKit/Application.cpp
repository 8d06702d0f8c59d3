#include "Platform/AppKit/Application.h"

#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/Alert.h"

#include "Platform/AppKit/ColorPanel.h"
#include "Platform/AppKit/DividerAccessible.h"
#include "Platform/AppKit/ItemAccessible.h"
#include "Platform/AppKit/ExceptionPanel.h"
#include "Platform/AppKit/FontManager.h"
#include "Platform/AppKit/KeyComposer.h"
#include "Platform/AppKit/SpellingPanel.h"
#include "Platform/AppKit/MenuAccessible.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/Panel.h"
#include "Platform/AppKit/ToolWindow.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/AppKit/XConnection.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"

#include <QApplication>
#include <QDateTime>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
QPointer<Application> s_shared;

// Compose and dead-key sequences the input method left alone: one for the
// application, as the input method's.
KeyComposer &composer()
{
    static KeyComposer composer;
    return composer;
}

// Alt with a letter or digit and nothing else (AltGr still types).
bool isMenuMnemonic(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    const int code = key->key();
    return held == Qt::AltModifier && ((code >= Qt::Key_A && code <= Qt::Key_Z) || (code >= Qt::Key_0 && code <= Qt::Key_9));
}

// Panels have no menu bar of their own: Alt+letter there opens the document
// window's menu, as it would in that window, and is never text in a field.
bool openMenuFromPanel(QWidget *receiver, const QKeyEvent *key, QWidget *main)
{
    QWidget *window = receiver->window();
    if (!main || window == main || window->isModal() || window->windowType() == Qt::Popup || QApplication::activeModalWidget() ||
        window->findChild<QMenuBar *>() || !isMenuMnemonic(key))
        return false;
    QMenuBar *bar = main->findChild<QMenuBar *>();
    if (!bar)
        return false;
    const QKeySequence typed(key->keyCombination());
    for (QAction *action : bar->actions()) {
        if (action->menu() && action->isVisible() && action->isEnabled() &&
            QKeySequence::mnemonic(action->text()) == typed) {
            bar->setActiveAction(action);
            return true;
        }
    }
    return receiver->testAttribute(Qt::WA_InputMethodEnabled);
}
} // namespace

Application *Application::shared()
{
    if (!s_shared)
        s_shared = new Application; // owned by the QApplication
    return s_shared;
}

Application::Application() : QObject(QCoreApplication::instance())
{
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::focusWindowChanged, this, &Application::focusWindowChanged);
    m_settleTimer = new QTimer(this);
    m_settleTimer->setSingleShot(true);
    connect(m_settleTimer, &QTimer::timeout, this, &Application::focusQuietFor);
    // Every command ends in a closed undo group, however long its event lasts.
    addActionSentHook([] { UndoManager::endTopLevelGroupings(); });
    QCoreApplication::instance()->installEventFilter(this);
    Alert::watchKeysTypedBeforeQuestions();
    installMenuAccessibility();
    installDividerAccessibility();
    installItemAccessibility();
    // The shared panels answer from the end of the chain even before anyone
    // has made them.
    for (const char *name : {"orderFrontFontPanel:", "addFontTrait:", "removeFontTrait:", "modifyFont:"}) {
        const QString action = QString::fromLatin1(name);
        addActionHandler(action, [action](QObject *sender) {
            FontManager::sharedFontManager()->performAction(action, sender);
        });
    }
    addActionHandler(QStringLiteral("orderFrontColorPanel:"),
                     [](QObject *) { ColorPanel::sharedColorPanel()->orderFront(); });
    addActionHandler(QStringLiteral("showGuessPanel:"), [](QObject *) {
        SpellingPanel *panel = SpellingPanel::sharedSpellingPanel();
        panel->show();
        panel->raise();
    });
}

Application::~Application() = default;

bool Application::validateMenuItem(MenuItem &item)
{
    if (item.action() == QLatin1String("addFontTrait:"))
        return FontManager::sharedFontManager()->validateMenuItem(item);
    return Responder::validateMenuItem(item);
}

// A key's repeats belong to the window it was pressed in. Return held on an
// alert went on repeating into the window that came up behind it, adding rows
// to an outline nobody had typed in. Without the server's detectable repeat,
// Qt misses some repeats; a press stamped with the time of the release just
// before it is one too (events made in the program carry no time).
bool Application::isRepeatOfKeyPressedInAClosedWindow(QWidget *receiver, QKeyEvent *key)
{
    QWidget *window = receiver->window();
    if (key->type() == QEvent::KeyRelease) {
        m_releasedKey = key->key();
        m_releaseTime = key->timestamp();
        return false;
    }
    const bool repeat = key->isAutoRepeat()
                        || (key->key() == m_releasedKey && key->timestamp() != 0 && key->timestamp() == m_releaseTime);
    if (!repeat) {
        m_keyPressWindow = window;
        m_pressedKey = key->key();
        return false;
    }
    // A key held on an alert is the answer, also while the answered alert
    // stays up for the next window: its repeats are never text for that window.
    return key->key() == m_pressedKey
           && ((window != m_keyPressWindow && (!m_keyPressWindow || !m_keyPressWindow->isVisible()))
               || Alert::isAnsweredAlert(window) || isAnsweredPanelWindow(window));
}

void Application::expectKeyWindow(QWidget *window)
{
    if (window != m_keptKeyWindow)
        stopKeepingKeyWindow();
    m_expectedKeyWindow = window;
    composer().reset();
    if (m_holdingKeys)
        m_typeaheadWindow = window;
    // The second counts from when the event loop goes on: a large outline
    // laid out after its window was shown keeps the keys typed meanwhile
    // queued, and they are this window's too.
    m_expectedSince = 0;
    QTimer::singleShot(0, this, [this] {
        if (!m_expectedSince)
            m_expectedSince = QDateTime::currentMSecsSinceEpoch();
    });
}

void Application::restartKeyWindowWait()
{
    if (!m_expectedKeyWindow)
        return;
    m_expectedSince = 0;
    QTimer::singleShot(0, this, [this] {
        if (!m_expectedSince)
            m_expectedSince = QDateTime::currentMSecsSinceEpoch();
    });
}

void Application::holdKeysTypedAfterAnswer(const QList<QWidget *> &answeredWindows)
{
    m_answeredWindows.removeIf([](const QPointer<QWidget> &window) { return !window; });
    for (QWidget *window : answeredWindows) {
        if (!m_answeredWindows.contains(window))
            m_answeredWindows.append(window);
    }
    m_holdingKeys = true;
    m_typeaheadWindow = nullptr;
}

void Application::releaseTypedAheadKeys()
{
    if (!m_holdingKeys)
        return;
    m_holdingKeys = false;
    sendHeldKeys();
    m_heldKeys.clear();
    m_typeaheadWindow = nullptr;
}

bool Application::isAnsweredPanelWindow(const QWidget *window) const
{
    // An answered alert stays up until the window its answer opened has the focus.
    return window && (!window->isVisible() || Alert::isAnsweredAlert(window) || Panel::isKeptAfterAnswer(window))
           && m_answeredWindows.contains(window);
}

void Application::sendHeldKeys()
{
    QPointer<QWidget> window = m_typeaheadWindow.data();
    if (!window || !window->isVisible())
        return;
    // Each to the focus of the moment: a Return typed ahead starts an edit
    // whose field takes the letters after it. Each is an event of its own for
    // undo too: sent in one pass, a row added and the text typed into it and
    // the next were taken back by one Undo, back to the first cell.
    for (const std::unique_ptr<QKeyEvent> &key : std::exchange(m_heldKeys, {})) {
        if (!window)
            break;
        if (performMenuShortcutIn(window, key.get())) {
            UndoManager::endEventGroupings();
            // The keys after a command that opened a window are that window's.
            if (QWidget *expected = m_expectedKeyWindow; expected && expected->isVisible())
                window = expected;
            continue;
        }
        QCoreApplication::sendEvent(focusWidgetOf(window), key.get());
        UndoManager::endEventGroupings();
    }
}

namespace {

// The command of window's menus a key with Ctrl, Alt or Meta chooses, if any.
MenuItem *menuItemForKey(QWidget *window, const QKeyEvent *key)
{
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return nullptr;
    const QKeySequence typed(key->keyCombination());
    for (MenuItem *item : window->findChildren<MenuItem *>()) {
        if (!item->shortcut().isEmpty() && item->shortcut() == typed)
            return item;
    }
    return nullptr;
}

// The key as it came, making text instead.
std::unique_ptr<QKeyEvent> keyMaking(const QKeyEvent *key, const QString &text)
{
    auto copy = std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                                            key->nativeVirtualKey(), key->nativeModifiers(), text, key->isAutoRepeat(),
                                            key->count());
    copy->setTimestamp(key->timestamp());
    return copy;
}

} // namespace

// Keys sent on to another window by hand pass by Qt's shortcuts: a menu
// command's keys typed ahead (Ctrl+N straight after answering the backup
// question) went to the outline as text and did nothing. They choose the
// command of that window's menus, for that window.
bool Application::performMenuShortcutIn(QWidget *window, const QKeyEvent *key)
{
    MenuItem *item = key->type() == QEvent::KeyPress ? menuItemForKey(window, key) : nullptr;
    if (!item)
        return false;
    const QPointer<QWidget> previous = m_focusOverride;
    const QPointer<QWidget> expectedBefore = m_expectedKeyWindow.data();
    m_focusOverride = focusWidgetOf(window);
    item->performClick();
    m_focusOverride = previous;
    if (m_expectedKeyWindow && m_expectedKeyWindow != expectedBefore) {
        Alert::answeredAlertYieldsFocus(m_expectedKeyWindow);
        keepKeyWindowUntilFocusSettles(m_expectedKeyWindow);
    }
    return true;
}

// Keys reaching an answered panel's windows: held while its answer is acted
// on, so that they go to the window it opens, and before any typed after them.
bool Application::holdTypedAheadKey(QWidget *receiver, QKeyEvent *key)
{
    if (!isAnsweredPanelWindow(receiver->window())) {
        if (!m_heldKeys.empty())
            sendHeldKeys();
        return false;
    }
    if (!m_holdingKeys)
        return false;
    m_heldKeys.push_back(keyMaking(key, key->text()));
    return true;
}

QWidget *Application::keyOrExpectedKeyWindow() const
{
    if (QWidget *key = keyWindow())
        return key;
    QWidget *expected = m_expectedKeyWindow;
    return expected && expected->isVisible() ? expected : nullptr;
}

// X moves the focus only when the window manager gets round to the new
// window; keys typed straight after Ctrl+N reached the previous outline.
// So did the letters of dead keys and Compose: the input method takes those
// keys and hands the letter it makes to whatever widget has the focus. Where
// that widget takes no text (the button of an answered alert) the input
// method leaves them alone, and eventFilter composes them.
bool Application::redirectToExpectedKeyWindow(QWidget *receiver, QEvent *event)
{
    QWidget *expected = m_expectedKeyWindow;
    if (!expected)
        return false;
    QWidget *window = receiver->window();
    if (window == expected)
        return false;
    if (!m_expectedSince)
        m_expectedSince = QDateTime::currentMSecsSinceEpoch();
    const bool kept = expected == m_keptKeyWindow;
    if (!expected->isVisible()
        || (!kept && (QApplication::activeWindow() == expected || QDateTime::currentMSecsSinceEpoch() - m_expectedSince > 1000))) {
        stopKeepingKeyWindow();
        m_expectedKeyWindow = nullptr;
        return false;
    }
    // An alert already answered, or a panel already closed (the Open panel
    // whose file is read meanwhile) with the pop-ups of its fields, waits for
    // nothing: what it took goes on to the window its answer opened.
    const bool answered = Alert::isAnsweredAlert(window) || Panel::isKeptAfterAnswer(window) || !window->isVisible();
    // A panel the command was typed in (Ctrl+N in the Find panel) keeps the X focus
    // until the new window is activated; what reaches it meanwhile was typed for that window.
    if ((window->windowType() == Qt::Popup && !answered) || (QApplication::activeModalWidget() && !answered)
        || !(answered || m_windows.contains(window) || isPanelWindow(window)))
        return false;
    // A menu command typed among the first keys (Ctrl+Z after a few letters)
    // is the coming window's: offered as a shortcut where the X focus still
    // was, it took back the last change of the outline behind. Claimed here,
    // it comes as a press and goes on with the others.
    if (event->type() == QEvent::ShortcutOverride) {
        if (!menuItemForKey(expected, static_cast<QKeyEvent *>(event)))
            return false;
        event->accept();
        return true;
    }
    QWidget *target = focusWidgetOf(expected);
    if (event->type() == QEvent::InputMethod) {
        const auto *text = static_cast<QInputMethodEvent *>(event);
        QInputMethodEvent copy(text->preeditString(), text->attributes());
        copy.setCommitString(text->commitString(), text->replacementStart(), text->replacementLength());
        QCoreApplication::sendEvent(target, &copy);
        return true;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (performMenuShortcutIn(expected, key))
        return true;
    QCoreApplication::sendEvent(target, keyMaking(key, key->text()).get());
    return true;
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    // A menu command's keys reach no widget as a press, only as the override offered first.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<QKeyEvent *>(event)->timestamp() != 0) {
        m_lastKeyPressTime = static_cast<QKeyEvent *>(event)->timestamp();
        m_lastKeyPressCode = static_cast<QKeyEvent *>(event)->nativeScanCode();
    }
    // A click in another window is the user's choice of where the keys go.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && m_expectedKeyWindow
        && static_cast<QWidget *>(watched)->window() != m_expectedKeyWindow) {
        stopKeepingKeyWindow();
        m_expectedKeyWindow = nullptr;
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType()
        && isRepeatOfKeyPressedInAClosedWindow(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event)))
        return true;
    // A Compose or dead key that comes as a key was left alone by the input
    // method: it reached a widget that takes no text (an answered alert's
    // button) or a window activated before the input method heard of its
    // field, or Qt's compose input method was set aside so that composed
    // letters keep their turn. Its sequence is composed here by the same table,
    // whether the keys after it are handed on, held or come straight once the
    // window has the focus; the key that completes it goes on with the composed text.
    if (event->type() == QEvent::KeyPress && event->spontaneous() && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (composer().feed(key)) {
        case KeyComposer::Step::Composing:
            return true;
        case KeyComposer::Step::Composed:
            QCoreApplication::sendEvent(watched, keyMaking(key, composer().composed()).get());
            return true;
        case KeyComposer::Step::Passed:
            break;
        }
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType()
        && holdTypedAheadKey(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event)))
        return true;
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease || event->type() == QEvent::InputMethod
         || event->type() == QEvent::ShortcutOverride)
        && watched->isWidgetType() && redirectToExpectedKeyWindow(static_cast<QWidget *>(watched), event))
        return true;
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    if (openMenuFromPanel(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event), mainWindow()))
        return true;
    auto *window = static_cast<QWidget *>(watched);
    // Only once the key has been offered to every widget of the window.
    if (!window->isWindow() || window == mainWindow() || window->findChild<QMenuBar *>())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    QWidget *main = mainWindow();
    if (!main || QApplication::activeModalWidget())
        return false;
    const QKeySequence typed(key->keyCombination());
    for (MenuItem *item : main->findChildren<MenuItem *>()) {
        if (!item->shortcut().isEmpty() && item->shortcut() == typed) {
            item->performClick();
            return true;
        }
    }
    return false;
}

void Application::focusWindowChanged()
{
    QWidget *active = QApplication::activeWindow();
    // Another window activated does not end the wait: the window manager
    // hands the focus back to the window behind a panel that closed before the
    // new window was up, and that activation may be read only after it shows
    // (a large outline read in between). The second, or a click, ends it.
    if (active && active == m_expectedKeyWindow && active != m_keptKeyWindow)
        m_expectedKeyWindow = nullptr;
    if (QWidget *kept = m_keptKeyWindow) {
        // A window of ours the window manager chose (the answered alert's going
        // hands the focus back to the window behind it, after the new one
        // had it) is not the person's choice: the focus goes back. Anything
        // else that takes the focus (an alert of the command) keeps it.
        // A window manager that insists wins after a few rounds.
        // No window (between two) is only a step on the way.
        const bool other = active && active != kept;
        const bool ours = !active || m_windows.contains(active) || Alert::isAnsweredAlert(active);
        if (!kept->isVisible() || !ours || (other && ++m_settleRetries > MaxKeyWindowRetries)) {
            stopKeepingKeyWindow();
        } else {
            if (other)
                kept->activateWindow();
            m_settleTimer->start(KeyWindowSettleMs);
        }
    }
    if (active && isDocumentWindow(active))
        setMainWindow(active);
}

void Application::keepKeyWindowUntilFocusSettles(QWidget *window)
{
    m_keptKeyWindow = window;
    m_settleRetries = 0;
    m_settleTimer->start(KeyWindowSettleMs);
}

void Application::stopKeepingKeyWindow()
{
    m_keptKeyWindow = nullptr;
    m_settleTimer->stop();
}

void Application::focusQuietFor()
{
    QWidget *kept = m_keptKeyWindow;
    if (kept && kept->isVisible() && QApplication::activeWindow() != kept && ++m_settleRetries <= MaxKeyWindowRetries) {
        kept->activateWindow();
        m_settleTimer->start(KeyWindowSettleMs);
        return;
    }
    stopKeepingKeyWindow();
    if (m_expectedKeyWindow == kept)
        m_expectedKeyWindow = nullptr;
}

bool Application::sendActionToFrom(const QString &action, Responder *target, QObject *sender)
{
    bool handled = false;
    try {
        if (Responder *t = targetForActionToFrom(action, target, sender))
            handled = t->performAction(action, sender);
    } catch (const Exception &e) {
        reportException(e);
    } catch (const std::exception &e) {
        reportException(Exception(Exception::GenericException, QString::fromLocal8Bit(e.what())));
    }
    // A copy: a hook may add or remove hooks. A hook's failure (a flush that
    // raises) stops at this boundary too.
    const auto hooks = m_hooks;
    for (const auto &hook : hooks) {
        try {
            hook.second();
        } catch (const Exception &e) {
            reportException(e);
        } catch (const std::exception &e) {
            reportException(Exception(Exception::GenericException, QString::fromLocal8Bit(e.what())));
        }
    }
    return handled;
}

Responder *Application::targetForActionToFrom(const QString &action, Responder *target, QObject *) const
{
    if (action.isEmpty())
        return nullptr;
    if (target)
        return target->respondsToAction(action) ? target : nullptr;
    for (Responder *r : responderChain()) {
        if (r->respondsToAction(action))
            return r;
    }
    return nullptr;
}

QWidget *Application::focusWidgetOf(QWidget *window) const
{
    if (!window)
        return nullptr;
    QWidget *focus = window->focusWidget();
    return focus ? focus : window;
}

void Application::appendChain(QList<Responder *> &chain, QWidget *start) const
{
    if (!start)
        return;
    Responder *first = Responder::responderForWidget(start);
    // Bounded, so that a cycle of nextResponder links cannot hang dispatch.
    for (Responder *r = first; r && chain.size() < 1000; r = r->nextResponder()) {
        if (chain.contains(r))
            break;
        chain.append(r);
    }
}

QList<Responder *> Application::responderChain() const
{
    QList<Responder *> chain;
    QWidget *key = keyWindow();
    QWidget *keyFocus = m_focusOverride ? m_focusOverride.data() : focusWidgetOf(key);
    appendChain(chain, keyFocus);
    QWidget *main = mainWindow();
    if (main && main != key)
        appendChain(chain, focusWidgetOf(main));
    QList<Responder *> tail = {documentController(), const_cast<Application *>(this)};
    for (const ResponderPointer &kit : m_kitResponders)
        tail.append(kit.get());
    tail.append(delegate());
    for (Responder *r : tail) {
        if (r && !chain.contains(r))
            chain.append(r);
    }
    return chain;
}

bool Application::validateItem(UserInterfaceItem &item)
{
    bool enabled = false;
    try {
        if (Responder *t = targetForActionToFrom(item.action(), item.target(), item.senderObject())) {
            if (auto *menuItem = dynamic_cast<MenuItem *>(&item))
                enabled = t->validateMenuItem(*menuItem);
            else if (auto *toolbarItem = dynamic_cast<ToolbarItem *>(&item))
                enabled = t->validateToolbarItem(*toolbarItem);
            else
                enabled = t->validateUserInterfaceItem(item);
        }
    } catch (const Exception &e) {
        log(QStringLiteral("Validating %1 raised %2: %3").arg(item.action(), e.name(), e.reason()));
        enabled = false;
    }
    item.setEnabled(enabled);
    return enabled;
}

int Application::addActionSentHook(std::function<void()> hook)
{
    const int id = m_nextHookId++;
    m_hooks.append({id, std::move(hook)});
    return id;
}

void Application::removeActionSentHook(int id)
{
    m_hooks.removeIf([id](const auto &entry) { return entry.first == id; });
}

void Application::setExceptionHandler(std::function<void(const Exception &)> handler)
{
    m_exceptionHandler = std::move(handler);
}

void Application::reportException(const Exception &exception)
{
    if (m_exceptionHandler) {
        m_exceptionHandler(exception);
        return;
    }
    log(QStringLiteral("Exception raised during an action: %1: %2").arg(exception.name(), exception.reason()));
    ExceptionPanel::showException(exception, mainWindow());
}

void Application::setResponderForWindow(QWidget *window, Responder *responder, bool documentWindow)
{
    if (!window)
        return;
    if (!responder) {
        m_windows.remove(window);
        return;
    }
    if (!m_windows.contains(window))
        connect(window, &QObject::destroyed, this, &Application::windowDestroyed);
    m_windows.insert(window, {ResponderPointer(responder), documentWindow});
    if (documentWindow && (window->isActiveWindow() || !m_mainWindow))
        m_mainWindow = window;
}

void Application::windowDestroyed(QObject *window)
{
    // Only the address is used: the widget part is gone already.
    m_windows.remove(static_cast<QWidget *>(window));
}

Responder *Application::responderForWindow(QWidget *window) const
{
    const auto it = m_windows.constFind(window);
    return it == m_windows.constEnd() ? nullptr : it->responder.get();
}

bool Application::isDocumentWindow(QWidget *window) const
{
    const auto it = m_windows.constFind(window);
    return it != m_windows.constEnd() && it->documentWindow;
}

QWidget *Application::keyWindow() const
{
    if (m_focusOverride)
        return m_focusOverride->window();
    return QApplication::activeWindow();
}

QWidget *Application::mainWindow() const
{
    return m_mainWindow;
}

void Application::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
    // The document controller keeps the order windows were last in front.
    if (window)
        if (auto *documents = dynamic_cast<DocumentController *>(m_documentController.get()))
            documents->noteWindowActivated(window);
}

namespace {
// The CARDINAL property name of window, or -1 when it has none.
qint64 cardinalOf(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name)
{
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, false, window, name, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    qint64 value = -1;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}
} // namespace

void Application::orderFrontOnCurrentDesktop(QWidget *window)
{
    if (!window)
        return;
    xcb_connection_t *c = xConnection();
    if (c && window->windowHandle() && window->windowHandle()->handle()) {
        const xcb_window_t id = xcb_window_t(window->winId());
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr);
        const xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
        const xcb_atom_t windowDesktop = internAtom(c, "_NET_WM_DESKTOP");
        const qint64 current = root ? cardinalOf(c, root, internAtom(c, "_NET_CURRENT_DESKTOP")) : -1;
        const qint64 own = cardinalOf(c, id, windowDesktop);
        // 0xFFFFFFFF: on every desktop already.
        if (current >= 0 && own >= 0 && own != 0xFFFFFFFF && own != current) {
            xcb_client_message_event_t message;
            std::memset(&message, 0, sizeof message);
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = id;
            message.type = windowDesktop;
            message.data.data32[0] = uint32_t(current);
            message.data.data32[1] = 1; // asked by the application
            xcb_send_event(c, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char *>(&message));
            xcb_flush(c);
        }
    }
    window->raise();
    window->activateWindow();
}

void Application::addKitResponder(Responder *responder)
{
    m_kitResponders.removeIf([](const ResponderPointer &p) { return !p; });
    m_kitResponders.append(ResponderPointer(responder));
}

namespace {
QList<QPointer<QWidget>> &shutdownList()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QList<QPointer<QWidget>> &list = *new QList<QPointer<QWidget>>;
    return list;
}

void deleteSharedPanels()
{
    const auto panels = std::exchange(shutdownList(), {});
    for (const QPointer<QWidget> &panel : panels)
        delete panel.data();
}
} // namespace

void Application::deleteAtShutdown(QWidget *panel)
{
    static const bool registered = [] {
        qAddPostRoutine(deleteSharedPanels);
        return true;
    }();
    (void)registered;
    shutdownList().append(panel);
}

void Application::setFocusWidgetOverride(QWidget *widget)
{
    m_focusOverride = widget;
}

} // namespace platform
