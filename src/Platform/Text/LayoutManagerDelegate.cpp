/*
 * Defines the delegate's virtual destructor, its one member not written inline.
 */
#include "Platform/Text/LayoutManagerDelegate.h"

namespace platform {

LayoutManagerDelegate::~LayoutManagerDelegate() = default;

} // namespace platform
