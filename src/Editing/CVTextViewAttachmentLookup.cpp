/*
 * Forwards the default lookup layout manager to the proxy attachment cells, which hold the single
 * stored value. Scope remembers the current default, installs another and restores the old one on
 * destruction, so scopes must end in reverse order of creation.
 */
#include "Editing/CVTextViewAttachmentLookup.h"

#include "Attachments/CVProxyAttachmentCell.h"

// The proxy cells keep the one default; this is the editing layer's door to it.
platform::LayoutManager *CVTextViewAttachmentLookup::defaultLookupLayoutManager()
{
    return CVProxyAttachmentCell::defaultLookupLayoutManager();
}

void CVTextViewAttachmentLookup::setDefaultLookupLayoutManager(platform::LayoutManager *layoutManager)
{
    CVProxyAttachmentCell::setDefaultLookupLayoutManager(layoutManager);
}

CVTextViewAttachmentLookup::Scope::Scope(platform::LayoutManager *layoutManager)
    : m_previous(CVProxyAttachmentCell::defaultLookupLayoutManager())
{
    CVProxyAttachmentCell::setDefaultLookupLayoutManager(layoutManager);
}

CVTextViewAttachmentLookup::Scope::~Scope()
{
    CVProxyAttachmentCell::setDefaultLookupLayoutManager(m_previous);
}
