#include "XSLT/CVXSLTransformer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "XML/CVXSLPlugin.h"
#include "XML/CVXSLPluginBundle.h"
#include "XSLT/CVXSLEntityResolver.h"
#include "XSLT/CVXSLErrorHandler.h"
#include "XSLT/CVXSLProblemListener.h"
#include "XSLT/CVXSLStrings.h"
#include "XSLT/CVXSLURLEncodeFunction.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include <cstdio>
#include <sstream>

#include <xalanc/XSLT/XSLTInputSource.hpp>
#include <xalanc/XSLT/XSLTResultTarget.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>
#include <xercesc/util/PlatformUtils.hpp>

struct CVXSLTransformer::Private {
    CVXSLErrorHandler errorHandler;
    CVXSLEntityResolver entityResolver;
    CVXSLProblemListener problemListener;
    std::unique_ptr<xalanc::XalanTransformer> transformer;
};

namespace {

CVXSLTransformer *g_shared = nullptr;

} // namespace

CVXSLTransformer::CVXSLTransformer() : d(std::make_unique<Private>()) {}

CVXSLTransformer::~CVXSLTransformer() = default;

bool CVXSLTransformer::start()
{
    static const bool started = [] {
        try {
            xercesc::XMLPlatformUtils::Initialize("en_US");
            xalanc::XalanTransformer::initialize();
        } catch (...) {
            std::fputs("Xerces/Xalan initialization error!\n", stderr);
            CVXSLPlugin::defaultExportPlugin();
            return false;
        }
        // Kept until exit: plug-ins destroy their compiled stylesheets through it.
        auto *shared = new CVXSLTransformer;
        shared->d->transformer = std::make_unique<xalanc::XalanTransformer>();
        xalanc::XalanTransformer &t = *shared->d->transformer;
        t.setErrorHandler(&shared->d->errorHandler);
        t.setEntityResolver(&shared->d->entityResolver);
        t.setProblemListener(&shared->d->problemListener);
        t.installExternalFunction(CVXalanStringFromQString(extensionNamespaceURI()),
                                  xalanc::XalanDOMString("encode"), CVXSLURLEncodeFunction());
        g_shared = shared;
        CVXSLPlugin::setProcessor(shared);
        CVXSLPlugin::defaultExportPlugin();
        return true;
    }();
    return started;
}

CVXSLTransformer *CVXSLTransformer::shared()
{
    return g_shared;
}

QStringList CVXSLTransformer::parserMessages() const
{
    return d->errorHandler.messages();
}

QString CVXSLTransformer::lastErrorLine(const char *file, int line) const
{
    const char *error = d->transformer->getLastError();
    return QStringLiteral("%1:%2 Xalan Error: %3")
        .arg(QString::fromUtf8(file), QString::number(line), error && *error ? QString::fromUtf8(error) : QStringLiteral("<Unknown>"));
}

std::shared_ptr<void> CVXSLTransformer::compileStylesheet(const QString &stylesheet, CVXSLPluginBundle *bundle,
                                                          const QString &stylesheetPath)
{
    const std::string utf8 = stylesheet.toStdString();
    std::istringstream stream(utf8);
    xalanc::XSLTInputSource source(stream);
    // Relative references resolve beside the stylesheet, inside its bundle.
    const QString base = !stylesheetPath.isEmpty() ? stylesheetPath
                         : bundle                  ? QDir(bundle->bundlePath()).filePath(QStringLiteral("stylesheet.xsl"))
                                                   : QString();
    const QString systemId = base.isEmpty() ? QString() : QUrl::fromLocalFile(base).toString();
    if (!systemId.isEmpty())
        source.setSystemId(reinterpret_cast<const XMLCh *>(systemId.utf16()));
    d->entityResolver.setBundle(bundle);
    d->errorHandler.resetErrors();
    const xalanc::XalanCompiledStylesheet *compiled = nullptr;
    int status = 0;
    try {
        status = d->transformer->compileStylesheet(source, compiled);
    } catch (...) {
        platform::log(QStringLiteral("Xalan exception while trying to compile stylesheet (path:%1, stylesheet:%2)").arg(stylesheetPath, stylesheet));
        platform::log(lastErrorLine(__FILE__, __LINE__));
        return nullptr;
    }
    if (status != 0 || !compiled) {
        platform::log(lastErrorLine(__FILE__, __LINE__));
        return nullptr;
    }
    xalanc::XalanTransformer *transformer = d->transformer.get();
    std::shared_ptr<void> handle(const_cast<xalanc::XalanCompiledStylesheet *>(compiled), [transformer](void *p) {
        try {
            if (transformer->destroyStylesheet(static_cast<const xalanc::XalanCompiledStylesheet *>(p)) != 0)
                platform::log(QStringLiteral("Unable to destroy a compiled stylesheet"));
        } catch (...) {
            platform::log(QStringLiteral("Xalan exception while trying to destroy compiled stylesheet"));
        }
    });
    if (!d->errorHandler.firstError().isEmpty()) {
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QCoreApplication::translate("CVXSLPlugin", "Error compiling stylesheet '%1'")
                                       .arg(d->errorHandler.firstError()));
    }
    return handle;
}

std::optional<QByteArray> CVXSLTransformer::transform(const std::shared_ptr<void> &compiled, const QByteArray &input,
                                                      const QMap<QString, QString> &parameters)
{
    if (!compiled)
        return std::nullopt;
    xalanc::XalanTransformer &t = *d->transformer;
    // Parameters stick to the shared transformer: each transformation sets its own only.
    t.clearStylesheetParams();
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        t.setStylesheetParam(CVXalanStringFromQString(it.key()), CVXalanStringFromQString(it.value()));
    std::istringstream in(input.toStdString());
    xalanc::XSLTInputSource source(in);
    std::ostringstream out;
    xalanc::XSLTResultTarget target(out);
    int status = 0;
    try {
        status = t.transform(source, static_cast<const xalanc::XalanCompiledStylesheet *>(compiled.get()), target);
    } catch (...) {
        status = -1;
    }
    if (status != 0) {
        platform::log(QStringLiteral("Xalan exception while transforming XML"));
        platform::log(lastErrorLine(__FILE__, __LINE__));
        return std::nullopt;
    }
    const std::string result = out.str();
    return QByteArray(result.data(), qsizetype(result.size()));
}
