#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributeDictionary.h"
#include "Platform/Text/ParagraphStyle.h"

#include <QFont>
#include <QRectF>
#include <QTextLayout>

#include <vector>

class QPaintDevice;

namespace platform {

class AttributedString;
class TextAttachment;
class TextContainer;

// The shaped text of one paragraph (without its terminator) with the fonts
// of its attribute runs, at one unit per point. Internal to LayoutManager.
class ParagraphLayout {
public:
    struct Run {
        qsizetype start = 0; // in the paragraph, the terminator included
        qsizetype length = 0;
        AttributeDictionary attributes;
        QFont font;
        double ascent = 0, descent = 0, leading = 0;
        double shift = 0; // baseline moved up
        Ref<TextAttachment> attachment;
        QRectF cellFrame; // relative to the baseline, y up (attachments)
    };

    // range: the paragraph in text, terminator included; container: where it starts.
    ParagraphLayout(const AttributedString &text, qsizetype start, qsizetype length, TextContainer *container);

    QTextLayout &textLayout() { return m_layout; }
    const QTextLayout &textLayout() const { return m_layout; }
    const std::vector<Run> &runs() const { return m_runs; }
    const ParagraphStyle &style() const { return m_style; }
    bool isRightToLeft() const { return m_rightToLeft; }
    qsizetype textLength() const { return m_textLength; }
    // The run holding position (clamped into the paragraph).
    const Run &runAt(qsizetype position) const;

    // A paint device of 72 dots per inch: fonts measured against it are in points.
    static QPaintDevice *pointDevice();
    // font as layout uses it (no hinting).
    static QFont layoutFont(const QFont &font);

private:
    QTextLayout m_layout;
    std::vector<Run> m_runs;
    ParagraphStyle m_style;
    qsizetype m_textLength = 0;
    bool m_rightToLeft = false;
};

} // namespace platform
