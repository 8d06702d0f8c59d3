/*
 * Builds the whole tree by driving a stream parser from prologue to end.
 */
#include "Varn/Foundation/VFXMLParser.h"

#include "Varn/Foundation/VFXMLStreamParser.h"

VFXMLParser::Result VFXMLParser::parse(const QByteArray &data, const VFXMLWhitespaceBehavior *whitespaceBehavior,
                                       const VFXMLDocument::Limits &limits)
{
    VFXMLStreamParser parser(data, whitespaceBehavior, limits);
    Result result;
    result.rootElement = parser.readPrologue();
    parser.readRestIntoCurrentElement();
    // Reads what follows the root, so errors there are raised and later instructions are passed
    // before the results are copied.
    parser.finish();
    result.dtdSystemID = parser.dtdSystemID();
    result.dtdPublicID = parser.dtdPublicID();
    result.processingInstructions = parser.processingInstructions();
    return result;
}
