/*
 * Converts lengths between points, the unit they are held in, and text such as "1.5 in". A table
 * of unit descriptors gives each unit's name, abbreviation and scale in points; the display unit,
 * looked up there by name, decides how a length is written and which unit applies to a number
 * typed without one. Writing divides by the scale, reading multiplies by it and then applies the
 * minimum and maximum. The object-value methods wrap these two conversions for decimal and rich
 * text cell values. The descriptors have to be set before a unit is named, since naming one that
 * is not in the table raises an exception.
 */
#include "Model/CVLengthFormatter.h"

#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

// These names are also the keys that descriptorNamed compares exactly, case included. Meters and
// Angstroms have no entry in the table lengthUnitDescriptors builds, so naming either with that
// table raises.
const QString CVPointsUnitName = QStringLiteral("Points");
const QString CVInchesUnitName = QStringLiteral("Inches");
const QString CVFeetUnitName = QStringLiteral("Feet");
const QString CVMillimetersUnitName = QStringLiteral("Millimeters");
const QString CVCentimetersUnitName = QStringLiteral("Centimeters");
const QString CVPicasUnitName = QStringLiteral("Picas");
const QString CVAstronomicalUnitsUnitName = QStringLiteral("Astronomical Units");
const QString CVMetersUnitName = QStringLiteral("Meters");
const QString CVAngstromsUnitName = QStringLiteral("Angstroms");

// Either unit name may be empty, which leaves that unit unset; any other name has to occur in the
// descriptors.
CVLengthFormatter::CVLengthFormatter(const QString &formatString, const QList<CVLengthUnitDescriptor> &unitDescriptors,
                                     const QString &nativeUnit, const QString &displayUnit)
{
    setFormatString(formatString);
    setUnitDescriptorsNativeUnitDisplayUnit(unitDescriptors, nativeUnit, displayUnit);
}

CVLengthFormatter *CVLengthFormatter::sharedLengthFormatter()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static platform::Ref<CVLengthFormatter> &shared = *new platform::Ref<CVLengthFormatter>([] {
        auto formatter = platform::make<CVLengthFormatter>(QStringLiteral("0.3"), lengthUnitDescriptors(),
                                                           defaultLengthNativeUnit(), defaultLengthDisplayUnit());
        // The limits are in points, whatever unit is typed: "20000 in" is 1440000 points and
        // exceeds the maximum. They are set inside the initializer, so no caller gets the shared
        // formatter without them.
        formatter->setMinValue(0);
        formatter->setMaxValue(1000000);
        return formatter;
    }());
    return shared.get();
}

QString CVLengthFormatter::lengthDisplayUnitForDefaults(const platform::UserDefaults &defaults)
{
    // Lower-cased to match the keys below, so the setting's case does not matter. A missing or
    // unknown setting ends up as inches.
    const QString setting = defaults.stringForKey(QStringLiteral("AppleMeasurementUnits")).toLower();
    static const std::pair<const char *, const QString *> units[] = {
        {"points", &CVPointsUnitName},           {"picas", &CVPicasUnitName},
        {"inches", &CVInchesUnitName},           {"feet", &CVFeetUnitName},
        {"millimeters", &CVMillimetersUnitName}, {"centimeters", &CVCentimetersUnitName},
        {"astronomical units", &CVAstronomicalUnitsUnitName},
    };
    for (const auto &[key, name] : units)
        if (setting == QLatin1String(key))
            return *name;
    return CVInchesUnitName;
}

// The setting is read on the first call only; a later change to it does not alter the unit
// returned here.
QString CVLengthFormatter::defaultLengthDisplayUnit()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const QString &unit =
        *new QString(lengthDisplayUnitForDefaults(platform::UserDefaults::standardUserDefaults()));
    return unit;
}

CVLengthUnitDescriptor CVLengthFormatter::unitDescriptorWithNameLocalizedAbbreviationScalePreferredIncrement(
    const QString &name, const QString &abbreviation, double scale, double preferredIncrement)
{
    return CVLengthUnitDescriptor{name, abbreviation, scale, preferredIncrement};
}

// Scale and preferred increment are both in points: an inch is 72 points and steps by 18, a
// quarter inch, while a foot steps by 72, one inch. The order matters too, as _unitForString takes
// the first abbreviation it finds in the text.
const QList<CVLengthUnitDescriptor> &CVLengthFormatter::lengthUnitDescriptors()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const QList<CVLengthUnitDescriptor> &table = *new QList<CVLengthUnitDescriptor>{
        {CVPointsUnitName, platform::tr("pt"), 1, 1},
        {CVInchesUnitName, platform::tr("in"), 72, 18},
        {CVFeetUnitName, platform::tr("ft"), 864, 72},
        {CVMillimetersUnitName, platform::tr("mm"), 2.8346457, 2.8346457},
        {CVCentimetersUnitName, platform::tr("cm"), 28.346457, 7.08661425},
        {CVPicasUnitName, platform::tr("pc"), 12, 12},
        {CVAstronomicalUnitsUnitName, platform::tr("au"), 424056960883399.2, 424056960883399.2},
    };
    return table;
}

void CVLengthFormatter::setFormatString(const QString &format)
{
    m_baseFormatString = format;
    // The base is the width and precision of a %g conversion: "0.3" shows three
    // significant digits.
    const qsizetype point = format.indexOf(u'.');
    // Without a point, or with anything but an integer after it, ok stays false and the precision
    // is 6, the default of %g.
    bool ok = false;
    const int precision = point >= 0 ? format.mid(point + 1).toInt(&ok) : 0;
    m_precision = ok ? std::clamp(precision, 0, 17) : 6;
}

void CVLengthFormatter::setUnitDescriptorsNativeUnitDisplayUnit(const QList<CVLengthUnitDescriptor> &descriptors,
                                                                const QString &nativeUnit, const QString &displayUnit)
{
    m_unitDescriptors.clear();
    // One descriptor per name: a later one replaces an earlier one of that name.
    for (const CVLengthUnitDescriptor &descriptor : descriptors) {
        // Replacing in place keeps the earlier entry's position, and with it the search order of
        // _unitForString.
        auto it = std::find_if(m_unitDescriptors.begin(), m_unitDescriptors.end(),
                               [&](const CVLengthUnitDescriptor &d) { return d.name == descriptor.name; });
        if (it != m_unitDescriptors.end())
            *it = descriptor;
        else
            m_unitDescriptors.append(descriptor);
    }
    // Both units are cleared before either is looked up, so if a name is not found and the
    // exception leaves here, no unit from the previous table remains.
    m_nativeUnit.reset();
    m_displayUnit.reset();
    setNativeUnit(nativeUnit);
    setDisplayUnit(displayUnit);
}

const CVLengthUnitDescriptor *CVLengthFormatter::descriptorNamed(const QString &name) const
{
    for (const CVLengthUnitDescriptor &d : m_unitDescriptors)
        if (d.name == name)
            return &d;
    return nullptr;
}

QString CVLengthFormatter::describeUnits() const
{
    QStringList names;
    for (const CVLengthUnitDescriptor &d : m_unitDescriptors)
        names << QStringLiteral("{name = %1; abbreviation = %2; scale = %3; preferredIncrement = %4}")
                     .arg(d.name, d.abbreviation, QString::number(d.scale), QString::number(d.preferredIncrement));
    return QStringLiteral("(%1)").arg(names.join(QStringLiteral(", ")));
}

void CVLengthFormatter::setNativeUnit(const QString &name)
{
    if (name.isEmpty()) {
        m_nativeUnit.reset();
        return;
    }
    const CVLengthUnitDescriptor *d = descriptorNamed(name);
    if (!d)
        platform::Exception::raise(platform::Exception::InternalInconsistencyException,
                                   QStringLiteral("Specified native unit %1 not found in the unit descriptors: %2")
                                       .arg(name, describeUnits()));
    // A copy, not a pointer into the list, so it outlives changes to m_unitDescriptors.
    m_nativeUnit = *d;
}

void CVLengthFormatter::setDisplayUnit(const QString &name)
{
    if (name.isEmpty()) {
        m_displayUnit.reset();
        return;
    }
    const CVLengthUnitDescriptor *d = descriptorNamed(name);
    if (!d)
        platform::Exception::raise(platform::Exception::InternalInconsistencyException,
                                   QStringLiteral("Specified display unit %1 not found in the unit descriptors: %2")
                                       .arg(name, describeUnits()));
    m_displayUnit = *d;
}

double CVLengthFormatter::preferredIncrement() const
{
    return m_displayUnit ? m_displayUnit->preferredIncrement : 0;
}

double CVLengthFormatter::displayUnitScale() const
{
    return m_displayUnit ? m_displayUnit->scale : 0;
}

QString CVLengthFormatter::stringForPoints(double points) const
{
    if (!m_displayUnit)
        platform::Exception::raise(platform::Exception::InternalInconsistencyException,
                                   QStringLiteral("Display units have not been specified"));
    QLocale locale;
    // The number scan in getPointsForString would stop at a group separator, so none is written.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // With inches as display unit, 108 points give 108 / 72 = "1.5 in". A precision of 0 is raised
    // to 1, as %g itself does.
    QString text = locale.toString(points / m_displayUnit->scale, 'g', std::max(m_precision, 1));
    if (!m_displayUnit->abbreviation.isEmpty())
        text += u' ' + m_displayUnit->abbreviation;
    return text;
}

// The abbreviation may stand anywhere in the text and its case counts. The pointer returned leads
// into this formatter's own members, so it holds only until the units are set again.
const CVLengthUnitDescriptor *CVLengthFormatter::_unitForString(const QString &string) const
{
    for (const CVLengthUnitDescriptor &d : m_unitDescriptors)
        if (!d.abbreviation.isEmpty() && string.contains(d.abbreviation))
            return &d;
    return m_displayUnit ? &*m_displayUnit : nullptr;
}

bool CVLengthFormatter::getPointsForString(double *points, const QString &string, QString *error) const
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const QString text = string.trimmed();
    // Empty text means 0 and returns before the range check, even when the minimum is above 0.
    if (text.isEmpty()) {
        if (points)
            *points = 0;
        return true;
    }
    const CVLengthUnitDescriptor *unit = _unitForString(text);
    if (!unit)
        return fail(platform::tr("Unrecognized entry unit: %1").arg(text));
    // The leading number, with "." as the decimal point.
    qsizetype end = 0;
    if (end < text.size() && (text.at(end) == u'-' || text.at(end) == u'+'))
        ++end;
    bool point = false;
    // Stops at the first character that cannot continue the number, a second point included: "1.5
    // in" yields "1.5", which times 72 gives 108 points.
    while (end < text.size() && (text.at(end).isDigit() || (text.at(end) == u'.' && !point))) {
        if (text.at(end) == u'.')
            point = true;
        ++end;
    }
    const platform::DecimalNumber number = platform::DecimalNumber::fromString(QStringView(text).left(end));
    double value = number.isNaN() ? 0 : number.doubleValue() * unit->scale;
    // A product too large for a double becomes a signed infinity, so the range check below rejects
    // or clips it like other values out of range.
    if (!std::isfinite(value))
        value = number.isNegative() ? -HUGE_VAL : HUGE_VAL;
    // With clipping on, a value out of range is moved to the nearest limit and the call succeeds;
    // otherwise it fails and leaves *points untouched.
    if (value < m_minValue) {
        if (!m_clips)
            return fail(platform::tr("Minimum allowable value is %1").arg(QString::number(m_minValue, 'f', 6)));
        value = m_minValue;
    } else if (value > m_maxValue) {
        if (!m_clips)
            return fail(platform::tr("Maximum allowable value is %1").arg(QString::number(m_maxValue, 'f', 6)));
        value = m_maxValue;
    }
    if (points)
        *points = value;
    return true;
}

QString CVLengthFormatter::stringForObjectValue(const CVObjectValue &value) const
{
    double points = 0;
    // A decimal is taken as points with no range check. Rich text is parsed and written again in
    // the display unit: "36 pt" shows as "0.5 in" when that is inches. Other kinds of value show
    // as 0.
    if (value.isDecimal()) {
        points = value.decimalNumber().doubleValue();
    } else if (value.isRichText()) {
        QString error;
        if (!getPointsForString(&points, value.stringValue(), &error)) {
            platform::log(error);
            points = 0;
        }
    }
    return stringForPoints(points);
}

bool CVLengthFormatter::getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const
{
    double points = 0;
    // On failure *value keeps what it held; on success it receives a decimal in points, whatever
    // unit was typed.
    if (!getPointsForString(&points, string, error))
        return false;
    if (value)
        *value = CVObjectValue(platform::DecimalNumber::fromDouble(points));
    return true;
}

bool CVLengthFormatter::isEqualToFormatter(const CVFormatter *other) const
{
    const auto *length = dynamic_cast<const CVLengthFormatter *>(other);
    // The precision needs no comparison, as it follows from the base format string. Descriptors in
    // a different order make the formatters unequal.
    return length && length->m_baseFormatString == m_baseFormatString && length->m_unitDescriptors == m_unitDescriptors
           && length->nativeUnit() == nativeUnit() && length->displayUnit() == displayUnit()
           && length->m_minValue == m_minValue && length->m_maxValue == m_maxValue && length->m_clips == m_clips;
}
