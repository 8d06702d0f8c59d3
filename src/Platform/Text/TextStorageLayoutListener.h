#pragma once

#include "Platform/Foundation/Range.h"

namespace platform {

class TextStorage;

// What a text storage tells each of its layout managers after every editing
// pass. A listener is not retained by the storage: it removes itself
// (TextStorage::removeLayoutManager) before it goes away.
class TextStorageLayoutListener {
public:
    virtual ~TextStorageLayoutListener();

    // editedMask: TextStorage::EditedAttributes and/or EditedCharacters.
    // newCharRange: the edited characters as they now stand; changeInLength:
    // the change of the text's length in this pass; invalidatedCharRange: what
    // layout must redo (at least newCharRange).
    virtual void textStorageEditedRangeChangeInLengthInvalidatedRange(TextStorage *storage, unsigned editedMask,
                                                                      Range newCharRange, qsizetype changeInLength,
                                                                      Range invalidatedCharRange) = 0;
};

} // namespace platform
