// Feeds arbitrary bytes to the RTF reader, as RTF and as the text of an RTFD
// folder; whatever it accepts must write as RTF and read back.
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Text/RTFDocument.h"
#include "Platform/Text/RTFReader.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

using namespace platform;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The writer asks the application for its default font.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_rtf_reader";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    RTFReaderLimits limits;
    limits.maxOutputLength = 1 << 20;

    Ref<FileWrapper> folder = FileWrapper::createDirectoryWithFileWrappers();
    folder->addRegularFileWithContentsPreferredFilename("PNG", QStringLiteral("a.png"));
    RTFReader reader(limits);
    reader.setAttachmentDirectory(folder);
    const bool ok = reader.read(bytes);
    if (ok == !reader.errorString().isEmpty())
        std::abort(); // exactly one of a text or an error
    if (!ok)
        return 0;
    const AttributedString &string = reader.attributedString();
    if (!string.checkRuns())
        std::abort();
    const QByteArray rtf = RTFFromRangeDocumentAttributes(string, Range{0, string.length()}, reader.documentAttributes());
    RTFReader again(limits);
    if (!again.read(rtf))
        std::abort();
    // Attachments do not survive plain RTF; all other characters do.
    QString expected = string.string();
    expected.remove(QChar(0xFFFC));
    if (again.attributedString().string() != expected)
        std::abort();
    return 0;
}
