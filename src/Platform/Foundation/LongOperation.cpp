/*
 * Passes the start and thinned-out progress of long operations to one installed reporter, if any.
 */
#include "Platform/Foundation/LongOperation.h"

namespace platform {

namespace {

LongOperationReporter *g_reporter = nullptr;
unsigned g_calls = 0;

} // namespace

LongOperationReporter::~LongOperationReporter()
{
    // Another reporter installed meanwhile stays in place.
    if (g_reporter == this)
        g_reporter = nullptr;
}

void setLongOperationReporter(LongOperationReporter *reporter)
{
    g_reporter = reporter;
}

void startLongOperation(const QString &title, QObject *window)
{
    g_calls = 0;
    if (g_reporter)
        g_reporter->start(title, window);
}

void longOperationProgress()
{
    // With a reporter, calls 256, 512 and so on since the start get through.
    if (g_reporter && (++g_calls & 0xff) == 0)
        g_reporter->progress();
}

} // namespace platform
