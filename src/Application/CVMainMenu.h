#pragma once

#include <QList>
#include <QString>

namespace platform {
struct MenuDescription;
class MenuDelegate;
} // namespace platform

// The application's menus as one description; every document window builds
// its own menu bar from it, and later features add their items by action name.
namespace CVMainMenu {

// Identifiers of the menus and items that code finds again.
inline constexpr const char *NewFromTemplateMenu = "NewFromTemplate";
inline constexpr const char *OpenRecentMenu = "OpenRecent";
inline constexpr const char *KeepSortedMenu = "KeepSorted";
inline constexpr const char *SortOnceMenu = "SortOnce";
inline constexpr const char *ColumnTypeMenu = "ColumnType";
inline constexpr const char *SummaryTypeMenu = "SummaryType";
inline constexpr const char *OpenClippingsItem = "OpenClippings";
inline constexpr const char *ClearStylesItem = "ClearStyles";
inline constexpr const char *HelpMenu = "Help";
inline constexpr const char *PluginHelpPlaceholderItem = "PluginHelpPlaceholder";

// The menus File, Edit, Format, Outline, View, Window and Help. The delegate
// fills the template, sorting, column type and summary menus as they open.
QList<platform::MenuDescription> description(platform::MenuDelegate *delegate);

} // namespace CVMainMenu
