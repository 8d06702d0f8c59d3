/*
 * Shows a property list as an outline of keys and values. loadPlistDocument opens the file and
 * checks its size, loadPlistData parses the bytes within limits(), and CVItemPlist makes the rows
 * under the root. Both paths add the value column exactly once, even when loading fails.
 */
#include "Importing/CVOutlinePlist.h"

#include "Importing/CVImportLimits.h"
#include "Importing/CVItemPlist.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEditorState.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

platform::PropertyListLimits CVOutlinePlist::limits()
{
    // The readers count the outermost container as depth 1, and a value
    // inside n containers is a row at level n.
    platform::PropertyListLimits limits;
    // A container that is a row at level n has n containers around it and so counts as depth n +
    // 1, hence the extra one.
    limits.maxDepth = CVImportLimits::MaxDepth + 1;
    limits.maxBytes = CVImportLimits::MaxFileBytes;
    limits.maxObjects = CVImportLimits::MaxRows; // one row per value
    return limits;
}

// Turns a reader's error into the message for a person, or an empty string if no bound was passed.
// The Concurrence import uses it as well.
QString CVOutlinePlist::boundPassedReason(const QString &readerError, qsizetype bytes)
{
    // The readers name the bound they stopped at in these words.
    if (bytes > CVImportLimits::MaxFileBytes)
        return CVImportLimits::tooLargeReason();
    // Depends on the reader's exact wording: if that changes, the import still fails but the
    // reason is lost.
    if (readerError.contains(QRegularExpression(QStringLiteral("nested deeper than \\d+ levels"))))
        return CVImportLimits::tooDeepReason();
    if (readerError.contains(QRegularExpression(QStringLiteral("more than \\d+ values"))))
        return CVImportLimits::tooManyRowsReason();
    return QString();
}

namespace {

// Returns a plain pointer although the local reference ends here; the column lives on through the
// outline it was added to.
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

bool CVOutlinePlist::loadPlistDocument(CVOutline *outline, const QString &path, QString *failureReason)
{
    QFile file(path);
    // Both failures share this branch, and isOpen() tells them apart: a file that is open was too
    // large. The column is added here because loadPlistData, which otherwise adds it, is not
    // reached.
    if (!file.open(QIODevice::ReadOnly) || file.size() > limits().maxBytes) {
        addValueColumn(outline);
        platform::log(QStringLiteral("Unable to read property list '%1': %2")
                          .arg(path, file.isOpen() ? QStringLiteral("too large") : file.errorString()));
        if (failureReason && file.isOpen())
            *failureReason = CVImportLimits::tooLargeReason();
        return false;
    }
    return loadPlistData(outline, file.read(limits().maxBytes), failureReason);
}

bool CVOutlinePlist::loadPlistData(CVOutline *outline, const QByteArray &data, QString *failureReason)
{
    CVColumn *valueColumn = addValueColumn(outline);
    QString error;
    const QVariant plist = platform::PropertyListSerialization::propertyListWithData(data, nullptr, &error, limits());
    // A lone string or number can parse without an error, but has no entries to make rows from, so
    // it is refused.
    if (!platform::PropertyListDictionary::isDictionary(plist) && plist.typeId() != QMetaType::QVariantList) {
        platform::log(QStringLiteral("Unable to read property list: %1")
                          .arg(error.isEmpty() ? QStringLiteral("neither a dictionary nor an array") : error));
        if (failureReason)
            *failureReason = boundPassedReason(error, data.size());
        return false;
    }
    CVItemPlist::loadGenericPlistWithValueColumn(outline->rootItem(), plist, valueColumn);
    outline->editorState()->setIsStatusVisible(false);
    return true;
}
