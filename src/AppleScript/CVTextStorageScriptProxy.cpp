/*
 * Reads and edits a styled text through the callbacks of a binding, without knowing where the text
 * is kept. setText builds a whole new text and hands it to write. Edits of a stretch go through
 * edit, which changes the live text if there is one and otherwise a copy, stored through
 * writeString or setText. The value is not cached but read again for each operation, and the
 * action is named after the change is stored.
 */
#include "AppleScript/CVTextStorageScriptProxy.h"

#include "AppleScript/CVScriptCommand.h"
#include "AppleScript/CVScriptRichText.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"

#include <algorithm>

// attributeMap is kept as a plain pointer and never deleted here, so it must outlive the proxy.
CVTextStorageScriptProxy::CVTextStorageScriptProxy(QString valueKeyPath, Binding binding, VSAttributeMap *attributeMap,
                                                   QString actionName)
    : m_valueKeyPath(std::move(valueKeyPath)), m_binding(std::move(binding)), m_attributeMap(attributeMap),
      m_actionName(std::move(actionName))
{
}

CVTextStorageScriptProxy::~CVTextStorageScriptProxy() = default;

platform::Ref<VSStyledTextStorage> CVTextStorageScriptProxy::currentText() const
{
    return m_binding.read ? m_binding.read() : platform::Ref<VSStyledTextStorage>();
}

QString CVTextStorageScriptProxy::text() const
{
    const platform::Ref<VSStyledTextStorage> value = currentText();
    return value ? value->string() : QString();
}

void CVTextStorageScriptProxy::setText(const QVariant &value)
{
    const platform::Ref<VSStyledTextStorage> current = currentText();
    // The new text takes over the base style of the one it replaces. With no current value there
    // is no base style.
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
    // write is called without a check, so a binding must supply it wherever setText can be
    // reached, edit included.
    m_binding.write(replacement.get());
    nameAction();
}

void CVTextStorageScriptProxy::nameAction() const
{
    // The name is stored untranslated and looked up on each use. Without an undoManager callback
    // the edit goes unnamed.
    if (m_binding.undoManager)
        ext::setActionName2(m_binding.undoManager(), platform::tr(qPrintable(m_actionName)));
}

namespace {

// The start is clamped first because the room left for the length depends on it. In a text of 10,
// (8, 5) becomes (8, 2) and (12, 3) becomes (10, 0).
platform::Range clamped(platform::Range range, qsizetype length)
{
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length);
    return platform::Range(location, std::clamp<qsizetype>(range.length, 0, length - location));
}

} // namespace

void CVTextStorageScriptProxy::edit(const std::function<void(CVTextStorage *)> &change)
{
    // This runs before the live text is fetched or changed, so the owner is ready when the first
    // change arrives.
    if (m_binding.willEdit)
        m_binding.willEdit();
    if (CVTextStorage *live = m_binding.live ? m_binding.live() : nullptr) {
        // The model's text records each change's inverse and tells its row.
        change(live);
        nameAction();
        return;
    }
    const platform::Ref<VSStyledTextStorage> current = currentText();
    // A missing value starts as an empty text, so inserting into it still works.
    auto copy = platform::make<CVTextStorage>(current ? current->attributedString() : platform::AttributedString(),
                                              current ? current->baseStyle() : nullptr, m_attributeMap);
    change(copy.get());
    if (m_binding.writeString) {
        m_binding.writeString(copy->string());
        nameAction();
    } else {
        // setText names the action itself, so this branch does not.
        setText(QVariant::fromValue(copy->attributedString()));
    }
}

void CVTextStorageScriptProxy::replaceCharactersInRange(platform::Range range, const QString &string)
{
    // The range is clamped inside the callback, since only there is it known which text, live or
    // copied, is being changed.
    edit([&](CVTextStorage *text) { text->replaceCharactersInRange(clamped(range, text->length()), string); });
}

void CVTextStorageScriptProxy::setValueForAttributeRange(const QVariant &value, const VSStyleAttribute *attribute,
                                                         platform::Range range)
{
    // Raised before edit is entered, so willEdit is not called for a refused change.
    if (!keepsStyles())
        platform::Exception::raise(platform::Exception::GenericException,
                                   platform::tr("This text takes its style from its column; only its characters can change."));
    edit([&](CVTextStorage *text) {
        const platform::Range r = clamped(range, text->length());
        if (r.length > 0 && text->baseStyle())
            text->setValueForAttributeRange(value, attribute, r);
    });
}
