/*
 * Holds how an editor window looks and where the user was in it: display settings, sizes, scroll
 * positions, drawer, palette, search and selection. The setters fall into two groups. Those
 * defined out of line compare first and notify observers of a real change, while the inline ones
 * simply assign and tell nobody. Enumerated settings are plain ints whose names come from the
 * static tables, and rows and columns are kept as identifier strings.
 */
#pragma once

#include "Platform/Foundation/Range.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class VFEnumNameTable;

// Posted once the field is stored, so an observer gets the new value from the getter.
extern const QString CVEditorDidChangeNotification;
extern const QString CVEditorChangeOperationKey;
extern const QString CVEditorChangeTitleDisplayMode;
extern const QString CVEditorChangeColumnHeaderDisplayMode;
extern const QString CVEditorChangeNotesDisplayedInline;
extern const QString CVEditorChangeNoteHeight;
extern const QString CVEditorChangeFoldedEditingEnabled;
extern const QString CVEditorChangeStatusIndicator;
extern const QString CVEditorChangeShowsAttachmentTags;
extern const QString CVEditorChangeInlineNotesSpanDocument;
extern const QString CVEditorChangeContinuousSpellChecking;

// The window state kept with a document. Displayed settings post
// CVEditorDidChangeNotification when they change; nothing here is undoable.
class CVEditorState {
public:
    CVEditorState();

    // The fields below start from these functions, so changing a default here changes both a new
    // state and the answer to code that asks for the default.
    static QSizeF defaultContentSize() { return QSizeF(543, 453); }
    static quint32 defaultNotesHeight() { return 100; }
    static quint32 defaultDrawerWidth() { return 180; }
    static bool defaultPalettedExpanded() { return true; }
    static quint32 defaultPaletteHeight() { return 102; }

    // Names of the enumerated settings as files write them; 0 for unknown names.
    static const VFEnumNameTable *titleDisplayModeTable();
    static const VFEnumNameTable *columnHeaderDisplayModeTable();
    static const VFEnumNameTable *drawerDisplayModeTable();
    static const VFEnumNameTable *drawerPreferredEdgeTable();
    static const VFEnumNameTable *findScopeTable();

    // No setter checks the range of a mode. The values with a name are those in the matching
    // table, here 0 to 2.
    int titleDisplayMode() const { return m_titleDisplayMode; }
    void setTitleDisplayMode(int mode);
    int columnHeaderDisplayMode() const { return m_columnHeaderDisplayMode; }
    void setColumnHeaderDisplayMode(int mode);
    bool isStatusVisible() const { return m_isStatusVisible; }
    void setIsStatusVisible(bool flag);
    bool foldedEditingEnabled() const { return m_foldedEditingEnabled; }
    void setFoldedEditingEnabled(bool flag);
    // Answers the opposite of the stored field; the setter inverts too, so callers deal only with
    // the positive sense.
    bool showsAttachmentTags() const { return !m_hideAttachmentTags; }
    void setShowsAttachmentTags(bool flag);
    bool isContinuousSpellCheckingEnabled() const { return m_isContinuousSpellCheckingEnabled; }
    void setIsContinuousSpellCheckingEnabled(bool flag);
    bool notesDisplayedInline() const { return !m_notesDisplayedOutOfLine; }
    void setNotesDisplayedInline(bool flag);
    bool inlineNotesSpanDocument() const { return m_inlineNotesSpanDocument; }
    void setInlineNotesSpanDocument(bool flag);
    // Independent of the height: collapsing a note leaves noteHeight as it was, ready for the next
    // expansion.
    bool isNoteExpanded() const { return m_notesExpanded; }
    void setIsNoteExpanded(bool flag);
    quint32 noteHeight() const { return m_noteHeight; }
    void setNoteHeight(quint32 height);

    // From here on the setters assign without comparing or posting, so code that needs to react to
    // such a change has to be told some other way.
    QSizeF preferredContentSize() const { return m_contentSize; }
    void setPreferredContentSize(QSizeF size) { m_contentSize = size; }
    QPointF scrollPosition() const { return m_scrollPosition; }
    void setScrollPosition(QPointF point) { m_scrollPosition = point; }
    bool rulerVisible() const { return m_rulerVisible; }
    void setRulerVisible(bool flag) { m_rulerVisible = flag; }
    // The reference is to the field itself, so a later set call changes what the caller sees; copy
    // the string to keep the old one. The list getters below work alike.
    const QString &rulerMeasurementUnits() const { return m_rulerMeasurementUnits; }
    void setRulerMeasurementUnits(const QString &units) { m_rulerMeasurementUnits = units; }
    quint32 notesScrollPosition() const { return m_notesScrollPosition; }
    void setNotesScrollPosition(quint32 position) { m_notesScrollPosition = position; }
    int drawerDisplayMode() const { return m_drawerDisplayMode; }
    void setDrawerDisplayMode(int mode) { m_drawerDisplayMode = mode; }
    quint32 drawerWidth() const { return m_drawerWidth; }
    void setDrawerWidth(quint32 width) { m_drawerWidth = width; }
    quint32 drawerScrollPosition() const { return m_drawerScrollPosition; }
    void setDrawerScrollPosition(quint32 position) { m_drawerScrollPosition = position; }
    int drawerPreferredEdge() const { return m_drawerPreferredEdge; }
    void setDrawerPreferredEdge(int edge) { m_drawerPreferredEdge = edge; }
    bool stylePaletteExpanded() const { return m_paletteExpanded; }
    void setStylePaletteExpanded(bool flag) { m_paletteExpanded = flag; }
    quint32 stylePaletteHeight() const { return m_paletteHeight; }
    void setStylePaletteHeight(quint32 height) { m_paletteHeight = height; }
    const QStringList &findTerms() const { return m_findTerms; }
    void setFindTerms(const QStringList &terms) { m_findTerms = terms; }
    int findScope() const { return m_findScope; }
    void setFindScope(int scope) { m_findScope = scope; }
    // Identifiers do not keep their rows or columns alive, so a list may name one that is gone; a
    // reader has to look each up and allow for a miss.
    const QStringList &hoistedItemIDs() const { return m_hoistedItemIDs; }
    void setHoistedItemIDs(const QStringList &ids) { m_hoistedItemIDs = ids; }
    const QStringList &selectedItemIDs() const { return m_selectedItemIDs; }
    void setSelectedItemIDs(const QStringList &ids) { m_selectedItemIDs = ids; }
    const QStringList &selectedColumnIDs() const { return m_selectedColumnIDs; }
    void setSelectedColumnIDs(const QStringList &ids) { m_selectedColumnIDs = ids; }
    platform::Range selectedCharacterRange() const { return m_selectedCharacterRange; }
    void setSelectedCharacterRange(platform::Range range) { m_selectedCharacterRange = range; }

private:
    // Call it after the field has its new value, as observers may read the state during the post.
    void changed(const QString &operation);

    QSizeF m_contentSize = defaultContentSize();
    QPointF m_scrollPosition;
    int m_titleDisplayMode = 0;
    // 0 is "on" in the table, so a new state shows the column headers.
    int m_columnHeaderDisplayMode = 0;
    bool m_isStatusVisible = true;
    bool m_foldedEditingEnabled = false;
    // Negative sense: false, the default, means that the tags are shown.
    bool m_hideAttachmentTags = false;
    bool m_rulerVisible = false;
    QString m_rulerMeasurementUnits;
    bool m_isContinuousSpellCheckingEnabled = false;
    // Negative sense again: a new state has its notes inline.
    bool m_notesDisplayedOutOfLine = false;
    bool m_inlineNotesSpanDocument = false;
    bool m_notesExpanded = true;
    quint32 m_noteHeight = defaultNotesHeight();
    quint32 m_notesScrollPosition = 0;
    // 0 is "hidden": the drawer starts closed, though its width already has a default.
    int m_drawerDisplayMode = 0;
    quint32 m_drawerWidth = defaultDrawerWidth();
    quint32 m_drawerScrollPosition = 0;
    // 0 is "left"; "right" is 2, not 1.
    int m_drawerPreferredEdge = 0;
    bool m_paletteExpanded = defaultPalettedExpanded();
    quint32 m_paletteHeight = defaultPaletteHeight();
    QStringList m_findTerms;
    // 0 searches the entire document, 1 only the hoisted root.
    int m_findScope = 0;
    QStringList m_hoistedItemIDs;
    QStringList m_selectedItemIDs;
    QStringList m_selectedColumnIDs;
    // Not found stands for no range at all, which differs from an empty range at some position.
    platform::Range m_selectedCharacterRange = platform::Range::notFound();
};
