#include "Platform/AppKit/Panel.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/XConnection.h"

#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QCompleter>
#include <QGuiApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace platform {

namespace {

QStringList &packageExtensionList()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QStringList &list = *new QStringList;
    return list;
}

Panel::Driver &driver()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static Panel::Driver &d = *new Panel::Driver;
    return d;
}

Panel::WhileListing g_whileListing = nullptr;

// The model asks the provider about every file it lists, on its gathering
// thread and then again on the main thread, which types each by its contents.
void whileListing()
{
    if (g_whileListing && QThread::currentThread() == QCoreApplication::instance()->thread())
        g_whileListing();
}

// Packages look like the files they stand for.
class PackageIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo &info) const override
    {
        whileListing();
        if (info.isDir() && packageExtensionList().contains(info.suffix(), Qt::CaseInsensitive))
            return QFileIconProvider::icon(QFileIconProvider::File);
        return QFileIconProvider::icon(info);
    }
    using QFileIconProvider::icon;
    QString type(const QFileInfo &info) const override
    {
        whileListing();
        if (info.isDir() && packageExtensionList().contains(info.suffix(), Qt::CaseInsensitive))
            return QCoreApplication::translate("Panel", "Document");
        return QFileIconProvider::type(info);
    }
};

// One for the process: a dialog's model keeps using its provider until the
// model itself is gone, after the dialog.
PackageIconProvider *packageIconProvider()
{
    static auto *provider = new PackageIconProvider;
    return provider;
}

QPointer<Panel> &keptPanel()
{
    static QPointer<Panel> &kept = *new QPointer<Panel>;
    return kept;
}

// The last panel let go after being kept, until it is deleted.
QPointer<Panel> &releasedPanel()
{
    static QPointer<Panel> &released = *new QPointer<Panel>;
    return released;
}

// No other window of ours shows: the window manager has none to give the
// focus to when the panel goes.
bool nothingElseShows(const QWidget *panel)
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    return std::none_of(windows.begin(), windows.end(), [panel](const QWidget *window) {
        return window != panel && window->isVisible() && window->windowType() != Qt::Popup
               && window->windowType() != Qt::ToolTip;
    });
}

} // namespace

// The kept panel goes once the window manager has given another window of
// ours the X focus, read before Qt reads it: Qt would hand that focus straight
// back to the modal panel.
class KeptPanelFocusFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        Panel *panel = keptPanel();
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
            return isStaleActivation(panel, static_cast<const xcb_client_message_event_t *>(message));
        if ((event->response_type & 0x7f) != XCB_FOCUS_IN || !panel)
            return false;
        const auto *focus = static_cast<const xcb_focus_in_event_t *>(message);
        // The pointer's window, or no window: the focus is nowhere yet.
        if (focus->detail == XCB_NOTIFY_DETAIL_POINTER || focus->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT
            || focus->detail == XCB_NOTIFY_DETAIL_NONE || focus->mode == XCB_NOTIFY_MODE_GRAB
            || focus->mode == XCB_NOTIFY_MODE_UNGRAB)
            return false;
        if (isWindowOf(panel, focus->event))
            return false;
        panel->releaseKept();
        return false;
    }

private:
    static bool isWindowOf(Panel *panel, xcb_window_t id)
    {
        if (!panel)
            return false;
        const QList<QWidget *> windows = panel->panelWindows();
        return std::any_of(windows.begin(), windows.end(), [id](QWidget *window) {
            return window->windowHandle() && window->windowHandle()->handle() && xcb_window_t(window->winId()) == id;
        });
    }

    // As for an answered alert: Qt reads our own activation requests and the
    // window manager's WM_TAKE_FOCUS as the focus come. One for the panel, read
    // once it went, made the hidden panel Qt's focus window, and its fields
    // took the keys after it; one for another window while it is kept asks
    // for the modal panel instead.
    bool isStaleActivation(Panel *kept, const xcb_client_message_event_t *message)
    {
        if (message->format != 32 || (!kept && !releasedPanel()))
            return false;
        if (!m_activeWindow) {
            m_activeWindow = internAtom(xConnection(), "_NET_ACTIVE_WINDOW");
            m_protocols = internAtom(xConnection(), "WM_PROTOCOLS");
            m_takeFocus = internAtom(xConnection(), "WM_TAKE_FOCUS");
        }
        const bool activation = message->type == m_activeWindow;
        const bool takeFocus = message->type == m_protocols && message->data.data32[0] == m_takeFocus;
        if (!activation && !takeFocus)
            return false;
        if (isWindowOf(releasedPanel(), message->window))
            return true;
        if (isWindowOf(kept, message->window))
            return activation;
        return kept != nullptr;
    }

    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_takeFocus = XCB_ATOM_NONE;

public:
    static void install()
    {
        static KeptPanelFocusFilter *filter = nullptr;
        if (!filter) {
            filter = new KeptPanelFocusFilter;
            QCoreApplication::instance()->installNativeEventFilter(filter);
        }
    }
};

namespace {

// Deletes the panel once every window it watches has been taken off the
// screen by the window system (or is gone). The window system sends keys to a
// window until then, and those already sent are read, in order, before the
// news that it is off the screen.
class CloseWatcher : public QObject {
public:
    CloseWatcher(Panel *panel, const QList<QWindow *> &windows) : QObject(panel), m_panel(panel)
    {
        for (QWindow *window : windows) {
            m_windows.append(window);
            window->installEventFilter(this);
        }
        // Never waits for ever: a window system that does not say so leaves the
        // panel to go a few seconds after the event loop goes on.
        QTimer::singleShot(0, this, [this] { QTimer::singleShot(5000, this, [this] { m_panel->deleteLater(); }); });
        check();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Expose)
            check();
        return false;
    }

private:
    void check()
    {
        for (const QPointer<QWindow> &window : m_windows) {
            if (window && window->isExposed())
                return;
        }
        for (const QPointer<QWindow> &window : m_windows) {
            if (window)
                window->removeEventFilter(this);
        }
        m_windows.clear();
        m_panel->deleteLater();
    }

    Panel *m_panel;
    QList<QPointer<QWindow>> m_windows;
};

} // namespace

Panel::Panel(QWidget *parent)
    : QFileDialog(parent)
{
    // Qt's widget dialog everywhere, so packages behave alike on every desktop.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setIconProvider(packageIconProvider());
    connect(this, &QFileDialog::directoryEntered, this, &Panel::directoryWasEntered);
    // Not every way into a folder says so (typed paths, setDirectory); the
    // model's root does follow each one.
    if (auto *model = findChild<QFileSystemModel *>())
        connect(model, &QFileSystemModel::rootPathChanged, this, &Panel::directoryWasEntered);
    // Qt's own pop-ups have their labels beside them but not as buddies:
    // a screen reader would say only the value.
    for (const auto &[label, popUp] : {std::pair{"lookInLabel", "lookInCombo"}, std::pair{"fileTypeLabel", "fileTypeCombo"}})
        if (auto *title = findChild<QLabel *>(QLatin1String(label)))
            if (auto *widget = findChild<QWidget *>(QLatin1String(popUp)))
                title->setBuddy(widget);
}

Panel::~Panel() = default;

void Panel::setWhileListing(WhileListing call)
{
    g_whileListing = call;
}

void Panel::setPackageExtensions(const QStringList &extensions)
{
    packageExtensionList() = extensions;
}

QStringList Panel::packageExtensions()
{
    return packageExtensionList();
}

bool Panel::isPackagePath(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.suffix().isEmpty() && packageExtensionList().contains(info.suffix(), Qt::CaseInsensitive);
}

QString Panel::directoryPath() const
{
    return directory().absolutePath();
}

void Panel::setDirectoryPath(const QString &path)
{
    setDirectory(path);
}

void Panel::directoryWasEntered(const QString &path)
{
    if (m_redirecting || !isPackagePath(path))
        return;
    // Step back out after the dialog has finished entering it.
    QPointer<Panel> self(this);
    QTimer::singleShot(0, this, [self, path] {
        if (!self)
            return;
        self->m_redirecting = true;
        self->setDirectory(QFileInfo(path).absolutePath());
        self->m_redirecting = false;
        self->packageEntered(QFileInfo(path).absoluteFilePath());
    });
}

void Panel::accept()
{
    if (const std::optional<QStringList> chosen = acceptedFilenames())
        finishWith(*chosen);
}

void Panel::finishWith(const QStringList &filenames)
{
    m_filenames = filenames;
    done(QDialog::Accepted);
}

QList<QWidget *> Panel::panelWindows()
{
    // Its own, and the pop-ups of its fields (a name field's completions
    // hold the keyboard while they show).
    QList<QWidget *> windows{this};
    for (QCompleter *completer : findChildren<QCompleter *>()) {
        if (completer->completionMode() == QCompleter::PopupCompletion && completer->popup()->isWindow())
            windows.append(completer->popup());
    }
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->isWindow() && !windows.contains(widget))
            windows.append(widget);
    }
    return windows;
}

void Panel::done(int result)
{
    // Answered already: a click on the kept panel is no second answer.
    if (m_keptAfterAnswer)
        return;
    // As the dialog's own ending, less the close. Hiding ends a modal run.
    const QPointer<Panel> self(this);
    setResult(result);
    const QList<QWidget *> windows = panelWindows();
    if (m_running)
        Application::shared()->holdKeysTypedAfterAnswer(windows);
    for (QWidget *window : windows) {
        if (window != this)
            window->hide();
    }
    if (m_keepingLoop) {
        m_keptAfterAnswer = true;
        keptPanel() = this;
        KeptPanelFocusFilter::install();
        Alert::dropWindowManagerModality(this);
        std::exchange(m_keepingLoop, nullptr)->quit();
    } else {
        hide();
    }
    if (!self)
        return;
    if (result == QDialog::Accepted)
        emit accepted();
    else if (result == QDialog::Rejected)
        emit rejected();
    if (self)
        emit finished(result);
}

bool Panel::takeAnswer(const Answer &answer)
{
    m_filenames = answer.filenames;
    return true;
}

Panel::Driver Panel::setDriver(Driver d)
{
    std::swap(driver(), d);
    return d;
}

std::optional<int> Panel::answerFromDriver()
{
    if (!driver())
        return std::nullopt;
    const std::optional<Answer> answer = driver()(*this);
    if (!answer)
        return std::nullopt;
    m_filenames.clear();
    if (answer->code != OKButton || !takeAnswer(*answer)) {
        m_filenames.clear();
        return CancelButton;
    }
    return OKButton;
}

void Panel::deleteOnceClosed()
{
    if (m_keptAfterAnswer) {
        m_deleteWhenReleased = true;
        return;
    }
    const QList<QWidget *> widgets = panelWindows();
    QList<QWindow *> windows;
    for (QWidget *widget : widgets) {
        if (widget->windowHandle() && widget->windowHandle()->isExposed())
            windows.append(widget->windowHandle());
    }
    for (QWidget *widget : widgets) {
        if (widget != this)
            widget->hide();
    }
    hide();
    new CloseWatcher(this, windows);
}

void Panel::releaseKept()
{
    if (keptPanel() == this)
        keptPanel() = nullptr;
    if (!std::exchange(m_keptAfterAnswer, false))
        return;
    releasedPanel() = this;
    if (m_deleteWhenReleased)
        deleteOnceClosed();
    else
        hide();
}

void Panel::hideEvent(QHideEvent *event)
{
    QFileDialog::hideEvent(event);
    // Taken down by other means than an answer, as exec() ends then.
    if (m_keepingLoop)
        std::exchange(m_keepingLoop, nullptr)->quit();
}

bool Panel::isKeptAfterAnswer(const QWidget *window)
{
    const auto *panel = qobject_cast<const Panel *>(window);
    return panel && panel->m_keptAfterAnswer;
}

int Panel::runModal()
{
    m_filenames.clear();
    if (const std::optional<int> code = answerFromDriver())
        return *code;
    setWindowModality(Qt::ApplicationModal);
    m_running = true;
    // Run again, it takes activations as any window does.
    if (releasedPanel() == this)
        releasedPanel() = nullptr;
    int code = CancelButton;
    if (nothingElseShows(this)) {
        // Nothing of ours behind it (the Open panel at launch): taken down
        // with the answer, it left the X focus to no window until the one the
        // answer opens came up, and the keys typed meanwhile were lost. exec()
        // takes it down; this loop ends with it kept up, passing keys on.
        const QPointer<Panel> self(this);
        QEventLoop loop;
        m_keepingLoop = &loop;
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        setResult(0);
        show();
        loop.exec(QEventLoop::DialogExec);
        if (!self)
            return CancelButton;
        m_keepingLoop = nullptr;
        code = result() == QDialog::Accepted ? OKButton : CancelButton;
        // Up until the window the answer opens has the focus; at once when
        // it opened none, and after a second when the focus never comes.
        if (m_keptAfterAnswer) {
            QTimer::singleShot(0, this, [this] {
                if (nothingElseShows(this))
                    releaseKept();
                else
                    QTimer::singleShot(1000, this, [this] { releaseKept(); });
            });
        }
    } else {
        code = exec() == QDialog::Accepted ? OKButton : CancelButton;
    }
    m_running = false;
    // The caller acts on the answer first (opens the files chosen).
    QTimer::singleShot(0, Application::shared(), [] { Application::shared()->releaseTypedAheadKeys(); });
    return code;
}

void Panel::beginSheetForWindow(QWidget *window, std::function<void(int)> completion)
{
    m_filenames.clear();
    if (const std::optional<int> code = answerFromDriver()) {
        // As from the user: after the caller has gone on.
        QTimer::singleShot(0, QCoreApplication::instance(), [completion, code = *code] {
            if (completion)
                completion(code);
        });
        return;
    }
    if (window && window != parentWidget())
        setParent(window, windowFlags());
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &QDialog::finished, this, [this, completion, connection](int result) {
        disconnect(*connection);
        m_running = false;
        if (completion)
            completion(result == QDialog::Accepted ? OKButton : CancelButton);
        QTimer::singleShot(0, Application::shared(), [] { Application::shared()->releaseTypedAheadKeys(); });
    });
    m_running = true;
    open();
}

} // namespace platform
