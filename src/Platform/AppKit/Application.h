#pragma once

#include "Platform/AppKit/Responder.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QTimer;
class QWidget;

namespace platform {

class Exception;
class UserInterfaceItem;

// The process's action dispatcher and window bookkeeping (not the
// QApplication: the program's own application class stays free to be any
// QApplication subclass). Main thread only.
//
// The chain an action travels when it has no explicit target:
//   the key window's first responder (its focus widget, else the window) and
//   that responder's nextResponder() links (responder ancestors, then the
//   responder registered for the window: its window controller, whose next
//   responder is its document);
//   then, when the main window is another window, the same from its focus
//   widget (so a panel's action reaches the document window behind it);
//   then the document controller, the application object, the kit's shared
//   services (font manager, panels), the delegate.
// Each responder is asked once.
class Application : public QObject, public Responder {
    Q_OBJECT
public:
    static Application *shared();

    // Sends the action to the target when given (false when it does not
    // respond), else to the first responder of the chain that responds.
    // Exceptions stop at this boundary (reported through the exception
    // handler). The after-action hooks run after every send, handled or not.
    bool sendActionToFrom(const QString &action, Responder *target, QObject *sender);
    // The responder that would perform the action, or null.
    Responder *targetForActionToFrom(const QString &action, Responder *target, QObject *sender = nullptr) const;
    // The chain as sendActionToFrom walks it (without the explicit target).
    QList<Responder *> responderChain() const;

    // Asks the would-be target to validate the item and sets its enabled
    // flag: no target disables, a target without an opinion enables.
    bool validateItem(UserInterfaceItem &item);

    // The font actions' items show the selected font's traits.
    bool validateMenuItem(MenuItem &item) override;

    // Hooks run after each sent action. The first one, always there, closes
    // every open top-level undo group; the program adds its own flushes.
    int addActionSentHook(std::function<void()> hook);
    void removeActionSentHook(int id);

    // Exceptions caught at the action boundary go here; by default they are
    // logged and shown in the exception panel.
    void setExceptionHandler(std::function<void(const Exception &)> handler);
    void reportException(const Exception &exception);

    // Windows. A window with a registered responder (its window controller)
    // finds it above its widgets; a document window becomes the main window
    // when it is activated and stays main while panels are active.
    void setResponderForWindow(QWidget *window, Responder *responder, bool documentWindow = true);
    Responder *responderForWindow(QWidget *window) const;
    bool isDocumentWindow(QWidget *window) const;
    QWidget *keyWindow() const;
    QWidget *mainWindow() const;
    void setMainWindow(QWidget *window);
    // Raises and activates window on the desktop the person is on: a window
    // manager takes no window across desktops for the application's own
    // activation, and the keys typed next would reach no window.
    static void orderFrontOnCurrentDesktop(QWidget *window);

    void setDocumentController(Responder *controller) { m_documentController = controller; }
    Responder *documentController() const { return m_documentController.get(); }
    void setDelegate(Responder *delegate) { m_delegate = delegate; }
    Responder *delegate() const { return m_delegate.get(); }
    // The kit's shared services (font manager, panels) answer their actions
    // after the application object, before the delegate.
    void addKitResponder(Responder *responder);

    // A shared panel lives until the application shuts down, then goes before
    // the widget system does.
    static void deleteAtShutdown(QWidget *panel);

    // A window just ordered front to take the keys: until the window system
    // activates it (or a second has gone), keys that still reach another
    // window of ours are this one's.
    void expectKeyWindow(QWidget *window);
    // The event loop waited on work for the window expected (the rest of its
    // outline read): its second counts again from when the loop goes on.
    void restartKeyWindowWait();
    // A panel answered (its windows: its own and its pop-ups'): the keys
    // typed straight after the answer still reach those windows. Until the
    // answer's work is done (releaseTypedAheadKeys, once the event loop goes
    // on), keys that reach them are held; then they go, in order, to the
    // window the answer ordered front, or are dropped when none came (a
    // cancel, a failed open): they were not typed for the window behind.
    void holdKeysTypedAfterAnswer(const QList<QWidget *> &answeredWindows);
    void releaseTypedAheadKeys();
    // The key window, or the one ordered front to become it that the window
    // system has not activated yet (at launch, before the event loop runs).
    QWidget *keyOrExpectedKeyWindow() const;
    // While set, windows ordered front come up without taking the focus, so
    // that the window the user asked for keeps the keys.
    void setShowingBehindKeyWindow(bool behind) { m_showingBehind = behind; }
    bool isShowingBehindKeyWindow() const { return m_showingBehind; }

    // Tests without real focus: this widget stands for the key window's focus
    // widget (and its window for the key window). Null restores the real one.
    void setFocusWidgetOverride(QWidget *widget);

    // The last key pressed that reached a window of ours: its X time (0
    // before any) and its key code.
    ulong lastKeyPressTime() const { return m_lastKeyPressTime; }
    quint32 lastKeyPressCode() const { return m_lastKeyPressCode; }

protected:
    // Key equivalents typed in a window without menus of its own (a panel)
    // that nothing there took go to the main window's menu bar.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Application();
    ~Application() override;
    void focusWindowChanged();
    void windowDestroyed(QObject *window);
    QWidget *focusWidgetOf(QWidget *window) const;
    void appendChain(QList<Responder *> &chain, QWidget *window) const;

    struct WindowEntry {
        ResponderPointer responder;
        bool documentWindow = true;
    };
    QHash<QWidget *, WindowEntry> m_windows;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_focusOverride;
    ResponderPointer m_documentController;
    ResponderPointer m_delegate;
    QList<ResponderPointer> m_kitResponders;
    QList<std::pair<int, std::function<void()>>> m_hooks;
    int m_nextHookId = 1;
    std::function<void(const Exception &)> m_exceptionHandler;
    bool isRepeatOfKeyPressedInAClosedWindow(QWidget *receiver, QKeyEvent *key);
    // The window the held key was pressed in, and that key; the last release.
    QPointer<QWidget> m_keyPressWindow;
    int m_pressedKey = 0;
    int m_releasedKey = 0;
    quint64 m_releaseTime = 0;
    bool redirectToExpectedKeyWindow(QWidget *receiver, QEvent *event);
    bool performMenuShortcutIn(QWidget *window, const QKeyEvent *key);
    bool isAnsweredPanelWindow(const QWidget *window) const;
    bool holdTypedAheadKey(QWidget *receiver, QKeyEvent *key);
    void sendHeldKeys();
    QList<QPointer<QWidget>> m_answeredWindows;
    std::vector<std::unique_ptr<QKeyEvent>> m_heldKeys;
    QPointer<QWidget> m_typeaheadWindow;
    bool m_holdingKeys = false;
    QPointer<QWidget> m_expectedKeyWindow;
    qint64 m_expectedSince = 0;
    // A window ordered front by a menu command typed ahead (Ctrl+N straight
    // after an answer) keeps the keys, and gets the focus back from another
    // of our windows, until no focus change came for a while (or a click).
    void keepKeyWindowUntilFocusSettles(QWidget *window);
    void stopKeepingKeyWindow();
    void focusQuietFor();
    static constexpr int KeyWindowSettleMs = 1000;
    static constexpr int MaxKeyWindowRetries = 5;
    QPointer<QWidget> m_keptKeyWindow;
    QTimer *m_settleTimer = nullptr;
    int m_settleRetries = 0;
    ulong m_lastKeyPressTime = 0;
    quint32 m_lastKeyPressCode = 0;
    bool m_showingBehind = false;
};

} // namespace platform
