#include "Application/CVTerminationSignals.h"

#include "Platform/Foundation/Log.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <iterator>
#include <utility>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace CVTerminationSignals {

namespace {

// SIGQUIT too: Ctrl+\ in the terminal Corvel was started from would
// otherwise drop every unsaved edit with a core dump. SIGUSR1 and SIGUSR2
// mean nothing to Corvel, so one comes only by mistake (a kill meant for
// another program): it still ends the process, as its default would, but
// not with the edits. SIGXCPU is the CPU time limit reached, a SIGKILL
// following at the hard limit: the edits go to their backups while they can.
constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGXCPU};
constexpr std::size_t SignalCount = std::size(Signals);

// Signals ignored by whoever started Corvel stay ignored: `nohup corvel &`
// is asked to outlive its terminal, and a shell ignores the terminal's
// interrupt keys for a command it runs in the background. Caught here, a
// closed terminal ended the outlines of a Corvel started to survive it.
bool g_ignoredAtStart[SignalCount] = {};
bool g_startNoted = false;

// Signals during the ending wait this long for it to keep the edits. Logout
// sends SIGTERM and SIGHUP together, a closed terminal SIGHUP from the kernel
// and from the shell: the second killed the ending half way through writing
// the backups. Only an ending that hangs is ended by a later signal.
constexpr long long PatienceMilliseconds = 10000;

int g_pipe[2] = {-1, -1};
QSocketNotifier *g_notifier = nullptr;
std::function<void(int)> g_handler;
// When the ending began (monotonic milliseconds), 0 before.
std::atomic<long long> g_endingSince{0};
static_assert(std::atomic<long long>::is_always_lock_free, "read inside the signal handler");
bool g_handled = false;
// Set by the signal handler: a byte waits in the pipe.
std::atomic<bool> g_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set inside the signal handler");
bool g_answeringOutsideTheLoop = false;

long long monotonicMilliseconds()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

extern "C" void onFailedWrite(int) {}

extern "C" void onSignal(int number)
{
    const int saved = errno;
    const long long since = g_endingSince.load();
    if (since && monotonicMilliseconds() - since >= PatienceMilliseconds) {
        // The ending has not finished in all that time: this one ends the process the usual way.
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(number, &action, nullptr);
        ::raise(number);
    }
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    g_pending = true;
    errno = saved;
}

void answerSignalsInPipe()
{
    g_pending = false;
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
        // One ending: the signals after the first wait for it.
        if (g_handled || !g_handler)
            continue;
        g_handled = true;
        g_endingSince = monotonicMilliseconds();
        g_handler(int(byte));
    }
}

void noteIgnoredAtStart()
{
    if (std::exchange(g_startNoted, true))
        return;
    for (std::size_t i = 0; i < SignalCount; ++i) {
        struct sigaction current = {};
        g_ignoredAtStart[i] = ::sigaction(Signals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }
}

void restoreDefaults()
{
    for (std::size_t i = 0; i < SignalCount; ++i)
        std::signal(Signals[i], g_ignoredAtStart[i] ? SIG_IGN : SIG_DFL);
}

bool openPipe()
{
    if (g_pipe[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) == 0)
        return true;
    g_pipe[0] = g_pipe[1] = -1;
    return false;
}

void catchSignals()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < SignalCount; ++i) {
        if (!g_ignoredAtStart[i])
            ::sigaction(Signals[i], &action, nullptr);
    }
}

} // namespace

void catchFromTheStart()
{
    noteIgnoredAtStart();
    if (openPipe())
        catchSignals();
}

void leaveToDefaults()
{
    restoreDefaults();
    unsigned char byte = 0;
    if (g_pipe[0] >= 0 && ::read(g_pipe[0], &byte, 1) == 1)
        ::raise(int(byte));
}

void install(std::function<void(int)> handler)
{
    noteIgnoredAtStart();
    g_handler = std::move(handler);
    if (!g_handler) {
        restoreDefaults();
        return;
    }
    if (!openPipe()) {
        platform::log(QStringLiteral("Unable to watch for termination signals"));
        return;
    }
    // Bytes already in the pipe (signals since the start) wake it at the first loop.
    if (!g_notifier) {
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(g_notifier, &QSocketNotifier::activated, [] { answerSignalsInPipe(); });
    }
    g_endingSince = 0;
    g_handled = false;
    catchSignals();
}

void answerPendingSignal()
{
    if (!g_pending.load(std::memory_order_relaxed) || g_pipe[0] < 0 || g_handled || !g_handler)
        return;
    g_answeringOutsideTheLoop = true;
    answerSignalsInPipe();
    g_answeringOutsideTheLoop = false;
}

bool answeringOutsideTheEventLoop()
{
    return g_answeringOutsideTheLoop;
}

bool signalWaiting()
{
    return g_pending.load(std::memory_order_relaxed) && g_pipe[0] >= 0 && !g_handled && g_handler;
}

void keepRunningWhenWritesFail()
{
    // A handler rather than SIG_IGN: an ignored SIGPIPE or SIGXFSZ would be
    // inherited by the programs Corvel starts (a file manager, a script),
    // which rely on them.
    struct sigaction action = {};
    action.sa_handler = onFailedWrite;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

} // namespace CVTerminationSignals
