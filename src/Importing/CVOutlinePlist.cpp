#include "Importing/CVOutlinePlist.h"

#include "Importing/CVItemPlist.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEditorState.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <QCoreApplication>
#include <QFile>

platform::PropertyListLimits CVOutlinePlist::limits()
{
    platform::PropertyListLimits limits;
    limits.maxDepth = 256;
    limits.maxBytes = 64 * 1024 * 1024;
    limits.maxObjects = 500000; // one row per value
    return limits;
}

namespace {

CVColumn *addValueColumn(CVOutline *outline)
{
    const platform::Ref<CVColumn> column = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
    column->setTitle(QCoreApplication::translate("CVOutline", "Value"));
    column->setWidth(300);
    outline->addColumn(column.get());
    if (CVColumn *topic = outline->outlineColumn())
        topic->setTitle(QCoreApplication::translate("CVOutline", "Key"));
    return column.get();
}

} // namespace

bool CVOutlinePlist::loadPlistDocument(CVOutline *outline, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limits().maxBytes) {
        addValueColumn(outline);
        platform::log(QStringLiteral("Unable to read property list '%1': %2")
                          .arg(path, file.isOpen() ? QStringLiteral("too large") : file.errorString()));
        return false;
    }
    return loadPlistData(outline, file.read(limits().maxBytes));
}

bool CVOutlinePlist::loadPlistData(CVOutline *outline, const QByteArray &data)
{
    CVColumn *valueColumn = addValueColumn(outline);
    QString error;
    const QVariant plist = platform::PropertyListSerialization::propertyListWithData(data, nullptr, &error, limits());
    if (!platform::PropertyListDictionary::isDictionary(plist) && plist.typeId() != QMetaType::QVariantList) {
        platform::log(QStringLiteral("Unable to read property list: %1")
                          .arg(error.isEmpty() ? QStringLiteral("neither a dictionary nor an array") : error));
        return false;
    }
    CVItemPlist::loadGenericPlistWithValueColumn(outline->rootItem(), plist, valueColumn);
    outline->editorState()->setIsStatusVisible(false);
    return true;
}
