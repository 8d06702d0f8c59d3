#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Text/AttributedString.h"

// One laid-out line of a wrapped value: its range in the source text, the
// width it uses and whether it starts a paragraph.
class CVRTFLineFragment {
public:
    CVRTFLineFragment(const platform::AttributedString &sourceString, platform::Range range, double usedWidth,
                      bool firstLine)
        : m_sourceString(sourceString), m_range(range), m_usedWidth(usedWidth), m_isFirstLine(firstLine)
    {
    }

    platform::AttributedString fragmentString() const { return m_sourceString.attributedSubstringFromRange(m_range); }
    platform::Range range() const { return m_range; }
    double usedWidth() const { return m_usedWidth; }
    bool isFirstLine() const { return m_isFirstLine; }

private:
    platform::AttributedString m_sourceString;
    platform::Range m_range;
    double m_usedWidth;
    bool m_isFirstLine;
};
