#pragma once

class CVOutline;

// Gives the columns of an outline read from text (its topic column and the
// text columns the reader added) a width their words fit: no word of a cell
// breaks inside. The topic column takes it as its least width (it stretches
// over the window's width); the others as their width, up to a bound.
void CVFitImportedColumnsToWords(CVOutline *outline);
