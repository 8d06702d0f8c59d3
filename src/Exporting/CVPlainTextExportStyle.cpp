/*
 * Reads the plain-text export style from the user defaults and answers the two width questions a
 * table layout needs. A style is a plain value: once defaultStyle() has built it, later changes of
 * the defaults no longer reach it.
 */
#include "Exporting/CVPlainTextExportStyle.h"

#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>

CVPlainTextExportStyle CVPlainTextExportStyle::defaultStyle()
{
    const platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    auto text = [&](const char *key, const char *fallback) {
        // Only a missing value or one of another type falls back; a stored empty string is kept,
        // so a handle or box can be blank.
        const QVariant value = defaults.objectForKey(QLatin1String(key));
        return value.typeId() == QMetaType::QString ? value.toString() : QString::fromLatin1(fallback);
    };
    auto number = [&](const char *key) {
        // Clamping happens in 64 bits before the cast, so 5000000000 becomes 1000 instead of
        // wrapping, and -3 becomes 0.
        return int(std::clamp<qint64>(defaults.integerForKey(QLatin1String(key)), 0, 1000));
    };
    CVPlainTextExportStyle style;
    style.spacesPerLevel = number("CVPTESpacesPerLevel");
    style.spaceBetweenColumns = number("CVPTESpacesBetweenColumns");
    style.noChildrenHandleString = text("CVPTENoChildrenHandleString", "-");
    style.collapsedChildrenHandleString = text("CVPTECollapsedChildrenHandleString", "*");
    style.expandedChildrenHandleString = text("CVPTEExpandedChildrenHandleString", "-");
    style.checkedItemString = text("CVPTECheckedItemString", "[x]");
    style.uncheckedItemString = text("CVPTEUncheckedItemString", "[ ]");
    style.indeterminateItemString = text("CVPTEIndeterminateItemString", "[-]");
    return style;
}

int CVPlainTextExportStyle::handleLength() const
{
    // The longest text sets one width for every row, so shorter handles can be padded to line up.
    return int(std::max({noChildrenHandleString.size(), collapsedChildrenHandleString.size(),
                         expandedChildrenHandleString.size()}));
}

int CVPlainTextExportStyle::checkboxLength() const
{
    return int(std::max({checkedItemString.size(), uncheckedItemString.size(), indeterminateItemString.size()}));
}

QString CVPlainTextExportStyle::stringForCheckboxState(int state) const
{
    switch (state) {
    case 0:
        return uncheckedItemString;
    case 1:
        return indeterminateItemString;
    case 2:
        return checkedItemString;
    default:
        return QString();
    }
}
