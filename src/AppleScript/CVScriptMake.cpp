/*
 * Makes the object a command names in "new", puts it at the place "at" resolves to, and returns it
 * wrapped in a QVariant. The class and the property names are checked first, then the location,
 * and only then is something created, so a bad argument leaves nothing behind. Documents and XSL
 * plug-ins need no location and return early. Rows and columns go in as a placeholder that carries
 * their properties, while members and named styles are created directly and get their remaining
 * properties after insertion.
 */
#include "AppleScript/CVScriptMake.h"

#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptCommand.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptEvaluator.h"
#include "AppleScript/CVScriptLocation.h"
#include "AppleScript/CVScriptValues.h"
#include "Application/CVDocument.h"
#include "Model/CVEnumerationMember.h"
#include "Platform/AppKit/DocumentController.h"
#include "Model/CVOutline.h"
#include "Varn/Foundation/VFScriptPlaceholder.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"
#include "XML/CVXSLPlugin.h"

namespace {

// Accepts both the spaced class name and its joined form. "document" is absent because make()
// deals with it beforehand; a name not in the table gives Invalid, which make() reports.
CVScriptObject::Kind kindForClassName(const QString &name)
{
    static const struct {
        const char *name;
        CVScriptObject::Kind kind;
    } table[] = {{"row", CVScriptObject::Kind::Row},
                 {"column", CVScriptObject::Kind::Column},
                 {"pop-up member", CVScriptObject::Kind::Member},
                 {"member", CVScriptObject::Kind::Member},
                 {"named style", CVScriptObject::Kind::NamedStyle},
                 {"namedStyle", CVScriptObject::Kind::NamedStyle},
                 {"xsl transform", CVScriptObject::Kind::XSLPlugin},
                 {"xslTransform", CVScriptObject::Kind::XSLPlugin}};
    for (const auto &entry : table)
        if (name == QLatin1String(entry.name))
            return entry.kind;
    return CVScriptObject::Kind::Invalid;
}

// A key the new object cannot be given is refused before anything is made:
// a misspelt property would otherwise leave an empty object behind.
void refuseUnknownProperties(CVScriptObject::Kind kind, const QVariantMap &properties, const QStringList &alsoTaken)
{
    const CVScriptClassDescription *desc = CVScriptClassDescription::forKind(kind);
    QStringList unknown;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        // These keys are used in making the object, so they pass even where the class has no
        // setter for them.
        if (alsoTaken.contains(it.key()))
            continue;
        const CVScriptClassDescription::Property *property = desc ? desc->property(it.key()) : nullptr;
        // A property that can only be read is refused like a misspelt one. The names are gathered
        // so that one error lists them all.
        if (!property || !property->set)
            unknown << u'\'' + it.key() + u'\'';
    }
    // Both texts go in through a single arg() call, so a percent sign and digit inside a property
    // name are not taken for a place to fill in.
    if (!unknown.isEmpty())
        CVScriptErrors::raise(CVScriptErrors::UnknownKey,
                              QStringLiteral("A new %1 can't be given %2: a %1 has no such property that can be set.")
                                  .arg(CVScriptObject::classNameForKind(kind), unknown.join(QStringLiteral(", "))));
}

// A new untitled document of the default type; "visible": false makes it without a window.
QVariant makeDocument(QVariantMap properties)
{
    refuseUnknownProperties(CVScriptObject::Kind::Document, properties, {QStringLiteral("visible")});
    bool display = true;
    // take() removes the key, which steers only the opening and must not reach applyProperties()
    // below. Without the key the document is shown.
    if (properties.contains(QStringLiteral("visible")))
        CVScriptValues::coerceToBool(properties.take(QStringLiteral("visible")), &display);
    platform::DocumentController *controller = platform::DocumentController::shared();
    platform::Document *made = controller ? controller->openUntitledDocumentOfTypeDisplay(controller->defaultType(), display)
                                          : nullptr;
    // A missing controller, a failed opening and a document of another class all give null here
    // and share the error below.
    auto *document = dynamic_cast<CVDocument *>(made);
    if (!document)
        CVScriptErrors::raise(CVScriptErrors::GenericError,
                              QStringLiteral("Can't make a new document. %1").arg(controller ? controller->lastOpenError() : QString()));
    const CVScriptObject object(CVScriptObject::Kind::Document, document);
    if (!properties.isEmpty())
        CVScriptClassDescription::forObject(object)->applyProperties(object, properties);
    return object.toVariant();
}

} // namespace

QVariant CVScriptMake::make(CVScriptCommand &command)
{
    const QVariantMap &arguments = command.evaluatedArguments();
    const QString className = arguments.value(QStringLiteral("new")).toString();
    if (className == QLatin1String("document"))
        return makeDocument(arguments.value(QStringLiteral("withProperties")).toMap());
    const CVScriptObject::Kind kind = kindForClassName(className);
    if (kind == CVScriptObject::Kind::Invalid)
        CVScriptErrors::raise(CVScriptErrors::GenericError, QStringLiteral("Can't make a \"%1\".").arg(className));
    QVariantMap properties = arguments.value(QStringLiteral("withProperties")).toMap();
    // Keys consumed while making the object. For members and named styles the name is taken out of
    // the properties further down and handed over at creation; for rows and columns the
    // placeholder carries these keys along.
    QStringList alsoTaken;
    if (kind == CVScriptObject::Kind::Row)
        alsoTaken = {QStringLiteral("scriptIdentifier")};
    else if (kind == CVScriptObject::Kind::Column)
        alsoTaken = {QStringLiteral("scriptIdentifier"), QStringLiteral("columnType"), QStringLiteral("type")};
    else if (kind == CVScriptObject::Kind::Member || kind == CVScriptObject::Kind::NamedStyle)
        alsoTaken = {QStringLiteral("name")};
    refuseUnknownProperties(kind, properties, alsoTaken);

    if (kind == CVScriptObject::Kind::XSLPlugin) {
        // A plug-in made by script registers itself; where it goes is the registry's end.
        platform::Ref<CVXSLPlugin> plugin = CVXSLPlugin::createScriptPlugin();
        // The wrapper keeps its own reference, so the plug-in outlives the local one when the
        // wrapper is returned.
        const CVScriptObject object(CVScriptObject::Kind::XSLPlugin, plugin.get());
        CVScriptClassDescription::forObject(object)->applyProperties(object, properties);
        return object.toVariant();
    }

    const QVariant at = arguments.value(QStringLiteral("at"));
    if (!CVScriptLocation::isLocation(at))
        CVScriptErrors::raise(CVScriptErrors::GenericError,
                              QStringLiteral("The 'make' command needs a location ('at') for a new %1.").arg(className));
    // Resolved before anything is created, since a location that makes no sense raises from here.
    const CVScriptEvaluator::InsertionPoint point = CVScriptEvaluator::resolveLocation(at.value<CVScriptLocation>());
    const CVScriptClassDescription *desc = CVScriptClassDescription::forObject(point.container);
    const CVScriptClassDescription::Element *element = desc ? desc->element(point.key) : nullptr;
    // Inserting at an index is required even when the new object will go to the end, where append
    // may be used instead.
    if (!element || !element->insertAtIndex)
        CVScriptErrors::raise(CVScriptErrors::GenericError, QStringLiteral("Can't make a new %1 in the '%2' of a %3.")
                                                                .arg(className, point.key, point.container.className()));

    if (kind == CVScriptObject::Kind::Row || kind == CVScriptObject::Kind::Column) {
        // No row or column is built here. The placeholder goes through the container's insertion
        // with all the properties, including the identifier and the column type, and the real
        // object is read back from target().
        auto placeholder = platform::make<VFScriptPlaceholder>(CVScriptObject::classNameForKind(kind));
        placeholder->setScriptingProperties(properties);
        const CVScriptObject object(CVScriptObject::Kind::Placeholder, placeholder.get());
        // An index equal to the count means the end. With 3 elements, index 3 uses append where
        // the class has it, and index 2 goes through insertAtIndex.
        if (point.index >= desc->countOf(*element, point.container) && element->append)
            element->append(point.container, object.toVariant());
        else
            element->insertAtIndex(point.container, object.toVariant(), point.index);
        // The script gets the real object, not the placeholder. If the insertion set no target,
        // the result is an invalid QVariant.
        return placeholder->target() ? CVScriptObject(kind, placeholder->target()).toVariant() : QVariant();
    }

    platform::Ref<platform::RefCounted> made;
    if (kind == CVScriptObject::Kind::Member) {
        // Taking the name out keeps it from being set a second time with the remaining properties.
        made = platform::make<CVEnumerationMember>(properties.take(QStringLiteral("name")).toString());
    } else {
        // The kind must be checked first: as<CVDocument>() is an unchecked static_cast.
        if (point.container.kind() != CVScriptObject::Kind::Document)
            CVScriptErrors::raise(CVScriptErrors::GenericError, QStringLiteral("Named styles belong to documents."));
        VSNamedStyleList *list = point.container.as<CVDocument>()->outline()->styleContext()->namedStyleList();
        QString name = properties.take(QStringLiteral("name")).toString();
        // A name that is absent or empty becomes "Style".
        if (name.isEmpty())
            name = QStringLiteral("Style");
        made = list->createNamedStylePatternIdentifierInsertAtIndex(name, nullptr, QString(), false, 0);
    }
    const CVScriptObject object(kind, made.get());
    if (point.index >= desc->countOf(*element, point.container) && element->append)
        element->append(point.container, object.toVariant());
    else
        element->insertAtIndex(point.container, object.toVariant(), point.index);
    // Applied only once the object is in its container, so the setters work on an object that
    // already has its place.
    if (!properties.isEmpty())
        CVScriptClassDescription::forObject(object)->applyProperties(object, properties);
    return object.toVariant();
}
