#include "Model/CVEditorState.h"

#include "Platform/Foundation/NotificationCenter.h"

const QString CVEditorDidChangeNotification = QStringLiteral("CVEditorDidChangeNotification");
const QString CVEditorChangeOperationKey = QStringLiteral("CVEditorChangeOperationKey");
const QString CVEditorChangeTitleDisplayMode = QStringLiteral("CVEditorChangeTitleDisplayMode");
const QString CVEditorChangeColumnHeaderDisplayMode = QStringLiteral("CVEditorChangeColumnHeaderDisplayMode");
const QString CVEditorChangeNotesDisplayedInline = QStringLiteral("CVEditorChangeNotesDisplayedInline");
const QString CVEditorChangeNoteHeight = QStringLiteral("CVEditorChangeNoteHeight");
const QString CVEditorChangeFoldedEditingEnabled = QStringLiteral("CVEditorChangeFoldedEditingEnabled");
const QString CVEditorChangeStatusIndicator = QStringLiteral("CVEditorChangeStatusIndicator");
const QString CVEditorChangeShowsAttachmentTags = QStringLiteral("CVEditorChangeShowsAttachmentTags");
const QString CVEditorChangeInlineNotesSpanDocument = QStringLiteral("CVEditorChangeInlineNotesSpanDocument");
const QString CVEditorChangeContinuousSpellChecking = QStringLiteral("CVEditorChangeContinuousSpellChecking");

CVEditorState::CVEditorState() = default;

void CVEditorState::changed(const QString &operation)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(CVEditorDidChangeNotification, static_cast<const void *>(this),
                                                                       QVariantMap{{CVEditorChangeOperationKey, operation}});
}

namespace {
template <class T>
bool store(T &field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void CVEditorState::setTitleDisplayMode(int mode)
{
    if (store(m_titleDisplayMode, mode))
        changed(CVEditorChangeTitleDisplayMode);
}

void CVEditorState::setColumnHeaderDisplayMode(int mode)
{
    if (store(m_columnHeaderDisplayMode, mode))
        changed(CVEditorChangeColumnHeaderDisplayMode);
}

void CVEditorState::setIsStatusVisible(bool flag)
{
    if (store(m_isStatusVisible, flag))
        changed(CVEditorChangeStatusIndicator);
}

void CVEditorState::setFoldedEditingEnabled(bool flag)
{
    if (store(m_foldedEditingEnabled, flag))
        changed(CVEditorChangeFoldedEditingEnabled);
}

void CVEditorState::setShowsAttachmentTags(bool flag)
{
    if (store(m_hideAttachmentTags, !flag))
        changed(CVEditorChangeShowsAttachmentTags);
}

void CVEditorState::setIsContinuousSpellCheckingEnabled(bool flag)
{
    if (store(m_isContinuousSpellCheckingEnabled, flag))
        changed(CVEditorChangeContinuousSpellChecking);
}

void CVEditorState::setNotesDisplayedInline(bool flag)
{
    if (store(m_notesDisplayedOutOfLine, !flag))
        changed(CVEditorChangeNotesDisplayedInline);
}

void CVEditorState::setInlineNotesSpanDocument(bool flag)
{
    if (store(m_inlineNotesSpanDocument, flag))
        changed(CVEditorChangeInlineNotesSpanDocument);
}

void CVEditorState::setIsNoteExpanded(bool flag)
{
    if (store(m_notesExpanded, flag))
        changed(CVEditorChangeNoteHeight);
}

void CVEditorState::setNoteHeight(quint32 height)
{
    if (store(m_noteHeight, height))
        changed(CVEditorChangeNoteHeight);
}
