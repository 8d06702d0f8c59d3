/*
 * Runs stylesheets through one shared Xalan transformer. start() brings up the libraries, connects
 * the error handler, entity resolver and problem listener, and installs the object as the
 * plug-ins' processor. compileStylesheet returns a handle that destroys the compiled form through
 * that same transformer, and transform runs such a handle over input parsed into a tree of its
 * own. The resolver's bundle, the collected messages and the parameters persist between calls, so
 * calls must not overlap.
 */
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

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <streambuf>

#include <xalanc/XSLT/XSLTInputSource.hpp>
#include <xalanc/XSLT/XSLTResultTarget.hpp>
#include <xalanc/XalanSourceTree/XalanSourceTreeContentHandler.hpp>
#include <xalanc/XalanSourceTree/XalanSourceTreeDOMSupport.hpp>
#include <xalanc/XalanSourceTree/XalanSourceTreeDocument.hpp>
#include <xalanc/XalanSourceTree/XalanSourceTreeParserLiaison.hpp>
#include <xalanc/XalanTransformer/XalanSourceTreeWrapperParsedSource.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>
#include <xercesc/util/PlatformUtils.hpp>

struct CVXSLTransformer::Private {
    CVXSLErrorHandler errorHandler;
    CVXSLEntityResolver entityResolver;
    CVXSLProblemListener problemListener;
    // Declared last and so destroyed first, while the handlers it points at still exist.
    std::unique_ptr<xalanc::XalanTransformer> transformer;
};

namespace {

// Null until start() has succeeded, and never cleared afterwards.
CVXSLTransformer *g_shared = nullptr;

// Reads the caller's bytes where they are, without a copy.
class ByteArrayBuffer : public std::streambuf {
public:
    explicit ByteArrayBuffer(const QByteArray &bytes)
    {
        // The cast only satisfies setg, as no put area is set up. The array must outlive the
        // buffer and stay unchanged meanwhile.
        char *begin = const_cast<char *>(bytes.constData());
        setg(begin, begin, begin + bytes.size());
    }
};

// The result goes straight into the array handed back: a string stream's text,
// then its copy and the array's, were three copies of a large page.
class ByteArraySink : public std::streambuf {
public:
    explicit ByteArraySink(QByteArray &bytes) : m_bytes(bytes) {}

protected:
    // No put area exists, so each character written singly arrives here. An eof argument carries
    // no character; not_eof then still reports success.
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            m_bytes.append(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *bytes, std::streamsize count) override
    {
        m_bytes.append(bytes, qsizetype(count));
        return count;
    }

private:
    QByteArray &m_bytes;
};

// The values pool of Xalan's own source tree has a fixed 997 buckets, so a
// large outline's ids and texts made each lookup walk a long chain: the parse
// grew with the square of the rows. One bucket per 256 bytes keeps it linear.
xalanc::XalanSourceTreeDocument::bucket_count_type valueBucketsFor(qsizetype bytes)
{
    // Tries odd divisors only, which is enough because it is called with odd numbers alone.
    auto isPrime = [](qsizetype n) {
        for (qsizetype d = 3; d * d <= n; d += 2)
            if (n % d == 0)
                return false;
        return true;
    };
    // Setting the lowest bit makes the count odd, and steps of 2 keep it so. An input of 1,048,576
    // bytes gives 4096, then 4097, which is 17 * 241, and ends at 4099; one under 255,232 bytes
    // gets 997.
    qsizetype count = std::max<qsizetype>(997, bytes / 256) | 1;
    while (!isPrime(count))
        count += 2;
    return xalanc::XalanSourceTreeDocument::bucket_count_type(count);
}

} // namespace

// Leaves the transformer null: start() creates it once the libraries are initialized.
CVXSLTransformer::CVXSLTransformer() : d(std::make_unique<Private>()) {}

// Defaulted here because unique_ptr needs the complete Private to delete it.
CVXSLTransformer::~CVXSLTransformer() = default;

bool CVXSLTransformer::start()
{
    // The outcome is kept for the life of the process, so a failed start is not tried again.
    static const bool started = [] {
        try {
            // Xerces has to be up before Xalan, which is built on it.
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
        // The transformer keeps plain pointers to these three and does not own them; they live
        // beside it in Private.
        t.setErrorHandler(&shared->d->errorHandler);
        t.setEntityResolver(&shared->d->entityResolver);
        t.setProblemListener(&shared->d->problemListener);
        // Stylesheets call this as encode() with a prefix bound to the namespace. Xalan clones the
        // function object, so a temporary will do.
        t.installExternalFunction(CVXalanStringFromQString(extensionNamespaceURI()),
                                  xalanc::XalanDOMString("encode"), CVXSLURLEncodeFunction());
        // Published only after everything is connected, so shared() never hands out a half-built
        // transformer.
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

// The file and line are those of the caller. A null or empty Xalan message is shown as
// "<Unknown>".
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
    // Serves only as the base for relative references: the text itself comes from the stream, so
    // the "stylesheet.xsl" named for a bundle need not exist.
    const QString systemId = base.isEmpty() ? QString() : QUrl::fromLocalFile(base).toString();
    if (!systemId.isEmpty())
        source.setSystemId(reinterpret_cast<const XMLCh *>(systemId.utf16()));
    // Set before compiling, since includes are resolved during it, and left set for the
    // transformations that follow.
    d->entityResolver.setBundle(bundle);
    // Without this, a message left from earlier work would make the check at the end refuse a good
    // stylesheet.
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
    // The deleter captures the transformer, which must outlive every handle. It lets no exception
    // out, as it may run inside a destructor. The const_cast is needed because shared_ptr<void>
    // cannot hold a pointer to const.
    std::shared_ptr<void> handle(const_cast<xalanc::XalanCompiledStylesheet *>(compiled), [transformer](void *p) {
        try {
            if (transformer->destroyStylesheet(static_cast<const xalanc::XalanCompiledStylesheet *>(p)) != 0)
                platform::log(QStringLiteral("Unable to destroy a compiled stylesheet"));
        } catch (...) {
            platform::log(QStringLiteral("Xalan exception while trying to destroy compiled stylesheet"));
        }
    });
    // Compiled, yet the parser had something to say. The handle already owns the stylesheet, so it
    // is destroyed when the exception unwinds.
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
    // Xalan evaluates the values as XPath expressions, so literal text needs quotes of its own:
    // 'abc', not abc.
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        t.setStylesheetParam(CVXalanStringFromQString(it.key()), CVXalanStringFromQString(it.value()));
    ByteArrayBuffer buffer(input);
    std::istream in(&buffer);
    xalanc::XSLTInputSource source(in);
    QByteArray result;
    // Holds a reference to result, which must therefore be declared before it.
    ByteArraySink sink(result);
    std::ostream out(&sink);
    xalanc::XSLTResultTarget target(out);
    int status = 0;
    try {
        // Parsed as the transformer would parse it, into a tree whose pool fits the input.
        xalanc::MemoryManager &memory = t.getMemoryManager();
        xalanc::XalanSourceTreeDOMSupport domSupport;
        xalanc::XalanSourceTreeParserLiaison liaison(domSupport, memory);
        // The two refer to each other: the liaison was built with the support, which now learns of
        // the liaison.
        domSupport.setParserLiaison(&liaison);
        // This parse goes around the transformer's own, so its settings are carried over by hand.
        // Without the resolver, the parser would look for external entities by itself.
        liaison.setUseValidation(t.getUseValidation());
        liaison.setEntityResolver(t.getEntityResolver());
        liaison.setXMLEntityResolver(t.getXMLEntityResolver());
        liaison.setErrorHandler(t.getErrorHandler());
        liaison.setExternalSchemaLocation(t.getExternalSchemaLocation());
        liaison.setExternalNoNamespaceSchemaLocation(t.getExternalNoNamespaceSchemaLocation());
        using Tree = xalanc::XalanSourceTreeDocument;
        // Only the bucket count of the values pool departs from Xalan's defaults.
        Tree *document = Tree::create(memory, Tree::getPoolAllTextNodes(), Tree::eDefaultNamesStringPoolBlockSize,
                                      Tree::eDefaultNamesStringPoolBucketCount, Tree::eDefaultNamesStringPoolBucketSize,
                                      Tree::eDefaultValuesStringPoolBlockSize, valueBucketsFor(input.size()),
                                      Tree::eDefaultValuesStringPoolBucketSize);
        const auto destroy = [&memory](Tree *d) { xalanc::XalanDestroy(memory, *d); };
        // Frees the tree even when the parse throws. Locals die in reverse order, so the tree goes
        // after parsed, which refers to it, and before the liaison and its memory manager's other
        // users.
        const std::unique_ptr<Tree, decltype(destroy)> owned(document, destroy);
        xalanc::XalanSourceTreeContentHandler handler(memory, document);
        // The one handler builds the tree from the content, DTD and lexical events alike.
        liaison.parseXMLStream(source, handler, xalanc::XalanDOMString(memory), &handler, &handler);
        const xalanc::XalanSourceTreeWrapperParsedSource parsed(document, liaison, domSupport,
                                                                xalanc::XalanDOMString(memory), memory);
        // The cast is valid only for handles made by compileStylesheet, which store exactly this
        // type.
        status = t.transform(parsed, static_cast<const xalanc::XalanCompiledStylesheet *>(compiled.get()), target);
    } catch (...) {
        // Turns an exception into a status, so both kinds of failure share the path below.
        // Whatever was already written to result is discarded there.
        status = -1;
    }
    if (status != 0) {
        platform::log(QStringLiteral("Xalan exception while transforming XML"));
        platform::log(lastErrorLine(__FILE__, __LINE__));
        return std::nullopt;
    }
    return result;
}
