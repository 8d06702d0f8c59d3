#pragma once

#include <QString>

namespace platform {

// How long a start takes as a user sees it. With CORVEL_TRACE_FIRST_ROWS set,
// the first paint that shows rows prints, on standard error, the seconds since
// the process started (the kernel's start time, so loading the libraries
// counts) and the peak resident size so far; set to "quit", the application
// also ends then, so a script can time `corvel FILE` to its first screen.
namespace StartupTrace {

bool enabled();
// Called by views after a paint that drew rows; only the first call reports.
void rowsPainted(int rowCount, const QString &where);
// Called when a document opened has all its rows (which may come after its
// first paint); the first call reports.
void allRowsRead(const QString &where);

// Seconds since this process started; negative when the system cannot say.
double secondsSinceProcessStart();
// The peak resident set size so far in bytes; 0 when the system cannot say.
long long peakResidentBytes();

} // namespace StartupTrace

} // namespace platform
