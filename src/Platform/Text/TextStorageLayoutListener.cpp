/*
 * Keeps the definition of the listener's virtual destructor in one place.
 */
#include "Platform/Text/TextStorageLayoutListener.h"

namespace platform {

TextStorageLayoutListener::~TextStorageLayoutListener() = default;

} // namespace platform
