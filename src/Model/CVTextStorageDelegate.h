#pragma once

#include "Platform/Text/TextStorageDelegate.h"

class CVDocumentInterface;

// An ordinary delegate of a rich text that can name the text's document (the
// outline does so for its title).
class CVTextStorageDelegate : public platform::TextStorageDelegate {
public:
    virtual CVDocumentInterface *document() const { return nullptr; }
};
