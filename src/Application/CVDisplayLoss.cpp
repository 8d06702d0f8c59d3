#include "Application/CVDisplayLoss.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QtGlobal>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <utility>

namespace CVDisplayLoss {

namespace {

std::function<void()> g_ending;
// Ending from the ending's start: Xlib may meet the broken connection again under it.
enum State { Idle, Armed, Ending };
std::atomic<int> g_state{Idle};
QtMessageHandler g_previousMessageHandler = nullptr;

using IOErrorHandler = int (*)(void *display);
IOErrorHandler g_previousIOErrorHandler = nullptr;

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void endIfWeCan()
{
    // Elsewhere than on the main thread the documents cannot be touched; the
    // main thread meets the broken connection itself soon after.
    if (!onMainThread())
        return;
    int armed = Armed;
    if (g_state.compare_exchange_strong(armed, Ending))
        std::exchange(g_ending, nullptr)();
}

bool g_xlibMayGoOn = false;

extern "C" int onIOError(void *display)
{
    endIfWeCan();
    // The ending under way further up this thread met the broken connection
    // (a window's title set as its backup is written, say): Xlib's own
    // handlers would exit() under it with status 1 and half its backups.
    // Returning lets Xlib mark the connection dead and the ending go on.
    if (g_xlibMayGoOn && onMainThread() && g_state.load() == Ending)
        return 0;
    return g_previousIOErrorHandler ? g_previousIOErrorHandler(display) : 0;
}

// Xlib's exit after the handler returns: none while the ending is under way.
extern "C" void onIOErrorExit(void *, void *)
{
    if (g_state.load() != Ending)
        std::exit(1);
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
    // Qt's X connection says this, then calls exit().
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")))
        endIfWeCan();
}

} // namespace

void install(std::function<void()> ending)
{
    g_ending = std::move(ending);
    g_state.store(g_ending ? Armed : Idle);
    static bool installed = false;
    if (!g_ending || installed)
        return;
    installed = true;
    g_previousMessageHandler = qInstallMessageHandler(onMessage);
    // Xlib is there only when the X platform plug-in loaded it (into a scope of its own).
    using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
    if (void *xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        if (auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler")))
            g_previousIOErrorHandler = set(onIOError);
        using IOErrorExitHandler = void (*)(void *display, void *data);
        using SetIOErrorExitHandler = void (*)(void *display, IOErrorExitHandler, void *data);
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (auto setExit = reinterpret_cast<SetIOErrorExitHandler>(dlsym(xlib, "XSetIOErrorExitHandler")); setExit && x11) {
            if (void *display = x11->display()) {
                setExit(display, onIOErrorExit, nullptr);
                g_xlibMayGoOn = true;
            }
        }
        dlclose(xlib);
    }
}

} // namespace CVDisplayLoss
