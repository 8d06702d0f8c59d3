#include "Editing/CVTextViewAttachmentLookup.h"

namespace {
platform::LayoutManager *defaultLookup = nullptr; // main thread only
}

platform::LayoutManager *CVTextViewAttachmentLookup::defaultLookupLayoutManager()
{
    return defaultLookup;
}

void CVTextViewAttachmentLookup::setDefaultLookupLayoutManager(platform::LayoutManager *layoutManager)
{
    defaultLookup = layoutManager;
}

CVTextViewAttachmentLookup::Scope::Scope(platform::LayoutManager *layoutManager) : m_previous(defaultLookup)
{
    defaultLookup = layoutManager;
}

CVTextViewAttachmentLookup::Scope::~Scope()
{
    defaultLookup = m_previous;
}
