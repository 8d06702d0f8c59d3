#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class CVOutline;

namespace platform {
class FileWrapper;
}

// Reads a Keynote presentation package into a new document's outline: the
// front picks the reader by what the package holds, and each reader is the
// one operation below. Presentations are outside input: entries are read
// only as plain files of the package and within size bounds.
class CVKeynoteImporter {
public:
    // No presentation of rows and notes is larger (after decompression).
    static constexpr qint64 MaximumXMLBytes = qint64(256) * 1024 * 1024;

    // A Keynote 1 reader when the package holds "presentation.apxl", else a
    // Keynote 2 reader when it holds "index.apxl.gz", else null (logged).
    static std::unique_ptr<CVKeynoteImporter> createImporterForFileWrapper(platform::FileWrapper *wrapper,
                                                                          CVOutline *outline);

    virtual ~CVKeynoteImporter();
    // False (logged) when the presentation cannot be read.
    virtual bool performImport() = 0;

    // The contents of a plain file of the package; nullopt when there is no
    // such entry. Contents past the bound read as empty.
    static std::optional<QByteArray> contentsOfEntry(platform::FileWrapper *wrapper, const QString &name);
};
