/*
 * Answers the parser's requests for entities with local input sources. The system identifier is
 * cut down to its last component, split into name and extension, and looked up in the current
 * bundle, then in the main bundle. A hit is opened as a file, a miss is logged and becomes an
 * empty buffer.
 */
#include "XSLT/CVXSLEntityResolver.h"

#include "Platform/Foundation/Log.h"
#include "XML/CVXSLPluginBundle.h"
#include "XSLT/CVXSLStrings.h"

#include <QUrl>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

namespace {

QString lastPathComponent(const QString &systemId)
{
    const QUrl url(systemId);
    QString path = url.isValid() && !url.scheme().isEmpty() ? url.path() : systemId;
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

} // namespace

xercesc::InputSource *CVXSLEntityResolver::resolveEntity(const XMLCh *const publicId, const XMLCh *const systemId)
{
    const QString pub = CVQStringFromXMLCh(publicId);
    const QString sys = CVQStringFromXMLCh(systemId);
    const QString component = lastPathComponent(sys);
    const qsizetype dot = component.lastIndexOf(u'.');
    // "a.b.xsl" splits into "a.b" and "xsl"; a leading dot does not split, so ".xsl" is all name.
    const QString base = dot > 0 ? component.left(dot) : component;
    const QString extension = dot > 0 ? component.mid(dot + 1) : QString();
    QString path = m_bundle ? m_bundle->pathForResourceOfType(base, extension) : QString();
    if (path.isEmpty())
        path = CVXSLPluginBundle::mainBundle()->pathForResourceOfType(base, extension);
    xercesc::MemoryManager *memory = xercesc::XMLPlatformUtils::fgMemoryManager;
    if (path.isEmpty()) {
        platform::log(QStringLiteral("%1 failed to resolve entity (pub = '%2', sys = '%3')").arg(QStringLiteral("resolveEntity"), pub, sys));
        // Empty, so that the parser never fetches it from its identifier.
        static const XMLByte nothing[1] = {0};
        // The buffer is static because the source does not adopt it and still points at it after
        // the return. The parser deletes the source itself.
        return new xercesc::MemBufInputSource(nothing, 0, systemId ? systemId : u"", false, memory);
    }
    return new xercesc::LocalFileInputSource(reinterpret_cast<const XMLCh *>(path.utf16()), memory);
}
