/*
 * Times a start from inside the process and prints the figures on standard error when an
 * environment variable asks for them. rowsPainted and allRowsRead each decide whether a call is
 * the first of its kind, then print elapsed time, peak memory and CPU time as the kernel reports
 * them. They share one process-wide flag: allRowsRead sets it, and the next paint with rows then
 * prints a second kind of line. Without the setting both return before they record or print
 * anything.
 */
#include "Platform/Foundation/StartupTrace.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <utility>
#include <ctime>
#include <unistd.h>

namespace platform::StartupTrace {

namespace {

QByteArray traceSetting()
{
    // Read once and kept, so a change to the environment after the first call has no effect.
    static const QByteArray setting = qgetenv("CORVEL_TRACE_FIRST_ROWS");
    return setting;
}

} // namespace

bool enabled()
{
    return !traceSetting().isEmpty();
}

// Subtracts the start time in /proc/self/stat from the time since boot. With 100 ticks per second,
// a start at tick 12345 is 123.45 s after boot; at 125.00 s the answer is 1.55. The clock must be
// the boot clock, because the kernel counts the start time from boot too.
double secondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces and parentheses: fields count from the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr int startTimeField = 22 - 3; // the third field follows the name
    if (fields.size() <= startTimeField)
        return -1;
    bool ok = false;
    const double startTicks = fields.at(startTimeField).toDouble(&ok);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!ok || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startTicks / double(ticksPerSecond);
}

// Of every thread, so that a loaded machine's waits do not count.
static double processCPUSeconds()
{
    timespec used{};
    return clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) == 0 ? double(used.tv_sec) + double(used.tv_nsec) / 1e9 : -1;
}

// Takes the number from a line such as "VmHWM: 2048 kB" and multiplies it by 1024, which gives
// 2097152 bytes.
long long peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

namespace {
bool allRowsWereRead = false;
}

void rowsPainted(int rowCount, qint64 firstLine, const QString &where)
{
    static bool reported = false, reportedWhole = false;
    // Each window's first rows, so a document opened later tells its first frame from its read.
    static QSet<QString> windowsReported;
    if (rowCount <= 0 || !enabled())
        return;
    const bool firstOfWindow = !windowsReported.contains(where);
    // A paint can be both the first of its window and the first after all rows are read; it then
    // prints both lines.
    const bool whole = allRowsWereRead && !reportedWhole;
    if (!firstOfWindow && !whole)
        return;
    const auto report = [&](const char *what) {
        std::fprintf(stderr, "corvel: %s (%d rows from line %lld, %s): %.3f s after the process started, peak resident %.1f MB, %.3f s CPU\n",
                     what, rowCount, static_cast<long long>(firstLine), qPrintable(where), secondsSinceProcessStart(),
                     double(peakResidentBytes()) / (1024.0 * 1024.0), processCPUSeconds());
    };
    if (firstOfWindow) {
        windowsReported.insert(where);
        report("first rows painted");
    }
    if (whole) {
        report("rows painted once all are read");
        reportedWhole = true;
    }
    std::fflush(stderr);
    // Only the first report can end the application. The zero timer leaves the exit to the event
    // loop, so the current paint can return first.
    if (!std::exchange(reported, true) && traceSetting() == "quit")
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void allRowsRead(const QString &where)
{
    static QSet<QString> documentsReported;
    if (documentsReported.contains(where) || !enabled())
        return;
    documentsReported.insert(where);
    allRowsWereRead = true;
    std::fprintf(stderr, "corvel: all rows read (%s): %.3f s after the process started, peak resident %.1f MB, %.3f s CPU\n",
                 qPrintable(where), secondsSinceProcessStart(), double(peakResidentBytes()) / (1024.0 * 1024.0),
                 processCPUSeconds());
    std::fflush(stderr);
}

} // namespace platform::StartupTrace
