#pragma once

#include <QString>
#include <QStringList>

#include <xercesc/sax/ErrorHandler.hpp>

// Collects the parser's messages (warnings count too): a stylesheet that
// compiles while any was collected is refused. The messages carry over
// from one operation to the next until reset. A fatal error also ends the
// parse (it throws the parser's exception on).
class CVXSLErrorHandler : public xercesc::ErrorHandler {
public:
    void warning(const xercesc::SAXParseException &exception) override;
    void error(const xercesc::SAXParseException &exception) override;
    void fatalError(const xercesc::SAXParseException &exception) override;
    void resetErrors() override;
    // The first collected message, or empty.
    QString firstError() const { return m_messages.value(0); }
    const QStringList &messages() const { return m_messages; }

private:
    void _handleError(const xercesc::SAXParseException &exception, const QString &severity);

    QStringList m_messages;
};
