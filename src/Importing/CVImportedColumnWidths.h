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
// outline takes; without `remaining`, the first screen fits its own rows
// (a column only later rows fill keeps its width until then). Reads each
// column's font without making any row's style (fitting makes one, on a
// row the whole outline decides). Answers the call
// to make once every row is made: it puts the widths back and fits the
// whole outline, which then ends as one fitted once. Told that every text
// made is the text given for it here (`asGiven`), it lays no word out again
// when the whole outline's fonts are those used here.
using CVImportedTextSink = std::function<void(CVColumn *column, const QString &text, int depth)>;
std::function<void(bool asGiven)> CVFitImportedColumnsToFirstRows(
    CVOutline *outline, const std::function<void(const CVImportedTextSink &)> &remaining);
