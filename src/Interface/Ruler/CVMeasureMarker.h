#pragma once

#include "Editing/CVCellTrackingResult.h"

#include <QList>
#include <QString>

class CVMeasureMarkerType;
namespace platform {
class ParagraphStyle;
}

// One marker on the ruler. Its location counts from the start of the
// target's measure range; a tail indent's from the range's end (so it is 0 or
// negative inside the range).
class CVMeasureMarker {
public:
    CVMeasureMarker(const CVMeasureMarkerType *type, double location) : m_type(type), m_location(location) {}

    const CVMeasureMarkerType *type() const { return m_type; }
    double location() const { return m_location; }
    void setLocation(double location) { m_location = location; }

    // By the types' level, then by location; the order of every marker list.
    int compareByLevelAndLocation(const CVMeasureMarker &other) const;
    bool operator==(const CVMeasureMarker &other) const { return m_type == other.m_type && m_location == other.m_location; }

private:
    const CVMeasureMarkerType *m_type;
    double m_location;
};

using CVMeasureMarkerList = QList<CVMeasureMarker>;

// Sorts by level and location, keeping equal markers in their order.
void CVSortMeasureMarkers(CVMeasureMarkerList &markers);

// Appends first-line head indent, head indent and tail indent markers, then one
// per left, right, center or decimal tab stop in the style's order.
void CVAppendMeasureMarkers(const platform::ParagraphStyle &style, CVMeasureMarkerList &markers);
// Sets the indents from the indent markers (a later one wins) and replaces the
// tab stops by the tab markers' tabs, also when there are none.
void CVSetMeasureMarkers(platform::ParagraphStyle &style, const CVMeasureMarkerList &markers);

bool CVMeasureRangesEqual(const _CVMeasureRange &a, const _CVMeasureRange &b);
QString CVStringFromMeasureRange(const _CVMeasureRange &range);
