/*
 * Prints each problem Xalan reports as one block of text on standard error. The two shorter
 * overloads forward to the longest, passing null or 0 for what they were not given, so the format
 * lives in one place.
 */
#include "XSLT/CVXSLProblemListener.h"

#include "XSLT/CVXSLStrings.h"

#include <cstdio>

#include <xercesc/sax/Locator.hpp>

void CVXSLProblemListener::problem(eSource source, eClassification classification, const xalanc::XalanDOMString &msg,
                                   const xalanc::Locator *locator, const xalanc::XalanNode *sourceNode)
{
    // The locator may be null; the problem is then printed with an empty URI and position 0.
    problem(source, classification, sourceNode, nullptr, msg, locator ? locator->getSystemId() : nullptr,
            locator ? locator->getLineNumber() : 0, locator ? locator->getColumnNumber() : 0);
}

void CVXSLProblemListener::problem(eSource source, eClassification classification, const xalanc::XalanDOMString &msg,
                                   const xalanc::XalanNode *sourceNode)
{
    problem(source, classification, sourceNode, nullptr, msg, nullptr, 0, 0);
}

void CVXSLProblemListener::problem(eSource source, eClassification classification, const xalanc::XalanNode *sourceNode,
                                   const xalanc::ElemTemplateElement *styleNode, const xalanc::XalanDOMString &msg,
                                   const xalanc::XalanDOMChar *uri, xalanc::XalanFileLoc lineNo,
                                   xalanc::XalanFileLoc charOffset)
{
    // Named arrays, because the pointers from constData() must stay valid until fprintf returns. A
    // null URI becomes an empty string here, as "%s" must not get a null.
    const QByteArray message = CVQStringFromXalan(msg).toUtf8();
    const QByteArray location = CVQStringFromXMLCh(uri).toUtf8();
    // Nodes appear as addresses only, and XalanFileLoc is cast to match "%lld" whatever its width.
    std::fprintf(stderr,
                 "Problem:\n  where = %d\n  classification = %d\n  sourceNode = %p\n  styleNode = %p\n  msg = '%s'\n"
                 "  uri = '%s'\n  lineNo = %lld\n  charOffset = %lld\n",
                 int(source), int(classification), static_cast<const void *>(sourceNode),
                 static_cast<const void *>(styleNode), message.constData(), location.constData(),
                 static_cast<long long>(lineNo), static_cast<long long>(charOffset));
}
