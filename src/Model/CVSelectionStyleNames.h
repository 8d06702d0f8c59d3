#pragma once

#include <QList>
#include <QString>

class CVItem;
class CVOutline;
class CVSelection;

// CVOutline::updateSelectionRelativeStyleNames for many selections at once
// (select all, say): each style of a shared ancestor is named once.
void CVUpdateSelectionRelativeStyleNames(CVOutline *outline, const QList<CVSelection> &selections);

// The name the row's style at depth goes by where its chit is pointed at
// ("Children of row ..."), found without making or naming any style.
QString CVSelectionRelativeStyleNameOfRow(CVItem *row, int depth);
