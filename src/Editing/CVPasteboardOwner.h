#pragma once

#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/RefCounted.h"

#include <QStringList>

#include <functional>

namespace platform {
class Document;
class FileWrapper;
} // namespace platform

// Makes the types that copied rows only promise (rich text and the previous
// version's rows) when a reader first asks, from the row XML already on the
// pasteboard. One per process.
class CVPasteboardOwner : public platform::PasteboardOwner {
public:
    static CVPasteboardOwner *sharedPasteboardOwner();
    // In the order they are promised.
    static const QStringList &writableTypes();

    // Loads row data as a native document no window shows; null when it does
    // not load. The application installs one; without it the rows are read
    // into an outline of their own.
    using DocumentLoader = std::function<platform::Ref<platform::Document>(platform::FileWrapper *wrapper)>;
    static void setDocumentLoader(DocumentLoader loader);

    // Raises (generic exception) for a type it cannot make; the pasteboard
    // layer logs that and the reader gets nothing.
    void pasteboardProvideDataForType(platform::Pasteboard &sender, const QString &type) override;

    void _convertItemsOnPasteboardType(platform::Pasteboard &pasteboard, const QString &type);

private:
    CVPasteboardOwner() = default;
};
