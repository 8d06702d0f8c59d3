/*
 * Converts a paragraph style's indents and tab stops into a flat list of typed ruler markers and
 * writes such a list back into a style. Both directions tell the kinds apart by the pointer to
 * their type, which works because CVMeasureMarkerType keeps one shared instance per kind. Sorting
 * is a separate step that neither direction performs.
 */
#include "Interface/Ruler/CVMeasureMarker.h"

#include "Interface/Ruler/CVMeasureMarkerType.h"
#include "Platform/Text/ParagraphStyle.h"

#include <algorithm>

int CVMeasureMarker::compareByLevelAndLocation(const CVMeasureMarker &other) const
{
    // Head and tail indents share a level, so their locations decide: a tail indent at -10 sorts
    // before a head indent at 20, although the two count from opposite ends. The type must not be
    // null.
    if (const int byLevel = m_type->compareByLevel(other.m_type))
        return byLevel;
    return m_location < other.m_location ? -1 : m_location > other.m_location ? 1 : 0;
}

void CVSortMeasureMarkers(CVMeasureMarkerList &markers)
{
    std::stable_sort(markers.begin(), markers.end(), [](const CVMeasureMarker &a, const CVMeasureMarker &b) {
        return a.compareByLevelAndLocation(b) < 0;
    });
}

void CVAppendMeasureMarkers(const platform::ParagraphStyle &style, CVMeasureMarkerList &markers)
{
    // Markers already in the list stay in front of the new ones.
    markers.append(CVMeasureMarker(CVMeasureMarkerType::firstLineHeadIndentMarkerType(), style.firstLineHeadIndent()));
    markers.append(CVMeasureMarker(CVMeasureMarkerType::headIndentMarkerType(), style.headIndent()));
    markers.append(CVMeasureMarker(CVMeasureMarkerType::tailIndentMarkerType(), style.tailIndent()));
    for (const platform::TextTab &tab : style.tabStops()) {
        const CVMeasureMarkerType *type = nullptr;
        switch (tab.tabStopType()) {
        case platform::LeftTabStopType: type = CVMeasureMarkerType::leftTabMarkerType(); break;
        case platform::RightTabStopType: type = CVMeasureMarkerType::rightTabMarkerType(); break;
        case platform::CenterTabStopType: type = CVMeasureMarkerType::centerTabMarkerType(); break;
        case platform::DecimalTabStopType: type = CVMeasureMarkerType::decimalTabMarkerType(); break;
        }
        // Other tab types leave this null and get no marker, since comparing markers dereferences
        // the type.
        if (type)
            markers.append(CVMeasureMarker(type, tab.location()));
    }
}

void CVSetMeasureMarkers(platform::ParagraphStyle &style, const CVMeasureMarkerList &markers)
{
    // Collected first because setTabStops takes the whole list; the tabs keep the markers' order.
    // An indent without a marker keeps the style's present value.
    QList<platform::TextTab> tabs;
    for (const CVMeasureMarker &marker : markers) {
        const CVMeasureMarkerType *type = marker.type();
        if (type == CVMeasureMarkerType::firstLineHeadIndentMarkerType())
            style.setFirstLineHeadIndent(marker.location());
        else if (type == CVMeasureMarkerType::headIndentMarkerType())
            style.setHeadIndent(marker.location());
        else if (type == CVMeasureMarkerType::tailIndentMarkerType())
            style.setTailIndent(marker.location());
        else if (type == CVMeasureMarkerType::leftTabMarkerType())
            tabs.append(platform::TextTab(platform::LeftTabStopType, marker.location()));
        else if (type == CVMeasureMarkerType::rightTabMarkerType())
            tabs.append(platform::TextTab(platform::RightTabStopType, marker.location()));
        else if (type == CVMeasureMarkerType::centerTabMarkerType())
            tabs.append(platform::TextTab(platform::CenterTabStopType, marker.location()));
        else if (type == CVMeasureMarkerType::decimalTabMarkerType())
            tabs.append(platform::TextTab(platform::DecimalTabStopType, marker.location()));
    }
    style.setTabStops(tabs);
}

bool CVMeasureRangesEqual(const _CVMeasureRange &a, const _CVMeasureRange &b)
{
    // Exact comparison, without a tolerance for rounding.
    return a.start == b.start && a.width == b.width;
}

QString CVStringFromMeasureRange(const _CVMeasureRange &range)
{
    // Six fixed decimals, as in "(1.500000, 200.000000)"; ranges that differ by less can read the
    // same.
    return QStringLiteral("(%1, %2)").arg(range.start, 0, 'f', 6).arg(range.width, 0, 'f', 6);
}
