#include "Platform/Text/TextAttachment.h"

namespace platform {

TextAttachment::~TextAttachment() = default;

} // namespace platform
