#include "Extensions/StyledTextPasteboard.h"
#include "Platform/Foundation/EventScope.h"
#include "Platform/Foundation/StartupHooks.h"
#include "Platform/TextView/TextPasteboardFormats.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include <QApplication>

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
    platform::StartupHooks::run();
    // The text view knows no style kit: styled text reaches it through this registration.
    platform::TextPasteboardFormats::registerType(VSStyledTextStoragePboardType, ext::readStyledTextFromPasteboard,
                                                  ext::writeStyledTextToPasteboard);
    // The document machinery is not here yet: start, settle, leave cleanly.
    return 0;
}
