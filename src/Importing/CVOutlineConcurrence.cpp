#include "Importing/CVOutlineConcurrence.h"

#include "Importing/CVItemConcurrence.h"
#include "Model/CVEditorState.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <QDir>
#include <QFile>

const QString CVOutlineConcurrence::ArchiveFileName = QStringLiteral("TextArchive.txtconcur");

platform::PropertyListLimits CVOutlineConcurrence::limits()
{
    platform::PropertyListLimits limits;
    limits.maxDepth = 256;
    limits.maxBytes = 64 * 1024 * 1024;
    limits.maxObjects = 500000; // one row per value
    return limits;
}

bool CVOutlineConcurrence::loadConcurrenceDocument(CVOutline *outline, const QString &packagePath)
{
    QFile file(QDir(packagePath).filePath(ArchiveFileName));
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log(QStringLiteral("Unable to read Concurrence document '%1': %2").arg(packagePath, file.errorString()));
        return false;
    }
    if (file.size() > limits().maxBytes) {
        platform::log(QStringLiteral("Unable to read Concurrence document '%1': its archive is too large").arg(packagePath));
        return false;
    }
    return loadConcurrenceArchive(outline, file.read(limits().maxBytes));
}

bool CVOutlineConcurrence::loadConcurrenceArchive(CVOutline *outline, const QByteArray &archive)
{
    QString error;
    const QVariant plist =
        platform::PropertyListSerialization::propertyListWithData(archive, nullptr, &error, limits());
    const QVariant root = platform::PropertyListDictionary::fromVariant(plist).value(QStringLiteral("coreOutline"));
    if (!platform::PropertyListDictionary::isDictionary(root)) {
        platform::log(QStringLiteral("Unable to read Concurrence archive: %1")
                          .arg(error.isEmpty() ? QStringLiteral("no \"coreOutline\" outline") : error));
        return false;
    }
    CVItemConcurrence::loadConcurrencePlist(outline->rootItem(), root);
    outline->editorState()->setIsStatusVisible(false);
    return true;
}
