/*
 * Registers the kinds through a function-local static, which C++ initialises exactly once even
 * under concurrent calls.
 */
#include "Attachments/CVAttachmentsSetUp.h"

#include "Attachments/CVAttachmentKinds.h"

void CVAttachmentsSetUp::install()
{
    static const bool installed = [] {
        CVRegisterAttachmentKinds();
        return true;
    }();
    (void)installed;
}
