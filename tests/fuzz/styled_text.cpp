// Feeds arbitrary bytes to the styled-text reader: named styles, styles and
// texts are read from whatever parses; every text read must write and read
// back to the same characters.
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSStyledTextStorageAttachments.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using platform::Ref;

namespace {

// Builds a new whitespace behaviour on each call: whitespace is ignored by default, with the rules
// of the styled-text storage added on top. The input, the written document and its second reading
// all use the same rules, so a difference in the text cannot come from differing whitespace
// settings.
Ref<VFXMLWhitespaceBehavior> behavior()
{
    auto b = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Ignore);
    VSStyledTextStorage::addXMLWhitespaceBehaviors(b.get());
    return b;
}

// Writes the text into a new document, reads it back with the same base style and compares
// characters only; styles and attachments are not compared. A mismatch or an unreadable result
// prints the written XML and aborts.
void roundTrip(VSStyledTextStorage *text, VSStyle *base)
{
    Ref<VFXMLDocument> out = platform::make<VFXMLDocument>(QStringLiteral("doc"), QUrl(), QString(), behavior().get(),
                                                           VFXMLDocument::UTF8StringEncoding);
    // Writing happens outside the try below, so an exception thrown here goes to the caller and
    // does not count as a failed reading.
    text->appendXML(out.get());
    const QByteArray written = out->xmlData();
    try {
        Ref<VFXMLDocument> again = platform::make<VFXMLDocument>(written, behavior().get());
        VFXMLCursor cursor(again.get());
        // Read without attachments and without discarding, whichever way the first text was read.
        auto back = VSStyledTextStorage::createFromNextChildXML(&cursor, base, nullptr, nullptr, nullptr, false);
        // Characters XML cannot carry are dropped on writing; nothing else changes.
        QString expected;
        // Builds what should come back: control characters below 0x20 are left out, except tab,
        // newline and carriage return. The characters 'a', 0x01, tab, 'b' are expected back as
        // 'a', tab, 'b'.
        for (QChar c : text->string()) {
            if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
                expected += c;
        }
        // U+FFFE and U+FFFF are not XML characters either, but the filter above keeps them, so a
        // text holding one of them is exempt from the comparison.
        if (back->string() != expected && !expected.contains(QChar(0xFFFE)) && !expected.contains(QChar(0xFFFF))) {
            std::fprintf(stderr, "written:\n%s\n", written.constData());
            std::abort();
        }
    } catch (const platform::Exception &e) {
        // The XML came from our own writer, so a reader that refuses it is a failure here, unlike
        // a refusal of the fuzzed input.
        std::fprintf(stderr, "%s\n%s\n", e.what(), written.constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Display attributes of styles ask for fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_styled_text";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    VFXMLDocument::Limits limits;
    // Bounds for the fuzzed input only: 256 levels of nesting and 1 << 20, or 1,048,576,
    // characters of text. The second reading in roundTrip passes no limits.
    limits.maximumDepth = 256;
    limits.maximumTextCharacters = 1 << 20;
    Ref<VFXMLDocument> document;
    try {
        document = platform::make<VFXMLDocument>(bytes, behavior().get(), limits);
    } catch (const platform::Exception &) {
        // Bytes that do not parse are an ordinary outcome and end the run.
        return 0;
    }
    Ref<VSStyleContext> context = platform::make<VSStyleContext>(nullptr, nullptr, QStringLiteral("namedStyles"), nullptr);
    Ref<VSStyle> base = platform::make<VSStyle>(context.get());
    // Stays null when the input has no attachments element; if it has several, the last one read
    // is used.
    Ref<VSStyledTextStorageAttachments> attachments;
    VFXMLCursor cursor(document.get());
    // The first exception ends this pass. What was loaded before it stays in place, and the texts
    // are still read with it.
    try {
        while (VFXMLElement *element = cursor.nextChildElement()) {
            const QString name = element->name();
            if (name == VSNamedStyleList::XMLElementName || name == VSStyleAttributeRegistry::XMLElementName) {
                cursor.openElement();
                // A list of named styles is merged only when the context already holds some; until
                // then it is loaded through the context, as the attribute registry is each time.
                // Each openElement is paired with a closeElement, so that the loop goes on with
                // the next sibling.
                if (name == VSNamedStyleList::XMLElementName && context->namedStyleList()->count() > 0)
                    context->namedStyleList()->mergeFromXML(&cursor);
                else
                    context->loadXML(&cursor);
                cursor.closeElement();
            } else if (name == VSStyledTextStorageAttachments::XMLElementName) {
                cursor.openElement();
                attachments = platform::make<VSStyledTextStorageAttachments>(&cursor, nullptr);
                cursor.closeElement();
            } else if (name == VSStyle::XMLElementName) {
                cursor.openElement();
                base->loadXML(&cursor);
                cursor.closeElement();
            }
        }
    } catch (const platform::Exception &) {
    }
    // Texts anywhere below the root, each read as the next child of its parent.
    QList<std::pair<VFXMLElement *, VFXMLElement *>> texts; // parent, text
    // Collects at most 16 texts, which bounds the work for one input. The pairs hold plain
    // pointers into the document, which stays alive until the function ends.
    document->rootElement()->applyFunctionRecursive([&](VFXMLElement *element) {
        for (const VFXMLNode &child : element->children()) {
            if (child.isElement() && texts.size() < 16
                && (child.element()->name() == VSStyledTextStorage::NewXMLElementName
                    || child.element()->name() == VSStyledTextStorage::OldXMLElementName))
                texts.append(std::make_pair(element, child.element()));
        }
    });
    for (const auto &[parent, text] : texts) {
        // Each text is read twice, once with each value of the reader's last argument.
        for (bool discard : {false, true}) {
            // A new cursor starts at the parent for each reading and is moved on until the wanted
            // text is the next child, because the reader takes whatever child comes next.
            VFXMLCursor at(document.get(), parent);
            while (!at.peekNextChild().isNull() && at.peekNextChild().element() != text)
                at.nextChild();
            try {
                auto storage = VSStyledTextStorage::createFromNextChildXML(&at, base.get(), nullptr, attachments.get(),
                                                                           nullptr, discard);
                roundTrip(storage.get(), base.get());
            } catch (const platform::Exception &) {
            }
        }
    }
    // Done last, since the base style made from this context is used by all the readings above.
    context->invalidate();
    return 0;
}
