#pragma once

#include "Exporting/CVStringExporter.h"
#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CVItem;
class CVOutline;
class CVTextImporter;

// How a text file from another program laid out its rows (a list indented
// with tabs or spaces, no title line, no handles), so that writing the
// outline back into that file keeps its form: a row whose values and level
// are as read, and whose indentation still reads as its level after the
// lines before it, is its line as it was (trailing white space, list
// marker, line break); other rows take the file's indent unit, the list
// marker of the row before them at their level, and the file's first line
// break. Where the file's numbered lists count up by one ("1. ", "2. "),
// the numbers follow the rows as written: a row added, moved or deleted
// renumbers the rows after it.
class CVTextFileLayout {
public:
    // Keeps the decoded text and has the importer report the row of each
    // line it reads. A text read as one of Corvel's own exports has none.
    static std::shared_ptr<CVTextFileLayout> recordImport(const QString &text, CVTextImporter &importer);
    // For an outline whose rows were not read here (its edits came back from
    // a backup), after the file's text was read again into another: each
    // line goes to the first row after the last one matched whose level and
    // values are still that line's; other rows take the file's indent unit and marker.
    void takeRowsOf(CVOutline *outline);
    // Only the file's indent unit and marker, when its text is no longer
    // there to read: every row takes them.
    static std::shared_ptr<CVTextFileLayout> withoutLines(int indentUnit, const QString &marker);
    int indentUnit() const { return m_indentUnit; }

    struct Row {
        platform::WeakRef<CVItem> row; // a row freed since leaves its address to others
        qsizetype line = 0;
        int level = 0;
        qsizetype indentation = -1; // tabs and indent units; -1 for an empty line
        qsizetype textStart = 0;
        qsizetype fieldsStart = 0;
        qint64 numberFirst = -1; // the number its numbered list started at, as read
    };
    const Row *rowOf(const CVItem *row) const;
    // The line's text without its break, and its break ("" for a last line without one).
    QStringView lineText(qsizetype line) const;
    QStringView lineBreakAfter(qsizetype line) const;
    // The fields the line gave its row: split at tabs, trimmed, trailing empty ones dropped.
    QStringList fieldsOf(const Row &row) const;
    QString indentFor(qsizetype indentation) const;
    const QString &marker() const { return m_marker; }
    // The list marker of a row's line ("" for none or an empty line).
    QStringView markerOf(const Row &row) const;
    // Whether the file had numbered lists, each counting up by one.
    bool numbersCountUp() const { return m_numbered && !m_numbersSkip; }
    // The digits opening a numbered marker ("12. ", "3) "); 0 when it is none.
    static qsizetype numberDigits(QStringView marker);

private:
    void keepRow(qsizetype line, CVItem *row, int level, qsizetype indentation, qsizetype textStart, qsizetype fieldsStart);
    struct Line {
        qsizetype start;
        qsizetype length;
        qsizetype breakLength;
    };
    QString m_text;
    std::vector<Line> m_lines;
    QHash<const CVItem *, Row> m_rows;
    int m_indentUnit = 0; // spaces; 0: tabs
    QString m_marker; // the list marker of every line with text, when all had the same
    bool m_markerCommon = true;
    bool m_markerSeen = false;
    // The last line read at each level, for the numbers of the lines after it.
    struct ReadNumber {
        qint64 number = -1;
        QChar close;
        qint64 first = -1;
    };
    std::vector<ReadNumber> m_readAt;
    bool m_numbered = false;
    bool m_numbersSkip = false;
};

// Writes the outline as the text file it was read from, in that file's form
// (see CVTextFileLayout): every row, collapsed or not; the later lines of a
// value and the lines of a note go one level under their row as lines of
// their own, which is all such a file can hold of them.
class CVTextFileExporter : public CVStringExporter {
public:
    CVTextFileExporter(std::shared_ptr<CVTextFileLayout> layout, QString lineBreak, bool finalLineBreak);

    // Whether the outline holds what the file cannot hold as the outline
    // holds it: a note, a value of more than one line or with a tab, a status box checked.
    static bool outlineHoldsMoreThanText(CVOutline *outline);

protected:
    void willGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void didGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void appendRepresentationForItem(CVItem *item) override;

private:
    void appendLine(QStringView text, QStringView ownBreak);
    // A line the file's layout makes for a row's fields at a level.
    void appendNewLine(int level, const QStringList &fields, const CVTextFileLayout::Row *was, CVItem *item);
    // The marker a new row's line takes at a level: its sibling's before it,
    // else its sibling's after it, else its parent line's; with the number it starts at.
    QString newRowMarker(int level, CVItem *item, qint64 *first) const;
    // The marker a line at a level is written with: renumbered after its
    // sibling where the file's numbers count up; and remembered for the lines after it.
    QString numbered(int level, QStringView marker, qint64 first);
    qsizetype indentationReadingAs(int level) const;
    int levelReadAt(qsizetype indentation) const;

    std::shared_ptr<CVTextFileLayout> m_layout;
    QString m_lineBreak;
    bool m_finalLineBreak;
    QList<CVColumn *> m_valueColumns;
    bool m_anyLine = false;
    QString m_pendingBreak;
    // As the importer reads the lines written so far: the last line's
    // indentation and level.
    qsizetype m_lastIndentation = -1;
    int m_lastLevel = 0;
    struct WrittenMarker {
        bool set = false;
        QString marker;
        qint64 number = -1;
    };
    std::vector<WrittenMarker> m_writtenAt; // the last line written at each level
};
