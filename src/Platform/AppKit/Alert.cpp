#include "Platform/AppKit/Alert.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/XConnection.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcutEvent>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>
#include <utility>

namespace platform {

namespace {
Alert::Driver &driver()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static Alert::Driver &d = *new Alert::Driver;
    return d;
}

const char *const ReturnProperty = "corvelAlertReturn";

// A box that stays on screen once answered, until it is released.
class HoldingMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool answered = false;
    // A window is on its way to take the focus from it.
    bool replaced = false;
    // A window ordered front after the answer keeps the focus.
    bool yieldsFocus = false;
    QPointer<QWidget> yieldsTo;
};

// Calls back once, when the window it watches is first exposed (or when fired).
class ExposeWatcher : public QObject {
public:
    ExposeWatcher(QObject *parent, std::function<void()> then) : QObject(parent), m_then(std::move(then)) {}
    void fire()
    {
        if (auto then = std::exchange(m_then, nullptr))
            then();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // At once, not on a later pass: keys already queued behind this event
        // for the window would otherwise still meet the box's modality.
        if ((event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
            || event->type() == QEvent::FocusIn)
            fire();
        return false;
    }

private:
    std::function<void()> m_then;
};

QPointer<HoldingMessageBox> &answeredAlert()
{
    static QPointer<HoldingMessageBox> &held = *new QPointer<HoldingMessageBox>;
    return held;
}

// A window manager gives a modal window of the application the focus asked
// for by any other window of ours (openbox does), so the answered box would
// keep it until it goes, and then X leaves the focus to the pointer for a
// moment: a key typed then reaches no window. No longer modal for the window
// manager, the box lets the next window take the focus while still up.
void dropModalState(QWidget *box)
{
    xcb_connection_t *c = xConnection();
    QWindow *window = box->windowHandle();
    if (!c || !window || !window->handle())
        return;
    const auto id = xcb_window_t(window->winId());
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr);
    if (!tree)
        return;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = internAtom(c, "_NET_WM_STATE");
    message.data.data32[0] = 0; // remove
    message.data.data32[1] = internAtom(c, "_NET_WM_STATE_MODAL");
    message.data.data32[3] = 1; // asked by the application
    xcb_send_event(c, false, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    std::free(tree);
    xcb_flush(c);
}

// The box answered and taken down, until it is deleted.
QPointer<HoldingMessageBox> &releasedAlert()
{
    static QPointer<HoldingMessageBox> &released = *new QPointer<HoldingMessageBox>;
    return released;
}

bool isWindowOf(QWidget *box, xcb_window_t id)
{
    QWindow *window = box ? box->windowHandle() : nullptr;
    return window && window->handle() && xcb_window_t(window->winId()) == id;
}

// The answered box goes once the window manager has given another window of
// ours the X focus, read before Qt reads it: a window the box still blocks
// would hand that focus straight back to the box.
class AnsweredAlertFocusFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const int kind = event->response_type & 0x7f;
        HoldingMessageBox *box = answeredAlert();
        if (kind == XCB_CLIENT_MESSAGE)
            return isStaleActivation(box, static_cast<const xcb_client_message_event_t *>(message));
        if (kind != XCB_FOCUS_IN || !box)
            return false;
        const auto *focus = static_cast<const xcb_focus_in_event_t *>(message);
        // The pointer's window, or no window: the focus is nowhere yet.
        if (focus->detail == XCB_NOTIFY_DETAIL_POINTER || focus->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT
            || focus->detail == XCB_NOTIFY_DETAIL_NONE || focus->mode == XCB_NOTIFY_MODE_GRAB
            || focus->mode == XCB_NOTIFY_MODE_UNGRAB || isWindowOf(box, focus->event))
            return false;
        Alert::releaseAnsweredAlert();
        return false;
    }

private:
    // Qt reads our own activation requests, which reach the root window, as
    // the focus come: one for another window while the box is up asks for
    // the box instead (it blocks that window), and one for the box, read once
    // the box went, made the hidden box the focus window, taking every key
    // after it. Only the window manager's focus counts until the box is gone.
    bool isStaleActivation(HoldingMessageBox *box, const xcb_client_message_event_t *message)
    {
        if (message->format != 32)
            return false;
        if (!m_activeWindow)
            m_activeWindow = internAtom(xConnection(), "_NET_ACTIVE_WINDOW");
        if (!m_protocols)
            m_protocols = internAtom(xConnection(), "WM_PROTOCOLS");
        if (!m_takeFocus)
            m_takeFocus = internAtom(xConnection(), "WM_TAKE_FOCUS");
        const bool activation = message->type == m_activeWindow;
        const bool takeFocus = message->type == m_protocols && message->data.data32[0] == m_takeFocus;
        if (!activation && !takeFocus)
            return false;
        if (isWindowOf(box, message->window) || isWindowOf(releasedAlert(), message->window))
            return activation;
        return box != nullptr;
    }

    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_takeFocus = XCB_ATOM_NONE;
};

void watchFocusLeavingAnsweredAlert()
{
    static AnsweredAlertFocusFilter *filter = nullptr;
    if (filter || !xConnection())
        return;
    filter = new AnsweredAlertFocusFilter;
    QCoreApplication::instance()->installNativeEventFilter(filter);
}

// A button's Alt+letter answers at once. Qt animates the click first, for a
// tenth of a second in which a key typed next (a space on the focused button,
// Return on the default one) answered the alert otherwise: Alt+D and a quick
// space turned "Don't Save" into "Save".
class ImmediateMnemonic : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent *>(event)->isAmbiguous())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        return true;
    }
};

// Keys typed on after the command that asks (Ctrl+W, then the next words at
// once) were meant for where the caret was: they reached the question as it
// came up, where a space or a button's letter answered it ("Save"), or the
// window it blocks, where Qt drops them. Until the question is on screen and
// the typing has paused, every key goes on to the widget that had the keys
// when it was asked; the pause is when the person sees it, and from then on
// keys are the question's.
//
// X sends keys to the window that has its focus: until the window manager
// gives it to the question, that is the window the question blocks. Those,
// and the ones Qt had read but not delivered when the question was asked,
// are taken here before Qt drops them, and sent again to the question once it
// has the focus, in order, where the filter below passes them on.
class QuestionKeys : public QAbstractNativeEventFilter {
public:
    static QuestionKeys &shared()
    {
        static QuestionKeys &keys = *new QuestionKeys;
        return keys;
    }

    void install()
    {
        if (m_installed || !xConnection())
            return;
        m_installed = true;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // A question that takes the keys typed on past it until 'seen' says it was seen.
    void begin(QWidget *box, QWidget *blocked, std::function<bool()> seen)
    {
        end();
        if (!m_installed || !box || !blocked || !blocked->windowHandle())
            return;
        m_box = box;
        m_blocked = xcb_window_t(blocked->windowHandle()->winId());
        m_seen = std::move(seen);
        // What X sent after the key that asked, read by Qt but not yet delivered:
        // dropped once the question shows, so kept from then on (questionShown).
        const ulong time = Application::shared() ? Application::shared()->lastKeyPressTime() : 0;
        const quint32 code = Application::shared() ? Application::shared()->lastKeyPressCode() : 0;
        auto asked = std::find_if(m_recent.rbegin(), m_recent.rend(), [&](const xcb_key_press_event_t &key) {
            return (key.response_type & 0x7f) == XCB_KEY_PRESS && key.time == time && key.detail == code;
        });
        if (asked == m_recent.rend())
            return;
        QSet<xcb_keycode_t> pressed;
        for (auto key = asked.base(); key != m_recent.end(); ++key) {
            if (key->event != m_blocked)
                continue;
            // A release whose press was delivered stays delivered.
            const bool press = (key->response_type & 0x7f) == XCB_KEY_PRESS;
            if (press)
                pressed.insert(key->detail);
            else if (!pressed.remove(key->detail))
                continue;
            m_undelivered.push_back(*key);
        }
    }

    // The question is up and blocks the window: Qt drops what it had not delivered.
    void questionShown(QWidget *box)
    {
        if (box != m_box)
            return;
        m_held.insert(m_held.begin(), m_undelivered.begin(), m_undelivered.end());
        m_undelivered.clear();
        m_shown = true;
    }

    void end()
    {
        if (!m_box && m_held.empty())
            return;
        // Kept keys the question never took go where they were going.
        if (!m_held.empty() && m_blocked)
            send(m_blocked);
        m_box = nullptr;
        m_blocked = 0;
        m_undelivered.clear();
        m_shown = false;
        m_focused = false;
        m_inFlight = 0;
        m_seen = nullptr;
    }

    // Qt made the question its focus window: a focus X reported in a way not
    // read below still lets the kept keys go to it.
    void questionActivated(QWidget *box)
    {
        if (box != m_box || m_focused)
            return;
        m_focused = true;
        send(boxWindow());
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const int kind = event->response_type & 0x7f;
        if (kind == XCB_FOCUS_IN) {
            const auto *focus = static_cast<const xcb_focus_in_event_t *>(message);
            if (m_box && !m_focused && isWindowOf(m_box, focus->event) && focus->detail != XCB_NOTIFY_DETAIL_POINTER
                && focus->detail != XCB_NOTIFY_DETAIL_POINTER_ROOT && focus->detail != XCB_NOTIFY_DETAIL_NONE) {
                m_focused = true;
                // Behind this focus: Qt gives them to the question.
                send(boxWindow());
            }
            return false;
        }
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        auto *key = static_cast<xcb_key_press_event_t *>(message);
        if (event->response_type & 0x80) {
            if (m_inFlight > 0 && key->event == boxWindow())
                --m_inFlight;
            return false;
        }
        m_recent.push_back(*key);
        if (m_recent.size() > 64)
            m_recent.pop_front();
        if (!m_box)
            return false;
        // Only a question on screen blocks the window; before, the keys are the window's.
        const bool toBlocked = m_shown && key->event == m_blocked && m_seen && !m_seen();
        // Keys for the question itself wait behind those sent on before them.
        const bool behindKept = key->event == boxWindow() && (!m_held.empty() || m_inFlight > 0);
        if (!toBlocked && !behindKept)
            return false;
        m_held.push_back(*key);
        if (m_focused)
            send(boxWindow());
        return true;
    }

private:
    xcb_window_t boxWindow() const
    {
        QWindow *window = m_box ? m_box->windowHandle() : nullptr;
        return window && window->handle() ? xcb_window_t(window->winId()) : 0;
    }

    void send(xcb_window_t to)
    {
        xcb_connection_t *c = xConnection();
        if (!c || !to) {
            m_held.clear();
            return;
        }
        for (xcb_key_press_event_t key : m_held) {
            key.event = to;
            key.child = XCB_NONE;
            xcb_send_event(c, false, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&key));
            if (to == boxWindow())
                ++m_inFlight;
        }
        m_held.clear();
        xcb_flush(c);
    }

    bool m_installed = false;
    bool m_shown = false;
    QPointer<QWidget> m_box;
    xcb_window_t m_blocked = 0;
    bool m_focused = false;
    int m_inFlight = 0;
    std::function<bool()> m_seen;
    std::deque<xcb_key_press_event_t> m_recent;
    std::vector<xcb_key_press_event_t> m_undelivered;
    std::vector<xcb_key_press_event_t> m_held;
};

class KeysTypedOnPastQuestion : public QObject {
public:
    static constexpr ulong SeenAfterPauseMs = 500;

    KeysTypedOnPastQuestion(QMessageBox *box, QWidget *aimed)
        : QObject(box), m_box(box), m_aimed(aimed),
          m_lastPress(Application::shared() ? Application::shared()->lastKeyPressTime() : 0)
    {
        QCoreApplication::instance()->installEventFilter(this);
        QPointer<KeysTypedOnPastQuestion> self(this);
        QuestionKeys::shared().begin(box, aimed->window(), [self] { return !self || self->m_seen; });
    }

    ~KeysTypedOnPastQuestion() override { QuestionKeys::shared().end(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Hide && watched == m_box)
            QuestionKeys::shared().end();
        if (type == QEvent::WindowActivate && watched == m_box)
            QuestionKeys::shared().questionActivated(m_box);
        if (type == QEvent::Show && watched == m_box && m_box->windowModality() != Qt::NonModal)
            QuestionKeys::shared().questionShown(m_box);
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_box)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (type == QEvent::KeyRelease) {
            // A release goes where its press went.
            if (!m_passedOn.remove(key->nativeScanCode()))
                return false;
            passOn(key);
            return true;
        }
        if (!passesOn(key))
            return false;
        if (type == QEvent::ShortcutOverride) {
            // Taken here, so no button's letter answers; the press follows.
            key->accept();
            return true;
        }
        m_passedOn.insert(key->nativeScanCode());
        passOn(key);
        return true;
    }

private:
    // Whether the press is one typed before the question could be seen.
    // Asked for the override and again for the press of the same key.
    bool passesOn(const QKeyEvent *key)
    {
        const ulong time = key->timestamp();
        // Keys without an X time are sent by the program, not typed.
        if (m_seen || time == 0)
            return false;
        if (time != m_decidedTime) {
            m_decidedTime = time;
            QWindow *window = m_box->windowHandle();
            const bool shown = window && window->isExposed() && m_box->isActiveWindow();
            // X times: a key read late under load still counts from when it was typed.
            const bool paused = long(time - m_lastPress) >= long(SeenAfterPauseMs);
            if (long(time - m_lastPress) > 0)
                m_lastPress = time;
            m_seen = shown && paused;
        }
        return !m_seen && target();
    }

    QWidget *target() const
    {
        QWidget *aimed = m_aimed;
        if (!aimed || !aimed->isVisible())
            return nullptr;
        // The widget that had the keys, or what has them now in its window.
        if (QWidget *focus = aimed->window()->focusWidget(); focus && focus != aimed && !aimed->hasFocus())
            return focus;
        return aimed;
    }

    void passOn(const QKeyEvent *key)
    {
        QWidget *to = target();
        if (!to)
            return;
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
        copy.setTimestamp(key->timestamp());
        QCoreApplication::sendEvent(to, &copy);
    }

    QMessageBox *m_box;
    QPointer<QWidget> m_aimed;
    ulong m_lastPress;
    ulong m_decidedTime = 0;
    bool m_seen = false;
    QSet<quint32> m_passedOn;
};

// The widest a line of an alert's text grows before the next word starts a new line.
constexpr int AlertLineWidth = 400;
// The icon beside an alert's text, with its margins.
constexpr int AlertIconColumn = 90;

// Line breaks at spaces only: Qt's own wrapping also breaks after a hyphen or
// a slash, which cuts a file name ("v01-all-|types.cv3") or an address in two.
QString wrappedAtSpaces(const QString &text, const QFontMetrics &metrics, int width, int *widest)
{
    QStringList lines;
    for (const QString &paragraph : text.split(u'\n')) {
        QString line;
        for (const QString &word : paragraph.split(u' ')) {
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    for (const QString &line : std::as_const(lines))
        *widest = std::max(*widest, metrics.horizontalAdvance(line));
    return lines.join(u'\n');
}

// Each button answers Alt and a letter of its own: the first free initial of
// its words, else its first free letter ("Save", "Don't Save", "Cancel").
QStringList withMnemonics(const QStringList &titles)
{
    QString taken;
    QStringList marked;
    for (const QString &title : titles) {
        if (title.isEmpty() || title.contains(u'&')) {
            marked << title;
            continue;
        }
        QList<qsizetype> order;
        for (qsizetype i = 0; i < title.size(); ++i)
            if (i == 0 || title.at(i - 1) == u' ')
                order << i;
        for (qsizetype i = 0; i < title.size(); ++i)
            if (!order.contains(i))
                order << i;
        QString result = title;
        for (qsizetype i : std::as_const(order)) {
            const QChar letter = title.at(i).toLower();
            if (letter.isLetterOrNumber() && !taken.contains(letter)) {
                taken += letter;
                result.insert(i, u'&');
                break;
            }
        }
        marked << result;
    }
    return marked;
}
} // namespace

int titleBarWidth(const QString &title)
{
    // Window managers draw titles bold and often larger than the
    // application's text, beside an icon and three buttons.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    return QFontMetrics(font).horizontalAdvance(title) + 140;
}

Alert::Alert(const QString &title, const QString &message, const QString &defaultButton,
             const QString &alternateButton, const QString &otherButton)
    : m_title(title), m_message(message), m_default(defaultButton), m_alternate(alternateButton), m_other(otherButton)
{
    // An alert always has a button to leave it by.
    if (m_default.isEmpty())
        m_default = QCoreApplication::translate("Alert", "OK");
}

QString Alert::windowTitle() const
{
    if (!m_windowTitle.isEmpty())
        return m_windowTitle;
    return QCoreApplication::applicationName();
}

QMessageBox *Alert::createMessageBox(QWidget *parent) const
{
    // The widget the keys were going to as the question was asked, before the box can take them.
    QWidget *aimed = QApplication::focusWidget();
    auto *box = m_keepsKeysForNextWindow ? new HoldingMessageBox(parent) : new QMessageBox(parent);
    // A launch's questions come before any window the keys could be meant for.
    if (aimed && !m_keepsKeysForNextWindow && !qobject_cast<QMessageBox *>(aimed->window()))
        new KeysTypedOnPastQuestion(box, aimed);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(windowTitle());
    const QRect screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const int lineWidth = std::min(AlertLineWidth, screen.width() / 2);
    int widest = titleBarWidth(box->windowTitle()) - AlertIconColumn;
    const QFontMetrics metrics = box->fontMetrics();
    if (m_title.isEmpty()) {
        box->setText(wrappedAtSpaces(m_message, metrics, lineWidth, &widest));
    } else {
        box->setText(wrappedAtSpaces(m_title, metrics, lineWidth, &widest));
        box->setInformativeText(wrappedAtSpaces(m_message, metrics, lineWidth, &widest));
    }
    // QMessageBox wraps again at its own width; its labels at least as wide
    // as the longest line (and the window's title) keep the lines as they are.
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->objectName() != QLatin1String("qt_msgbox_label")
            && label->objectName() != QLatin1String("qt_msgbox_informativelabel"))
            continue;
        // Measured in the label's own font and in fractions, as it lays out.
        const QFontMetricsF exact(label->font());
        for (const QString &line : label->text().split(u'\n'))
            widest = std::max(widest, int(std::ceil(exact.horizontalAdvance(line))) + 1);
    }
    widest = std::min(widest, screen.width() - AlertIconColumn - 40);
    for (QLabel *label : box->findChildren<QLabel *>())
        if (label->objectName() == QLatin1String("qt_msgbox_label")
            || label->objectName() == QLatin1String("qt_msgbox_informativelabel"))
            label->setMinimumWidth(widest);
    switch (m_style) {
    case InformationalStyle:
        box->setIcon(QMessageBox::Information);
        break;
    case CriticalStyle:
        box->setIcon(QMessageBox::Critical);
        break;
    default:
        box->setIcon(QMessageBox::Warning);
        break;
    }
    // Qt leaves the icon a nameless image, which a reader says as just "image": it says what kind of
    // message this is, as the drawn icon does.
    for (QLabel *label : box->findChildren<QLabel *>())
        if (!label->pixmap().isNull())
            label->setAccessibleName(m_style == InformationalStyle ? QCoreApplication::translate("Alert", "Information")
                                     : m_style == CriticalStyle    ? QCoreApplication::translate("Alert", "Error")
                                                                   : QCoreApplication::translate("Alert", "Warning"));
    // Action roles keep the order buttons are added in, whatever the desktop's layout.
    const QString cancel = QCoreApplication::translate("Alert", "Cancel");
    QPushButton *escape = nullptr;
    int buttons = 0;
    // The default button picks its letter first.
    const QStringList shown = withMnemonics({m_default, m_alternate, m_other});
    auto *mnemonics = new ImmediateMnemonic(box);
    auto add = [&](const QString &title, int code) {
        if (title.isEmpty())
            return static_cast<QPushButton *>(nullptr);
        const QString &text = shown.at(code == DefaultReturn ? 0 : code == AlternateReturn ? 1 : 2);
        QPushButton *button = box->addButton(text, QMessageBox::ActionRole);
        button->setProperty(ReturnProperty, code);
        // Return answers the default button only: a button that merely has
        // the focus (after Tab, or when the window is activated before it
        // has chosen one) must not take Return for "Delete" or "Don't Save".
        button->setAutoDefault(false);
        button->installEventFilter(mnemonics);
        if (title == cancel)
            escape = button;
        ++buttons;
        return button;
    };
    add(m_other, OtherReturn);
    add(m_alternate, AlternateReturn);
    QPushButton *defaultButton = add(m_default, DefaultReturn);
    box->setDefaultButton(defaultButton);
    if (!escape && buttons == 1)
        escape = defaultButton;
    if (escape)
        box->setEscapeButton(escape);
    return box;
}

int Alert::returnCodeOfButton(QMessageBox *box)
{
    QAbstractButton *clicked = box ? box->clickedButton() : nullptr;
    if (!clicked)
        return DefaultReturn;
    return clicked->property(ReturnProperty).toInt();
}

int Alert::runModal(QWidget *parent) const
{
    releaseAnsweredAlert();
    if (driver()) {
        if (const auto answer = driver()(*this))
            return *answer;
    }
    QMessageBox *box = createMessageBox(parent);
    box->setWindowModality(Qt::ApplicationModal);
    // A window shown just before (a reopened document) must not keep the
    // keys the alert is waiting for.
    QTimer::singleShot(0, box, [box] {
        box->raise();
        box->activateWindow();
        if (QPushButton *button = box->defaultButton())
            button->setFocus(Qt::ActiveWindowFocusReason);
    });
    auto *holding = dynamic_cast<HoldingMessageBox *>(box);
    if (!holding) {
        box->exec();
        const int code = returnCodeOfButton(box);
        delete box;
        return code;
    }
    // exec() would take the box off the screen with the answer, and the X
    // focus with it: keys typed before the next window is up would reach
    // no window at all. The buttons answer here instead of closing the box.
    QPointer<QMessageBox> guard(box);
    QEventLoop loop;
    int code = DefaultReturn;
    if (auto *buttons = box->findChild<QDialogButtonBox *>()) {
        QObject::disconnect(buttons, nullptr, box, nullptr);
        QObject::connect(buttons, &QDialogButtonBox::clicked, &loop, [&](QAbstractButton *button) {
            code = button->property(ReturnProperty).toInt();
            holding->answered = true;
            // Keys read in the same pass as the answer come before any window
            // it opens: held, they go there once it is up.
            Application::shared()->holdKeysTypedAfterAnswer({holding});
            loop.quit();
        });
    }
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    loop.exec(QEventLoop::DialogExec);
    // The caller acts on the answer first (opens the backup's window).
    QTimer::singleShot(0, Application::shared(), [] { Application::shared()->releaseTypedAheadKeys(); });
    if (!guard)
        return code;
    if (!holding->answered || !holding->isVisible()) {
        code = holding->answered ? code : returnCodeOfButton(box);
        delete box;
        return code;
    }
    answeredAlert() = holding;
    watchFocusLeavingAnsweredAlert();
    dropModalState(holding);
    // Whatever the answer leads to, once the event loop goes on with no new window, nothing waits for one.
    QTimer::singleShot(0, holding, [holding] {
        if (!holding->replaced)
            releaseAnsweredAlert();
    });
    return code;
}

void Alert::releaseAnsweredAlertOnceShown(QWidget *window)
{
    HoldingMessageBox *box = answeredAlert();
    QWindow *shown = window ? window->windowHandle() : nullptr;
    if (!box || !shown || box->replaced)
        return;
    // The box goes when the window manager gives one of our windows the focus
    // (the filter above). The new window asks for it again once on screen, as
    // a window manager may map it without, and after a second the box goes anyway.
    box->replaced = true;
    auto *watcher = new ExposeWatcher(box, [box, target = QPointer<QWidget>(window)] {
        if (answeredAlert() != box)
            return;
        QWidget *next = box->yieldsFocus ? box->yieldsTo.data() : target.data();
        if (next && next->isVisible()) {
            next->raise();
            next->activateWindow();
        }
        if (!xConnection())
            releaseAnsweredAlert();
    });
    shown->installEventFilter(watcher);
    if (shown->isExposed())
        QTimer::singleShot(0, watcher, [watcher] { watcher->fire(); });
    QTimer::singleShot(1000, box, [box] {
        if (answeredAlert() == box)
            releaseAnsweredAlert();
    });
}

void Alert::releaseAnsweredAlert()
{
    HoldingMessageBox *box = std::exchange(answeredAlert(), nullptr);
    if (!box)
        return;
    releasedAlert() = box;
    box->hide();
    // Not at once: the keys it took meanwhile wait in the queue, and go with
    // the window they were sent to.
    QTimer::singleShot(1000, box, [box] { box->deleteLater(); });
}

void Alert::answeredAlertYieldsFocus(QWidget *to)
{
    if (HoldingMessageBox *box = answeredAlert()) {
        box->yieldsFocus = true;
        box->yieldsTo = to;
    }
}

void Alert::dropWindowManagerModality(QWidget *window) { dropModalState(window); }

bool Alert::isAnsweredAlert(const QWidget *window)
{
    const auto *box = dynamic_cast<const HoldingMessageBox *>(window);
    return box && box->answered;
}

void Alert::watchKeysTypedBeforeQuestions() { QuestionKeys::shared().install(); }

QMessageBox *Alert::beginSheetModalForWindow(QWidget *window, std::function<void(int)> completion) const
{
    releaseAnsweredAlert();
    if (driver()) {
        if (const auto answer = driver()(*this)) {
            // As from the user: after the caller has gone on.
            QTimer::singleShot(0, QCoreApplication::instance(), [completion, code = *answer] {
                if (completion)
                    completion(code);
            });
            return nullptr;
        }
    }
    QMessageBox *box = createMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, box, [box, completion] {
        if (completion)
            completion(returnCodeOfButton(box));
    });
    box->open();
    return box;
}

Alert::Driver Alert::setDriver(Driver d)
{
    std::swap(driver(), d);
    return d;
}

void beginSheet(QDialog *dialog, QWidget *window, std::function<void(int)> completion)
{
    if (window && dialog->parentWidget() != window)
        dialog->setParent(window, dialog->windowFlags() | Qt::Dialog);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(dialog, &QDialog::finished, dialog, [connection, completion](int result) {
        QObject::disconnect(*connection);
        if (completion)
            completion(result);
    });
    dialog->open();
}

} // namespace platform

