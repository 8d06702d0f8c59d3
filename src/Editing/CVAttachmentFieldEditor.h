#pragma once

// Moved below the editing layer: attachment cells make it.
#include "Attachments/CVAttachmentFieldEditor.h"
