#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <functional>

namespace platform {
class Document;
class DocumentController;
} // namespace platform

// The outlines of other programs that a document opens (MORE, Acta,
// Concurrence, property lists and strings files, process samples): their
// entries in the document-type table and their readers. A document read
// from one becomes an untitled native document.
namespace CVDocumentForeignOutlines {

void registerDocumentTypes(platform::DocumentController &controller,
                           const std::function<platform::Ref<platform::Document>()> &factory);
void registerReaders();

} // namespace CVDocumentForeignOutlines
