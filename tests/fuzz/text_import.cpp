// Feeds arbitrary text to the text importer (plain and styled from RTF),
// also as a possible export of Corvel's own (its marks given, with or
// without the plain export's spacing; RTF through the reader of the RTF
// export first): no crash; a text past the import
// bounds adds nothing, any other keeps nesting and columns within them and
// makes a row of every line. A text from elsewhere written back in its own
// form, unedited, is the text it was.
#include "Application/CVTextFileLayout.h"
#include "Importing/CVImportLimits.h"
#include "Importing/CVRTFExportReader.h"
#include "Importing/CVTextImporter.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/RTFDocument.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_text_import";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    return 0;
}

namespace {

int depth(CVItem *row)
{
    int deepest = 0;
    for (const platform::Ref<CVItem> &child : row->children())
        deepest = std::max(deepest, 1 + depth(child.get()));
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static AttachmentTestDocument document;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    platform::Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    const bool marks = data[0] & 8;
    CVTextImporter importer(outline->rootItem(), 0);
    importer.setShouldSetColumnTitles(data[0] & 1);
    if (marks) {
        CVTextImporter::ExportMarks given{{QStringLiteral("-"), QStringLiteral("*"), QStringLiteral("+")},
                                          {QStringLiteral("[ ]"), QStringLiteral("[-]"), QStringLiteral("[x]")}};
        if (data[0] & 16) { // the plain export's layout too
            given.spacesPerLevel = (data[0] & 32) ? 0 : 4;
            given.spacesBetweenColumns = 2;
            given.handleWidth = 1;
            given.statusBoxWidth = 3;
        }
        importer.setExportMarks(given);
    }
    if (data[0] & 2) {
        if (std::optional<platform::AttributedString> text = platform::attributedStringWithRTFDocumentAttributes(bytes)) {
            CVRTFExportReader own(outline->rootItem(), {{QStringLiteral("\u25BC"), QStringLiteral("\u25B6"), QStringLiteral("\u2022")},
                                                        {QStringLiteral("\u2751"), QStringLiteral("\u2013"), QStringLiteral("\u2713")},
                                                        marks ? 0.0 : 12.0});
            const CVRTFExportReader::Result result = own.read(*text);
            if (result != CVRTFExportReader::Read && !outline->rootItem()->children().empty())
                std::abort(); // a text not read adds nothing
            if (result == CVRTFExportReader::NotAnExport)
                importer.appendItemsFromAttributedString(*text, data[0] & 4);
        }
    } else {
        const QString text = QString::fromUtf8(bytes);
        const std::shared_ptr<CVTextFileLayout> layout = CVTextFileLayout::recordImport(text, importer);
        importer.appendItemsFromString(text);
        if (importer.failureReason().isEmpty() && !(data[0] & 1) && !importer.readExportMarks() &&
            outline->rootItem()->children().empty())
            std::abort(); // even an empty text makes a row
        if (importer.failureReason().isEmpty() && !(data[0] & 1) && !importer.readExportMarks()) {
            QList<CVItem *> top;
            for (const platform::Ref<CVItem> &child : outline->rootItem()->children())
                top.append(child.get());
            const bool last = text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
            CVTextFileExporter exporter(layout, QStringLiteral("\n"), last);
            if (exporter.stringRepresentationForItems(top, false) != text)
                std::abort();
        }
    }
    if (!importer.failureReason().isEmpty() && !outline->rootItem()->children().empty())
        std::abort(); // a refused text adds nothing
    if (depth(outline->rootItem()) > CVImportLimits::MaxDepth || outline->columns().size() > CVImportLimits::MaxColumns + 1)
        std::abort();
    document.clearUndo();
    outline->invalidate();
    return 0;
}
