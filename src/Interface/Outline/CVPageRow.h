#pragma once

#include "Platform/Foundation/RefCounted.h"

// One vertical page band of an outline view: [y, y + height). On screen one
// band of 1e8 points holds everything; the printing view has one per page.
class CVPageRow : public platform::RefCounted {
public:
    CVPageRow(double y, double height) : m_yPosition(y), m_height(height) {}
    double yPosition() const { return m_yPosition; }
    double height() const { return m_height; }
    void setHeight(double height) { m_height = height; }
    double maxYPosition() const { return m_yPosition + m_height; }
    bool containsYPosition(double y) const { return y >= m_yPosition && y < m_yPosition + m_height; }

private:
    double m_yPosition;
    double m_height;
};
