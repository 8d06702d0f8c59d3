/*
 * Converts sizes, points and ranges to brace text and back. Reading only picks out the first two
 * numbers, so braces and commas are optional and "3 4" reads like "{3, 4}".
 */
#include "XML/CVXMLGeometry.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

static constexpr qint64 FileNotFound = 0x7FFFFFFF;

QString CVStringFromReal(double value)
{
    // Written as "inf" or "nan", a value would not match when read, and the second number would
    // slide into the first place.
    if (!std::isfinite(value))
        value = 0;
    return QString::asprintf("%g", value);
}

QString CVStringFromSize(QSizeF size)
{
    return QStringLiteral("{%1, %2}").arg(CVStringFromReal(size.width()), CVStringFromReal(size.height()));
}

QString CVStringFromPoint(QPointF point)
{
    return QStringLiteral("{%1, %2}").arg(CVStringFromReal(point.x()), CVStringFromReal(point.y()));
}

QString CVStringFromRange(platform::Range range)
{
    // Files mark "not found" with the old platform's 32-bit value.
    const qint64 location = range.isNotFound() ? FileNotFound : qint64(range.location);
    return QStringLiteral("{%1, %2}").arg(QString::number(location), QString::number(range.length));
}

// The first two numbers of the text.
static std::pair<double, double> twoNumbers(const QString &string)
{
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    double values[2] = {0, 0};
    int found = 0;
    // Numbers beyond the first 256 characters are not seen and read as 0.
    auto it = number.globalMatch(QStringView(string).left(256));
    while (found < 2 && it.hasNext()) {
        const double v = it.next().captured().toDouble();
        // An overflowing number such as 1e999 becomes 0 but still fills its place.
        values[found++] = std::isfinite(v) ? v : 0;
    }
    return {values[0], values[1]};
}

QSizeF CVSizeFromString(const QString &string)
{
    const auto [w, h] = twoNumbers(string);
    return QSizeF(w, h);
}

QPointF CVPointFromString(const QString &string)
{
    const auto [x, y] = twoNumbers(string);
    return QPointF(x, y);
}

platform::Range CVRangeFromString(const QString &string)
{
    const auto [location, length] = twoNumbers(string);
    auto clamp = [](double v) -> qsizetype {
        if (v <= 0)
            return 0;
        // Capped before the cast, because converting an out-of-range double to an integer is
        // undefined; fractions are cut, so 3.7 gives 3.
        return qsizetype(std::min(v, double(FileNotFound)));
    };
    const qsizetype loc = clamp(location);
    // A location of 2147483647 or more reads as not found, while a length that large stays a
    // number.
    return platform::Range{loc >= FileNotFound ? platform::Range::NotFound : loc, clamp(length)};
}
