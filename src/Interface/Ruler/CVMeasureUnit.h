#pragma once

#include <QList>
#include <QString>

// A length unit the ruler measures in. The four units live for the process
// and are registered under their names in creation order.
class CVMeasureUnit {
public:
    // Inches, Centimeters, Points, Picas.
    static QList<const CVMeasureUnit *> allUnits();
    // Null for a name no unit has.
    static const CVMeasureUnit *unitNamed(const QString &name);
    // The unit of the "AppleMeasurementUnits" default, Inches when it names none.
    static const CVMeasureUnit *preferredUnit();
    static const CVMeasureUnit *points();

    const QString &name() const { return m_name; }
    QString title() const;
    QString abbreviation() const;
    double pointsPerUnit() const { return m_pointsPerUnit; }
    // Successive subdivision factors of a major interval, used cyclically.
    const QList<int> &minorTickCycle() const { return m_minorTickCycle; }
    QString shortDescription() const;
    // One step of a key or reader moving a marker: the finest mark a ruler
    // draws at full size (a sixteenth of an inch, a millimetre, a point).
    double stepInPoints() const;

private:
    CVMeasureUnit(const QString &name, const QString &title, const QString &abbreviation, double pointsPerUnit,
                  const QList<int> &minorTickCycle);
    static void ensureUnits();
    QString m_name;
    QString m_title;
    QString m_abbreviation;
    double m_pointsPerUnit;
    QList<int> m_minorTickCycle;
};

// A number as the ruler's labels show it ("#,##0.###", never "-0").
QString CVMeasureNumberText(double value);
