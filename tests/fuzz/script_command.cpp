// Whole script requests as the D-Bus interface runs them: a command picked by
// the first byte, the target specifier (the next line) and JSON arguments
// (the rest), against a fresh small document each time. Whatever arrives,
// the request answers a result or an error and the process stays whole.
// Requests that would reach files or the process-wide plug-in registry are
// left out, and so are new documents: they are data-driven the same way but
// not repeatable here.
#include "AppleScript/CVScriptCommand.h"
#include "AppleScript/CVScriptService.h"
#include "AppleScript/CVScriptSuite.h"
#include "Application/CVDocument.h"
#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/Log.h"

#include <QApplication>

namespace {

const char *const commands[] = {"get",     "set",        "count",      "exists",      "make",    "delete",
                                "move",    "duplicate",  "group",      "indent",      "outdent", "ungroup",
                                "hoist",   "unhoist",    "topRows",    "bottomRows",  "collapseAll",
                                "expandAll", "undo",     "redo",       "replace",     "select",  "formatTokens"};

platform::Ref<CVDocument> freshDocument()
{
    auto doc = platform::make<CVDocument>();
    CVOutline *outline = doc->outline();
    for (const char *topic : {"one", "two", "three"}) {
        platform::Ref<CVItem> row = outline->newItem();
        outline->rootItem()->addChildItem(row.get());
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString::fromLatin1(topic))), outline->outlineColumn());
    }
    outline->rootItem()->children().at(0)->addChildItem(outline->newItem().get());
    for (int type = 1; type <= 5; ++type) {
        auto column = platform::make<CVColumn>(type, outline, QStringLiteral("c%1").arg(type));
        outline->addColumn(column.get());
    }
    outline->columnForIdentifier(QStringLiteral("c4"))->enumeration()->addMemberWithName(QStringLiteral("red"));
    return doc;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_script_command";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    CVScriptSuite::install();
    platform::DocumentController::shared()->setShouldCreateUI(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (bytes.contains("xsl") || bytes.contains("Xsl") || bytes.contains("XSL") || bytes.contains("open")
        || bytes.contains("import") || bytes.contains("export") || bytes.contains("save") || bytes.contains("document\""))
        return 0;
    const QString command = QString::fromLatin1(commands[data[0] % (sizeof(commands) / sizeof(commands[0]))]);
    const qsizetype newline = bytes.indexOf('\n');
    const QString target = QString::fromUtf8(newline < 0 ? bytes : bytes.left(newline));
    const QByteArray arguments = newline < 0 ? QByteArray() : bytes.mid(newline + 1);

    platform::Ref<CVDocument> doc = freshDocument();
    platform::DocumentController *controller = platform::DocumentController::shared();
    controller->addDocument(doc.get());
    CVScriptService::evaluate(command, target, arguments);
    CVScriptCommand::invalidatePendingUndoGroupTimer();
    controller->removeDocument(doc.get());
    return 0;
}
