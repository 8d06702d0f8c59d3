#pragma once

#include "Interface/Outline/CVMeasureViewTarget.h"

#include "Platform/Foundation/Range.h"

#include <QPointer>

namespace platform {
class TextView;
}

// Any text view as the ruler's target (notes, page headers and footers, ...):
// the ruler spans the text inside the line fragment padding and edits the
// paragraph style of the selected paragraphs, or of what is typed next, as
// the user would: the view's delegate is asked and undo records it.
//
// A view takes the ruler unless its "usesRuler" property is false; field
// editors take it only when the property says so, so the outline view keeps
// the ruler while one of its cells is edited.
class CVTextViewRulerTarget : public CVMeasureViewTarget {
public:
    explicit CVTextViewRulerTarget(platform::TextView *view);
    ~CVTextViewRulerTarget() override;

    static bool usesRuler(const platform::TextView *view);
    static void setUsesRuler(platform::TextView *view, bool flag);

    bool measureViewWillMakeTarget(QWidget *ruler) override;
    QWidget *measureViewTargetCoordinateSystemView(QWidget *ruler) override;
    std::optional<platform::ParagraphStyle> measureViewParagraphStyle(QWidget *ruler) override;
    void measureViewSetParagraphStyleExtraMarkers(QWidget *ruler, const platform::ParagraphStyle &style,
                                                  const std::vector<double> &markers) override;
    double measureViewLineHeight(QWidget *ruler) override;
    _CVMeasureRange measureViewRange(QWidget *ruler) override;

    // Whole paragraphs around the selection; empty in an empty text.
    static platform::Range rangeForUserParagraphAttributeChange(const platform::TextView *view);

private:
    QPointer<platform::TextView> m_view;
};
