#include "Application/CVTerminationSignals.h"

#include "Platform/Foundation/Log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace CVTerminationSignals {

namespace {

// SIGQUIT too: Ctrl+\ in the terminal Corvel was started from would
// otherwise drop every unsaved edit with a core dump.
constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

int g_pipe[2] = {-1, -1};
QSocketNotifier *g_notifier = nullptr;
std::function<void(int)> g_handler;

extern "C" void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void restoreDefaults()
{
    for (int number : Signals)
        std::signal(number, SIG_DFL);
}

} // namespace

void install(std::function<void(int)> handler)
{
    g_handler = std::move(handler);
    if (!g_handler) {
        restoreDefaults();
        return;
    }
    if (g_pipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
            platform::log(QStringLiteral("Unable to watch for termination signals"));
            g_pipe[0] = g_pipe[1] = -1;
            return;
        }
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(g_notifier, &QSocketNotifier::activated, [] {
            unsigned char byte = 0;
            while (::read(g_pipe[0], &byte, 1) == 1) {
                // A second signal while the first is handled ends the process the usual way.
                restoreDefaults();
                if (g_handler)
                    g_handler(int(byte));
            }
        });
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : Signals)
        ::sigaction(number, &action, nullptr);
}

} // namespace CVTerminationSignals
