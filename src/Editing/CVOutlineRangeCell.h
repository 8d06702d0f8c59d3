#pragma once

#include "Platform/AppKit/Cell.h"
#include "Platform/Foundation/Range.h"

#include <QFont>

class CVOutlineRange;

namespace platform {
class LayoutManager;
class TextContainer;
class TextStorage;
} // namespace platform

// One text match of the find results, in two lines: the line of the cell
// text holding the match (the match coloured; a long line cut to a window
// around the match with an ellipsis on each cut side), and below it where
// the row lives: a section icon and the chain of section rows down to it,
// optionally with the column's title. The object value is a
// platform::Ref<CVOutlineRange>.
//
// The match line is laid out once per value and the shown part once per
// width, so redrawing a results table costs no layout.
class CVOutlineRangeCell : public platform::Cell {
public:
    CVOutlineRangeCell();
    // Refused: the cell shows text only.
    explicit CVOutlineRangeCell(const QImage &image);
    platform::Ref<platform::Cell> copy() const override;

    // Throws the cached text away, then stores the value.
    void setObjectValue(const QVariant &value) override;
    void setOutlineRange(CVOutlineRange *range);
    CVOutlineRange *outlineRange() const;

    bool shouldShowColumnTitle() const { return m_shouldShowColumnTitle; }
    void setShouldShowColumnTitle(bool shows) { m_shouldShowColumnTitle = shows; }

    QRectF titleRectForBounds(QRectF bounds) const override;
    QRectF pathRectForBounds(QRectF bounds) const;
    QSizeF cellSizeForBounds(QRectF bounds) const override;
    QRectF sectionImageRectForBounds(QRectF bounds) const;
    // None: the table's selection shows through.
    QColor highlightColorWithFrameInView(QRectF frame, QWidget *view) const;
    void drawInteriorWithFrameInView(QPainter *painter, QRectF frame, QWidget *view) override;

    // The path line: the top-level row, each section row down to the match's row, and the title.
    QString pathString() const;

    // What drawing needs, for tests: the shown part of the line in layout
    // coordinates, the ellipses, the match within the cached text, and how
    // often the line was laid out and the shown part computed.
    QRectF cachedVisualRect() const { return m_cachedVisualRect; }
    bool drawsLeftEllipsis() const { return m_drawLeftEllipsis; }
    bool drawsRightEllipsis() const { return m_drawRightEllipsis; }
    platform::Range focusRange() const { return m_focusRange; }
    QString cachedText() const;
    int textSystemBuilds() const { return m_textSystemBuilds; }
    int visualRectUpdates() const { return m_visualRectUpdates; }
    void _updateVisualRectForDrawingWidth(double width);

    static QFont titleFont();
    static QFont pathFont();
    static double ellipsisWidth();

protected:
    ~CVOutlineRangeCell() override;

private:
    void _rebuildTextSystem();
    void discardTextSystem();
    QRectF glyphBounds(platform::Range range) const;

    bool m_shouldShowColumnTitle = false;
    bool m_drawLeftEllipsis = false;
    bool m_drawRightEllipsis = false;
    bool m_built = false;
    platform::Ref<platform::TextStorage> m_textStorage;
    platform::Ref<platform::LayoutManager> m_layoutManager;
    platform::Ref<platform::TextContainer> m_textContainer;
    platform::Range m_focusRange;
    double m_cellWidthForCachedVisualRect = -1;
    QRectF m_cachedVisualRect;
    int m_textSystemBuilds = 0;
    int m_visualRectUpdates = 0;
};
