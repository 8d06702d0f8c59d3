// cvconvert IN OUT [--flat|--compressed|--package]: reads IN into an outline
// with the first reader that accepts it and writes OUT as native XML. A
// refused file prints the reason and exits non-zero. With CVCONVERT_TIMES set
// it prints the seconds reading and writing took. A developer's tool for
// tests and benchmarks; not installed.
#include "Compatibility/CV2OutlineArchive.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Varn/Base/VBStartup.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXMLImporter.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>
#include <functional>

namespace {

// One reader: true when it read the wrapper into the outline; false with a
// reason when it does not take this file or refused it.
using Reader = std::function<bool(platform::FileWrapper *wrapper, CVOutline *outline, QString *reason)>;

bool readNative(platform::FileWrapper *wrapper, CVOutline *outline, QString *reason)
{
    CVXMLImporter importer(outline, nullptr, false, false);
    if (importer.loadXMLDocumentFromFileWrapper(wrapper)) {
        outline->cancelQueuedNotifications();
        return true;
    }
    *reason = importer.failureReason();
    return false;
}

// The previous version's property lists. Anything that is not a property-list
// dictionary is not this reader's kind: no reason, so another reader's is reported.
bool readLegacy(platform::FileWrapper *wrapper, CVOutline *outline, QString *reason)
{
    if (!wrapper->isRegularFile())
        return false;
    const QByteArray data = wrapper->regularFileContents();
    if (!platform::PropertyListDictionary::isDictionary(platform::PropertyListSerialization::propertyListWithData(data)))
        return false;
    try {
        CV2OutlineArchive::loadArchiveData(outline, data);
    } catch (const platform::Exception &exception) {
        *reason = exception.reason();
        return false;
    }
    outline->cancelQueuedNotifications();
    return true;
}

// Tried in order; when none accepts the file, the reason of the last one that
// took it up is reported.
QList<Reader> readers()
{
    return {readNative, readLegacy};
}

bool readOutline(platform::FileWrapper *wrapper, CVOutline *outline, QString *reason)
{
    QString last;
    for (const Reader &reader : readers()) {
        QString why;
        if (reader(wrapper, outline, &why))
            return true;
        if (!why.isEmpty())
            last = why;
    }
    *reason = last;
    return false;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "cvconvert: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VBStartup::runLoadHooks();
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3 || arguments.size() > 4)
        return fail(QStringLiteral("usage: cvconvert IN OUT [--flat|--compressed|--package]"));
    const QString mode = arguments.size() == 4 ? arguments.at(3) : QStringLiteral("--flat");
    if (mode != u"--flat" && mode != u"--compressed" && mode != u"--package")
        return fail(QStringLiteral("unknown option %1").arg(mode));

    QString error;
    platform::Ref<platform::FileWrapper> input = platform::FileWrapper::createWithPath(arguments.at(1), &error);
    if (!input)
        return fail(QStringLiteral("cannot read %1: %2").arg(arguments.at(1), error));
    QElapsedTimer clock;
    clock.start();
    auto outline = platform::make<CVOutline>(nullptr);
    if (!readOutline(input.get(), outline.get(), &error))
        return fail(QStringLiteral("refused %1: %2").arg(arguments.at(1), error));

    const double read = double(clock.nsecsElapsed()) / 1e9;
    clock.restart();
    CVXMLExporter exporter(outline.get(), CVXMLExporter::SaveAsOperation);
    exporter.setCompressesXML(mode == u"--compressed");
    exporter.setShouldWriteAsWrapper(mode == u"--package");
    exporter.setDestinationPath(arguments.at(2));
    platform::Ref<platform::FileWrapper> output = exporter.writeToFileWrapper();
    if (!output)
        return fail(exporter.failureReason().isEmpty() ? QStringLiteral("could not write the outline") : exporter.failureReason());
    if (!output->writeToFileAtomicallyUpdateFilenames(arguments.at(2), true, false, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(arguments.at(2), error));
    if (qEnvironmentVariableIsSet("CVCONVERT_TIMES"))
        std::fprintf(stderr, "cvconvert: read %.3f s, write %.3f s\n", read, double(clock.nsecsElapsed()) / 1e9);
    return 0;
}
