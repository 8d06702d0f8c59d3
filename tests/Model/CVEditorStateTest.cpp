/*
 * Checks an editor state object on its own: the values it starts with, which of its setters
 * announce themselves, and the tables that translate between enum numbers and names. The
 * notification tests attach a NotificationRecorder to a state, call setters and then compare what
 * was recorded with the operation expected. No state object is shared between tests, so they can
 * run in any order.
 */
#include "Model/CVEditorState.h"
#include "NotificationRecorder.h"
#include "Varn/Foundation/VFEnumNameTable.h"

#include <gtest/gtest.h>

#include <functional>

TEST(CVEditorState, Defaults)
{
    CVEditorState state;
    EXPECT_TRUE(state.notesDisplayedInline());
    EXPECT_TRUE(state.showsAttachmentTags());
    EXPECT_TRUE(state.isStatusVisible());
    EXPECT_TRUE(state.isNoteExpanded());
    EXPECT_FALSE(state.foldedEditingEnabled());
    EXPECT_FALSE(state.rulerVisible());
    EXPECT_TRUE(state.rulerMeasurementUnits().isNull());
    EXPECT_EQ(state.titleDisplayMode(), 0);
    EXPECT_EQ(state.preferredContentSize(), QSizeF(543, 453));
    EXPECT_EQ(state.noteHeight(), 100u);
    EXPECT_EQ(state.drawerWidth(), 180u);
    EXPECT_TRUE(state.stylePaletteExpanded());
    EXPECT_EQ(state.stylePaletteHeight(), 102u);
    // With nothing selected, the range has a not-found location and a length of 0. A length of 0
    // alone does not tell this from an insertion point; isNotFound() does.
    EXPECT_TRUE(state.selectedCharacterRange().isNotFound());
    EXPECT_EQ(state.selectedCharacterRange().length, 0);
    EXPECT_TRUE(state.findTerms().isEmpty());
}

// Covers the setters that notify. Setting the value already held must stay silent, and a real
// change must post once, naming the property through CVEditorChangeOperationKey.
TEST(CVEditorState, PostingSettersPostOnceAndOnlyOnChange)
{
    struct Case {
        const char *what;
        std::function<void(CVEditorState &)> change; // away from the default
        std::function<void(CVEditorState &)> same;   // the default again
        QString operation;
    };
    // The last two rows expect the same operation: collapsing a note and changing its height are
    // both announced as CVEditorChangeNoteHeight, so a listener cannot tell them apart by the
    // operation.
    const Case cases[] = {
        {"title", [](auto &s) { s.setTitleDisplayMode(2); }, [](auto &s) { s.setTitleDisplayMode(0); }, CVEditorChangeTitleDisplayMode},
        {"headers", [](auto &s) { s.setColumnHeaderDisplayMode(1); }, [](auto &s) { s.setColumnHeaderDisplayMode(0); },
         CVEditorChangeColumnHeaderDisplayMode},
        {"status", [](auto &s) { s.setIsStatusVisible(false); }, [](auto &s) { s.setIsStatusVisible(true); }, CVEditorChangeStatusIndicator},
        {"folded", [](auto &s) { s.setFoldedEditingEnabled(true); }, [](auto &s) { s.setFoldedEditingEnabled(false); },
         CVEditorChangeFoldedEditingEnabled},
        {"tags", [](auto &s) { s.setShowsAttachmentTags(false); }, [](auto &s) { s.setShowsAttachmentTags(true); },
         CVEditorChangeShowsAttachmentTags},
        {"spelling", [](auto &s) { s.setIsContinuousSpellCheckingEnabled(true); },
         [](auto &s) { s.setIsContinuousSpellCheckingEnabled(false); }, CVEditorChangeContinuousSpellChecking},
        {"inline notes", [](auto &s) { s.setNotesDisplayedInline(false); }, [](auto &s) { s.setNotesDisplayedInline(true); },
         CVEditorChangeNotesDisplayedInline},
        {"span", [](auto &s) { s.setInlineNotesSpanDocument(true); }, [](auto &s) { s.setInlineNotesSpanDocument(false); },
         CVEditorChangeInlineNotesSpanDocument},
        {"note expanded", [](auto &s) { s.setIsNoteExpanded(false); }, [](auto &s) { s.setIsNoteExpanded(true); }, CVEditorChangeNoteHeight},
        {"note height", [](auto &s) { s.setNoteHeight(240); }, [](auto &s) { s.setNoteHeight(100); }, CVEditorChangeNoteHeight},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // State and recorder are new for every row, so the default is still in place for `same`
        // and index 0 of the recorder belongs to this row.
        CVEditorState state;
        NotificationRecorder recorder(&state, CVEditorDidChangeNotification);
        // For the note height: setting 100 over the default 100 posts nothing, 240 posts once, and
        // 240 again leaves the count at 1. The comparison is thus with the stored value, not with
        // the default.
        c.same(state);
        EXPECT_TRUE(recorder.names.isEmpty());
        c.change(state);
        // Must be an ASSERT: the next line reads userInfos[0], which does not exist if nothing was
        // posted.
        ASSERT_EQ(recorder.names.size(), 1);
        EXPECT_EQ(recorder.userInfos[0].value(CVEditorChangeOperationKey).toString(), c.operation);
        c.change(state);
        EXPECT_EQ(recorder.names.size(), 1);
    }
}

TEST(CVEditorState, PlainSettersStoreWithoutPosting)
{
    CVEditorState state;
    NotificationRecorder recorder(&state);
    QStringList ids{QStringLiteral("a"), QStringLiteral("b")};
    state.setDrawerWidth(300);
    state.setDrawerDisplayMode(7); // not validated
    state.setSelectedItemIDs(ids);
    state.setRulerMeasurementUnits(QStringLiteral("Centimeters"));
    state.setSelectedCharacterRange(platform::Range(2, 3));
    // Appended after the list was handed over. The state must still report two IDs, so later edits
    // to the caller's list do not reach it.
    ids.append(QStringLiteral("c"));
    EXPECT_EQ(state.selectedItemIDs(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(state.drawerWidth(), 300u);
    EXPECT_EQ(state.drawerDisplayMode(), 7);
    EXPECT_EQ(state.selectedCharacterRange(), platform::Range(2, 3));
    EXPECT_TRUE(recorder.names.isEmpty());
}

TEST(CVEditorState, NameTables)
{
    struct Case {
        const VFEnumNameTable *table;
        int value;
        const char *name;
    } cases[] = {
        {CVEditorState::titleDisplayModeTable(), 0, "when-hoisted"},
        {CVEditorState::titleDisplayModeTable(), 1, "when-editing"},
        {CVEditorState::titleDisplayModeTable(), 2, "always"},
        {CVEditorState::columnHeaderDisplayModeTable(), 1, "off"},
        {CVEditorState::columnHeaderDisplayModeTable(), 2, "auto"},
        {CVEditorState::drawerDisplayModeTable(), 2, "find"},
        {CVEditorState::drawerPreferredEdgeTable(), 0, "left"},
        {CVEditorState::drawerPreferredEdgeTable(), 2, "right"},
        {CVEditorState::findScopeTable(), 1, "hoisted-root"},
    };
    // Runs both directions, number to name and name to number, so a row fails if either side of a
    // table entry is altered.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.table->nameForEnum(c.value), QString::fromLatin1(c.name));
        EXPECT_EQ(c.table->enumForName(QString::fromLatin1(c.name)), c.value);
        // An unknown name yields 0, which is also a real value in some tables, such as
        // "when-hoisted" for the title mode. A caller cannot detect a bad name from the result.
        EXPECT_EQ(c.table->enumForName(QStringLiteral("nonsense")), 0);
    }
    // The edges use 0 and 2 with a gap at 1, so valid numbers cannot be checked by range alone.
    EXPECT_FALSE(CVEditorState::drawerPreferredEdgeTable()->isEnumValue(1));
    // Two calls return the same pointer: the table is shared, not built for each caller.
    EXPECT_EQ(CVEditorState::titleDisplayModeTable(), CVEditorState::titleDisplayModeTable());
}
