/*
 * Announces changes of the displayed editor settings and matches setting names with their numbers.
 * The setters all take the same path: store the value, and only if the field really changed post
 * one notification that names the operation. The name tables depend on no instance; each is built
 * at its first use and then shared by all editor states.
 */
#include "Model/CVEditorState.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Varn/Foundation/VFEnumNameTable.h"

#include <initializer_list>
#include <utility>

// Observers register for this name and read the operation under the key that follows; the other
// constants are the operations found there.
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

namespace {
platform::Ref<VFEnumNameTable> makeTable(std::initializer_list<std::pair<const char *, int>> entries)
{
    // 0 is the fallback value, so each table needs an entry for it: an unknown title display mode
    // reads as when-hoisted, an unknown find scope as entire-document.
    auto table = platform::make<VFEnumNameTable>(0);
    for (const auto &[name, value] : entries)
        table->setNameForEnumValue(QString::fromLatin1(name), value);
    return table;
}
} // namespace

const VFEnumNameTable *CVEditorState::titleDisplayModeTable()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const platform::Ref<VFEnumNameTable> &table =
        *new platform::Ref<VFEnumNameTable>(makeTable({{"when-hoisted", 0}, {"when-editing", 1}, {"always", 2}}));
    return table.get();
}

const VFEnumNameTable *CVEditorState::columnHeaderDisplayModeTable()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const platform::Ref<VFEnumNameTable> &table =
        *new platform::Ref<VFEnumNameTable>(makeTable({{"on", 0}, {"off", 1}, {"auto", 2}}));
    return table.get();
}

const VFEnumNameTable *CVEditorState::drawerDisplayModeTable()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const platform::Ref<VFEnumNameTable> &table =
        *new platform::Ref<VFEnumNameTable>(makeTable({{"hidden", 0}, {"sections", 1}, {"find", 2}}));
    return table.get();
}

// The numbers are not consecutive: right is 2 and 1 has no name, so an edge can't serve as an
// index into a list of names.
const VFEnumNameTable *CVEditorState::drawerPreferredEdgeTable()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const platform::Ref<VFEnumNameTable> &table =
        *new platform::Ref<VFEnumNameTable>(makeTable({{"left", 0}, {"right", 2}}));
    return table.get();
}

const VFEnumNameTable *CVEditorState::findScopeTable()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const platform::Ref<VFEnumNameTable> &table =
        *new platform::Ref<VFEnumNameTable>(makeTable({{"entire-document", 0}, {"hoisted-root", 1}}));
    return table.get();
}

void CVEditorState::changed(const QString &operation)
{
    // The sender is this state's address, so an observer can tell one editor from another by
    // comparing pointers.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVEditorDidChangeNotification, static_cast<const void *>(this),
                                                                       QVariantMap{{CVEditorChangeOperationKey, operation}});
}

namespace {
// Returns true only when the field took a new value, which is the setters' condition for posting.
// Both parameters deduce the same T, so a caller has to pass the field's exact type.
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
    // The field holds the opposite of the flag: showing tags stores false. Comparing the inverted
    // value keeps a repeated call silent here too.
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
    // Inverted as well: inline notes store false in the out-of-line field.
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
    // Expanding a note posts the same operation as a new height, so an observer of it has to read
    // both isNoteExpanded and noteHeight.
    if (store(m_notesExpanded, flag))
        changed(CVEditorChangeNoteHeight);
}

void CVEditorState::setNoteHeight(quint32 height)
{
    if (store(m_noteHeight, height))
        changed(CVEditorChangeNoteHeight);
}
