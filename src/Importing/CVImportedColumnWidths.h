#pragma once

#include <functional>

class CVColumn;
class CVOutline;
class QString;

// Gives the columns of an outline read from text (its topic column and the
// text columns the reader added) a width their words fit: no word of a cell
// breaks inside. The topic column takes it as its least width (it stretches
// over the window's width); the others as their width, up to a bound.
void CVFitImportedColumnsToWords(CVOutline *outline);

// The same for an import that made only its first screen of rows: the rows
// made, and through `remaining` every text still to be made (column, text,
// depth below the root), so the first screen shows the widths the whole
// outline takes. Reads each column's font without making any row's style
// (fitting makes one, on a row the whole outline decides). Answers the call
// that puts the widths back, to be made before the whole outline is fitted:
// the outline then ends as one fitted once.
using CVImportedTextSink = std::function<void(CVColumn *column, const QString &text, int depth)>;
std::function<void()> CVFitImportedColumnsToFirstRows(CVOutline *outline,
                                                      const std::function<void(const CVImportedTextSink &)> &remaining);
