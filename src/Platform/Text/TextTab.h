#pragma once

#include <QMetaType>
#include <QtGlobal>

namespace platform {

enum TextTabType : int {
    LeftTabStopType = 0,
    RightTabStopType = 1,
    CenterTabStopType = 2,
    DecimalTabStopType = 3,
};

// One tab stop of a paragraph: a kind and a location in points from the
// paragraph's leading edge.
class TextTab {
public:
    TextTab() = default;
    TextTab(TextTabType type, double location);

    TextTabType tabStopType() const { return m_type; }
    double location() const { return m_location; }

    bool operator==(const TextTab &other) const = default;
    // Tab stops order by location, then by kind, so a paragraph keeps them sorted.
    bool operator<(const TextTab &other) const;

private:
    TextTabType m_type = LeftTabStopType;
    double m_location = 0;
};

size_t qHash(const TextTab &tab, size_t seed = 0) noexcept;

} // namespace platform

Q_DECLARE_METATYPE(platform::TextTab)
