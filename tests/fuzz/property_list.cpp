// Feeds arbitrary bytes to the property-list readers (binary, XML, OpenStep and
// strings files); whatever they accept must write and read back.
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    PropertyListLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxObjects = 100000;
    limits.maxDepth = 200;

    QString error;
    const QVariant plist = PropertyListSerialization::propertyListWithData(bytes, nullptr, &error, limits);
    if (plist.isValid() != error.isEmpty())
        std::abort(); // exactly one of a value or an error
    if (plist.isValid()) {
        const QByteArray binary = PropertyListSerialization::dataWithPropertyList(plist, PropertyListBinaryFormat_v1_0);
        if (binary.isEmpty() || !PropertyListSerialization::propertyListWithData(binary).isValid())
            std::abort();
        const QByteArray xml = PropertyListSerialization::dataWithPropertyList(plist, PropertyListXMLFormat_v1_0);
        // XML cannot carry some characters; what it writes it must read.
        if (!xml.isEmpty() && !PropertyListSerialization::propertyListWithData(xml).isValid())
            std::abort();
        // The description of a container is OpenStep text that reads back.
        const PropertyListType type = propertyListType(plist);
        if (type == PropertyListType::Dictionary || type == PropertyListType::Array) {
            try {
                PropertyListSerialization::propertyListFromString(
                    PropertyListSerialization::descriptionOfPropertyList(plist));
            } catch (const Exception &) {
                std::abort();
            }
        }
    }
    try {
        PropertyListSerialization::propertyListFromString(QString::fromUtf8(bytes), limits);
    } catch (const Exception &) {
    }
    PropertyListSerialization::propertyListFromStringsFileFormat(QString::fromUtf8(bytes), nullptr, limits);
    return 0;
}
