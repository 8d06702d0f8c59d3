#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Varn/Foundation/VFXMLDocument.h"

// Reads bytes into the parts of a VFXMLDocument (QXmlStreamReader underneath).
class VFXMLParser {
public:
    struct Result {
        platform::Ref<VFXMLElement> rootElement;
        QString dtdSystemID;
        QString dtdPublicID;
        QList<VFXMLDocument::ProcessingInstruction> processingInstructions;
    };

    // Raises VFXMLLoadError.
    static Result parse(const QByteArray &data, const VFXMLWhitespaceBehavior *whitespaceBehavior,
                        const VFXMLDocument::Limits &limits);
};
