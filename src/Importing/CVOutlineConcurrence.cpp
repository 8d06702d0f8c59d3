/*
 * Fills an outline from the property list archive in a package folder. loadConcurrenceDocument
 * finds the archive and checks its size, then loadConcurrenceArchive parses it within limits() and
 * hands the "coreOutline" dictionary to CVItemConcurrence, which fills the root row. Failures are
 * logged and return false before the outline is touched.
 */
#include "Importing/CVOutlineConcurrence.h"

#include "Importing/CVImportLimits.h"
#include "Importing/CVItemConcurrence.h"
#include "Importing/CVOutlinePlist.h"
#include "Model/CVEditorState.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <QDir>
#include <QFile>

const QString CVOutlineConcurrence::ArchiveFileName = QStringLiteral("TextArchive.txtconcur");

platform::PropertyListLimits CVOutlineConcurrence::limits()
{
    // Each level of rows is a node and its "children" array: two levels of
    // the list, under the archive's dictionary (the readers count it as 1).
    platform::PropertyListLimits limits;
    // With a MaxDepth of 2 this gives 7: the archive is 1, the root node 2 and its array 3, a row
    // at level 1 takes 4 and 5, and one at level 2 takes 6 and 7.
    limits.maxDepth = 2 * CVImportLimits::MaxDepth + 3;
    limits.maxBytes = CVImportLimits::MaxFileBytes;
    limits.maxObjects = CVImportLimits::MaxRows; // one row per value
    return limits;
}

bool CVOutlineConcurrence::loadConcurrenceDocument(CVOutline *outline, const QString &packagePath, QString *failureReason)
{
    QFile file(QDir(packagePath).filePath(ArchiveFileName));
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log(QStringLiteral("Unable to read Concurrence document '%1': %2").arg(packagePath, file.errorString()));
        return false;
    }
    // Checked before the read, so that an oversized archive is not loaded into memory; one of
    // exactly maxBytes passes.
    if (file.size() > limits().maxBytes) {
        platform::log(QStringLiteral("Unable to read Concurrence document '%1': its archive is too large").arg(packagePath));
        if (failureReason)
            *failureReason = CVImportLimits::tooLargeReason();
        return false;
    }
    return loadConcurrenceArchive(outline, file.read(limits().maxBytes), failureReason);
}

bool CVOutlineConcurrence::loadConcurrenceArchive(CVOutline *outline, const QByteArray &archive, QString *failureReason)
{
    QString error;
    const QVariant plist =
        platform::PropertyListSerialization::propertyListWithData(archive, nullptr, &error, limits());
    const QVariant root = platform::PropertyListDictionary::fromVariant(plist).value(QStringLiteral("coreOutline"));
    // A failed parse ends here too; error stays empty when the list was read but held no outline.
    if (!platform::PropertyListDictionary::isDictionary(root)) {
        platform::log(QStringLiteral("Unable to read Concurrence archive: %1")
                          .arg(error.isEmpty() ? QStringLiteral("no \"coreOutline\" outline") : error));
        // The reason is an empty string when no bound was passed.
        if (failureReason)
            *failureReason = CVOutlinePlist::boundPassedReason(error, archive.size());
        return false;
    }
    CVItemConcurrence::loadConcurrencePlist(outline->rootItem(), root);
    outline->editorState()->setIsStatusVisible(false);
    return true;
}
