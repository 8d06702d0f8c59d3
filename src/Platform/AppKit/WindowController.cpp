/*
 * Builds a document's window on first use, places and shows it, and decides what closing it means.
 * A filter on the window sends its events to windowEvent, which turns a user's close into
 * performClose; that asks the document, and only close() takes the window down. The m_closing flag
 * tells that final close from a user's. Frames are kept in the user defaults under the autosave
 * name, and pass through frameKeptOnScreen before they are applied. The cascade point and the
 * last-window handler are shared by all controllers.
 */
#include "Platform/AppKit/WindowController.h"

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/StartupTrace.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace platform {

// A true answer from the owner stops the event before the window handles it.
class WindowController::EventFilter : public QObject {
public:
    explicit EventFilter(WindowController *owner) : m_owner(owner) {}
    bool eventFilter(QObject *, QEvent *event) override { return m_owner->windowEvent(event); }

private:
    WindowController *m_owner;
};

namespace {
WindowController::LastWindowCloseHandler &lastWindowCloseHandler()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static WindowController::LastWindowCloseHandler &handler = *new WindowController::LastWindowCloseHandler;
    return handler;
}

// Adds up the windows of all open documents: two documents with one window each give 2, so neither
// is the last. A controller without a document never counts as one.
bool isLastDocumentWindow(WindowController *controller)
{
    size_t windows = 0;
    for (const Ref<Document> &document : DocumentController::shared()->documents())
        windows += document->windowControllers().size();
    return windows == 1 && controller->document();
}

// Qt 6.4 tells a reader nothing when a window's title or edited mark changes,
// so a reader that keeps the names it has read says the title from before an
// edit or a save. One event per change, queued: an edit changes both at once.
void announceTitleOnceChanged(QWidget *window)
{
    // The property marks a call already waiting, so a title change and an edited change in one go
    // lead to one event.
    if (!QAccessible::isActive() || window->property("corvelTitleQueued").toBool())
        return;
    window->setProperty("corvelTitleQueued", true);
    // The window is the call's context object, so Qt drops the call if the window is destroyed
    // first.
    QMetaObject::invokeMethod(
        window,
        [window] {
            window->setProperty("corvelTitleQueued", false);
            QAccessibleInterface *frame = QAccessible::queryAccessibleInterface(window);
            const QString name = frame ? frame->text(QAccessible::Name) : QString();
            if (!frame || name == window->property("corvelTitleRead").toString())
                return;
            // Recorded before the visibility test: a name taken on while hidden counts as read and
            // is not announced later.
            window->setProperty("corvelTitleRead", name);
            if (!window->isVisible())
                return;
            QAccessibleEvent named(window, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        },
        Qt::QueuedConnection);
}

QPoint &cascadePoint()
{
    static QPoint point(60, 60);
    return point;
}
} // namespace

WindowController::WindowController()
    : m_filter(std::make_unique<EventFilter>(this))
{
    addActionHandler(QStringLiteral("performClose:"), [this](QObject *s) { performClose(s); });
    addActionHandler(QStringLiteral("undo:"), [this](QObject *s) { undo(s); });
    addActionHandler(QStringLiteral("redo:"), [this](QObject *s) { redo(s); });
}

WindowController::~WindowController()
{
    if (m_window) {
        // The filter comes off first, so events sent during the window's destruction don't reach a
        // controller that is itself going.
        m_window->removeEventFilter(m_filter.get());
        delete m_window.data();
    }
}

void WindowController::setDocument(Document *document)
{
    m_document = document;
    if (m_window)
        synchronizeWindowTitleWithDocumentName();
}

// Loads the window at the first call, so even asking for it can create it. Title and edited mark
// are set after loading because setDocument and setDocumentEdited leave a window that doesn't
// exist yet alone.
QMainWindow *WindowController::window()
{
    if (!m_window) {
        windowWillLoad();
        loadWindow();
        windowDidLoad();
        synchronizeWindowTitleWithDocumentName();
        if (m_document)
            setDocumentEdited(m_document->isDocumentEdited());
    }
    return m_window;
}

void WindowController::loadWindow()
{
    m_window = new QMainWindow;
    // Qt must not delete the window on close; close() and the destructor do that.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->installEventFilter(m_filter.get());
    Application::shared()->setResponderForWindow(m_window, this, true);
}

void WindowController::showWindow(QObject *)
{
    QMainWindow *w = window();
    // Only the first showing cascades, and only without an autosave name, which would bring its
    // own place.
    if (!m_cascaded && m_shouldCascade && m_frameAutosaveName.isEmpty())
        cascade();
    // Whatever placed and sized it (a kept frame, the document's own size), it opens on a screen.
    if (!m_cascaded && !w->isVisible())
        w->setGeometry(frameKeptOnScreen(w->geometry()));
    m_cascaded = true;
    if (StartupTrace::enabled() && !w->isVisible()) {
        std::fprintf(stderr, "corvel: window shown (%s)\n", qPrintable(w->windowTitle()));
        std::fflush(stderr);
    }
    Application *app = Application::shared();
    if (app->isShowingBehindKeyWindow()) {
        // A window manager focuses a new window unless told it was not asked for.
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        // Reset at once, so that a later show may activate the window again.
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
        Alert::releaseAnsweredAlert();
        return;
    }
    w->show();
    w->raise();
    w->activateWindow();
    // An answered alert kept the focus for this window: it goes once the
    // window has it, so that no key falls between the two.
    Alert::releaseAnsweredAlertOnceShown(w);
    app->expectKeyWindow(w);
}

void WindowController::cascade()
{
    // Each new window a step down and right of the last, wrapping on the screen.
    QPoint &point = cascadePoint();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 900);
    // With 1280 by 900 available at the origin, right() is 1279. Windows of 1000 by 600 start at x
    // 60 and step by 22; the eleventh would stand at 280 and reach 1280, so it goes back to 60,
    // 60.
    if (point.x() + m_window->width() > available.right() || point.y() + m_window->height() > available.bottom())
        point = available.topLeft() + QPoint(60, 60);
    m_window->move(point);
    point += QPoint(22, 22);
}

void WindowController::close()
{
    if (!m_window)
        return;
    // Called while m_window is still set, so an override can still reach the window.
    windowWillClose();
    if (!m_frameAutosaveName.isEmpty())
        saveFrameUsingName();
    // Lets the Close event through in windowEvent; without it the event would be ignored and
    // performClose would ask again.
    m_closing = true;
    m_window->close();
    m_window->removeEventFilter(m_filter.get());
    // Deleted later, not here: this can run inside the window's own Close event, by way of
    // windowEvent and performClose.
    m_window->deleteLater();
    // From here a second close() returns at once, and window() would load a new window.
    m_window.clear();
    m_closing = false;
}

void WindowController::synchronizeWindowTitleWithDocumentName()
{
    if (!m_window)
        return;
    const QString name = m_document ? m_document->displayName() : QString();
    // "[*]" is where Qt draws the edited mark.
    m_window->setWindowTitle(windowTitleForDocumentDisplayName(name) + QStringLiteral("[*]"));
    m_window->setWindowFilePath(m_document ? m_document->fileName() : QString());
}

void WindowController::setDocumentEdited(bool edited)
{
    if (m_window)
        m_window->setWindowModified(edited);
}

QString WindowController::frameDefaultsKey(const QString &name)
{
    return QStringLiteral("NSWindow Frame %1").arg(name);
}

void WindowController::setWindowFrameAutosaveName(const QString &name)
{
    m_frameAutosaveName = name;
    if (name.isEmpty())
        return;
    const QVariant frame = UserDefaults::standardUserDefaults().objectForKey(frameDefaultsKey(name));
    const QStringList parts = frame.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Tested in this order, so the window is loaded only when four parts were kept. A missing
    // entry gives an empty string, hence no parts, and leaves the window as it is.
    if (parts.size() == 4 && window()) {
        bool ok[4];
        const int x = parts[0].toInt(&ok[0]), y = parts[1].toInt(&ok[1]), w = parts[2].toInt(&ok[2]),
                  h = parts[3].toInt(&ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3] && w > 0 && h > 0) {
            // Only left and top are measured, as frameKeptOnScreen reads no others. Before the
            // window shows they stay 0 and the default title bar height applies there.
            const QMargins margins = m_window->frameGeometry().isValid() && m_window->isVisible()
                                         ? QMargins(m_window->geometry().left() - m_window->frameGeometry().left(),
                                                    m_window->geometry().top() - m_window->frameGeometry().top(), 0, 0)
                                         : QMargins();
            m_window->setGeometry(frameKeptOnScreen(QRect(x, y, w, h), margins));
        }
    }
}

// Takes and returns the frame without its decoration. Given 1920 by 1080 at the origin and no
// margins, the usable area is y 32 to 1079, 1048 high. A frame at 1500, -10 of 800 by 1200 shrinks
// to 800 by 1048, moves left to x 1120 and down to y 32.
QRect WindowController::frameKeptOnScreen(const QRect &frame, const QMargins &decoration)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return frame;
    // The screen it mostly lies on, else the one nearest to it.
    const QScreen *best = nullptr;
    qint64 bestArea = 0;
    qint64 nearest = std::numeric_limits<qint64>::max();
    const QScreen *nearestScreen = nullptr;
    for (const QScreen *screen : screens) {
        const QRect area = screen->availableGeometry();
        const QRect common = area.intersected(frame);
        // Widened before multiplying, so a large overlap can't overflow an int.
        const qint64 size = qint64(common.width()) * common.height();
        // Strictly greater, so of two screens with equal overlap the earlier one in the list wins.
        if (!common.isEmpty() && size > bestArea) {
            bestArea = size;
            best = screen;
        }
        // Distance between centres, across plus down; it decides only when no screen overlaps the
        // frame.
        const qint64 distance = (area.center() - frame.center()).manhattanLength();
        if (distance < nearest) {
            nearest = distance;
            nearestScreen = screen;
        }
    }
    if (!best)
        best = nearestScreen;
    // Where the window system's frame is not known yet, room for a title bar is kept all the same.
    const int titleBar = decoration.top() > 0 ? decoration.top() : 32;
    const int side = std::max(decoration.left(), 0);
    // The bottom edge is given the side margin too, as the bottom decoration isn't read.
    const QRect area = best->availableGeometry().adjusted(side, titleBar, -side, -side);
    if (area.width() <= 0 || area.height() <= 0)
        return frame;
    // Bounding the size first is what makes the moves below work: a frame no larger than the area
    // can be moved to the left or top edge without passing the opposite one.
    QRect kept(frame.topLeft(), frame.size().boundedTo(area.size()));
    if (kept.right() > area.right())
        kept.moveRight(area.right());
    if (kept.bottom() > area.bottom())
        kept.moveBottom(area.bottom());
    if (kept.left() < area.left())
        kept.moveLeft(area.left());
    if (kept.top() < area.top())
        kept.moveTop(area.top());
    return kept;
}

void WindowController::saveFrameUsingName()
{
    if (!m_window || m_frameAutosaveName.isEmpty())
        return;
    // The geometry without decoration, written as "x y width height", which is the order
    // setWindowFrameAutosaveName reads and the rectangle it hands to setGeometry.
    const QRect g = m_window->geometry();
    UserDefaults::standardUserDefaults().setStringForKey(
        QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()),
        frameDefaultsKey(m_frameAutosaveName));
}

Responder *WindowController::nextResponder() const
{
    // Actions this controller doesn't handle go on to its document.
    return m_document;
}

void WindowController::setLastDocumentWindowCloseHandler(LastWindowCloseHandler handler)
{
    lastWindowCloseHandler() = std::move(handler);
}

// Asks in turn: windowShouldClose may refuse, then the last-window handler may take over by
// answering true. After that the whole document closes if this is its last window or
// m_shouldCloseDocument is set; otherwise only this window goes.
void WindowController::performClose(QObject *)
{
    if (!windowShouldClose())
        return;
    if (lastWindowCloseHandler() && isLastDocumentWindow(this) && lastWindowCloseHandler()(this))
        return;
    Document *document = m_document;
    if (!document) {
        close();
        return;
    }
    const bool lastWindow = document->windowControllers().size() <= 1;
    if (m_shouldCloseDocument || lastWindow) {
        // Holds a reference to this controller through the call, since closing the document may
        // let go of it.
        Ref<WindowController> keep(this);
        document->canCloseDocumentWithDelegate([](Document *doc, bool shouldClose) {
            if (shouldClose)
                doc->close();
        });
        return;
    }
    // Removing the controller may drop the document's reference to it, and close() still has to
    // run on it.
    Ref<WindowController> keep(this);
    document->removeWindowController(this);
    close();
}

bool WindowController::windowEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        if (m_closing)
            return false;
        // Asking comes first; the window goes when the document lets it.
        event->ignore();
        performClose(nullptr);
        // With the event ignored and kept from the window, Qt leaves the window open; a close that
        // was agreed to happens through close().
        return true;
    case QEvent::Move:
    case QEvent::Resize:
        // Moves and resizes before the window shows are not saved, so setting it up doesn't
        // overwrite the kept frame.
        if (!m_frameAutosaveName.isEmpty() && m_window && m_window->isVisible())
            saveFrameUsingName();
        return false;
    case QEvent::WindowActivate:
        windowDidBecomeMain();
        return false;
    case QEvent::WindowDeactivate:
        windowDidResignMain();
        return false;
    case QEvent::WindowTitleChange:
    case QEvent::ModifiedChange:
        if (m_window)
            announceTitleOnceChanged(m_window);
        return false;
    default:
        return false;
    }
}

} // namespace platform
