#pragma once

#include "Interface/Ruler/CVMeasureView.h"

#include <QImage>
#include <QRectF>

#include <vector>

// The band's layout, rebuilt only when the target, its range, its visible
// span or the ruler's bounds change; drawing and the mouse read it.
struct CVMeasureView::Geometry {
    struct Label {
        QString text;
        QPointF point;
    };
    struct PlacedMarker {
        const QImage *image;
        QRectF rect;
    };
    bool valid = false;
    const void *target = nullptr;
    _CVMeasureRange measureRange;
    _CVMeasureRange axisRange;
    QRectF bounds;
    double tickTop = 0;
    double tickBottom = 0;
    QRectF controlsRect, lineRect1, lineRect2, bandRect, lineRect3, lineRect4;
    double rangeStartX = 0;
    double rangeEndX = 0;
    double scale = 1;
    std::vector<QRectF> ticks;
    std::vector<Label> labels;
    std::vector<PlacedMarker> markers;

    void empty()
    {
        ticks.clear();
        labels.clear();
        markers.clear();
    }
};

struct CVMeasureView::Drag {
    QPointF start;
    QRectF startRect;
    bool offRuler = false;
};
