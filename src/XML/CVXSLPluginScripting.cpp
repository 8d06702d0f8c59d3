/*
 * Gives scripts their way to create and change plug-ins. Both factories give the new object a
 * fresh identifier, mark it user-created and register it, so a script can start from a blank
 * plug-in or from a copy of an existing one. The setters share checkScriptSetter, which raises
 * before a field is touched unless the plug-in is user-created and the value is a string.
 */
#include "XML/CVXSLPlugin.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXSLPluginBundle.h"

#include <QUuid>

namespace {

QString newIdentifier()
{
    // The 36-character form with hyphens and without braces, in upper case.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

platform::Ref<CVXSLPlugin> CVXSLPlugin::createScriptPlugin()
{
    auto plugin = platform::make<CVXSLPlugin>();
    plugin->m_name = QString(QLatin1String(""));
    plugin->m_userCreated = true;
    plugin->m_identifier = newIdentifier();
    plugin->m_sourceFormat = CVOutlineXML::dtdPublicID();
    plugin->m_resultFormat = QStringLiteral("xml");
    registerPlugin(plugin.get());
    return plugin;
}

platform::Ref<CVXSLPlugin> CVXSLPlugin::copyForScript() const
{
    auto copy = platform::Ref<CVXSLPlugin>::adopt(new CVXSLPlugin(*this));
    copy->m_identifier = newIdentifier();
    copy->m_helpLocation.clear();
    copy->m_stylesheetPath.clear();
    // Taken through the source's stylesheet(), because the copy's own path has just been cleared.
    copy->m_stylesheetString = stylesheet();
    copy->m_userCreated = true;
    // Dropped so that the copy compiles its own text and does not share the source's compiled
    // form.
    copy->m_compiledStylesheet.reset();
    registerPlugin(copy.get());
    return copy;
}

void CVXSLPlugin::checkScriptSetter(const QVariant &value, const char *key) const
{
    if (!m_userCreated)
        platform::Exception::raise(platform::Exception::InvalidArgumentException, platform::tr("Builtin plugins are immutable"));
    // The type must match exactly, with no conversion: an int 5 is refused although toString()
    // would give "5".
    if (value.metaType() != QMetaType::fromType<QString>())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   platform::tr("%1 must be a string").arg(QLatin1String(key)));
}

void CVXSLPlugin::setName(const QVariant &value)
{
    checkScriptSetter(value, "name");
    m_name = value.toString();
}

void CVXSLPlugin::setSourceFormat(const QVariant &value)
{
    checkScriptSetter(value, "sourceFormat");
    m_sourceFormat = value.toString();
}

void CVXSLPlugin::setResultFormat(const QVariant &value)
{
    checkScriptSetter(value, "resultFormat");
    m_resultFormat = value.toString();
}

void CVXSLPlugin::setFileExtension(const QVariant &value)
{
    checkScriptSetter(value, "fileExtension");
    m_fileExtension = value.toString();
}

void CVXSLPlugin::setDirectoryExtension(const QVariant &value)
{
    checkScriptSetter(value, "directoryExtension");
    m_directoryExtension = value.toString();
}

void CVXSLPlugin::setDirectoryIndexFileName(const QVariant &value)
{
    checkScriptSetter(value, "directoryIndexFileName");
    m_directoryIndexFileName = value.toString();
}

void CVXSLPlugin::setStylesheet(const QVariant &value)
{
    checkScriptSetter(value, "stylesheet");
    // Runs after the check, so a refused value leaves the compiled stylesheet in place.
    _invalidateCompiledStylesheet();
    m_stylesheetString = value.toString();
}

void CVXSLPlugin::setExpressionForParameterNamed(const QVariant &expression, const QVariant &name)
{
    checkScriptSetter(expression, "expression");
    checkScriptSetter(name, "parameterName");
    // An empty expression removes the parameter; any other replaces the value stored under that
    // name.
    if (expression.toString().isEmpty())
        m_parameters.remove(name.toString());
    else
        m_parameters.insert(name.toString(), expression.toString());
}
