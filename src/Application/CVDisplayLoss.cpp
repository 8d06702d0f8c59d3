#include "Application/CVDisplayLoss.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <dlfcn.h>

#include <utility>

namespace CVDisplayLoss {

namespace {

std::function<void()> g_ending;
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
    if (g_ending && onMainThread())
        std::exchange(g_ending, nullptr)();
}

extern "C" int onIOError(void *display)
{
    endIfWeCan();
    return g_previousIOErrorHandler ? g_previousIOErrorHandler(display) : 0;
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
        dlclose(xlib);
    }
}

} // namespace CVDisplayLoss
