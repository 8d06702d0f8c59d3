// Feeds outside text to what a cell edit reads: the short-date completion of
// date columns and the column formatters behind it. A refusal must carry a
// reason; an accepted value must format again.
#include "Editing/CVLiveTextFieldCell.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVNumberFormatter.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QGuiApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Runs typed text through one date cell and one number cell, each parsing it with its own
// formatter and formatting back what it accepts. The application, defaults and both cells are
// function statics, built on the first input that passes the size check and reused for later ones,
// so state left in a cell carries over between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    // QGuiApplication keeps referring to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        // The platform plug-in is chosen during construction, so the variable has to be set before
        // the application is created.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        platform::setLogHandler([](const QString &) {});
        platform::UserDefaults::standardUserDefaults().setStringForKey(QStringLiteral("%m/%d/%y"),
                                                                       QStringLiteral("NSShortDateFormatString"));
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static platform::Ref<CVLiveTextFieldCell> dateCell = [] {
        auto cell = platform::make<CVLiveTextFieldCell>();
        cell->setFormatter(platform::make<CVDateFormatter>(1, true).get());
        return cell;
    }();
    static platform::Ref<CVLiveTextFieldCell> numberCell = [] {
        auto cell = platform::make<CVLiveTextFieldCell>();
        cell->setFormatter(platform::make<CVNumberFormatter>().get());
        return cell;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (CVLiveTextFieldCell *cell : {dateCell.get(), numberCell.get()}) {
        const CVParsedValue parsed = cell->objectValueFromTypedString(text, false);
        // Aborting turns a refusal without a reason into a reported crash.
        if (parsed.isRefused() && parsed.reason.isEmpty())
            std::abort();
        // An accepted parse may still hold no value, and then there is nothing to format.
        if (!parsed.isRefused() && !parsed.value.isNone())
            (void)cell->stringForObjectValue(parsed.value);
    }
    return 0;
}
