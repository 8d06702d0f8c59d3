/*
 * Empty default answers, so a delegate overrides just the notices it needs and the storage can
 * send them all.
 */
#include "Platform/Text/TextStorageDelegate.h"

namespace platform {

TextStorageDelegate::~TextStorageDelegate() = default;
void TextStorageDelegate::textStorageWillProcessEditing(TextStorage *) {}
void TextStorageDelegate::textStorageDidProcessEditing(TextStorage *) {}
void TextStorageDelegate::textStorageWillUndoOrRedo(TextStorage *) {}

} // namespace platform
