/*
 * Reads whole files on background threads so that a later reader can have the bytes without
 * waiting for the disk. start() puts a Read in a shared list, its thread fills and checks a
 * buffer, and take() moves that Read out, joins the thread and hands over the bytes if the file
 * still matches. One mutex guards the list; a Read's results need none because they are looked at
 * only after the join.
 */
#include "Platform/Foundation/FilePrefetch.h"

#include "Platform/Foundation/StartupTrace.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::FilePrefetch {

namespace {

// Device and inode show a file replaced by another under the same path; size and modification time
// show one rewritten in place.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};

    static std::optional<Identity> of(const struct stat &st)
    {
        if (!S_ISREG(st.st_mode))
            return std::nullopt;
        return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    bool operator==(const Identity &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
               && modified.tv_nsec == o.modified.tv_nsec;
    }
};

std::atomic<Preparation> g_preparation{nullptr};
std::atomic<WhileWaiting> g_whileWaiting{nullptr};

// Stays at one heap address while its unique_ptr moves about, since the thread keeps a plain
// pointer to it. The thread must be joined before the Read is destroyed, or std::thread ends the
// program.
struct Read {
    QString path; // canonical
    std::atomic<bool> cancelled{false};
    std::thread thread;
    // Written by the thread; read after joining it.
    QByteArray bytes;
    // Set only when the whole file was read and found unchanged, so an empty value tells take() to
    // give nothing. An empty file still gets an identity, with no bytes.
    std::optional<Identity> identity;
    std::mutex endedLock;
    std::condition_variable endedSignal;
    bool ended = false;

    void run(const QByteArray &localPath)
    {
        readAndPrepare(localPath);
        const std::lock_guard guard(endedLock);
        ended = true;
        endedSignal.notify_all();
    }

    // The thread's end, calling `between` while it runs.
    void join(WhileWaiting between)
    {
        if (between) {
            std::unique_lock guard(endedLock);
            while (!endedSignal.wait_for(guard, std::chrono::milliseconds(10), [this] { return ended; })) {
                // Unlocked so that run() can set `ended` while the callback is busy.
                guard.unlock();
                between();
                guard.lock();
            }
        }
        thread.join();
    }

    void readAndPrepare(const QByteArray &localPath)
    {
        const int fd = ::open(localPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat before {};
        struct stat after {};
        std::optional<Identity> start;
        if (::fstat(fd, &before) == 0)
            start = Identity::of(before);
        if (!start) {
            ::close(fd);
            return;
        }
        QByteArray data(qsizetype(start->size), Qt::Uninitialized);
#ifdef MADV_HUGEPAGE
        // Each first touch of a small page is a fault of its own; a large
        // file's buffer filled in 2 MiB pages takes a few hundred times fewer.
        constexpr uintptr_t hugePage = uintptr_t(2) << 20;
        // Only whole huge pages inside the buffer are advised: the start is rounded up and the end
        // down. A buffer from 5 MiB to 9 MiB gives 6 MiB to 8 MiB; one that holds no whole page is
        // skipped.
        const uintptr_t from = (reinterpret_cast<uintptr_t>(data.data()) + hugePage - 1) & ~(hugePage - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(data.data()) + uintptr_t(data.size())) & ~(hugePage - 1);
        if (to > from)
            ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
        qsizetype done = 0;
        bool failed = false;
        constexpr qsizetype chunk = 4 << 20;
        while (done < data.size() && !cancelled.load(std::memory_order_relaxed)) {
            const ssize_t got = ::read(fd, data.data() + done, size_t(std::min(chunk, data.size() - done)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failed = true;
                break;
            }
            done += got;
        }
        // A file that grew meanwhile has more to read: not the one measured.
        char extra = 0;
        const bool atEnd = !failed && done == data.size() && ::read(fd, &extra, 1) == 0;
        const bool unchanged = ::fstat(fd, &after) == 0 && Identity::of(after) == start;
        ::close(fd);
        if (cancelled.load() || !atEnd || !unchanged)
            return;
        // Runs before `ended` is set, so take() waits for the preparation as well, and only
        // complete bytes reach it.
        if (const Preparation prepare = g_preparation.load())
            prepare(data);
        bytes = std::move(data);
        identity = start;
    }
};

// Never destroyed: a file wrapper may read a file while the program ends.
std::mutex &lock()
{
    static std::mutex &m = *new std::mutex;
    return m;
}

std::vector<std::unique_ptr<Read>> &reads()
{
    static auto *list = new std::vector<std::unique_ptr<Read>>;
    return *list;
}

// Links and relative paths come to one spelling, so start() and take() agree. A missing file gives
// an empty string, which matches no Read because start() refuses empty paths.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

void start(const QString &path, qint64 minimumSize)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < minimumSize)
        return;
    auto read = std::make_unique<Read>();
    read->path = info.canonicalFilePath();
    // isPending() takes lock() itself, so it must be called before the guard below: the mutex is
    // not recursive.
    if (read->path.isEmpty() || isPending(read->path))
        return;
    Read *running = read.get();
    const QByteArray local = QFile::encodeName(read->path);
    read->thread = std::thread([running, local] { running->run(local); });
    if (StartupTrace::enabled()) {
        std::fprintf(stderr, "corvel: read ahead started (%s)\n", qPrintable(running->path));
        std::fflush(stderr);
    }
    const std::lock_guard guard(lock());
    reads().push_back(std::move(read));
}

std::optional<QByteArray> take(const QString &path)
{
    std::unique_ptr<Read> read;
    {
        // Held for the search only; the wait for the thread comes after its release, so other
        // files can be started or taken meanwhile.
        const std::lock_guard guard(lock());
        if (reads().empty())
            return std::nullopt;
        const QString wanted = canonical(path);
        for (auto it = reads().begin(); it != reads().end(); ++it) {
            if ((*it)->path == wanted) {
                read = std::move(*it);
                reads().erase(it);
                break;
            }
        }
    }
    if (!read)
        return std::nullopt;
    // What waits is called back on the main thread only (a signal's answer runs there).
    const QCoreApplication *application = QCoreApplication::instance();
    const bool onMainThread = application && QThread::currentThread() == application->thread();
    read->join(onMainThread ? g_whileWaiting.load() : nullptr);
    if (StartupTrace::enabled()) {
        std::fprintf(stderr, "corvel: read ahead taken (%s)\n", qPrintable(read->path));
        std::fflush(stderr);
    }
    struct stat now {};
    // Looked up by path this time, which catches a file saved by renaming a new one over it after
    // the read.
    if (!read->identity || ::stat(QFile::encodeName(read->path).constData(), &now) != 0 || Identity::of(now) != read->identity)
        return std::nullopt;
    return std::move(read->bytes);
}

void discardAll()
{
    std::vector<std::unique_ptr<Read>> ending;
    {
        const std::lock_guard guard(lock());
        ending.swap(reads());
    }
    // All are told to stop before any is joined, so they wind down together rather than one after
    // another.
    for (const auto &read : ending)
        read->cancelled = true;
    for (const auto &read : ending)
        read->thread.join();
}

void setPreparation(Preparation preparation)
{
    g_preparation = preparation;
}

void setWhileWaiting(WhileWaiting call)
{
    g_whileWaiting = call;
}

// A read that failed also counts as pending until take() or discardAll() removes it.
bool isPending(const QString &path)
{
    const std::lock_guard guard(lock());
    const QString wanted = canonical(path);
    for (const auto &read : reads())
        if (read->path == wanted)
            return true;
    return false;
}

} // namespace platform::FilePrefetch
