#pragma once

#include <QList>

class CVOutline;
class CVSelection;

// CVOutline::updateSelectionRelativeStyleNames for many selections at once
// (select all, say): each style of a shared ancestor is named once.
void CVUpdateSelectionRelativeStyleNames(CVOutline *outline, const QList<CVSelection> &selections);
