/*
 * Holds one process-wide factory pointer, null at the start; installing another replaces it for
 * cells not yet made.
 */
#include "Model/Attachments/CVAttachmentCellProxyBase.h"

namespace {
CVAttachmentCellProxyBase::Factory s_factory = nullptr;
}

CVAttachmentCellProxyBase::~CVAttachmentCellProxyBase() = default;

void CVAttachmentCellProxyBase::setFactory(Factory factory)
{
    s_factory = factory;
}

CVAttachmentCellProxyBase::Factory CVAttachmentCellProxyBase::factory()
{
    return s_factory;
}
