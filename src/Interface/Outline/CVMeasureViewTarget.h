#pragma once

#include "Editing/CVCellTrackingResult.h"

#include <optional>
#include <vector>

class QWidget;
class VSStyle;
namespace platform {
class ParagraphStyle;
}

// What the ruler asks of the view it measures for: whether it takes the ruler,
// the paragraph style it shows and edits, and the horizontal extent it spans.
class CVMeasureViewTarget {
public:
    virtual ~CVMeasureViewTarget();
    virtual bool measureViewWillMakeTarget(QWidget *ruler) = 0;
    virtual void measureViewDidClearTarget(QWidget *) {}
    // The view whose coordinates the ruler's markers are in.
    virtual QWidget *measureViewTargetCoordinateSystemView(QWidget *ruler) = 0;
    virtual std::optional<platform::ParagraphStyle> measureViewParagraphStyle(QWidget *ruler) = 0;
    virtual void measureViewSetParagraphStyleExtraMarkers(QWidget *ruler, const platform::ParagraphStyle &style,
                                                          const std::vector<double> &markers) = 0;
    virtual double measureViewLineHeight(QWidget *ruler) = 0;
    virtual std::vector<double> measureViewMarkers(QWidget *) { return {}; }
    virtual _CVMeasureRange measureViewRange(QWidget *ruler) = 0;
};
