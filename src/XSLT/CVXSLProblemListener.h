/*
 * Declares the listener that the transformer installs in Xalan. It holds no state: each overload
 * of problem prints at once, whichever amount of detail Xalan supplies.
 */
#pragma once

#include <xalanc/XSLT/ProblemListener.hpp>

// Writes the processor's problems to the standard error stream.
class CVXSLProblemListener : public xalanc::ProblemListener {
public:
    // Ignored, since the output goes through stdio; the writer is never touched and may be null.
    void setPrintWriter(xalanc::PrintWriter *) override {}
    void problem(eSource source, eClassification classification, const xalanc::XalanDOMString &msg,
                 const xalanc::Locator *locator, const xalanc::XalanNode *sourceNode) override;
    // The form without a locator, so it prints no position.
    void problem(eSource source, eClassification classification, const xalanc::XalanDOMString &msg,
                 const xalanc::XalanNode *sourceNode) override;
    void problem(eSource source, eClassification classification, const xalanc::XalanNode *sourceNode,
                 const xalanc::ElemTemplateElement *styleNode, const xalanc::XalanDOMString &msg,
                 const xalanc::XalanDOMChar *uri, xalanc::XalanFileLoc lineNo,
                 xalanc::XalanFileLoc charOffset) override;
};
