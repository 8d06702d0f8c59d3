#pragma once

#include "XML/CVXSLProcessor.h"

#include <QString>

#include <memory>

// The process's one XSLT processor (Xalan-C over Xerces-C) with its error
// handler, entity resolver, problem listener and the "encode" extension
// function. Started once; kept until exit.
class CVXSLTransformer : public CVXSLProcessor {
public:
    // Starts the processor and installs it for the plug-ins; the default
    // plug-in is registered first. False (and a line on standard error) when
    // the processor cannot start: plug-ins with stylesheets are then refused.
    static bool start();
    static CVXSLTransformer *shared();
    // Where stylesheets find "encode".
    static QString extensionNamespaceURI() { return QStringLiteral("http://www.varngroup.com/namespace/Corvel/XSLT"); }

    std::shared_ptr<void> compileStylesheet(const QString &stylesheet, CVXSLPluginBundle *bundle,
                                            const QString &stylesheetPath) override;
    std::optional<QByteArray> transform(const std::shared_ptr<void> &compiled, const QByteArray &input,
                                        const QMap<QString, QString> &parameters) override;

    // The messages the parser reported since the last compile.
    QStringList parserMessages() const;

    ~CVXSLTransformer() override;

private:
    CVXSLTransformer();
    QString lastErrorLine(const char *file, int line) const;

    struct Private;
    std::unique_ptr<Private> d;
};
