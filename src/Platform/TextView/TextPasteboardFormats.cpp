/*
 * Keeps one list for the whole process that maps a pasteboard type to its reader and writer.
 * Registration order is the order in which the types are listed, and the lookups return copies of
 * the functions, empty ones for an unknown type.
 */
#include "Platform/TextView/TextPasteboardFormats.h"

#include <vector>

namespace platform {

namespace {
struct Format {
    QString type;
    TextPasteboardFormats::Reader reader;
    TextPasteboardFormats::Writer writer;
};

// Built on first use, so a registration made during static initialization finds it ready.
std::vector<Format> &formats()
{
    static std::vector<Format> list;
    return list;
}

// The pointer holds only until the list is next changed, as that can move its elements.
Format *find(const QString &type)
{
    for (Format &format : formats())
        if (format.type == type)
            return &format;
    return nullptr;
}
} // namespace

void TextPasteboardFormats::registerType(const QString &type, Reader reader, Writer writer)
{
    // A known type is updated in place and so keeps its position in the list.
    if (Format *format = find(type)) {
        format->reader = std::move(reader);
        format->writer = std::move(writer);
        return;
    }
    formats().push_back({type, std::move(reader), std::move(writer)});
}

void TextPasteboardFormats::unregisterType(const QString &type)
{
    std::erase_if(formats(), [&](const Format &format) { return format.type == type; });
}

QStringList TextPasteboardFormats::readableTypes()
{
    QStringList types;
    for (const Format &format : formats())
        if (format.reader)
            types.append(format.type);
    return types;
}

QStringList TextPasteboardFormats::writableTypes()
{
    QStringList types;
    for (const Format &format : formats())
        if (format.writer)
            types.append(format.type);
    return types;
}

TextPasteboardFormats::Reader TextPasteboardFormats::readerForType(const QString &type)
{
    const Format *format = find(type);
    return format ? format->reader : Reader();
}

TextPasteboardFormats::Writer TextPasteboardFormats::writerForType(const QString &type)
{
    const Format *format = find(type);
    return format ? format->writer : Writer();
}

} // namespace platform
