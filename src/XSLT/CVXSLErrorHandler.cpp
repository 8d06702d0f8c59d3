/*
 * Records what the parser reports. The three severities share _handleError, which formats one
 * line, logs it and appends it to m_messages. The list grows until resetErrors, which the
 * transformer calls before each compile so that firstError then speaks for that stylesheet alone.
 */
#include "XSLT/CVXSLErrorHandler.h"

#include "Platform/Foundation/Log.h"
#include "XSLT/CVXSLStrings.h"

#include <QCoreApplication>

#include <xercesc/sax/SAXParseException.hpp>

void CVXSLErrorHandler::warning(const xercesc::SAXParseException &exception)
{
    _handleError(exception, QCoreApplication::translate("CVXSLErrorHandler", "Warning"));
}

void CVXSLErrorHandler::error(const xercesc::SAXParseException &exception)
{
    _handleError(exception, QCoreApplication::translate("CVXSLErrorHandler", "Error"));
}

void CVXSLErrorHandler::fatalError(const xercesc::SAXParseException &exception)
{
    // Recorded before the throw, so the message is in the list once the parse has been abandoned.
    _handleError(exception, QCoreApplication::translate("CVXSLErrorHandler", "Fatal"));
    // The parse ends here, as the parser expects: a document cut short by an
    // error must fail its compile or transformation, not go on half read.
    throw exception;
}

void CVXSLErrorHandler::resetErrors()
{
    m_messages.clear();
}

void CVXSLErrorHandler::_handleError(const xercesc::SAXParseException &exception, const QString &severity)
{
    // One arg call fills all six places at once, so a "%1" inside a message or identifier is not
    // taken for a placeholder.
    const QString line = QStringLiteral("XSL Error:\"%1\" Severity:%2 PublicID:%3 SystemID:%4 Column:%5 Line:%6")
                             .arg(CVQStringFromXMLCh(exception.getMessage()), severity,
                                  CVQStringFromXMLCh(exception.getPublicId()), CVQStringFromXMLCh(exception.getSystemId()),
                                  QString::number(exception.getColumnNumber()), QString::number(exception.getLineNumber()));
    platform::log(line);
    m_messages << line;
}
