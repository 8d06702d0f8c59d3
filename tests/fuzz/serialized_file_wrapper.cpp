// Serialised file wrappers arrive from the clipboard and from documents.
#include "Platform/Foundation/FileWrapper.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::Ref<platform::FileWrapper> w = platform::FileWrapper::createWithSerializedRepresentation(input);
    if (w) {
        // What was accepted writes back to a form that reads back the same,
        // and only holds safe keys.
        const QByteArray once = w->serializedRepresentation();
        platform::Ref<platform::FileWrapper> again = platform::FileWrapper::createWithSerializedRepresentation(once);
        if (!again || again->serializedRepresentation() != once)
            __builtin_trap();
        if (w->isDirectory()) {
            for (auto it = w->fileWrappers().begin(); it != w->fileWrappers().end(); ++it) {
                if (!platform::FileWrapper::isSafeFileName(it.key()))
                    __builtin_trap();
            }
        }
    }
    return 0;
}
