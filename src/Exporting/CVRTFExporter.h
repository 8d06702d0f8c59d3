#pragma once

#include "Exporting/CVExporter.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/TextTab.h"

class CVColumn;
class CVRTFExportStyle;
class VSStyle;

namespace platform {
class ParagraphStyle;
}

// The base of the rich-text exporters: rows become lines of one attributed
// string laid out with left tab stops and indents, so that a word processor
// shows the indentation, handles, status boxes, headings, columns and notes.
// Visible rows only.
class CVRTFExporter : public CVExporter {
public:
    CVRTFExporter();
    ~CVRTFExporter() override;

    template <class Exporter>
    static platform::AttributedString attributedStringRepresentation(const QList<CVItem *> &items, bool includeColumnTitles)
    {
        Exporter exporter;
        return exporter.representationForItems(items, includeColumnTitles);
    }
    // The single-column exporter for outlines with one column besides the
    // note, the multi-column one otherwise.
    static platform::AttributedString attributedStringRepresentationForOutlineItems(const QList<CVItem *> &items,
                                                                                   bool includeColumnTitles);
    // All columns' widths plus a column distance for each.
    static double totalWidthForOutline(CVOutline *outline);

    platform::AttributedString representationForItems(const QList<CVItem *> &items, bool includeColumnTitles);
    CVRTFExportStyle *exportStyle() const { return m_style.get(); }
    void setExportStyle(CVRTFExportStyle *style);

    // Plain text taking the attributes of the text before it.
    void appendString(const QString &string);
    void appendAttributedString(const platform::AttributedString &string);

    void startLine();
    void stopLine() { stopLineWithHeadIndentFirstLine(0, 0); }
    void stopLineWithHeadIndentFirstLine(double headIndent, double firstLineHeadIndent);
    void addTabStopAtLocation(double location);
    static std::optional<platform::ParagraphStyle> paragraphStyleFromAttributedString(const platform::AttributedString &string);
    void addTabStopsFromAttributedStringLeftMargin(const platform::AttributedString &string, double leftMargin);
    void appendParagraphsWithTextIndent(const platform::AttributedString &text, double indent);
    void stopParagraphTextIndent(const platform::AttributedString &piece, double indent);

    // Writes the indentation, handle, box and heading of the row as tabbed
    // gutter text from location; answers where the row's text starts.
    double appendOutlineColumnPrefixForItemLocation(CVItem *item, double location);
    void appendHandleForItem(CVItem *item);
    void appendCheckboxForItem(CVItem *item);
    void appendHeadingForItem(CVItem *item);
    // The box text of a state; empty for state 3 (no box).
    platform::AttributedString attributedStringForCheckboxState(int state) const;

    // Text in the row's cell style of the column (the outline column when
    // none), made ready for RTF: styles resolved into plain attributes.
    platform::AttributedString RTFReadyStringForItem(const platform::AttributedString &text, CVItem *item,
                                                     CVColumn *column = nullptr);
    // The width of the row's heading in the row style's font, 0 without one.
    static double headingWidthForItem(CVItem *item);

protected:
    const platform::MutableAttributedString &result() const { return m_result; }
    void appendGutterAreaTextStorageForStringInItem(const QString &string, CVItem *item);
    void appendAttributedStringInGutterAreaForItem(const platform::AttributedString &text, CVItem *item);

private:
    // The row's cell style of a column (null for none), made once for the
    // several strings of a row that take it.
    VSStyle *cellStyleForItemColumn(CVItem *item, CVColumn *column);
    void forgetRow();

    platform::Ref<CVRTFExportStyle> m_style;
    CVItem *m_styledItem = nullptr;
    CVColumn *m_styledColumn = nullptr;
    platform::Ref<VSStyle> m_cellStyle;
    // The gutter text last made ready, with its row and source string.
    CVItem *m_gutterItem = nullptr;
    QString m_gutterString;
    platform::AttributedString m_gutterText;
    platform::MutableAttributedString m_result;
    qsizetype m_lineStart = 0;
    QList<platform::TextTab> m_lineTabStops;
};
