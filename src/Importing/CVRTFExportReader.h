#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CVItem;

namespace platform {
class AttributedString;
}

// Reads back the rich text that the outline's own RTF export lays out for
// word processors, which a line-by-line reading garbles: the title line (and
// the empty paragraph after it) names the columns; a row's paragraph starts
// with its gutter (a tab to its level's indentation, the handle, the status
// box, each closed by a tab), and its level is read from where that first
// tab stops; the later lines of values wrapped inside their columns, which
// start with a tab and no handle, join their row's cells again; paragraphs
// without tabs under a row are its note (in a one-column export, those at
// the row's own indentation are the later lines of its topic). Values keep
// their styles; rows with children come back expanded, as only expanded
// rows' children are written. Only a text that opens as the export does (the title line,
// an empty paragraph, a row at the margin whose handle's tab stops at the
// handle width) is taken for one.
class CVRTFExportReader {
public:
    // The export's glyphs as plain text.
    struct Marks {
        QStringList handles;     // any order
        QStringList statusBoxes; // unchecked, indeterminate, checked
        double handleWidth = 0;  // points
    };
    enum Result { NotAnExport, Read, Refused };

    CVRTFExportReader(CVItem *parent, const Marks &marks);

    // Adds the rows under the parent; nothing for NotAnExport and Refused
    // (failureReason() then names the import bound the text passes).
    Result read(const platform::AttributedString &text);
    const QString &failureReason() const { return m_failureReason; }
    bool readStatusBoxes() const { return m_readStatusBoxes; }

private:
    CVItem *m_parent;
    Marks m_marks;
    QString m_failureReason;
    bool m_readStatusBoxes = false;
};
