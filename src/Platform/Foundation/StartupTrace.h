#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// How long a start takes as a user sees it. With CORVEL_TRACE_FIRST_ROWS set,
// the first paint that shows rows prints, on standard error, the seconds since
// the process started (the kernel's start time, so loading the libraries
// counts) and the peak resident size so far; set to "quit", the application
// also ends then, so a script can time `corvel FILE` to its first screen.
namespace StartupTrace {

bool enabled();
// Called by views after a paint that drew rows (the first of them at line
// firstLine, counting from 0): the first call for each window reports, and
// so does the first once all rows are read, so that the two frames can be
// compared.
void rowsPainted(int rowCount, qint64 firstLine, const QString &where);
// Called when a document opened has all its rows (which may come after its
// first paint); the first call for each document reports.
void allRowsRead(const QString &where);

// Seconds since this process started; negative when the system cannot say.
double secondsSinceProcessStart();
// The peak resident set size so far in bytes; 0 when the system cannot say.
long long peakResidentBytes();

} // namespace StartupTrace

} // namespace platform
