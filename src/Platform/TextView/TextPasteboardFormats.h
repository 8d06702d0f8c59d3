#pragma once

#include "Platform/Text/AttributedString.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

class Pasteboard;
class TextStorage;

// Rich-text pasteboard types that layers above the text view know (styled
// text of the style kit, ...). A registered type is read before RTF and
// written beside it by every rich text view.
class TextPasteboardFormats {
public:
    // The text the pasteboard holds under the type, fitted to the storage it
    // goes into (base style, ...); nullopt when it cannot be read. Storages
    // rather than views, so layers without widgets can provide these.
    using Reader =
        std::function<std::optional<AttributedString>(const Pasteboard &, const QString &type, TextStorage *target)>;
    // Puts range of the source's text on the (declared) pasteboard type.
    using Writer = std::function<bool(Pasteboard &, const QString &type, TextStorage *source, Range range)>;

    // Registering a type again replaces its functions; a null writer reads only.
    static void registerType(const QString &type, Reader reader, Writer writer = {});
    static void unregisterType(const QString &type);
    static QStringList readableTypes();
    static QStringList writableTypes();
    static Reader readerForType(const QString &type);
    static Writer writerForType(const QString &type);
};

} // namespace platform
