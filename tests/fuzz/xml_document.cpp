// Parses arbitrary bytes as an XML document; whatever parses must write and
// read back to the same tree under both whitespace behaviours.
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "fuzz/XMLTreeDump.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <cstdlib>
#include <cstdio>

using platform::Ref;

namespace {

// Prints what failed and aborts, so code after a call can rely on the condition.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "xml_document: %s\n", what);
        std::abort();
    }
}

// Walks the whole tree with a cursor, as the readers do.
void walk(VFXMLDocument *document)
{
    VFXMLCursor cursor(document);
    // Counts the elements opened and not yet closed. A null child means the current element has no
    // more children: above depth 0 the walk closes it and goes on in the parent, at depth 0 the
    // walk is over.
    int depth = 0;
    for (;;) {
        const VFXMLNode &child = cursor.nextChild();
        if (child.isElement()) {
            (void)cursor.attributeNamed(QStringLiteral("id"));
            cursor.openElement();
            ++depth;
        } else if (child.isNull()) {
            if (depth == 0)
                break;
            cursor.closeElement();
            --depth;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // There is no separate initialiser here; the static makes the log handler be set once, on the
    // first input.
    static int initialized = [] {
        platform::setLogHandler([](const QString &) {});
        return 0;
    }();
    (void)initialized;

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    VFXMLDocument::Limits limits;
    // The limits apply to the fuzzed bytes only; the written form is read again without them.
    limits.maximumDepth = 256;
    limits.maximumTextCharacters = 1 << 20;
    // Everything is repeated for each behaviour, and both readings within a pass use the same one,
    // so the two trees can be compared.
    for (const auto type : {VFXMLWhitespaceBehavior::Ignore, VFXMLWhitespaceBehavior::Preserve}) {
        Ref<VFXMLWhitespaceBehavior> behavior = platform::make<VFXMLWhitespaceBehavior>(type);
        Ref<VFXMLDocument> document;
        try {
            document = platform::make<VFXMLDocument>(bytes, behavior.get(), limits);
        } catch (const platform::Exception &) {
            // Leaves the whole function: bytes refused under Ignore are not tried under Preserve.
            return 0;
        }
        // The cursor walk checks nothing itself; it has to reach the end without crashing.
        walk(document.get());
        const QByteArray written = document->xmlData();
        check(!written.isEmpty(), "a parsed document could not be written");
        Ref<VFXMLDocument> again;
        try {
            again = platform::make<VFXMLDocument>(written, behavior.get());
        } catch (const platform::Exception &e) {
            std::fprintf(stderr, "%s\n%s\n", e.what(), written.constData());
            // This aborts, so the second document is set whenever the comparison below is reached.
            check(false, "a written document could not be read");
        }
        if (!again->rootElement()->isEqualToElement(document->rootElement())) {
            std::fprintf(stderr, "behaviour %d\nwritten:\n%s\n", int(type), written.constData());
            // Both trees are printed before the abort, because the written text alone does not
            // show where they differ.
            std::fprintf(stderr, "first tree:\n%s\nsecond tree:\n%s\n", qPrintable(dumpXMLTree(document->rootElement())),
                         qPrintable(dumpXMLTree(again->rootElement())));
            check(false, "the tree changed on the way");
        }
        // Processing instructions and the DTD identifiers are held by the document, not by its
        // root element, so they are compared separately from the tree.
        check(again->processingInstructions() == document->processingInstructions(), "instructions changed");
        check(again->dtdPublicID() == document->dtdPublicID(), "public identifier changed");
        check(again->dtdSystemIDString() == document->dtdSystemIDString(), "system identifier changed");
    }
    return 0;
}
