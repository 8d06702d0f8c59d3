#pragma once

#include "Platform/Text/TextTab.h"

#include <QList>
#include <QMetaType>

namespace platform {

enum TextAlignment : int {
    LeftTextAlignment = 0,
    RightTextAlignment = 1,
    CenterTextAlignment = 2,
    JustifiedTextAlignment = 3,
    NaturalTextAlignment = 4,
};

enum LineBreakMode : int {
    LineBreakByWordWrapping = 0,
    LineBreakByCharWrapping = 1,
    LineBreakByClipping = 2,
    LineBreakByTruncatingHead = 3,
    LineBreakByTruncatingTail = 4,
    LineBreakByTruncatingMiddle = 5,
};

enum WritingDirection : int {
    NaturalWritingDirection = -1,
    LeftToRightWritingDirection = 0,
    RightToLeftWritingDirection = 1,
};

// The paragraph attributes of a run of text, a plain value. Lengths are in
// points. A tail indent above 0 is measured from the leading edge, at or below
// 0 from the trailing edge of the container. Tab stops are kept sorted.
class ParagraphStyle {
public:
    ParagraphStyle();

    // Natural alignment, word wrapping, no indents, twelve left tab stops 28
    // points apart, no spacing.
    static const ParagraphStyle &defaultParagraphStyle();

    TextAlignment alignment() const { return m_alignment; }
    void setAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    WritingDirection baseWritingDirection() const { return m_baseWritingDirection; }
    void setBaseWritingDirection(WritingDirection direction);

    double headIndent() const { return m_headIndent; }
    void setHeadIndent(double indent) { m_headIndent = indent; }
    double tailIndent() const { return m_tailIndent; }
    void setTailIndent(double indent) { m_tailIndent = indent; }
    double firstLineHeadIndent() const { return m_firstLineHeadIndent; }
    void setFirstLineHeadIndent(double indent) { m_firstLineHeadIndent = indent; }

    const QList<TextTab> &tabStops() const { return m_tabStops; }
    void setTabStops(QList<TextTab> tabs);
    void addTabStop(const TextTab &tab);
    void removeTabStop(const TextTab &tab);
    // Interval of the implicit tab stops after the last explicit one; 0 means none.
    double defaultTabInterval() const { return m_defaultTabInterval; }
    void setDefaultTabInterval(double interval);

    double lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(double spacing);
    double paragraphSpacing() const { return m_paragraphSpacing; }
    void setParagraphSpacing(double spacing);
    double paragraphSpacingBefore() const { return m_paragraphSpacingBefore; }
    void setParagraphSpacingBefore(double spacing);
    // 0 means no bound.
    double minimumLineHeight() const { return m_minimumLineHeight; }
    void setMinimumLineHeight(double height);
    double maximumLineHeight() const { return m_maximumLineHeight; }
    void setMaximumLineHeight(double height);
    // 0 means the font's natural height.
    double lineHeightMultiple() const { return m_lineHeightMultiple; }
    void setLineHeightMultiple(double multiple);

    bool operator==(const ParagraphStyle &other) const = default;

private:
    TextAlignment m_alignment = NaturalTextAlignment;
    LineBreakMode m_lineBreakMode = LineBreakByWordWrapping;
    WritingDirection m_baseWritingDirection = NaturalWritingDirection;
    double m_headIndent = 0;
    double m_tailIndent = 0;
    double m_firstLineHeadIndent = 0;
    QList<TextTab> m_tabStops;
    double m_defaultTabInterval = 0;
    double m_lineSpacing = 0;
    double m_paragraphSpacing = 0;
    double m_paragraphSpacingBefore = 0;
    double m_minimumLineHeight = 0;
    double m_maximumLineHeight = 0;
    double m_lineHeightMultiple = 0;
};

size_t qHash(const ParagraphStyle &style, size_t seed = 0) noexcept;

} // namespace platform

Q_DECLARE_METATYPE(platform::ParagraphStyle)
