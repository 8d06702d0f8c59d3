// Reading ahead scans plain files' bytes itself and leaves the rest to the
// stream reader. Both ways must agree on any input: the same tree, the same
// refusal with the same message, the same answer about required attributes.
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "fuzz/XMLTreeDump.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLStreamParser.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"

#include <cstdio>
#include <cstdlib>

using platform::Ref;

namespace {

// Turns one parse into a string that two parses can be compared by. The fuzz entry runs each input
// under two whitespace settings, with byte scanning on and then off, and aborts when the two
// strings of a setting differ. Whatever throws a platform::Exception becomes a string too, so two
// refusals for the same reason count as agreement.
QString outcome(const QByteArray &bytes, const VFXMLWhitespaceBehavior *behavior, const VFXMLDocument::Limits &limits,
                bool scans)
{
    // A throw from any step, finish() included, drops the partial tree, so a refusal is compared
    // by its reason alone, not by how far the parse got.
    try {
        VFXMLStreamParser parser(bytes, behavior, limits);
        parser.setScansBytes(scans);
        parser.setRequiredAttributes({{QStringLiteral("style"), QStringLiteral("id")}, {QStringLiteral("b"), QStringLiteral("k")}});
        Ref<VFXMLElement> root = parser.readPrologue();
        parser.readAheadToEnd();
        // Asked after the read-ahead but before the rest goes into the tree; the answer is part of
        // the compared string.
        const bool lacks = parser.lacksRequiredAttribute();
        parser.readRestIntoCurrentElement();
        parser.finish();
        return QStringLiteral("read %1 %2 %3 %4 ").arg(parser.dtdPublicID(), parser.dtdSystemID()).arg(lacks)
            .arg(parser.processingInstructions().size()) + dumpXMLTree(root.get());
    } catch (const platform::Exception &e) {
        return QStringLiteral("refused ") + e.reason();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int initialized = [] {
        platform::setLogHandler([](const QString &) {});
        return 0;
    }();
    (void)initialized;
    // Exactly 65536 bytes are still parsed; one more is skipped.
    if (size > (1 << 16))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    VFXMLDocument::Limits limits;
    // Small bounds, so that inputs reach them.
    limits.maximumDepth = 12;
    limits.maximumTextCharacters = 4096;
    // Ignores whitespace except inside p, so one document can switch between both behaviors.
    auto mixed = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Ignore);
    mixed->setBehaviorForElementName(VFXMLWhitespaceBehavior::Preserve, QStringLiteral("p"));
    auto preserve = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Preserve);
    for (const VFXMLWhitespaceBehavior *behavior : {static_cast<const VFXMLWhitespaceBehavior *>(mixed.get()),
                                                    static_cast<const VFXMLWhitespaceBehavior *>(preserve.get())}) {
        const QString scanned = outcome(bytes, behavior, limits, true);
        const QString read = outcome(bytes, behavior, limits, false);
        if (scanned != read) {
            std::fprintf(stderr, "xml_scan: the two ways differ\nscanned: %s\nread:    %s\n", qPrintable(scanned),
                         qPrintable(read));
            std::abort();
        }
    }
    return 0;
}
