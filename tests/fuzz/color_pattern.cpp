// Reads arbitrary bytes as the pattern of a colour element: whatever decodes
// must stay within the pattern bounds; nothing else may crash or allocate
// past them.
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Style/VSColorXML.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    auto document = platform::make<VFXMLDocument>(QStringLiteral("doc"), QUrl(), QString(), nullptr,
                                                  VFXMLDocument::UTF8StringEncoding);
    document->pushElement(QStringLiteral("color"));
    document->setAttributeString(QStringLiteral("r"), QStringLiteral("1"));
    document->setAttributeString(QStringLiteral("g"), QStringLiteral("1"));
    document->setAttributeString(QStringLiteral("b"), QStringLiteral("1"));
    // Half the inputs as Base64 of the bytes (reaching the PNG reader), half as the text itself.
    const QString pattern = size % 2 ? QString::fromLatin1(bytes.toBase64()) : QString::fromLatin1(bytes);
    document->setAttributeString(QStringLiteral("pattern"), pattern);
    document->popElement();
    const QImage image = VSColorXML::patternFromElement(document->rootElement()->firstChildNamed(QStringLiteral("color")));
    if (!image.isNull() && (image.width() > VSColorXML::MaximumPatternSide || image.height() > VSColorXML::MaximumPatternSide))
        std::abort();
    return 0;
}
