/*
 * Builds the lists of document types that scripts read, as plain maps. Type names are first picked
 * from the shared document controller by role, then each name is looked up there again for its
 * display name and extensions. The finished lists are kept in function statics, so the controller
 * must know its types before a script first asks.
 */
#include "AppleScript/CVDocumentTypeDescription.h"

#include "Platform/AppKit/DocumentController.h"
#include "Platform/AppKit/DocumentType.h"

QVariantMap CVDocumentTypeDescription::toRecord() const
{
    return {{QStringLiteral("documentType"), documentType},
            {QStringLiteral("displayName"), displayName},
            {QStringLiteral("fileExtensions"), fileExtensions}};
}

QVariantList CVDocumentTypeDescription::createDescriptionsForTypes(const QStringList &types)
{
    platform::DocumentController *controller = platform::DocumentController::shared();
    QVariantList result;
    for (const QString &type : types) {
        CVDocumentTypeDescription description;
        description.documentType = type;
        description.displayName = controller->displayNameForType(type);
        // An empty display name falls back to the type name, so a script has something to show
        // unless that name is empty too.
        if (description.displayName.isEmpty())
            description.displayName = type;
        description.fileExtensions = controller->fileExtensionsFromType(type);
        if (description.fileExtensions.isEmpty())
            continue;
        result << description.toRecord();
    }
    return result;
}

QStringList CVDocumentTypeDescription::readableTypes()
{
    QStringList types;
    // A ViewerRole type passes this test as well, since reading needs no editor.
    for (const platform::DocumentType &type : platform::DocumentController::shared()->documentTypes())
        if (type.role != platform::DocumentType::NoRole)
            types << type.name;
    return types;
}

QStringList CVDocumentTypeDescription::writableTypes()
{
    QStringList types;
    for (const platform::DocumentType &type : platform::DocumentController::shared()->documentTypes())
        if (type.role != platform::DocumentType::ViewerRole)
            types << type.name;
    return types;
}

const QVariantList &CVDocumentTypeDescription::scriptReadableDocumentTypes()
{
    // Runs on the first call only; the reference stays valid afterwards, but types added to the
    // controller later do not appear.
    static const QVariantList list = createDescriptionsForTypes(readableTypes());
    return list;
}

const QVariantList &CVDocumentTypeDescription::scriptWritableDocumentTypes()
{
    static const QVariantList list = createDescriptionsForTypes(writableTypes());
    return list;
}
