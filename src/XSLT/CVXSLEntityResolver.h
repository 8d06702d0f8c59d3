#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <xercesc/sax/EntityResolver.hpp>

class CVXSLPluginBundle;

// Serves entities (the native format's DTD, files a stylesheet includes or
// reads) from local files: the last component of the system identifier as a
// file of the current plug-in bundle, else of the application. Nothing else
// is ever read: an entity found in neither is served empty.
class CVXSLEntityResolver : public xercesc::EntityResolver {
public:
    // The bundle searched first: that of the last stylesheet compiled.
    void setBundle(CVXSLPluginBundle *bundle) { m_bundle = bundle; }
    CVXSLPluginBundle *bundle() const { return m_bundle.get(); }

    xercesc::InputSource *resolveEntity(const XMLCh *const publicId, const XMLCh *const systemId) override;

private:
    platform::Ref<CVXSLPluginBundle> m_bundle;
};
