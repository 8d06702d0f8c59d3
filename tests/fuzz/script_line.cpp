// A script as another program hands it to the bridge: its form is checked and
// every line is read as a command line (command, quoted target, JSON
// arguments). Whatever the bytes, reading never crashes, and a line that
// reads has a command of letters only.
#include "AppleScript/CVAppleScriptBridge.h"
#include "Platform/Foundation/AppleScript.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList lines = text.split(u'\n');
    if (const std::optional<platform::AppleScript> script = platform::AppleScript::createWithSource(text))
        lines = script->commands();
    for (const QString &line : lines) {
        QString error;
        CVAppleScriptBridge::propertyKeyForPhrase(line);
        const std::optional<CVAppleScriptBridge::CommandLine> parsed = CVAppleScriptBridge::parseCommandLine(line, &error);
        if (!parsed)
            continue;
        for (QChar c : parsed->command)
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
                std::abort();
        if (parsed->command.isEmpty() || (!parsed->arguments.isUndefined() && !parsed->arguments.isObject()))
            std::abort();
    }
    return 0;
}
