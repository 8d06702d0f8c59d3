// Feeds outside text to every formatter's reader; what a formatter reads it
// must also be able to show.
#include "Model/CVFormatterFunctions.h"
#include "Model/CVLengthFormatter.h"
#include "Model/CVNumberFormatter.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// Offers the same text to number, length and time-span formatters, and hands a value back for
// display only when the read succeeded. The formatters are built on the first input and reused for
// later ones, so they must not depend on being new.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    // The initializer of a static local runs once, so the log handler is set by the first input
    // that gets past the size check.
    static const bool quiet = [] {
        platform::setLogHandler([](const QString &) {});
        return true;
    }();
    (void)quiet;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    static const platform::Ref<CVNumberFormatter> number = platform::make<CVNumberFormatter>();
    static const platform::Ref<CVNumberFormatter> accounting =
        platform::make<CVNumberFormatter>(QStringLiteral("$#,##0.###;-;($#,##0.###)"), u'.', u',');
    // Both formatters get the same text, each with its own value and error, so nothing read by the
    // first reaches the second.
    for (const auto &f : {number, accounting}) {
        CVObjectValue value;
        QString error;
        if (f->getObjectValueForString(&value, text, &error))
            (void)f->stringForObjectValue(value);
    }

    static const platform::Ref<CVLengthFormatter> length = platform::make<CVLengthFormatter>(
        QStringLiteral("0.3"), CVLengthFormatter::lengthUnitDescriptors(), CVPointsUnitName, CVCentimetersUnitName);
    double points = 0;
    // The error pointer is null here and for the time span, which exercises reading by a caller
    // that wants no message.
    if (length->getPointsForString(&points, text, nullptr))
        (void)length->stringForPoints(points);

    static const platform::Ref<VFTimeSpanFormatter> span = platform::make<VFTimeSpanFormatter>();
    platform::DecimalNumber seconds;
    if (span->getSecondsForString(&seconds, text, nullptr))
        (void)span->stringForSeconds(seconds);

    (void)CVLocalizedNumberFromString(text, platform::UserDefaults::standardUserDefaults());
    return 0;
}
