#pragma once

// An export (Save To, a copy) makes every row's text before the event loop
// runs again: over a minute for 100,000 rows in rich text. Work that must not
// wait that long (a termination signal) is done between rows.
namespace CVExportWalk {

void setBetweenRows(void (*work)());
void betweenRows();

} // namespace CVExportWalk
