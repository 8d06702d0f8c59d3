// A script request as it arrives over D-Bus: a target specifier (the first
// line) and JSON arguments (the rest). Parsing, decoding and evaluating it
// against a small document must never crash, whatever the bytes; a target
// that parses prints back to text that parses to the same specifier.
#include "AppleScript/CVScriptEvaluator.h"
#include "AppleScript/CVScriptSpecifier.h"
#include "AppleScript/CVScriptSuite.h"
#include "AppleScript/CVScriptValueCoding.h"
#include "Application/CVDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"

#include <QApplication>

#include <cstdlib>

namespace {

// Builds the one document that requests are evaluated against: three top rows named "one", "two"
// and "three", and an unnamed row inside the first. It is registered with the shared controller,
// with UI creation turned off beforehand.
void makeDocument()
{
    // The static reference keeps the document alive for the whole process, and the initialiser
    // runs only on the first call, so all inputs share this document.
    static platform::Ref<CVDocument> document = [] {
        auto doc = platform::make<CVDocument>();
        CVOutline *outline = doc->outline();
        for (const char *topic : {"one", "two", "three"}) {
            platform::Ref<CVItem> row = outline->newItem();
            outline->rootItem()->addChildItem(row.get());
            row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString::fromLatin1(topic))),
                                   outline->outlineColumn());
        }
        outline->rootItem()->children().at(0)->addChildItem(outline->newItem().get());
        auto *controller = platform::DocumentController::shared();
        controller->setShouldCreateUI(false);
        controller->addDocument(doc.get());
        return doc;
    }();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_script_request";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    CVScriptSuite::install();
    // Comes last, once the application exists and the script suite is installed.
    makeDocument();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = bytes.indexOf('\n');
    // Without a newline the whole input is the target and the arguments stay empty. The bytes
    // "ab\n{}" give the target "ab" and the arguments "{}".
    const QString target = QString::fromUtf8(newline < 0 ? bytes : bytes.left(newline));
    const QByteArray arguments = newline < 0 ? QByteArray() : bytes.mid(newline + 1);

    QString error;
    if (const std::optional<CVScriptSpecifier> specifier = CVScriptSpecifier::parse(target, &error)) {
        // The printed form must parse, and to an equal specifier; a failure of either kind aborts.
        const std::optional<CVScriptSpecifier> again = CVScriptSpecifier::parse(specifier->toString());
        if (!again || *again != *specifier)
            std::abort();
        // An exception is an accepted answer to a target that parses but cannot be evaluated or
        // encoded.
        try {
            const QVariant value = CVScriptEvaluator::evaluate(*specifier);
            CVScriptValueCoding::encodeResult(value);
        } catch (const platform::Exception &) {
        }
    }
    // Arguments are decoded whether or not the target parsed, so one input can exercise both
    // halves.
    if (const std::optional<QVariantMap> decoded = CVScriptValueCoding::decodeArguments(arguments, &error)) {
        for (const QVariant &value : *decoded) {
            // Each value has its own try, so one that is refused does not keep the later ones from
            // being evaluated.
            try {
                CVScriptValueCoding::encodeResult(CVScriptEvaluator::evaluateArgument(value));
            } catch (const platform::Exception &) {
            }
        }
    }
    return 0;
}
