/*
 * Declares a two-way formatter between lengths in points and text in a display unit, driven by a
 * table of unit descriptors. Each descriptor's scale says how many points make one unit, which
 * lets values of different units meet in points. The formatter also answers stepping queries, so a
 * stepper control can ask it for limits and a step size. Native and display units are chosen by
 * name from the same table the formatter holds.
 */
#pragma once

#include "Model/CVFormatter.h"
#include "Model/CVSteppingFormatter.h"

#include <QList>
#include <optional>
#include <QString>

namespace platform {
class UserDefaults;
}

// These strings are defined in a source file, so the static initialisers of another source file
// cannot count on them being constructed yet.
extern const QString CVPointsUnitName;
extern const QString CVInchesUnitName;
extern const QString CVFeetUnitName;
extern const QString CVMillimetersUnitName;
extern const QString CVCentimetersUnitName;
extern const QString CVPicasUnitName;
extern const QString CVAstronomicalUnitsUnitName;
extern const QString CVMetersUnitName;
extern const QString CVAngstromsUnitName;

struct CVLengthUnitDescriptor {
    QString name;
    QString abbreviation;      // localised
    // With 72 points to the inch, an inch entry has scale 72, and 36 points are 0.5 of that unit.
    double scale = 1;          // points per unit
    double preferredIncrement = 1; // stepper step, points
    // Compares all four members, the doubles exactly, so entries with one name but different
    // scales are unequal.
    bool operator==(const CVLengthUnitDescriptor &) const = default;
};

// Lengths are kept in points (the native unit) and shown in a display unit;
// input may name any unit of the table by its abbreviation.
class CVLengthFormatter : public CVFormatter, public CVSteppingFormatter {
public:
    CVLengthFormatter(const QString &formatString, const QList<CVLengthUnitDescriptor> &unitDescriptors,
                      const QString &nativeUnit, const QString &displayUnit);

    static CVLengthFormatter *sharedLengthFormatter();
    // From "AppleMeasurementUnits" of the standard defaults, read once.
    static QString defaultLengthDisplayUnit();
    static QString lengthDisplayUnitForDefaults(const platform::UserDefaults &defaults);
    static QString defaultLengthNativeUnit() { return CVPointsUnitName; }
    static const QList<CVLengthUnitDescriptor> &lengthUnitDescriptors();
    static CVLengthUnitDescriptor unitDescriptorWithNameLocalizedAbbreviationScalePreferredIncrement(
        const QString &name, const QString &abbreviation, double scale, double preferredIncrement);

    QString formatString() const { return m_baseFormatString; }
    void setFormatString(const QString &format);

    const QList<CVLengthUnitDescriptor> &unitDescriptors() const { return m_unitDescriptors; }
    void setUnitDescriptorsNativeUnitDisplayUnit(const QList<CVLengthUnitDescriptor> &descriptors, const QString &nativeUnit,
                                                 const QString &displayUnit);
    // An empty result means that no unit is set.
    QString nativeUnit() const { return m_nativeUnit ? m_nativeUnit->name : QString(); }
    // An empty name clears; a name not in the table raises and keeps the unit.
    void setNativeUnit(const QString &name);
    QString displayUnit() const { return m_displayUnit ? m_displayUnit->name : QString(); }
    void setDisplayUnit(const QString &name);

    // The flags are or-ed bits that announce which of the overrides below give an answer.
    unsigned steppingCapabilities() const override
    {
        return AnswersPreferredIncrement | AnswersMinValue | AnswersMaxValue;
    }
    double minValue() const override { return m_minValue; }
    // Stored as given, without a comparison with the maximum; the caller keeps the two in order.
    void setMinValue(double value) { m_minValue = value; }
    double maxValue() const override { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    bool clipsValuesInsteadOfRejecting() const { return m_clips; }
    void setClipsValuesInsteadOfRejecting(bool clips) { m_clips = clips; }

    double preferredIncrement() const override;
    double displayUnitScale() const;

    QString stringForPoints(double points) const;
    bool getPointsForString(double *points, const QString &string, QString *error) const;

    QString stringForObjectValue(const CVObjectValue &value) const override;
    bool getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const override;
    bool isEqualToFormatter(const CVFormatter *other) const override;

private:
    const CVLengthUnitDescriptor *_unitForString(const QString &string) const;
    const CVLengthUnitDescriptor *descriptorNamed(const QString &name) const;
    QString describeUnits() const;

    QString m_baseFormatString;
    int m_precision = 6;
    // Both units are copies, not pointers into m_unitDescriptors, so replacing the list cannot
    // leave them dangling.
    std::optional<CVLengthUnitDescriptor> m_displayUnit;
    std::optional<CVLengthUnitDescriptor> m_nativeUnit;
    QList<CVLengthUnitDescriptor> m_unitDescriptors;
    double m_minValue = -1000000;
    double m_maxValue = 1000000;
    bool m_clips = false;
};
