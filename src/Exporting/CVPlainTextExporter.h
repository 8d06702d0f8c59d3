#pragma once

#include <QList>
#include <QString>

class CVItem;

// Rows as plain text for other programs: one line per row and per
// descendant, indented with one tab a level below the first rows, the
// cells of the columns (not the note) separated by tabs.
class CVPlainTextExporter {
public:
    // The rows must be top rows of one outline, in outline order.
    static QString externalStringRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles);
};
