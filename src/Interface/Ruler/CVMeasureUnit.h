#pragma once

#include <QString>

// A unit the ruler measures in, registered under its name.
class CVMeasureUnit {
public:
    // Inches, Centimeters, Points or Picas; null for any other name.
    static const CVMeasureUnit *unitNamed(const QString &name);
    static const CVMeasureUnit *points();

    const QString &name() const { return m_name; }
    double pointsPerUnit() const { return m_pointsPerUnit; }

private:
    CVMeasureUnit(const QString &name, double pointsPerUnit) : m_name(name), m_pointsPerUnit(pointsPerUnit) {}
    QString m_name;
    double m_pointsPerUnit;
};
