/*
 * Builds the whole menu bar as plain data: nested descriptions of titles, action names, keys and
 * tags, with no widgets made here. Small helpers turn short argument lists into items, submenus
 * and top-level menus, and two decorators add a mnemonic or a second key to an item. Actions are
 * only names, so an item works when a responder handles that exact text, as the panel commands do
 * for "showRowInspector:". Menus whose content changes carry a delegate, with or without fixed
 * items. Each call builds a new list and passes it through one lasting synchronisation controller
 * before returning it.
 */
#include "Application/CVMainMenu.h"

#include "Interface/Sync/CVSynchronizedDocumentsController.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/WindowsMenu.h"

#include <QCoreApplication>

using platform::MenuDescription;
using platform::MenuItemDescription;

namespace {

// Looks a title up in the "CVMainMenu" context at the moment the description is built. Qt returns
// the source text when no installed translator knows it, and a translator installed later does not
// change descriptions already made.
QString tr(const char *text)
{
    return QCoreApplication::translate("CVMainMenu", text);
}

// Key equivalents as the old desktop wrote them; the kit maps them to Linux keys.
constexpr unsigned Cmd = platform::CommandKeyMask;
// The masks let one letter serve several commands: "c" is Copy with Cmd, Copy Style with CmdAlt
// and Copy Ruler with CmdCtrl. Check a new item's letter and mask together, against second keys
// too.
constexpr unsigned CmdAlt = platform::CommandKeyMask | platform::AlternateKeyMask;
constexpr unsigned CmdCtrl = platform::CommandKeyMask | platform::ControlKeyMask;
// Used only for second keys on the arrows. Letter items express Shift by an upper-case letter
// instead, such as "S" for Save As beside "s" for Save, but an arrow has no upper case.
constexpr unsigned CmdShift = platform::CommandKeyMask | platform::ShiftKeyMask;

// With an empty key the default mask has no chord to modify, so "Zoom" carries Cmd without having
// a shortcut. To pass a tag, key and mask must be written out first, hence {}, Cmd, 1 for "Hide"
// under Column Headers.
MenuItemDescription item(const char *title, const char *action, const QString &key = {}, unsigned mask = Cmd,
                         int tag = 0)
{
    MenuItemDescription d;
    d.title = tr(title);
    // Unlike the title, the action is not translated, since handlers are found by this name.
    d.action = QString::fromLatin1(action);
    d.keyEquivalent = key;
    d.modifierMask = mask;
    // Tells apart items that share one action: the four Find items send "performFindPanelAction:"
    // with 1, 2, 3 and 7, and Bold and Italic send "addFontTrait:" with 2 and 1. Changing a tag
    // changes the command.
    d.tag = tag;
    return d;
}

// The letter that picks an item in its open menu.
MenuItemDescription withMnemonic(MenuItemDescription d, char letter)
{
    // The item comes by value and goes back changed, so calls nest inside the menu lists. Letters
    // within one menu must differ regardless of case: in Edit, Copy has 'C' and Cut takes 't';
    // Paste has 'P' and Paste as Plain Text takes 'x'.
    d.mnemonic = QLatin1Char(letter);
    return d;
}

// Chords that window managers take for switching desktops (Ctrl+Alt+arrows,
// Meta+Ctrl+arrows) get a second key that no desktop takes.
MenuItemDescription withSecondKey(MenuItemDescription d, const QString &key, unsigned mask)
{
    // The first chord stays in place beside the second. Move Up has the up arrow with CmdCtrl and
    // again with CmdShift, while Hoist has the right arrow and "h", both with CmdAlt.
    d.secondKeyEquivalent = key;
    d.secondModifierMask = mask;
    return d;
}

// Makes a submenu and the item that opens it, both under the same title and identifier. The items
// may be empty when a delegate fills the menu, as for Keep Sorted; Open Recent has both a fixed
// Clear Menu item and the delegate. No ownership of the delegate is taken, so it has to outlive
// the menus that use it.
MenuItemDescription submenuItem(const char *title, const QString &identifier, QList<MenuItemDescription> items = {},
                                platform::MenuDelegate *delegate = nullptr, const char *action = nullptr)
{
    // Copies of the returned item share this one submenu through the pointer, so a change made
    // through one copy shows in the others.
    auto menu = std::make_shared<MenuDescription>();
    menu->title = tr(title);
    menu->identifier = identifier;
    menu->items = std::move(items);
    menu->delegate = delegate;
    MenuItemDescription d;
    // Read before the pointer is moved into d.submenu below, which leaves menu empty.
    d.title = menu->title;
    d.identifier = identifier;
    // Without an action the field keeps its default. Sort Once is the one submenu here that passes
    // one, "doNothing_sortOnce:".
    if (action)
        d.action = QString::fromLatin1(action);
    d.submenu = std::move(menu);
    return d;
}

MenuItemDescription separator()
{
    return MenuItemDescription::separatorItem();
}

// Returns a top-level menu by value, with no item to open it, unlike submenuItem. The "&" in the
// title marks the Alt letter in Qt's notation; these must differ across the bar, so with File on
// F, Format uses "o" and Outline "u". The identifier is not translated and finds the menu in any
// language.
MenuDescription menu(const char *title, const char *identifier, QList<MenuItemDescription> items)
{
    MenuDescription d;
    d.title = tr(title);
    d.identifier = QString::fromLatin1(identifier);
    d.items = std::move(items);
    return d;
}

// The open document windows follow these items, filled in as the menu shows.
MenuDescription windowMenu()
{
    // The four inspector actions are handled by the panel commands in CVPanels.cpp, and the names
    // must match there letter for letter. Show Inspectors uses "i" with CmdAlt, as "i" with Cmd
    // belongs to Italic.
    MenuDescription d = menu("&Window", "Window",
                             {
                                 item("Minimize", "performMiniaturize:", QStringLiteral("m")),
                                 item("Zoom", "performZoom:"),
                                 separator(),
                                 item("Show Inspectors", "showInspectors:", QStringLiteral("i"), CmdAlt),
                                 item("Row Inspector", "showRowInspector:", QStringLiteral("2")),
                                 item("Column Type Inspector", "showColumnTypeInspector:", QStringLiteral("3")),
                                 item("Document Inspector", "showDocumentInspector:", QStringLiteral("4")),
                                 separator(),
                                 item("Bring All to Front", "arrangeInFront:"),
                             });
    // This menu is served by the kit's shared window list, not by the delegate passed to
    // description().
    d.delegate = platform::WindowsMenu::shared();
    return d;
}

// Makes a one-character string from a single UTF-16 unit, for keys without a readable literal,
// such as the arrows and backspace. A code point above U+FFFF would not fit.
QString ch(char16_t c)
{
    return QString(QChar(c));
}

} // namespace

// The delegate goes to Open Recent and to the template, sorting, column type and summary submenus.
// With null they would keep just the items listed here, which is none except in Open Recent.
QList<MenuDescription> CVMainMenu::description(platform::MenuDelegate *delegate)
{
    // Arrow keys type no character, so the old desktop's private-use characters U+F700 to U+F703
    // stand for them as key equivalents.
    const QString up = ch(0xF700), down = ch(0xF701), left = ch(0xF702), right = ch(0xF703);

    // This item and the next two are built ahead of the list because item() and separator() take
    // no identifier. Put straight into the list, they would lack the mark by which other code
    // finds them.
    MenuItemDescription clippings = item("Open Clippings", "_openDefaultClippingsFile:");
    clippings.identifier = QString::fromLatin1(OpenClippingsItem);
    // Character 8 is the ASCII backspace, so the shortcut is Cmd with Backspace.
    MenuItemDescription clearStyles = item("Clear Styles", "deleteLocalStyles:", ch(8));
    clearStyles.identifier = QString::fromLatin1(ClearStylesItem);
    // A separator with an identifier marks a place in the Help menu, after Release Notes, that a
    // plain separator could not be told apart from.
    MenuItemDescription pluginHelp = separator();
    pluginHelp.identifier = QString::fromLatin1(PluginHelpPlaceholderItem);

    // Shortcuts can differ by the character alone: with Cmd, "9" expands a row and "(" expands
    // all, while "g" and "G" find the next and the previous match. Column Headers and Section
    // Title use tags 0 to 2 as modes, so 0 is spelt out although it is the default.
    QList<MenuDescription> menus = {
        menu("&File", "File",
             {
                 item("New", "newDocument:", QStringLiteral("n")),
                 submenuItem("New From Template", QString::fromLatin1(NewFromTemplateMenu), {}, delegate),
                 item("Edit Default Template", "openDefaultTemplate:"),
                 item("Open...", "openDocument:", QStringLiteral("o")),
                 submenuItem("Open Recent", QString::fromLatin1(OpenRecentMenu),
                             {item("Clear Menu", "clearRecentDocuments:")}, delegate),
                 clippings,
                 separator(),
                 // Taken out again with the separator after it while synchronisation is not supported.
                 submenuItem("Synchronized Outlines", QString::fromLatin1(CVSynchronizedDocumentsController::MenuItemIdentifier),
                             {item("New Synchronized Outline", "createUsingDefaultTemplate:"),
                              item("Synchronized Outline Preferences...", "openDotMacPreferences:")}),
                 separator(),
                 item("Close", "performClose:", QStringLiteral("w")),
                 item("Save", "saveDocument:", QStringLiteral("s")),
                 item("Save As...", "saveDocumentAs:", QStringLiteral("S")),
                 item("Save To...", "saveDocumentTo:", QStringLiteral("s"), CmdAlt),
                 item("Save As Template...", "saveDocumentAsTemplate:"),
                 item("Save All", "saveAllDocuments:"),
                 item("Revert to Saved", "revertDocumentToSaved:"),
                 separator(),
                 item("Page Setup...", "runPageLayout:", QStringLiteral("P")),
                 item("Print...", "printDocument:", QStringLiteral("p")),
                 separator(),
                 item("Quit", "terminate:", QStringLiteral("q")),
             }),
        menu("&Edit", "Edit",
             {
                 withMnemonic(item("Undo", "undo:", QStringLiteral("z")), 'U'),
                 withMnemonic(item("Redo", "redo:", QStringLiteral("Z")), 'R'),
                 separator(),
                 withMnemonic(item("Cut", "cut:", QStringLiteral("x")), 't'),
                 withMnemonic(item("Copy", "copy:", QStringLiteral("c")), 'C'),
                 withMnemonic(item("Paste", "paste:", QStringLiteral("v")), 'P'),
                 withMnemonic(item("Paste as Plain Text", "pasteAsPlainText:", QStringLiteral("V"), CmdAlt), 'x'),
                 withMnemonic(item("Delete", "delete:"), 'D'),
                 withMnemonic(item("Select All", "selectAll:", QStringLiteral("a")), 'A'),
                 withMnemonic(item("Deselect All", "deselectAll:", QStringLiteral("A")), 'l'),
                 separator(),
                 withMnemonic(submenuItem("Find", QStringLiteral("Find"),
                                          {
                                              item("Find...", "performFindPanelAction:", QStringLiteral("f"), Cmd, 1),
                                              item("Find Next", "performFindPanelAction:", QStringLiteral("g"), Cmd, 2),
                                              item("Find Previous", "performFindPanelAction:", QStringLiteral("G"), Cmd, 3),
                                              item("Use Selection for Find", "performFindPanelAction:", QStringLiteral("e"), Cmd, 7),
                                          }),
                              'F'),
                 withMnemonic(submenuItem("Insert Date", QStringLiteral("InsertDate"),
                                          {
                                              item("Short Date", "insertShortDate:", QStringLiteral("d"), CmdAlt),
                                              item("Long Date", "insertLongDate:"),
                                              item("Time", "insertTime:"),
                                              item("Short Date and Time", "insertShortDateAndTime:"),
                                              item("Long Date and Time", "insertLongDateAndTime:"),
                                          }),
                              'I'),
                 withMnemonic(submenuItem("Spelling", QStringLiteral("Spelling"),
                                          {
                                              item("Spelling...", "showGuessPanel:", QStringLiteral(":")),
                                              item("Check Spelling", "checkSpelling:", QStringLiteral(";")),
                                              item("Check Spelling As You Type", "toggleContinuousSpellChecking:"),
                                          }),
                              'S'),
                 separator(),
                 withMnemonic(item("Preferences...", "showPreferencesPanel:", QStringLiteral(",")), 'e'),
             }),
        menu("F&ormat", "Format",
             {
                 submenuItem("Font", QStringLiteral("Font"),
                             {
                                 item("Show Fonts", "orderFrontFontPanel:", QStringLiteral("t")),
                                 item("Bold", "addFontTrait:", QStringLiteral("b"), Cmd, 2),
                                 item("Italic", "addFontTrait:", QStringLiteral("i"), Cmd, 1),
                                 item("Underline", "underline:", QStringLiteral("u")),
                                 item("Outline", "outline:"),
                                 separator(),
                                 item("Show Colors", "orderFrontColorPanel:", QStringLiteral("C")),
                                 item("Document Background Color", "changeDocumentBackgroundColor:"),
                                 separator(),
                                 item("Copy Style", "copyFont:", QStringLiteral("c"), CmdAlt),
                                 item("Paste Style", "pasteFont:", QStringLiteral("v"), CmdAlt),
                             }),
                 submenuItem("Text", QStringLiteral("Text"),
                             {
                                 item("Align Left", "alignLeft:", QStringLiteral("{")),
                                 item("Center", "alignCenter:", QStringLiteral("|")),
                                 item("Justify", "alignJustified:"),
                                 item("Align Right", "alignRight:", QStringLiteral("}")),
                                 separator(),
                                 item("Writing Direction Right to Left", "toggleBaseWritingDirection:"),
                                 separator(),
                                 item("Show Ruler", "toggleRulerView:"),
                                 item("Copy Ruler", "copyRuler:", QStringLiteral("c"), CmdCtrl),
                                 item("Paste Ruler", "pasteRuler:", QStringLiteral("v"), CmdCtrl),
                             }),
                 submenuItem("Heading", QStringLiteral("Heading"),
                             {
                                 item("None", "headingNone:"),
                                 item("Numeric", "headingNumeric:"),
                                 item("Legal", "headingLegal:"),
                                 item("Lowercase Letters", "headingLowerLetters:"),
                                 item("Uppercase Letters", "headingUpperLetters:"),
                                 item("Lowercase Roman", "headingLowerRoman:"),
                                 item("Uppercase Roman", "headingUpperRoman:"),
                                 separator(),
                                 item("No Surround", "headingSurroundNone:"),
                                 item("Period After", "headingSurroundPeriod:"),
                                 item("Parenthesis After", "headingSurroundRightParen:"),
                                 item("In Parentheses", "headingSurroundInParens:"),
                             }),
                 separator(),
                 clearStyles,
                 item("Make Named Style...", "makeNamedStyleFromSelectedStyle:"),
                 item("Automatic Level Styles", "toggleAutoLevelStyles:"),
             }),
        menu("O&utline", "Outline",
             {
                 item("Add Row", "addItem:"),
                 item("Add Row Above", "addItemAbove:"),
                 item("Add Child Row", "addItemAndIndent:"),
                 item("Add Row Outdented", "addItemAndOutdent:"),
                 item("Split Row", "splitEditedItem:"),
                 item("Attach File...", "placeAttachment:"),
                 item("Start Recording", "toggleRecording:"),
                 separator(),
                 item("Indent", "indent:", QStringLiteral("]")),
                 item("Outdent", "outdent:", QStringLiteral("[")),
                 withSecondKey(item("Move Up", "reorganizeUp:", up, CmdCtrl), up, CmdShift),
                 withSecondKey(item("Move Down", "reorganizeDown:", down, CmdCtrl), down, CmdShift),
                 withSecondKey(item("Move Left", "reorganizeLeft:", left, CmdCtrl), left, CmdShift),
                 withSecondKey(item("Move Right", "reorganizeRight:", right, CmdCtrl), right, CmdShift),
                 item("Group", "group:", QStringLiteral("g"), CmdAlt),
                 item("Ungroup", "ungroup:", QStringLiteral("G"), CmdAlt),
                 separator(),
                 item("Expand Row", "expandSelection:", QStringLiteral("9")),
                 item("Collapse Row", "collapseSelection:", QStringLiteral("0")),
                 item("Expand Row Completely", "expandSelectionCompletely:", QStringLiteral("9"), CmdAlt),
                 item("Collapse Row Completely", "collapseSelectionCompletely:", QStringLiteral("0"), CmdAlt),
                 item("Expand All", "expandAll:", QStringLiteral("("), Cmd),
                 item("Collapse All", "collapseAll:", QStringLiteral(")"), Cmd),
                 separator(),
                 withSecondKey(item("Hoist", "hoist:", right, CmdAlt), QStringLiteral("h"), CmdAlt),
                 withSecondKey(item("Unhoist", "unhoist:", left, CmdAlt), QStringLiteral("u"), CmdAlt),
                 item("Unhoist All", "unhoistAll:"),
                 separator(),
                 item("Check", "checkSelection:", QStringLiteral("k")),
                 item("Uncheck", "uncheckSelection:", QStringLiteral("K")),
                 item("Calculated Status", "calculatedStatusForSelection:"),
                 item("Remove Status", "removeStatusFromSelection:"),
                 separator(),
                 submenuItem("Keep Sorted", QString::fromLatin1(KeepSortedMenu), {}, delegate),
                 submenuItem("Sort Once", QString::fromLatin1(SortOnceMenu), {}, delegate, "doNothing_sortOnce:"),
                 separator(),
                 item("Add Column", "addColumn:"),
                 item("Remove Column", "removeColumn:"),
                 item("Take Column Titles From Row", "takeColumnTitlesFromRow:"),
                 submenuItem("Column Type", QString::fromLatin1(ColumnTypeMenu), {}, delegate),
                 submenuItem("Summary Type", QString::fromLatin1(SummaryTypeMenu), {}, delegate),
             }),
        menu("&View", "View",
             {
                 item("Show Row States", "toggleStatusCheckboxes:"),
                 item("Show Row Styles", "toggleShowRowStyles:"),
                 item("Notes in Pane", "displayNotesInPane:"),
                 item("Notes Inline", "displayNotesInline:"),
                 item("Edit Note", "toggleEditingNote:", QStringLiteral("'")),
                 item("Open Note Inline", "editNote:"),
                 item("Close Note Inline", "collapseNote:"),
                 separator(),
                 item("Show Sections", "toggleSections:"),
                 item("Batch Find", "toggleBatchFind:"),
                 item("Show Attachment Tags", "showAttachmentTags:"),
                 item("Hide Attachment Tags", "hideAttachmentTags:"),
                 item("Fold Row Text", "foldRowText:"),
                 item("Show Full Row Text", "showFullRowText:"),
                 separator(),
                 submenuItem("Column Headers", QStringLiteral("ColumnHeaders"),
                             {
                                 item("Show", "setColumnHeaderMode:", {}, Cmd, 0),
                                 item("Hide", "setColumnHeaderMode:", {}, Cmd, 1),
                                 item("Automatic", "setColumnHeaderMode:", {}, Cmd, 2),
                             }),
                 submenuItem("Section Title", QStringLiteral("SectionTitle"),
                             {
                                 item("When Hoisted", "takeTitleDisplayModeFrom:", {}, Cmd, 0),
                                 item("When Editing", "takeTitleDisplayModeFrom:", {}, Cmd, 1),
                                 item("Always", "takeTitleDisplayModeFrom:", {}, Cmd, 2),
                             }),
             }),
        windowMenu(),
        menu("&Help", HelpMenu,
             {
                 item("FAQ", "showFAQ:"),
                 item("Keyboard Commands", "showKeyboardCommands:"),
                 item("Release Notes", "showReleaseNotes:"),
                 pluginHelp,
                 separator(),
                 item("About Corvel", "showAboutPanel:"),
             }),
    };
    // The controller the menu's nib made; it lives as long as the menus it serves.
    static CVSynchronizedDocumentsController synchronizedDocuments;
    // Runs on the finished list, because the Synchronized Outlines entry has to be in it already,
    // and before the return, so that callers get the adjusted menus. The controller is made on the
    // first call but receives every list, since each call builds new descriptions.
    synchronizedDocuments.awakeFromNib(menus);
    return menus;
}
