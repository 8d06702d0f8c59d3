#include "AppleScript/CVTextStorageScriptProxy.h"

#include "AppleScript/CVScriptCommand.h"
#include "AppleScript/CVScriptRichText.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"

CVTextStorageScriptProxy::CVTextStorageScriptProxy(QString valueKeyPath, Binding binding, VSAttributeMap *attributeMap)
    : m_valueKeyPath(std::move(valueKeyPath)), m_binding(std::move(binding)), m_attributeMap(attributeMap)
{
}

CVTextStorageScriptProxy::~CVTextStorageScriptProxy() = default;

QString CVTextStorageScriptProxy::text() const
{
    CVTextStorage *value = m_binding.read ? m_binding.read() : nullptr;
    return value ? value->string() : QString();
}

void CVTextStorageScriptProxy::setText(const QVariant &value)
{
    CVTextStorage *current = m_binding.read ? m_binding.read() : nullptr;
    VSStyle *baseStyle = current ? current->baseStyle() : nullptr;
    platform::Ref<CVTextStorage> replacement;
    if (value.metaType() == QMetaType::fromType<platform::AttributedString>())
        replacement = platform::make<CVTextStorage>(value.value<platform::AttributedString>(), baseStyle, m_attributeMap);
    else if (value.metaType() == QMetaType::fromType<QString>())
        replacement = platform::make<CVTextStorage>(value.toString(), baseStyle, m_attributeMap);
    else
        platform::Exception::raise(platform::Exception::InternalInconsistencyException,
                                   QStringLiteral("%1 %2 given text of unknown class: %3")
                                       .arg(QStringLiteral("CVTextStorageScriptProxy"), QStringLiteral("setText:"),
                                            CVScriptCommand::classNameOfValue(value)));
    m_binding.write(replacement.get());
    if (m_binding.undoManager)
        ext::setActionName2(m_binding.undoManager(), platform::tr("Change Document Title"));
}
