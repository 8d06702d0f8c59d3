/*
 * Keeps the ruler's length units in one process-wide table and formats numbers for its labels. The
 * lookups run ensureUnits before they read the table, so the units are made on first use.
 * Constructing a unit files it in both an ordered list and a name index, which is why the pointers
 * from new are not kept where the units are made.
 */
#include "Interface/Ruler/CVMeasureUnit.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>

namespace {
struct Registry {
    QList<const CVMeasureUnit *> units;
    QHash<QString, const CVMeasureUnit *> byName;
};

Registry &registry()
{
    // Never destroyed, so the units stay reachable for the life of the process.
    static Registry *r = new Registry;
    return *r;
}
} // namespace

CVMeasureUnit::CVMeasureUnit(const QString &name, const QString &title, const QString &abbreviation,
                             double pointsPerUnit, const QList<int> &minorTickCycle)
    : m_name(name), m_title(title), m_abbreviation(abbreviation), m_pointsPerUnit(pointsPerUnit),
      m_minorTickCycle(minorTickCycle)
{
    registry().units.append(this);
    registry().byName.insert(name, this);
}

void CVMeasureUnit::ensureUnits()
{
    // Made once and never freed: rulers and editor states hold them by pointer.
    static const bool made = [] {
        new CVMeasureUnit(QStringLiteral("Inches"), QStringLiteral("Inches"), QStringLiteral("in"), 72, {2});
        // The ruler's centimetre is 28.35 points, not the formatter's 28.346457.
        new CVMeasureUnit(QStringLiteral("Centimeters"), QStringLiteral("Centimeters"), QStringLiteral("cm"), 28.35, {2, 5});
        new CVMeasureUnit(QStringLiteral("Points"), QStringLiteral("Points"), QStringLiteral("pt"), 1, {2});
        new CVMeasureUnit(QStringLiteral("Picas"), QStringLiteral("Picas"), QStringLiteral("pc"), 12, {2});
        return true;
    }();
    (void)made;
}

QList<const CVMeasureUnit *> CVMeasureUnit::allUnits()
{
    ensureUnits();
    return registry().units;
}

const CVMeasureUnit *CVMeasureUnit::unitNamed(const QString &name)
{
    ensureUnits();
    return registry().byName.value(name, nullptr);
}

const CVMeasureUnit *CVMeasureUnit::preferredUnit()
{
    const QString name = platform::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("AppleMeasurementUnits"));
    if (const CVMeasureUnit *unit = unitNamed(name))
        return unit;
    return unitNamed(QStringLiteral("Inches"));
}

const CVMeasureUnit *CVMeasureUnit::points()
{
    return unitNamed(QStringLiteral("Points"));
}

QString CVMeasureUnit::title() const
{
    // The stored title doubles as the translation key and is looked up on each call, so a
    // translator installed later takes effect. The name stays untranslated and is safe to look up
    // by.
    return QCoreApplication::translate("CVMeasureUnit", m_title.toUtf8().constData());
}

QString CVMeasureUnit::abbreviation() const
{
    return QCoreApplication::translate("CVMeasureUnit", m_abbreviation.toUtf8().constData());
}

QString CVMeasureUnit::shortDescription() const
{
    return QStringLiteral("<%1:%2 %3 points per unit>")
        .arg(m_name)
        .arg(quintptr(this), 0, 16)
        .arg(m_pointsPerUnit, 0, 'f', 6);
}

QString CVMeasureNumberText(double value)
{
    QString text = QLocale().toString(value, 'f', 3);
    const QString point = QLocale().decimalPoint();
    if (text.contains(point)) {
        // Three decimals are printed and then trimmed: 1.500 becomes 1.5, while 2.000 becomes "2."
        // and loses its decimal point below.
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    // A tiny negative such as -0.0004 rounds to -0.000 and is trimmed to -0.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

double CVMeasureUnit::stepInPoints() const
{
    double step = m_pointsPerUnit;
    // Divides by the cycle's factors in turn while the result stays at least 2.8 points. Inches go
    // 72, 36, 18, 9, 4.5 and stop, as 2.25 is too fine; centimetres go 28.35, 14.175, 2.835; picas
    // stop at 3; a point is not divided.
    for (int i = 0; !m_minorTickCycle.isEmpty() && i < 8 && step / m_minorTickCycle[i % m_minorTickCycle.size()] >= 2.8; ++i)
        step /= m_minorTickCycle[i % m_minorTickCycle.size()];
    return step;
}
