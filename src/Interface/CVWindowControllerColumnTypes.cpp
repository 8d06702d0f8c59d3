/*
 * Applies a column type or a summary to a set of model columns and fills the two menus that offer
 * these choices. A menu item carries its choice with it: the type code as its tag, the summary as
 * a pointer in its represented object. changeColumnType and changeSummaryType read the choice back
 * from the sender, add the columns selected in the outline view and pass both to the setters,
 * which beep on an empty list and name the undo step. updateColumnMenu builds a menu from the
 * first selected column alone, even when several are selected.
 */
#include "Interface/CVWindowController.h"

#include "Interface/CVOutlineMenus.h"

#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEnumeration.h"
#include "Model/Summaries/CVSummary.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("CVWindowController", text);
}

// The name belongs to an open undo group, so it is set only while the grouping level is above 0;
// without an undo manager or an open group nothing happens.
void nameAction(platform::UndoManager *undoManager, const char *name)
{
    if (undoManager && undoManager->groupingLevel() > 0)
        undoManager->setActionName(localized(name));
}

} // namespace

platform::MenuItem *CVWindowController::_columnTypeMenuItem(CVColumn *column, int typeCode)
{
    return CVOutlineMenus::columnTypeMenuItem(column, typeCode);
}

platform::MenuItem *CVWindowController::_summaryTypeMenuItem(CVColumn *column, const CVSummary *summary)
{
    return CVOutlineMenus::summaryTypeMenuItem(column, summary);
}

// Gives nullptr both for an item without a represented object and for a pointer that matches no
// summary; changeSummaryType passes either on as "no summary".
const CVSummary *CVWindowController::summaryOfMenuItem(const platform::UserInterfaceItem &item)
{
    const QVariant object = item.representedObject();
    if (!object.isValid())
        return nullptr;
    const void *pointer = object.value<void *>();
    // The stored pointer is only compared with the known summaries and not dereferenced, so an
    // outdated one ends in nullptr.
    for (const CVSummary *summary : CVSummary::summaries())
        if (summary == pointer)
            return summary;
    return nullptr;
}

void CVWindowController::setColumnTypeForColumns(int typeCode, const QList<CVColumn *> &columns)
{
    if (columns.isEmpty()) {
        platform::beep();
        return;
    }
    // The first column's undo manager names the step for the whole list, so the columns are
    // expected to share one.
    platform::UndoManager *undoManager = columns.first()->undoManager();
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
        CVColumn *column = *it;
        column->setTypeCode(typeCode);
        // Code 4 is the enumeration type, whose cell offers a list of members. An enumeration with
        // no members gets three to start with; existing members stay as they are.
        if (typeCode == 4) {
            CVEnumeration *enumeration = column->enumeration();
            if (enumeration && enumeration->memberCount() == 0)
                for (const char *name : {"One", "Two", "Three"})
                    enumeration->addMemberWithName(localized(name));
        }
    }
    nameAction(undoManager, "Column Type Change");
}

// Raises InvalidArgumentException when the summary does not fit the type of one of the columns, so
// callers must be ready to catch it. A null summary skips that check.
void CVWindowController::setSummaryClassForColumns(const CVSummary *summary, const QList<CVColumn *> &columns)
{
    if (columns.isEmpty()) {
        platform::beep();
        return;
    }
    // Refuse up front what the model would refuse part-way, so nothing half-changes.
    for (CVColumn *column : columns)
        if (summary && !summary->validForType(column->typeCode()))
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       QStringLiteral("%1 is not a valid summary for column type %2")
                                           .arg(summary->xmlName(), QString::number(column->typeCode())));
    platform::UndoManager *undoManager = columns.first()->undoManager();
    for (auto it = columns.rbegin(); it != columns.rend(); ++it)
        (*it)->setSummaryClass(summary);
    nameAction(undoManager, "Column Summary Change");
}

QList<CVColumn *> CVWindowController::selectedModelColumns() const
{
    QList<CVColumn *> columns;
    if (!m_outlineView)
        return columns;
    // Selected columns whose identifier is not a CVColumn are left out. The view's order is kept,
    // and it decides which column the menus go by.
    for (const platform::Ref<CVTableColumn> &tableColumn : m_outlineView->selectedColumns())
        if (auto *column = dynamic_cast<CVColumn *>(tableColumn->identifier()))
            columns.append(column);
    return columns;
}

void CVWindowController::changeColumnType(QObject *sender)
{
    setColumnTypeForColumns(platform::UserInterfaceItem::tagOfSender(sender), selectedModelColumns());
}

void CVWindowController::changeSummaryType(QObject *sender)
{
    platform::UserInterfaceItem *item = platform::UserInterfaceItem::fromSender(sender);
    const CVSummary *summary = item ? summaryOfMenuItem(*item) : nullptr;
    try {
        setSummaryClassForColumns(summary, selectedModelColumns());
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Changing the summary refused: %1").arg(e.reason()));
        platform::beep();
    }
}

void CVWindowController::updateColumnMenu(platform::Menu &menu)
{
    menu.removeAllItems();
    const QList<CVColumn *> columns = selectedModelColumns();
    CVColumn *column = columns.isEmpty() ? nullptr : columns.first();
    if (menu.objectName() == QLatin1String("ColumnType")) {
        // These are the codes that dataCellPrototypeForModelColumnInOutlineView has cases for; a
        // new type needs an entry in both places.
        for (int type : {0, 1, 2, 3, 4, 5})
            menu.addItem(_columnTypeMenuItem(column, type));
        return;
    }
    if (menu.objectName() != QLatin1String("SummaryType"))
        return;
    // The null entry means no summary. It is the only one offered without a selected column,
    // because the rest depend on that column's type.
    menu.addItem(_summaryTypeMenuItem(column, nullptr));
    if (!column)
        return;
    const std::vector<const CVSummary *> valid = CVSummary::validSummariesForType(column->typeCode());
    if (!valid.empty())
        menu.addSeparatorItem();
    for (const CVSummary *summary : valid)
        menu.addItem(_summaryTypeMenuItem(column, summary));
}

// Without a controller the menu is emptied, so that items built for another window cannot linger
// in it.
bool CVWindowController::updateColumnMenuForWindow(QWidget *window, platform::Menu &menu)
{
    CVWindowController *controller = CVOutlineMenus::windowControllerForMenuWindow(window);
    if (!controller) {
        menu.removeAllItems();
        return false;
    }
    controller->updateColumnMenu(menu);
    return true;
}
