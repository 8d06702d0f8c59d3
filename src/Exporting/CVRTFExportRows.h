#pragma once

#include "Platform/Text/AttributedString.h"

#include <QList>

class CVColumn;
class CVItem;

// The rich-text exporters' common walk: a paragraph per row, tab-indented,
// the given columns' cells separated by tabs.
platform::AttributedString CVRTFExportRows(const QList<CVItem *> &items, const QList<CVColumn *> &columns,
                                           bool includeColumnTitles);
