#pragma once

#include <QString>

namespace platform {

// User-visible texts are looked up by their English text. Fill arguments with
// one QString::arg(a, b, ...) call, never chained, and never use user or file
// text as the format.
QString tr(const char *englishText);
// A text of another table (for example the document type names' "InfoPlist").
QString trTable(const char *table, const char *englishText);

} // namespace platform
