#pragma once

// Laying an outline out for paper (the print preview, a print, a PDF) measures
// every row and draws every page before the event loop runs again: work that
// must not wait that long (a termination signal) is done between rows and pages.
namespace CVPaperMeasuring {

void setBetweenRows(void (*work)());
void betweenRows();

} // namespace CVPaperMeasuring
