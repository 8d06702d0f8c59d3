/*
 * Checks the formatter that keeps lengths in points and shows or reads them in a chosen display
 * unit. A helper builds a formatter with points as the native unit, the given display unit and a
 * minimum value, and the tests then format numbers, parse typed text, and try range limits and
 * units it does not accept. The last test picks the display unit from a user setting.
 */
#include "Model/CVLengthFormatter.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CVLengthFormatterTest : public ::testing::Test {
protected:
    // The default locale is process-wide. Setting it to C keeps the expected "1.39 in" from
    // depending on the decimal separator of the machine.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    platform::Ref<CVLengthFormatter> make(const QString &display, double min = 0)
    {
        auto f = platform::make<CVLengthFormatter>(QStringLiteral("0.3"), CVLengthFormatter::lengthUnitDescriptors(),
                                                   CVPointsUnitName, display);
        // The minimum is in points, and its default of 0 means that a formatter made here refuses
        // negative lengths unless told to clip.
        f->setMinValue(min);
        return f;
    }
};

} // namespace

TEST_F(CVLengthFormatterTest, ShowsPointsInTheDisplayUnit)
{
    auto f = make(CVInchesUnitName);
    EXPECT_EQ(f->stringForPoints(72), QStringLiteral("1 in"));
    // 100 points are 100 / 72 = 1.3889 inches, shown as 1.39, and 10000 points are 138.89 inches,
    // shown as 139. Three significant digits are kept and trailing zeros dropped.
    EXPECT_EQ(f->stringForPoints(100), QStringLiteral("1.39 in"));
    EXPECT_EQ(f->stringForPoints(10000), QStringLiteral("139 in"));
    // The increment is in points: 18 of them are a quarter of an inch.
    EXPECT_EQ(f->preferredIncrement(), 18);
    f->setDisplayUnit(CVPointsUnitName);
    EXPECT_EQ(f->stringForPoints(12), QStringLiteral("12 pt"));
    EXPECT_EQ(f->stringForObjectValue(CVObjectValue(platform::DecimalNumber(24))), QStringLiteral("24 pt"));
}

TEST_F(CVLengthFormatterTest, ReadsAnyUnitByItsAbbreviation)
{
    const struct {
        const char *text;
        double points;
    } cases[] = {
        {"2 cm", 2 * 28.346457}, {"1 in", 72}, {"3pt", 3}, {"1 ft", 864}, {"2 pc", 24}, {"10 mm", 28.346457},
        {"2", 144}, // display unit
        {"", 0},    {"   ", 0},
    };
    // A written unit must win over the display unit, so the same table is run under three display
    // units with the same expected points.
    for (const QString &display : {CVInchesUnitName, CVPointsUnitName, CVMillimetersUnitName}) {
        auto f = make(display);
        for (const auto &c : cases) {
            // Starts at a value the minimum of 0 rules out, so a call that reports success without
            // storing a result is noticed.
            double points = -1;
            QString error;
            ASSERT_TRUE(f->getPointsForString(&points, QString::fromUtf8(c.text), &error)) << c.text;
            // A bare number is taken in the display unit, so its expected length changes with the
            // loop. The 144 in the table would hold for inches only, as 2 * 72.
            if (QByteArray(c.text) == "2")
                EXPECT_DOUBLE_EQ(points, 2 * f->displayUnitScale());
            else
                EXPECT_NEAR(points, c.points, 1e-9) << c.text;
        }
    }
}

TEST_F(CVLengthFormatterTest, RangeIsRefusedOrClipped)
{
    auto f = make(CVInchesUnitName, 0);
    // Limits are in points whatever the display unit: 720 is 10 inches, so "11 in", which is 792
    // points, is refused. The messages quote the limit in points too.
    f->setMaxValue(720);
    QString error;
    EXPECT_FALSE(f->getPointsForString(nullptr, QStringLiteral("-1 pt"), &error));
    EXPECT_EQ(error, QStringLiteral("Minimum allowable value is 0.000000"));
    EXPECT_FALSE(f->getPointsForString(nullptr, QStringLiteral("11 in"), &error));
    EXPECT_EQ(error, QStringLiteral("Maximum allowable value is 720.000000"));
    // With clipping on, the same input succeeds and yields the nearest limit: -1 becomes 0, and
    // the huge length below becomes 720.
    f->setClipsValuesInsteadOfRejecting(true);
    double points = -1;
    ASSERT_TRUE(f->getPointsForString(&points, QStringLiteral("-1 pt"), nullptr));
    EXPECT_EQ(points, 0);
    ASSERT_TRUE(f->getPointsForString(&points, QStringLiteral("99999999999999999999999999 au"), nullptr));
    EXPECT_EQ(points, 720);
}

TEST_F(CVLengthFormatterTest, SharedFormatterRefusesNegativeLengths)
{
    QString error;
    EXPECT_FALSE(CVLengthFormatter::sharedLengthFormatter()->getPointsForString(nullptr, QStringLiteral("-3"), &error));
    EXPECT_EQ(error, QStringLiteral("Minimum allowable value is 0.000000"));
    EXPECT_EQ(CVLengthFormatter::sharedLengthFormatter()->maxValue(), 1000000);
}

TEST_F(CVLengthFormatterTest, UnknownUnitsRaiseAndKeepThePreviousUnit)
{
    auto f = make(CVInchesUnitName);
    EXPECT_THROW(f->setDisplayUnit(CVMetersUnitName), platform::Exception);
    // The refused unit must not have replaced the old one, so the formatter stays usable after the
    // exception.
    EXPECT_EQ(f->displayUnit(), CVInchesUnitName);
    EXPECT_THROW(f->setNativeUnit(CVAngstromsUnitName), platform::Exception);
    EXPECT_EQ(f->nativeUnit(), CVPointsUnitName);
    // A null display unit is accepted here, and the exception comes only when a length is
    // formatted.
    f->setDisplayUnit(QString());
    EXPECT_THROW(f->stringForPoints(1), platform::Exception);
}

TEST_F(CVLengthFormatterTest, DisplayUnitFromTheMeasurementSetting)
{
    QTemporaryDir dir;
    // The settings live in a temporary file, so the first lookup finds no stored unit and falls
    // back to inches.
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    EXPECT_EQ(CVLengthFormatter::lengthDisplayUnitForDefaults(defaults), CVInchesUnitName);
    // Both "Centimeters" and "points" are recognised, so capitals do not decide the match. An
    // unknown or empty name gives inches.
    const std::pair<const char *, QString> cases[] = {
        {"Centimeters", CVCentimetersUnitName}, {"points", CVPointsUnitName}, {"Astronomical Units", CVAstronomicalUnitsUnitName},
        {"furlongs", CVInchesUnitName},         {"", CVInchesUnitName},
    };
    for (const auto &[setting, unit] : cases) {
        defaults.setObjectForKey(QString::fromUtf8(setting), QStringLiteral("AppleMeasurementUnits"));
        EXPECT_EQ(CVLengthFormatter::lengthDisplayUnitForDefaults(defaults), unit) << setting;
    }
}
