#include "Application/CVApplicationService.h"
#include "Extensions/StyledTextPasteboard.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/EventScope.h"
#include "Platform/Foundation/StartupHooks.h"
#include "Platform/TextView/TextPasteboardFormats.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

namespace {

// Brackets every dispatched event: the end of the outermost one closes the
// undo groups opened during it, however long nested event loops ran.
class CorvelApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        platform::EventScope::Guard scope;
        return QApplication::notify(receiver, event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    CorvelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvel 3"));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("varngroup.com"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.varngroup.Corvel"));

    QStringList files = QCoreApplication::arguments().mid(1);
    files.removeIf([](const QString &a) { return a.startsWith(u'-'); });
    CVApplicationService service;
    switch (service.claim()) {
    case CVApplicationService::Claim::Taken: {
        // Another Corvel runs in this session: it opens the files.
        QString error;
        if (CVApplicationService::forwardToRunningInstance(files, &error))
            return 0;
        std::fprintf(stderr, "corvel: %s\n", qPrintable(error));
        return 1;
    }
    case CVApplicationService::Claim::NoBus:
        platform::log(QStringLiteral("No session bus: this Corvel runs on its own"));
        break;
    case CVApplicationService::Claim::Primary:
        break;
    }

    platform::StartupHooks::run();
    // The text view knows no style kit: styled text reaches it through this registration.
    platform::TextPasteboardFormats::registerType(VSStyledTextStoragePboardType, ext::readStyledTextFromPasteboard,
                                                  ext::writeStyledTextToPasteboard);
    // The document machinery is not here yet: start, settle, leave cleanly.
    return 0;
}
