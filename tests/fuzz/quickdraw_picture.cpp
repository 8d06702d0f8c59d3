// Feeds arbitrary bytes to the QuickDraw picture reader: no crash, no hang,
// no read outside the data, and an image only of the frame's size within
// the bounds.
#include "Platform/Graphics/QuickDrawPicture.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_quickdraw_picture";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Smaller bounds than the application's keep each run quick.
    platform::QuickDrawPicture::Limits limits;
    limits.maxSide = 2048;
    limits.maxFramePixels = 512 * 512;
    limits.maxBitmapPixels = 1 << 20;
    limits.maxPaintedPixels = qint64(1) << 24;
    limits.maxOpcodes = 20000;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const platform::QuickDrawPicture::Result result = platform::QuickDrawPicture::read(bytes, limits);
    if (!result.image.isNull()) {
        if (result.image.size() != result.frame.size())
            std::abort();
        if (qint64(result.image.width()) * result.image.height() > limits.maxFramePixels)
            std::abort();
    } else if (result.error.isEmpty()) {
        std::abort();
    }
    // At the picture's own resolution (which may draw more or fewer pixels,
    // so meet a bound the other does not): never larger than the bounds.
    const platform::QuickDrawPicture::Result native =
        platform::QuickDrawPicture::read(bytes, limits, platform::QuickDrawPicture::Resolution::Native);
    if (native.image.isNull() && native.error.isEmpty())
        std::abort();
    if (qint64(native.image.width()) * native.image.height() > limits.maxFramePixels)
        std::abort();
    return 0;
}
