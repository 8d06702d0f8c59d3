#pragma once

#include "Interface/Outline/CVMeasureViewTarget.h"

#include <QPointer>

#include <functional>

class CVOutlineView;

// The outline view as the ruler's target: the ruler shows and edits the
// paragraph style of the effective selected styles, spanning the cell of the
// first selected row (or of the selected column, or of the first row a style
// reaches).
class CVOutlineViewRulerTarget : public CVMeasureViewTarget {
public:
    explicit CVOutlineViewRulerTarget(CVOutlineView *view);
    ~CVOutlineViewRulerTarget() override;

    bool measureViewWillMakeTarget(QWidget *ruler) override;
    QWidget *measureViewTargetCoordinateSystemView(QWidget *ruler) override;
    std::optional<platform::ParagraphStyle> measureViewParagraphStyle(QWidget *ruler) override;
    void measureViewSetParagraphStyleExtraMarkers(QWidget *ruler, const platform::ParagraphStyle &style,
                                                  const std::vector<double> &markers) override;
    double measureViewLineHeight(QWidget *ruler) override;
    _CVMeasureRange measureViewRange(QWidget *ruler) override;
    _CVMeasureRange measureViewRangeForSelectedStyles(QWidget *ruler, const std::vector<VSStyle *> &styles);

    // Rulers measuring the view reload (the ruler layer, above this one, sets the hook).
    static void targetChanged(CVOutlineView *view);
    static void setTargetChangedHook(std::function<void(CVOutlineView *)> hook);

private:
    QPointer<CVOutlineView> m_view;
};
