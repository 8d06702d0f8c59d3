#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CVColumn;
class CVItem;
class CVOutline;

namespace platform {
class AttributedString;
struct Range;
}

// Turns text into rows under a parent: a row per line (an empty line makes
// an empty row), the level from the line's indentation relative to the
// line before (deeper: one level deeper, however much; shallower: up by the
// difference), counted in tabs and, where the text indents with spaces, in
// its indent unit (the smallest indentation of spaces in it), a leading list
// marker ("- ", "* ", "+ ", "\u2022 ", "1. ") dropped; a word processor's list
// paragraph (marker, tab, text) is a row at its list level (its indent among
// the list's indents) with its text as topic; the tab-separated fields into
// the columns in order (rich-text columns "Column N" added for lines with
// more fields). Optionally the first line titles the columns.
//
// Corvel's own tabbed and MORE exports read back when their marks are
// given (setExportMarks): a text that opens with a title line ending in a
// tab (the tabbed export) or whose lines end in carriage returns alone (the
// MORE export), and whose every line at the margin after the title starts
// with one of the handles ("- ", "* ", "+ "), is taken for one;
// its handles are dropped, a status box after the handle sets the row's
// status, a first line without a handle titles the columns, the lines
// without handle under a row are its note again (when the title line or
// handles below the margin show the text is the export), and rows with
// children come back expanded (only expanded rows' children are written).
//
// Corvel's plain export (spacing given in the marks) reads back too: a text
// without tabs whose first line is the title line (padded to the last
// column's edge, so ending in a space) and whose every other
// line is a row (spaces for its level, a handle padded to the handle width,
// the status boxes when every row has one), a line under a row continuing
// its values, or, from one level deeper than the row's text, its note. The
// title line's columns split the values where two spaces or more separate
// every title and every value keeps to its column; otherwise a row's values
// stay its topic. The rows then read as the tabbed export's would.
//
// Text from other programs is unbounded: a text that would nest rows, add
// rows or columns past the import bounds adds nothing at all, and
// failureReason() says which bound it passed.
class CVTextImporter {
public:

    CVTextImporter(CVItem *parentItem, qsizetype childIndex);
    ~CVTextImporter();

    bool shouldAddColumns() const { return m_shouldAddColumns; }
    void setShouldAddColumns(bool flag) { m_shouldAddColumns = flag; }
    // The first line of the next text names the columns instead of making a row.
    bool shouldSetColumnTitles() const { return m_shouldSetColumnTitles; }
    void setShouldSetColumnTitles(bool flag) { m_shouldSetColumnTitles = flag; }

    // The texts that the outline's own text exports mark rows with.
    struct ExportMarks {
        QStringList handles;     // without the space that follows them
        QStringList statusBoxes; // unchecked, indeterminate, checked
        // The plain (fixed-width) export's spacing, and the widths it pads
        // handles and boxes to; a negative spacesPerLevel reads no such layout.
        int spacesPerLevel = -1;
        int spacesBetweenColumns = 0;
        int handleWidth = 0;
        int statusBoxWidth = 0;
    };
    // Empty marks (the default) read every text as text from elsewhere.
    void setExportMarks(const ExportMarks &marks) { m_marks = marks; }
    // Whether the last text was taken for an export of the outline's own.
    bool readExportMarks() const { return m_readsMarks; }
    // Whether a row of it came with a status box.
    bool readStatusBoxes() const { return m_readStatusBoxes; }

    // Both answer the number of rows added at the top level.
    qsizetype appendItemsFromString(const QString &string);
    // Each field keeps its attributes unless discardStyles.
    qsizetype appendItemsFromAttributedString(const platform::AttributedString &string, bool discardStyles);

    // A text from elsewhere, plain or styled, stops after this many lines (0,
    // the default: never), so a window can show them while the rest waits for
    // readRemainingRows; what it holds once all are read is the same either
    // way (styles are tidied once, after the last row). Corvel's own exports
    // are read whole (their last lines can change what the first rows are).
    void setPauseAfterRows(qsizetype rows) { m_pauseAfterRows = rows; }
    bool hasRemainingRows() const { return m_lines != nullptr; }
    void readRemainingRows();
    // The texts of the rows still to be made, each with its column and
    // depth (the columns they need are added at the pause).
    void forEachRemainingText(const std::function<void(CVColumn *, const QString &, int)> &sink) const;

    // Told of each row a line of text from elsewhere makes, so that the text
    // can be written back as it was: the line's index in the text, the row's
    // level, the line's indentation in tabs and indent units (-1 for an empty
    // line), where its text starts and where its fields start (after a list
    // marker).
    using LineSink = std::function<void(qsizetype line, CVItem *row, int level, qsizetype indentation,
                                        qsizetype textStart, qsizetype fieldsStart)>;
    void setLineSink(LineSink sink) { m_lineSink = std::move(sink); }
    // Spaces a level in the last text from elsewhere; 0 when it indents with tabs.
    int indentSpaces() const { return m_indentUnit; }

    // Why the last text added nothing; empty when it was within the bounds.
    const QString &failureReason() const { return m_failureReason; }

    // The rows made at the top level, in order.
    const QList<CVItem *> &topLevelItems() const { return m_topLevelItems; }

    // The lines of a text: a CR LF or LF CR pair is one break, a text
    // ending with a break has no empty last line, an empty text one empty line.
    static QList<platform::AttributedString> linesFromString(const platform::AttributedString &string);

    // The tab-separated fields of a line from start, each without the spaces
    // around it (an empty field is empty).
    static QList<QStringView> fieldsOfLine(QStringView line, qsizetype start);

private:
    // A word processor's list paragraph: its level and where its text starts.
    struct ListParagraph {
        int depth;
        qsizetype textStart;
    };
    static std::vector<ListParagraph> listParagraphs(const QList<platform::AttributedString> &lines);
    bool isExport(const QList<platform::AttributedString> &lines, bool carriageReturns, bool *firstLineTitles,
                  bool *notesUnderRows) const;
    // The plain export's lines laid out as the tabbed export's, if they are one.
    std::optional<QStringList> tabbedLinesOfPlainExport(const QList<platform::AttributedString> &lines) const;
    qsizetype afterHandle(const QString &s, qsizetype t) const;
    qsizetype afterStatusBox(const QString &s, qsizetype t, int *state) const;
    QString checkBounds(const QList<platform::AttributedString> &lines) const;
    void setColumnTitlesFromLine(const QString &line);
    void processLine(const platform::AttributedString &line, bool discardStyles);
    // False when it stopped after `pauseAfterRows` lines with lines left.
    bool readLines(qsizetype pauseAfterRows);
    // What processLine makes of the lines not yet read, without making it:
    // each field's level, column number and trimmed text.
    void forEachRemainingField(const std::function<void(int, qsizetype, const QString &)> &field) const;
    qsizetype finishLines();
    void addColumnsIfNecessary(qsizetype count);
    void flushNote();
    CVItem *addItemAtLevel(int level, const QList<platform::AttributedString> &fields, bool discardStyles);
    void addItemAtLevel(CVItem *item, int level);
    // A row of plain fields, each a range of the line.
    CVItem *addPlainItemAtLevel(int level, const QString &line, const std::vector<platform::Range> &fields);

    CVItem *m_parent;
    CVOutline *m_outline;
    qsizetype m_childIndex;
    QList<CVColumn *> m_importableColumns;
    std::vector<CVItem *> m_lastItemsByLevel;
    int m_level = 0;
    qsizetype m_lastTabLocation = -1; // none before the first line
    int m_indentUnit = 0;             // spaces a level in text from elsewhere; 0: tabs only
    std::vector<ListParagraph> m_listParagraphs; // of the text being read; empty when it has none
    ListParagraph m_listParagraph{-1, 0};        // of the line being read
    bool m_shouldAddColumns = true;
    bool m_shouldSetColumnTitles = false;
    QList<CVItem *> m_topLevelItems;
    QString m_failureReason;
    ExportMarks m_marks;
    bool m_readsMarks = false;
    bool m_readsNotes = false;
    bool m_readStatusBoxes = false;
    CVItem *m_lastRow = nullptr;  // of an export, with its leading tabs
    qsizetype m_lastRowTabs = 0;
    QString m_note;               // its note's lines read so far
    qsizetype m_pauseAfterRows = 0;
    LineSink m_lineSink;
    qsizetype m_lineIndex = 0; // of the line being read
    // The text being read: its lines, the next one, the top rows before it.
    struct Lines;
    std::unique_ptr<Lines> m_lines;
};
