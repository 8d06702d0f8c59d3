#pragma once

#include <QString>

#include <xalanc/XPath/Function.hpp>

// The stylesheets' extension function "encode": its one argument's string
// value with every character that may not stand in a URL percent-escaped as
// UTF-8 bytes (spaces, all non-ASCII); the URL's reserved characters stay.
class CVXSLURLEncodeFunction : public xalanc::Function {
public:
    xalanc::XObjectPtr execute(xalanc::XPathExecutionContext &executionContext, xalanc::XalanNode *context,
                               const XObjectArgVectorType &args, const LocatorType *locator) const override;
    using xalanc::Function::execute;
    CVXSLURLEncodeFunction *clone(xalanc::MemoryManager &memoryManager) const override;

    // The escaping itself.
    static QString encode(const QString &string);

protected:
    const xalanc::XalanDOMString &getError(xalanc::XalanDOMString &buffer) const override;
};
