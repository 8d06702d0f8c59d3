/*
 * Supplies the percent-escaping that stylesheets call as "encode": the argument becomes a string,
 * is escaped through QUrl and goes back as a new string object.
 */
#include "XSLT/CVXSLURLEncodeFunction.h"

#include "XSLT/CVXSLStrings.h"

#include <QUrl>

#include <xalanc/Include/XalanMemoryManagement.hpp>
#include <xalanc/XPath/XObjectFactory.hpp>
#include <xalanc/XPath/XPathExecutionContext.hpp>

// Because the percent sign is left alone, text that is already escaped is not escaped twice: "a
// b%20c" becomes "a%20b%20c".
QString CVXSLURLEncodeFunction::encode(const QString &string)
{
    // What may stand in a URL as it is: unreserved and reserved characters,
    // and the escape and fragment marks.
    return QString::fromLatin1(QUrl::toPercentEncoding(string, QByteArrayLiteral("!$&'()*+,-./:;=?@_~#%")));
}

xalanc::XObjectPtr CVXSLURLEncodeFunction::execute(xalanc::XPathExecutionContext &executionContext,
                                                   xalanc::XalanNode *context, const XObjectArgVectorType &args,
                                                   const LocatorType *locator) const
{
    if (args.size() != 1)
        generalError(executionContext, context, locator); // ends the transformation
    // Reading args[0] relies on the count check above having ended the call for an empty list.
    const QString encoded = encode(CVQStringFromXalan(args[0]->str(executionContext)));
    return executionContext.getXObjectFactory().createString(CVXalanStringFromQString(encoded));
}

CVXSLURLEncodeFunction *CVXSLURLEncodeFunction::clone(xalanc::MemoryManager &memoryManager) const
{
    // The copy is allocated from memoryManager, so it has to be freed through that same manager.
    return xalanc::XalanCopyConstruct(memoryManager, *this);
}

const xalanc::XalanDOMString &CVXSLURLEncodeFunction::getError(xalanc::XalanDOMString &buffer) const
{
    buffer.assign("The encode() function takes one argument!");
    return buffer;
}
