/*
 * Edits one string of an attachment, its name or its URL, as plain text loaded at construction.
 * Commands and loss of focus both lead to stopEditing(), which asks validate() for a value, stores
 * it in the attachment and then emits editingStopped. The m_editing flag lets this succeed once; a
 * refused value leaves the editor open with its text.
 */
#include "Attachments/CVAttachmentFieldEditor.h"

#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/Text/TextContainer.h"

#include <QFocusEvent>
#include <QRegularExpression>
#include <QUrl>

CVAttachmentFieldEditor::Delegate::~Delegate() = default;

CVAttachmentFieldEditor::CVAttachmentFieldEditor(CVTextAttachment *attachment, Field field, QWidget *parent)
    : platform::TextView(parent), m_attachment(attachment), m_field(field)
{
    setFieldEditor(true);
    setRichText(false);
    // The editor is exactly as wide as the name drawn in the tag: the usual
    // padding would push the name's last letters past its edge.
    if (platform::TextContainer *container = textContainer())
        container->setLineFragmentPadding(0);
    if (attachment)
        setString(field == Field::Name ? attachment->name() : attachment->externalURLString());
}

CVAttachmentFieldEditor::~CVAttachmentFieldEditor() = default;

QVariant CVAttachmentFieldEditor::validate()
{
    if (m_delegate)
        return m_delegate->validateFieldEditor(this);
    return string();
}

bool CVAttachmentFieldEditor::stopEditing()
{
    if (!m_editing)
        return true;
    // Only an invalid QVariant refuses. An emptied field without a delegate is still a valid
    // QString, so the empty text is stored.
    const QVariant value = validate();
    if (!value.isValid())
        return false;
    // Cleared before storing and signalling: if either takes the focus away, focusOutEvent() calls
    // back in here and returns at the check above, so the value is not stored or announced twice.
    m_editing = false;
    if (m_attachment) {
        if (m_field == Field::Name)
            m_attachment->setName(value.toString());
        else
            m_attachment->setExternalURL(value.toUrl());
    }
    emit editingStopped(this);
    return true;
}

bool CVAttachmentFieldEditor::performCommand(const QString &selector)
{
    // The command counts as handled even when the value is refused; the edit then just stays open.
    if (selector == u"stopEditing:") {
        stopEditing();
        return true;
    }
    // Return, Tab and Escape end the edit here, keeping what was typed; there is no next cell to go to.
    if (selector == u"insertNewline:" || selector == u"insertTab:" || selector == u"insertBacktab:"
        || selector == u"cancelOperation:") {
        stopEditing();
        return true;
    }
    return platform::TextView::performCommand(selector);
}

QUrl CVAttachmentFieldEditor::urlFromString(const QString &text)
{
    static const QRegularExpression refused(QStringLiteral("[\\s\"<>\\\\^`{|}]"));
    if (text.isEmpty() || text.contains(refused))
        return QUrl();
    // Strict parsing rejects malformed text instead of repairing it. Text such as "page.html"
    // parses as a relative URL but has no scheme, so it comes back invalid.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return QUrl();
    return url;
}

void CVAttachmentFieldEditor::focusOutEvent(QFocusEvent *event)
{
    platform::TextView::focusOutEvent(event);
    // Switching to another window or opening a popup, such as a context menu, takes the focus only
    // for a while, so the edit survives it.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        stopEditing();
}
