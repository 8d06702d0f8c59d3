/*
 * Fills in the class descriptions through which scripts reach cells, named styles and XSL
 * plug-ins, and calls the other classes' own registration. A description holds lambdas: one builds
 * the path back to an object, others read and write properties or run commands. The lambdas unwrap
 * the script object they are given and work on the model object inside it, so no state is kept
 * here beyond the flag that makes installation happen once. A property whose second entry is an
 * empty pair of braces has no setter.
 */
#include "AppleScript/CVScriptSuite.h"

#include "AppleScript/CVApplicationScriptCommands.h"
#include "AppleScript/CVApplicationScriptability.h"
#include "AppleScript/CVCell.h"
#include "AppleScript/CVColumnScriptability.h"
#include "AppleScript/CVDocumentScriptability.h"
#include "AppleScript/CVEnumerationMemberScriptability.h"
#include "AppleScript/CVItemScriptability.h"
#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptCodes.h"
#include "AppleScript/CVScriptCommand.h"
#include "AppleScript/CVScriptEvaluator.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptLocation.h"
#include "AppleScript/CVScriptReplace.h"
#include "AppleScript/CVScriptText.h"
#include "AppleScript/CVScriptValues.h"
#include "Application/CVDocument.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"
#include "XML/CVXSLPlugin.h"

namespace {

// Cells have no path of their own to start from, so their specifier hangs off the row's. Text,
// value and state can be set; the identifier, name, row and column are registered with a getter
// alone.
void registerCell()
{
    CVScriptClassDescription &c = CVScriptClassDescription::registerClass(CVScriptObject::Kind::Cell);
    auto cell = [](const CVScriptObject &o) { return o.as<CVCell>(); };
    c.objectSpecifier = [cell](const CVScriptObject &o) -> std::optional<CVScriptSpecifier> {
        // The row is asked first, through the evaluator, because the cell's path is the row's path
        // plus one step. A row that cannot be addressed makes its cells unaddressable too.
        const auto row = CVScriptEvaluator::objectSpecifier(CVScriptObject(CVScriptObject::Kind::Row, cell(o)->item()));
        if (!row)
            return std::nullopt;
        // Addressing by the column's identifier keeps the path valid when columns are reordered. A
        // row at orderedDocuments[1]/children[2] and a column identified as c1 give
        // orderedDocuments[1]/children[2]/columnValueArray[id "c1"].
        return row->appending(CVScriptSpecifier::uniqueIDStep(QStringLiteral("columnValueArray"), cell(o)->column()->identifier()));
    };
    c.properties.insert(QStringLiteral("scriptIdentifier"), {[cell](const CVScriptObject &o) { return QVariant(cell(o)->scriptIdentifier()); }, {}});
    c.properties.insert(QStringLiteral("name"), {[cell](const CVScriptObject &o) { return QVariant(cell(o)->name()); }, {}});
    c.properties.insert(QStringLiteral("text"), {[cell](const CVScriptObject &o) {
                                                     auto proxy = cell(o)->textScriptProxy();
                                                     auto specifier = CVScriptEvaluator::objectSpecifier(o);
                                                     // The text object is handed out even when the cell
                                                     // has no specifier; it then simply carries none, and
                                                     // neither do the words or paragraphs reached from
                                                     // it. With one, the step "text" is added so that
                                                     // those elements extend the path of the text, not of
                                                     // the cell.
                                                     if (specifier)
                                                         specifier = specifier->appending(CVScriptSpecifier::plainStep(QStringLiteral("text")));
                                                     return CVScriptText::wholeObject(std::move(proxy), specifier);
                                                 },
                                                 [cell](const CVScriptObject &o, const QVariant &v) { cell(o)->setText(v); }});
    c.properties.insert(QStringLiteral("value"), {[cell](const CVScriptObject &o) { return cell(o)->value(); },
                                                  [cell](const CVScriptObject &o, const QVariant &v) { cell(o)->setValue(v); }});
    c.properties.insert(QStringLiteral("state"), {[cell](const CVScriptObject &o) { return QVariant(cell(o)->state()); },
                                                  [cell](const CVScriptObject &o, const QVariant &v) {
                                                      // The incoming value is turned into a code before
                                                      // the cell sees it, so the conversion rules for
                                                      // states stay in CVScriptCodes and the cell's setter
                                                      // deals with codes.
                                                      cell(o)->setStateCode(CVScriptCodes::fromVariant(v));
                                                  }});
    c.properties.insert(QStringLiteral("row"), {[cell](const CVScriptObject &o) {
                                                    // Wrapped as a script object of kind Row, not
                                                    // returned as a bare item, so that the script can go
                                                    // on to ask the result for its own properties.
                                                    return CVScriptObject(CVScriptObject::Kind::Row, cell(o)->item()).toVariant();
                                                },
                                                {}});
    c.properties.insert(QStringLiteral("column"), {[cell](const CVScriptObject &o) {
                                                       return CVScriptObject(CVScriptObject::Kind::Column, cell(o)->column()).toVariant();
                                                   },
                                                   {}});
}

// Registers the plain style kind with nothing added here, then the named style kind with its path,
// identifier and name. A named style is addressed through its document, which has to be found by
// walking up from the style.
void registerStyles()
{
    CVScriptClassDescription::registerClass(CVScriptObject::Kind::Style);
    CVScriptClassDescription &c = CVScriptClassDescription::registerClass(CVScriptObject::Kind::NamedStyle);
    // The object is unwrapped as the base type and then cast down. The static cast checks nothing
    // at run time, so these lambdas must be given objects of kind NamedStyle that really hold a
    // VSNamedStyle.
    auto named = [](const CVScriptObject &o) { return static_cast<VSNamedStyle *>(o.as<VSStyle>()); };
    // Walks from the style to its list, the list's context, the context's owner and that outline's
    // document. A missing list or context, or an owner or document of another type, ends the walk
    // with null.
    auto documentOf = [](VSNamedStyle *style) -> CVDocument * {
        VSNamedStyleList *list = style->namedStyleList();
        auto *outline = list && list->context() ? dynamic_cast<CVOutline *>(list->context()->owner()) : nullptr;
        return outline ? dynamic_cast<CVDocument *>(outline->document()) : nullptr;
    };
    c.objectSpecifier = [named, documentOf](const CVScriptObject &o) -> std::optional<CVScriptSpecifier> {
        CVDocument *document = documentOf(named(o));
        // A style that belongs to no document has no path, so the answer is nothing instead of a
        // path that would not lead back to it.
        if (!document)
            return std::nullopt;
        return CVDocumentScriptability::objectSpecifier(document).appending(
            CVScriptSpecifier::uniqueIDStep(QStringLiteral("namedStyles"), named(o)->identifier()));
    };
    c.properties.insert(QStringLiteral("scriptIdentifier"), {[named](const CVScriptObject &o) { return QVariant(named(o)->identifier()); }, {}});
    c.properties.insert(QStringLiteral("name"),
                        {[named](const CVScriptObject &o) { return QVariant(named(o)->name()); },
                         [named](const CVScriptObject &o, const QVariant &v) {
                             VSNamedStyleList *list = named(o)->namedStyleList();
                             // The order of the tests matters: the rename itself is the last of
                             // them, so it is tried only for a string and a style that is in a
                             // list. A wrong type, a missing list and a name the list turns down
                             // all end in the same exception.
                             if (v.metaType() != QMetaType::fromType<QString>() || !list
                                 || !list->setNameOfNamedStyle(v.toString(), named(o)))
                                 platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                                            QStringLiteral("Unable to rename the named style to %1").arg(CVScriptValues::describe(v)));
                         }});
}

// Seven text properties share one helper for reading and writing; the identifier, the three flags
// and the parameter names get no setter. Parameters are reached by two commands, since they are
// looked up by name.
void registerPlugins()
{
    CVScriptClassDescription &c = CVScriptClassDescription::registerClass(CVScriptObject::Kind::XSLPlugin);
    auto plugin = [](const CVScriptObject &o) { return o.as<CVXSLPlugin>(); };
    c.objectSpecifier = [plugin](const CVScriptObject &o) {
        // Plug-ins sit directly under the application, so the path is a single step such as
        // xslTransforms[id "abc"], and unlike cells and styles they always have one.
        return std::optional<CVScriptSpecifier>(
            CVScriptSpecifier({CVScriptSpecifier::uniqueIDStep(QStringLiteral("xslTransforms"), plugin(o)->identifier())}));
    };
    using Setter = void (CVXSLPlugin::*)(const QVariant &);
    // The helper itself may hold the description by reference because it is used only while this
    // function runs. The inner lambdas are stored and called later, so they copy the accessor and
    // the member pointers instead.
    auto rw = [&c, plugin](const char *key, QString (CVXSLPlugin::*get)() const, Setter set) {
        c.properties.insert(QLatin1String(key), {[plugin, get](const CVScriptObject &o) { return QVariant((plugin(o)->*get)()); },
                                                 [plugin, set](const CVScriptObject &o, const QVariant &v) { (plugin(o)->*set)(v); }});
    };
    rw("name", &CVXSLPlugin::name, &CVXSLPlugin::setName);
    rw("sourceFormat", &CVXSLPlugin::sourceFormat, &CVXSLPlugin::setSourceFormat);
    rw("resultFormat", &CVXSLPlugin::resultFormat, &CVXSLPlugin::setResultFormat);
    rw("fileExtension", &CVXSLPlugin::fileExtension, &CVXSLPlugin::setFileExtension);
    rw("directoryExtension", &CVXSLPlugin::directoryExtension, &CVXSLPlugin::setDirectoryExtension);
    rw("directoryIndexFileName", &CVXSLPlugin::directoryIndexFileName, &CVXSLPlugin::setDirectoryIndexFileName);
    rw("stylesheet", &CVXSLPlugin::stylesheet, &CVXSLPlugin::setStylesheet);
    c.properties.insert(QStringLiteral("scriptIdentifier"), {[plugin](const CVScriptObject &o) { return QVariant(plugin(o)->identifier()); }, {}});
    c.properties.insert(QStringLiteral("isUserPlugin"), {[plugin](const CVScriptObject &o) { return QVariant(plugin(o)->isUserPlugin()); }, {}});
    c.properties.insert(QStringLiteral("isExportPlugin"), {[plugin](const CVScriptObject &o) { return QVariant(plugin(o)->isExportPlugin()); }, {}});
    c.properties.insert(QStringLiteral("isImportPlugin"), {[plugin](const CVScriptObject &o) { return QVariant(plugin(o)->isImportPlugin()); }, {}});
    c.properties.insert(QStringLiteral("parameterNames"), {[plugin](const CVScriptObject &o) { return QVariant(plugin(o)->parameterNames()); }, {}});
    c.aliases.insert(QStringLiteral("id"), QStringLiteral("scriptIdentifier"));
    c.commands.insert(QStringLiteral("getParameter"), [plugin](const CVScriptObject &o, CVScriptCommand &command) {
        const QVariant name = command.evaluatedArguments().value(QStringLiteral("ParameterName"));
        // A command without the argument yields an invalid variant here, whose type is not a
        // string either, so a missing name and a name of the wrong type are refused alike.
        if (name.metaType() != QMetaType::fromType<QString>())
            platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("parameter name must be a string"));
        return QVariant(plugin(o)->expressionForParameterNamed(name.toString()));
    });
    c.commands.insert(QStringLiteral("setParameter"), [plugin](const CVScriptObject &o, CVScriptCommand &command) {
        // Expression first, name second. Both go on as the raw variants the script gave, unlike in
        // getParameter, where the name is checked and converted before the call.
        plugin(o)->setExpressionForParameterNamed(command.evaluatedArguments().value(QStringLiteral("ParameterExpression")),
                                                  command.evaluatedArguments().value(QStringLiteral("ParameterName")));
        return QVariant();
    });
}

} // namespace

void CVScriptSuite::install()
{
    static bool installed = false;
    if (installed)
        return;
    // Set before the registrations run, so a call that arrives while they are in progress returns
    // at once instead of registering everything twice.
    installed = true;
    // Makes the value types known to Qt's meta-type system before the descriptions that pass them
    // around in variants are set up.
    qRegisterMetaType<CVScriptObject>();
    qRegisterMetaType<CVScriptSpecifier>();
    qRegisterMetaType<CVScriptLocation>();
    CVApplicationScriptability::registerClass();
    CVDocumentScriptability::registerClass();
    CVItemScriptability::registerClass();
    CVColumnScriptability::registerClass();
    CVEnumerationMemberScriptability::registerClass();
    registerCell();
    CVScriptText::registerClass();
    registerStyles();
    registerPlugins();
    // The replace handlers and the application's commands come last, when all the class
    // descriptions above are in place.
    CVScriptReplace::registerHandlers();
    CVApplicationScriptCommands::registerCommands();
}
