#pragma once

#include "Platform/Text/TextStorageDelegate.h"

class CVDocument;

// An ordinary delegate of a rich text that can name the text's document (the
// outline does so for its title).
class CVTextStorageDelegate : public platform::TextStorageDelegate {
public:
    virtual CVDocument *document() const { return nullptr; }
};
