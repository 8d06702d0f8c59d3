/*
 * Chooses the reader by which entry the package holds, and gives the readers bounded access to its
 * entries through contentsOfEntry. A null from the chosen reader's create() is passed on; the
 * other format is not tried.
 */
#include "Importing/CVKeynoteImporter.h"

#include "Importing/CVKeynote1Importer.h"
#include "Importing/CVKeynote2Importer.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"

CVKeynoteImporter::~CVKeynoteImporter() = default;

std::optional<QByteArray> CVKeynoteImporter::contentsOfEntry(platform::FileWrapper *wrapper, const QString &name)
{
    if (!wrapper || !wrapper->isDirectory())
        return std::nullopt;
    platform::FileWrapper *entry = wrapper->fileWrappers().value(name).get();
    if (!entry || !entry->isRegularFile())
        return std::nullopt;
    // Checked before the contents are read. Empty rather than nullopt, so the entry still counts
    // as present when the format is chosen.
    if (entry->regularFileSize() > MaximumXMLBytes)
        return QByteArray();
    return entry->regularFileContents();
}

std::unique_ptr<CVKeynoteImporter> CVKeynoteImporter::createImporterForFileWrapper(platform::FileWrapper *wrapper,
                                                                                  CVOutline *outline)
{
    // Tested first, so this format wins when both entries exist.
    if (contentsOfEntry(wrapper, QStringLiteral("presentation.apxl")))
        return CVKeynote1Importer::create(wrapper, outline);
    if (contentsOfEntry(wrapper, QStringLiteral("index.apxl.gz")))
        return CVKeynote2Importer::create(wrapper, outline);
    platform::log(QStringLiteral("Unrecognized Keynote file format"));
    return nullptr;
}
