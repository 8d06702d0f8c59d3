#include "Interface/Outline/CVOutlineViewAccessible.h"

#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Model/CVEnumerationMember.h"
#include "Platform/Foundation/UndoManager.h"
#include "Editing/CVCheckboxCell.h"
#include "Editing/CVEnumerationCell.h"
#include "Editing/CVEnumerationPrototypeCell.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVNoteCell.h"
#include "Editing/CVOutlineCell.h"
#include "Editing/CVTextView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowHeightMap.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVObjectValue.h"
#include "Model/CVItem.h"
#include "Model/CVSelectionStyleNames.h"
#include "Model/CVTextStorage.h"
#include "Varn/Style/VSStyle.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/TextView/TextView.h"
#include "Platform/TextView/TextViewAccessible.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/AppKit/AccessibleEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QChildEvent>
#include <QCoreApplication>
#include <QAccessibleWidget>
#include <QHash>
#include <QSet>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace {

// What a reader says for a rich text: an attachment by the name its tag shows,
// in brackets and apart from the words beside it, never as the character that
// holds its place.
QString spokenText(const CVObjectValue &value, const QString &plain)
{
    if (!plain.contains(QChar(0xFFFC)))
        return plain;
    CVTextStorage *text = value.isRichText() ? value.textStorage() : nullptr;
    QString spoken;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (plain.at(i) != QChar(0xFFFC)) {
            spoken += plain.at(i);
            continue;
        }
        platform::Ref<platform::TextAttachment> attachment;
        if (text && i < text->length())
            attachment = text->attributeAtIndex(platform::AttachmentAttributeName, i)
                             .value<platform::Ref<platform::TextAttachment>>();
        const auto *own = dynamic_cast<const CVTextAttachment *>(attachment.get());
        QString name = own ? own->name().trimmed() : QString();
        name.remove(QChar(0xFFFC));
        if (name.isEmpty())
            name = QCoreApplication::translate("CVOutlineView", "attachment");
        if (!spoken.isEmpty() && !spoken.back().isSpace())
            spoken += QLatin1Char(' ');
        spoken += QLatin1Char('[') + name + QLatin1Char(']');
        if (i + 1 < plain.size() && !plain.at(i + 1).isSpace())
            spoken += QLatin1Char(' ');
    }
    return spoken;
}

// Row elements by row; a row going takes its element (and cells) along.
QHash<CVOutlineRow *, QAccessible::Id> &rowElements()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QHash<CVOutlineRow *, QAccessible::Id> &elements = *new QHash<CVOutlineRow *, QAccessible::Id>;
    return elements;
}

QRect pointsToGlobal(const CVOutlineView *view, const QRectF &rect)
{
    const double scale = view->pointScale();
    const QPointF origin = view->visibleRect().topLeft();
    const QRectF local((rect.x() - origin.x()) * scale, (rect.y() - origin.y()) * scale, rect.width() * scale,
                       rect.height() * scale);
    const QRect aligned = local.toAlignedRect();
    return QRect(view->mapToGlobal(aligned.topLeft()), aligned.size());
}

QPointF globalToPoints(const CVOutlineView *view, const QPoint &global)
{
    const QPointF local = view->mapFromGlobal(global);
    return view->visibleRect().topLeft() + local / view->pointScale();
}

// What a cell is to a reader: text, a checkbox or a pop-up list.
enum class CellKind { None, Text, Checkbox, PopUp };

CellKind kindOfPrototype(CVOutlineViewCellProtocol *cell)
{
    if (!cell)
        return CellKind::None;
    const std::type_info &type = typeid(*cell);
    if (type == typeid(CVLiveTextFieldCell) || type == typeid(CVOutlineCell))
        return CellKind::Text;
    if (dynamic_cast<CVCheckboxCell *>(cell))
        return CellKind::Checkbox;
    if (dynamic_cast<CVEnumerationCell *>(cell) || dynamic_cast<CVEnumerationPrototypeCell *>(cell))
        return CellKind::PopUp;
    return CellKind::None;
}

// Every cell a row shows is described: text, checkboxes and pop-up lists.
bool isDescribedPrototype(CVOutlineViewCellProtocol *cell)
{
    return kindOfPrototype(cell) != CellKind::None;
}

// The view's columns a reader finds in every row, in order: the table's columns.
std::vector<CVTableColumn *> describedColumns(const CVOutlineView *view)
{
    std::vector<CVTableColumn *> columns;
    if (!view)
        return columns;
    for (const auto &column : view->tableColumns())
        if (isDescribedPrototype(column->dataCellPrototype()))
            columns.push_back(column.get());
    return columns;
}

// Which of a run of places keep their order: the longest increasing run among them. The others moved (a
// column dragged, rows sorted); saying only those leaves the reader's list in the order drawn.
std::vector<bool> keptInOrder(const std::vector<qint64> &places)
{
    std::vector<size_t> tails;
    std::vector<qint64> previous(places.size(), -1);
    for (size_t i = 0; i < places.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), places[i],
                                         [&](size_t tail, qint64 place) { return places[tail] < place; });
        if (at != tails.begin())
            previous[i] = qint64(*(at - 1));
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(places.size(), false);
    for (qint64 i = tails.empty() ? -1 : qint64(tails.back()); i >= 0; i = previous[size_t(i)])
        kept[size_t(i)] = true;
    return kept;
}

// Tells parent which of the columns it read are gone, which moved and which came, and takes the columns as
// read. known takes the element a reader may hold for a column gone (0 if none), make makes one to name it.
// A moved column leaves from where it was read and comes back where it now is, so a reader that follows
// the changes reads the cells in the order drawn.
template <typename Known, typename Make, typename Element>
void announceColumnChanges(QAccessibleInterface *parent, std::vector<platform::Ref<CVTableColumn>> &heard,
                           const std::vector<CVTableColumn *> &now, int before, Known known, Make make, Element element)
{
    const auto shown = [&](CVTableColumn *column) { return std::find(now.begin(), now.end(), column) != now.end(); };
    // Last first, so each place said is the place the reader still holds.
    for (int i = int(heard.size()) - 1; i >= 0; --i) {
        CVTableColumn *column = heard[size_t(i)].get();
        if (shown(column))
            continue;
        QAccessible::Id id = known(column);
        if (!id)
            id = QAccessible::registerAccessibleInterface(make(column));
        platform::announceChildRemoved(parent, id, before + i);
        QAccessible::deleteAccessibleInterface(id);
        heard.erase(heard.begin() + i);
    }
    std::vector<CVTableColumn *> had;
    std::vector<qint64> places;
    for (const auto &column : heard) {
        had.push_back(column.get());
        places.push_back(std::find(now.begin(), now.end(), column.get()) - now.begin());
    }
    const std::vector<bool> kept = keptInOrder(places);
    for (int i = int(had.size()) - 1; i >= 0; --i)
        if (!kept[size_t(i)])
            platform::announceChildRemoved(parent, QAccessible::uniqueId(element(had[size_t(i)])), before + i);
    // In the order drawn: each comes after every column before it, all read by then.
    for (CVTableColumn *column : now) {
        const auto at = std::find(had.begin(), had.end(), column);
        if (at == had.end() || !kept[size_t(at - had.begin())])
            platform::announceChildAdded(parent, element(column));
    }
    heard.assign(now.begin(), now.end());
}

int indexOfColumn(const CVOutlineView *view, const CVTableColumn *column)
{
    const std::vector<CVTableColumn *> columns = describedColumns(view);
    const auto it = std::find(columns.begin(), columns.end(), column);
    return it == columns.end() ? -1 : int(it - columns.begin());
}

// What a child of a row stands for: a column's cell, the inline note, the
// row's status checkbox (part of the topic cell, so no column of its own), or
// the add-note or open/close button the note column draws.
enum class Part { Column, Note, Status, AddNote, NoteToggle };

int levelOf(const CVOutlineRow *row)
{
    int level = 0;
    for (const CVOutlineRow *parent = row->parent(); parent && !parent->isRootRow(); parent = parent->parent())
        ++level;
    return level + 1;
}

bool isShown(CVOutlineRow *row)
{
    for (CVOutlineRow *parent = row->parent(); parent; parent = parent->parent())
        if (!parent->isExpanded())
            return false;
    return row->parent() != nullptr;
}

QAccessibleInterface *rowElement(CVOutlineView *view, CVOutlineRow *row);
QHash<const CVOutlineView *, QSet<CVOutlineRow *>> &announcedSelections();
QHash<const CVOutlineView *, std::vector<QAccessible::Id>> &pendingReloads();

// Whether any of a row's or cell's global rectangle lies in the part of the
// outline the window shows: scrolled away, it is there but not on screen.
bool onScreen(CVOutlineView *view, const QRect &global)
{
    return view && view->isVisible() && global.intersects(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
}

// The heading drawn before the row's topic ("1.2"), asked of the data source:
// a row not drawn yet has none of its own.
QString headingOf(CVOutlineRow *row)
{
    CVOutlineView *view = row->outlineView();
    CVOutlineViewDatasourceProtocol *source = view ? view->dataSource() : nullptr;
    if (!source || !row->item())
        return {};
    const std::optional<platform::AttributedString> heading = source->outlineViewHeadingForItem(view, row->item());
    return heading ? heading->string().trimmed() : QString();
}

// The row as drawn: its heading, then its topic.
QString nameOf(CVOutlineRow *row)
{
    CVOutlineViewCellProtocol *cell = row->outlineCell();
    const QString topic = cell ? spokenText(cell->representedValue(), row->outlineCellString()) : QString();
    const QString heading = headingOf(row);
    return heading.isEmpty() ? topic : topic.isEmpty() ? heading : heading + QLatin1Char(' ') + topic;
}

// A note is named for its row, as the note pane is.
QString noteNameOf(CVOutlineRow *row)
{
    return QCoreApplication::translate("CVOutlineView", "Note of %1").arg(nameOf(row));
}

// The note column's table column (the one the note mark and add button are drawn in), if shown.
CVTableColumn *noteMarkColumn(const CVOutlineView *view)
{
    if (!view)
        return nullptr;
    for (const auto &column : view->tableColumns())
        if (column->isNoteColumn() && dynamic_cast<CVNoteCell *>(column->dataCellPrototype()))
            return column.get();
    return nullptr;
}

// Whether the note column draws its add button on the row, as the note cell decides when drawn:
// notes inline, the row the single selection, its note empty and not being edited, the outline editable.
bool showsAddNote(CVOutlineView *view, CVOutlineRow *row)
{
    // The cheap questions first: every row a reader has met is asked at each selection change.
    if (!view || !row || !view->shouldDrawNotesInline() || !view->canChangeOutlineContent() || !row->item()
        || view->singleSelectedItem() != row->item() || view->isEditingNote() || !isShown(row))
        return false;
    CVTableColumn *column = noteMarkColumn(view);
    if (!column)
        return false;
    CVOutlineViewCellProtocol *cell = row->cellForColumn(column);
    CVTextStorage *note = cell ? cell->representedValue().textStorage() : nullptr;
    return !note || note->length() == 0;
}

// Whether the note column draws its open/close icon on the row: notes inline, the row the single selection,
// its note not empty (a click then opens or closes it at once).
bool showsNoteToggle(CVOutlineView *view, CVOutlineRow *row)
{
    if (!view || !row || !view->shouldDrawNotesInline() || !row->item() || view->singleSelectedItem() != row->item()
        || !view->dataSource() || !isShown(row))
        return false;
    CVTableColumn *column = noteMarkColumn(view);
    CVOutlineViewCellProtocol *cell = column ? row->cellForColumn(column) : nullptr;
    CVTextStorage *note = cell ? cell->representedValue().textStorage() : nullptr;
    return note && note->length() > 0;
}

// The open/close button's name: the window's command its click does.
QString noteToggleName(CVOutlineView *view, CVOutlineRow *row)
{
    const bool open = view && view->dataSource() && view->dataSource()->outlineViewIsNoteExpanded(view, row->item());
    return open ? QCoreApplication::translate("CVOutlineView", "Close Note Inline")
                : QCoreApplication::translate("CVOutlineView", "Open Note Inline");
}

// The row keyboard moves act on: the first selected one, while the view has the focus.
bool isFocusRow(CVOutlineView *view, CVOutlineRow *row)
{
    return view && view->hasFocus() && row && view->firstSelectedRow() == row;
}

// One cell of a row, the row's note or its status checkbox.
class CellElement : public QAccessibleInterface,
                    public QAccessibleTextInterface,
                    public QAccessibleEditableTextInterface,
                    public QAccessibleActionInterface,
                    public QAccessibleTableCellInterface {
public:
    CellElement(CVOutlineView *view, CVOutlineRow *row, CVTableColumn *column, Part part)
        : m_view(view), m_row(row), m_column(column), m_part(part),
          m_kind(part == Part::Note      ? CellKind::Text
                 : part == Part::Status  ? CellKind::Checkbox
                 : part == Part::AddNote || part == Part::NoteToggle ? CellKind::None
                                         : kindOfPrototype(column ? column->dataCellPrototype() : nullptr))
    {
    }

    bool isValid() const override { return m_view && rowElements().contains(m_row); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return m_view ? rowElement(m_view, m_row) : nullptr; }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> shown = players();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }
    int childCount() const override { return int(players().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(players().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (QWidget *player : players())
            if (QRect(player->mapToGlobal(QPoint(0, 0)), player->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(player);
        return nullptr;
    }
    QAccessible::Role role() const override
    {
        if (m_part == Part::AddNote || m_part == Part::NoteToggle)
            return QAccessible::Button;
        switch (m_kind) {
        case CellKind::Checkbox:
            return QAccessible::CheckBox;
        case CellKind::PopUp:
            return QAccessible::ComboBox;
        default:
            // A column's text shown for reading is a table cell: as a label, a
            // blank one had no name and a reader said nothing for it.
            if (isEditable())
                return QAccessible::EditableText;
            return m_part == Part::Column ? QAccessible::Cell : QAccessible::StaticText;
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.offscreen = !onScreen(m_view, rect());
        // A click target, as the toolbar's buttons: no Tab stop of its own.
        if (m_part == Part::AddNote || m_part == Part::NoteToggle)
            return state;
        state.focusable = true;
        // The status checkbox shares the outline column with the text being edited. The edit stays
        // open while the Find panel or a dialog has the keys, where it read focused beside their field.
        QWidget *keys = QApplication::focusWidget();
        state.focused = m_part != Part::Status && m_view && m_view->editingRow() == m_row
                        && m_view->editingColumn() == m_column.get() && keys
                        && (keys == m_view || m_view->isAncestorOf(keys));
        if (m_kind == CellKind::Checkbox) {
            state.checkable = true;
            const int check = checkState();
            state.checked = check == CVCheckboxCell::Checked;
            state.checkStateMixed = check == CVCheckboxCell::Mixed;
            return state;
        }
        if (m_kind == CellKind::PopUp) {
            state.hasPopup = true;
            state.readOnly = !canChange();
            return state;
        }
        state.editable = isEditable();
        state.readOnly = !state.editable;
        state.multiLine = true;
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        if (m_part == Part::NoteToggle)
            return t == QAccessible::Name ? noteToggleName(m_view, m_row) : QString();
        if (m_part == Part::AddNote)
            return t == QAccessible::Name ? QCoreApplication::translate("CVOutlineView", "Add Note")
                   : t == QAccessible::Description
                       ? QCoreApplication::translate("CVOutlineView", "Add a note to %1").arg(nameOf(m_row))
                       : QString();
        if (m_kind != CellKind::Text) {
            // A checkbox is named by its column, a pop-up by its choice (as a pop-up
            // button shows it); both describe themselves by their column.
            if (m_part == Part::Status)
                return t == QAccessible::Name ? QCoreApplication::translate("CVOutlineView", "Status")
                       : t == QAccessible::Value ? string()
                                                 : QString();
            // An empty pop-up, blank in the window, reads as the blank item its menu checks does: named
            // by its column, it read as a choice of that name.
            if (t == QAccessible::Name) {
                const QString title = m_column ? m_column->title() : QString();
                if (m_kind != CellKind::PopUp)
                    return title;
                const QString choice = string();
                return choice.isEmpty() ? platform::tr("None") : choice;
            }
            if (t == QAccessible::Description)
                return m_column ? m_column->title() : QString();
            if (t == QAccessible::Value)
                return string();
            return QString();
        }
        // A cell being edited is a field of its column, as a text box is named by its label: its text is
        // what it holds, so a blank new row reads the column and an empty text, not a nameless one.
        const bool edited = m_part == Part::Column && m_column && fieldEditor();
        if (t == QAccessible::Name && edited)
            return m_column->title();
        // The inline note is named for its row, as the note pane is: named by its text, it read nameless
        // as its editing began, and its words twice after.
        if (m_part == Part::Note && t == QAccessible::Name)
            return noteNameOf(m_row);
        if (m_part == Part::Note && t == QAccessible::Description)
            return QString();
        if (t == QAccessible::Name || t == QAccessible::Value) {
            QRectF frame;
            CVOutlineViewCellProtocol *cell = cellAndFrame(&frame);
            return cell ? spokenText(cell->representedValue(), string()) : QString();
        }
        if (t == QAccessible::Description && m_column && !edited)
            return m_column->title();
        return QString();
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t == QAccessible::Value && m_kind == CellKind::Text)
            replaceText(0, characterCount(), text);
    }
    QRect rect() const override
    {
        QRectF frame;
        // As the row's own: a folded row has no place on screen.
        if (!m_view || !isShown(m_row) || !cellAndFrame(&frame))
            return QRect();
        return pointsToGlobal(m_view, frame);
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && m_kind == CellKind::Text)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface && m_kind == CellKind::Text && isEditable())
            return static_cast<QAccessibleEditableTextInterface *>(this);
        if (type == QAccessible::ActionInterface
            && (m_kind == CellKind::Checkbox || m_kind == CellKind::PopUp || m_part == Part::AddNote
                || m_part == Part::NoteToggle))
            return static_cast<QAccessibleActionInterface *>(this);
        if (type == QAccessible::TableCellInterface && m_part == Part::Column)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    // Editing the text: the model's own text storage takes the change, so it
    // is one undo step like any other typing.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override
    {
        if (!isEditable())
            return;
        CVTextStorage *storage = textStorage();
        if (!storage) {
            replaceInFieldEditor(start, end, text);
            return;
        }
        const int count = int(storage->length());
        start = std::clamp(start, 0, count);
        end = std::clamp(end < 0 ? count : end, start, count);
        if (m_view->editingRow() == m_row && m_view->editingColumn() == m_column.get())
            m_view->endEditing();
        storage->replaceCharactersInRange(platform::Range(start, end - start), text);
        nameUndo(QCoreApplication::translate("CVOutlineView", "Typing"));
        if (CVOutlineViewDatasourceProtocol *source = m_view->dataSource())
            source->outlineViewFlushQueuedNotifications(m_view);
    }

    // A checkbox toggles; a pop-up list chooses one of its members by name, or
    // clears its choice as the menu's empty item does.
    QStringList actionNames() const override
    {
        // Opening or closing a note changes no content: a locked outline's notes open too.
        if (m_part == Part::NoteToggle)
            return m_view && isValid() ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList{};
        if (!canChange())
            return {};
        if (m_part == Part::AddNote)
            return {QAccessibleActionInterface::pressAction()};
        if (m_kind == CellKind::Checkbox)
            return {toggleAction()};
        QStringList names;
        for (const auto &member : members())
            names << member->name();
        if (!names.contains(clearAction()))
            names << clearAction();
        return names;
    }
    QString localizedActionName(const QString &name) const override
    {
        if ((m_part == Part::AddNote || m_part == Part::NoteToggle) && name == QAccessibleActionInterface::pressAction())
            return QCoreApplication::translate("CVOutlineView", "Press");
        if (name == toggleAction())
            return QCoreApplication::translate("CVOutlineView", "Toggle");
        if (m_kind == CellKind::PopUp && name == clearAction() && !isMemberName(name))
            return QCoreApplication::translate("CVOutlineView", "Clear");
        return name;
    }
    QString localizedActionDescription(const QString &name) const override
    {
        if (m_part == Part::AddNote)
            return QCoreApplication::translate("CVOutlineView", "Start editing the row's note");
        if (m_part == Part::NoteToggle)
            return noteToggleName(m_view, m_row);
        if (m_kind != CellKind::PopUp)
            return name;
        if (name == clearAction() && !isMemberName(name))
            return QCoreApplication::translate("CVOutlineView", "Clear the choice");
        return QCoreApplication::translate("CVOutlineView", "Choose %1").arg(name);
    }
    void doAction(const QString &name) override
    {
        CVOutlineViewDatasourceProtocol *source = m_view ? m_view->dataSource() : nullptr;
        if (m_part == Part::NoteToggle) {
            // As a click on it: the note opens or closes under the row.
            if (source && name == QAccessibleActionInterface::pressAction() && showsNoteToggle(m_view, m_row)) {
                auto *item = m_row->item();
                source->outlineViewSetNoteExpandedForItem(m_view, !source->outlineViewIsNoteExpanded(m_view, item), item);
                source->outlineViewFlushQueuedNotifications(m_view);
            }
            return;
        }
        if (!source || !canChange() || !m_column)
            return;
        if (m_part == Part::AddNote) {
            // As a click on it: the selected row's note opens for typing.
            if (name == QAccessibleActionInterface::pressAction() && showsAddNote(m_view, m_row))
                m_view->editNote();
            return;
        }
        if (m_kind == CellKind::Checkbox && name == toggleAction()) {
            const bool status = m_part == Part::Status;
            source->outlineViewToggleCheckBoxStateForItemsColumn(
                m_view, {m_row->item()}, status ? source->statusColumnIdentifierForOutlineView(m_view) : m_column->identifier());
            if (status)
                nameUndo(QCoreApplication::translate("CVOutlineView", "Toggle Status"));
        } else if (m_kind == CellKind::PopUp) {
            bool chosen = false;
            for (const auto &member : members()) {
                if (member->name() != name)
                    continue;
                source->outlineViewSetObjectValueForColumnByItem(m_view, CVObjectValue(member.get()), m_column->identifier(),
                                                                 m_row->item());
                chosen = true;
                break;
            }
            if (!chosen && name == clearAction())
                source->outlineViewSetObjectValueForColumnByItem(m_view, CVObjectValue(), m_column->identifier(),
                                                                 m_row->item());
        }
        source->outlineViewFlushQueuedNotifications(m_view);
        // The reader hears the new state as the window shows it.
        announceChange();
    }

    // What a reader last heard of a checkbox's state or a pop-up's choice, and of the players it holds.
    void rememberHeard() const
    {
        if (m_kind == CellKind::Checkbox)
            m_heardCheck = checkState();
        else if (m_kind == CellKind::PopUp)
            m_heardChoice = string();
        else if (m_kind == CellKind::Text && m_part == Part::Column)
            m_heardValue = text(QAccessible::Name);
        m_heardPlayers.clear();
        for (QWidget *player : players())
            m_heardPlayers.append({player, QAccessible::uniqueId(QAccessible::queryAccessibleInterface(player))});
    }
    // A player that came or went (an attachment added, a row expanded, the cell scrolled into sight) is
    // announced: a reader that had read the cell kept its old children.
    void announcePlayers() const
    {
        if (!isValid() || m_kind != CellKind::Text || m_part == Part::Status)
            return;
        // A row without cells (not laid out yet, or let go far from sight) holds no players: looking would lay
        // it out, for each row a reader has met, at every move of a player.
        const QList<QWidget *> now = m_row->hasCells() ? players() : QList<QWidget *>();
        auto *self = const_cast<CellElement *>(this);
        for (qsizetype i = m_heardPlayers.size() - 1; i >= 0; --i) {
            QWidget *player = m_heardPlayers.at(i).first.data();
            if (player && now.contains(player))
                continue;
            const QAccessible::Id gone = m_heardPlayers.at(i).second;
            m_heardPlayers.removeAt(i);
            platform::announceChildRemoved(self, gone, int(i));
        }
        for (QWidget *player : now) {
            const bool heard = std::any_of(m_heardPlayers.cbegin(), m_heardPlayers.cend(),
                                           [player](const auto &known) { return known.first == player; });
            if (heard)
                continue;
            QAccessibleInterface *element = QAccessible::queryAccessibleInterface(player);
            m_heardPlayers.append({player, QAccessible::uniqueId(element)});
            platform::announceChildAdded(self, element);
        }
    }
    // A checkbox toggled, a choice made or a value changed anywhere (a key, a click, a menu, an undo, a
    // script) is announced once, as the window redraws it: only the reader's own toggle used to be, and a
    // reader keeps the names it has read, a text cell's value among them.
    void announceChange()
    {
        if (!isValid())
            return;
        if (m_kind == CellKind::Text && m_part == Part::Column) {
            // While edited the cell is named by its column; its value is told once the edit ends.
            if (fieldEditor())
                return;
            announceName();
        } else if (m_kind == CellKind::Checkbox) {
            const int check = checkState();
            if (check == m_heardCheck)
                return;
            m_heardCheck = check;
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        } else if (m_kind == CellKind::PopUp) {
            const QString choice = string();
            if (choice == m_heardChoice)
                return;
            m_heardChoice = choice;
            QAccessibleValueChangeEvent event(this, choice);
            QAccessible::updateAccessibility(&event);
            // The choice is the pop-up's name, and a name change is what Qt's bridge carries.
            QAccessibleEvent named(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
    }
    // The text cell's name, when it is not what the reader last had (an edit ended: a reader that read the
    // cell while edited had its column's title).
    void announceName(bool edited = false)
    {
        if (m_kind != CellKind::Text || m_part != Part::Column)
            return;
        const QString value = text(QAccessible::Name);
        if (value == m_heardValue && !edited)
            return;
        m_heardValue = value;
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // Where the cell sits in the view's table: its row by display index, its column among the table's.
    bool isSelected() const override { return m_view && m_view->isRowSelected(m_row); }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        CVHeaderView *header = m_view ? m_view->headerView() : nullptr;
        QAccessibleInterface *titles = header ? QAccessible::queryAccessibleInterface(header) : nullptr;
        QAccessibleInterface *title = titles ? titles->child(columnIndex()) : nullptr;
        return title ? QList<QAccessibleInterface *>{title} : QList<QAccessibleInterface *>{};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return indexOfColumn(m_view, m_column.get()); }
    int rowIndex() const override { return m_view && isShown(m_row) ? int(m_row->displayIndex()) : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }

    // The caret and the selection are the field editor's while this cell is
    // edited; placing either starts editing the cell, as a click does.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        platform::TextView *editor = fieldEditor();
        if (index != 0 || !editor || editor->selectedRange().length == 0)
            return;
        *start = int(editor->selectedRange().location);
        *end = int(editor->selectedRange().location + editor->selectedRange().length);
    }
    int selectionCount() const override
    {
        platform::TextView *editor = fieldEditor();
        return editor && editor->selectedRange().length > 0 ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (platform::TextView *editor = fieldEditor(); editor && index == 0)
            editor->setSelectedRange(platform::Range(editor->selectedRange().location + editor->selectedRange().length, 0));
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            editSelectingRange(platform::TextViewAccessible::selectionOfOffsets(start, end, characterCount()));
    }
    int cursorPosition() const override
    {
        platform::TextView *editor = fieldEditor();
        return editor ? int(editor->insertionPoint()) : 0;
    }
    void setCursorPosition(int position) override
    {
        editSelectingRange(platform::Range(std::clamp(position, 0, characterCount()), 0));
    }

    // Text, answered from the cell's own layout.
    QString text(int start, int end) const override
    {
        const QString s = string();
        start = std::clamp(start, 0, int(s.size()));
        end = std::clamp(end < 0 ? int(s.size()) : end, start, int(s.size()));
        return s.mid(start, end - start);
    }
    int characterCount() const override { return int(string().size()); }
    QRect characterRect(int offset) const override
    {
        QRectF frame;
        CVOutlineViewCellProtocol *cell = m_view ? cellAndFrame(&frame) : nullptr;
        if (!cell)
            return QRect();
        const QVariant bounds = cell->accessibilityAttributeValueForParameterInViewCellFrame(
            QStringLiteral("AXBoundsForRange"), QVariantList{offset, 1}, nullptr, frame);
        return bounds.canConvert<QRectF>() ? pointsToGlobal(m_view, bounds.toRectF()) : QRect();
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        QRectF frame;
        CVOutlineViewCellProtocol *cell = m_view ? cellAndFrame(&frame) : nullptr;
        if (!cell)
            return -1;
        const QPointF inPoints = globalToPoints(m_view, point);
        if (!frame.contains(inPoints))
            return -1;
        const QVariantList range = cell->accessibilityAttributeValueForParameterInViewCellFrame(
                                           QStringLiteral("AXRangeForPosition"), inPoints, nullptr, frame)
                                       .toList();
        return range.isEmpty() ? -1 : range.first().toInt();
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return QString();
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        boundary(offset, type, start, end);
        return text(*start, *end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        boundary(offset, type, start, end);
        if (*start <= 0) {
            *start = *end = 0;
            return QString();
        }
        boundary(*start - 1, type, start, end);
        return text(*start, *end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        boundary(offset, type, start, end);
        const int count = characterCount();
        if (*end >= count) {
            *start = *end = count;
            return QString();
        }
        boundary(*end, type, start, end);
        return text(*start, *end);
    }

    // The movies and sounds a text cell plays are widgets over the view, drawn inside the cell: a reader
    // found no way to their buttons.
    QList<QWidget *> players() const
    {
        QList<QWidget *> found;
        // A folded row's cell shows nothing, and measuring it would lay out (and place) its players anew.
        if (!m_view || m_kind != CellKind::Text || m_part == Part::Status || !isShown(m_row))
            return found;
        const QRect area = rect();
        for (QWidget *widget : m_view->findChildren<QWidget *>())
            if (widget->inherits("CVMoviePlayerView") && widget->isVisible()
                && area.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).center()))
                found.append(widget);
        return found;
    }

private:
    bool canChange() const { return m_view && m_view->canChangeOutlineContent() && isValid(); }
    platform::TextView *fieldEditor() const
    {
        if (!m_view || !isValid() || !m_view->isEditing() || m_view->editingRow() != m_row)
            return nullptr;
        const bool here = m_part == Part::Note ? m_view->isEditingNote()
                                 : !m_view->isEditingNote() && m_view->editingColumn() == m_column.get();
        return here ? m_view->fieldEditor() : nullptr;
    }
    void replaceInFieldEditor(int start, int end, const QString &text)
    {
        platform::TextView *editor = fieldEditor();
        if (!editor)
            return;
        const int count = int(editor->string().size());
        start = std::clamp(start, 0, count);
        end = std::clamp(end < 0 ? count : end, start, count);
        editor->breakUndoCoalescing();
        editor->replaceRangeWithAttributedStringAsUserChange(
            platform::Range(start, end - start), platform::AttributedString(text, editor->typingAttributes()));
    }
    void editSelectingRange(platform::Range range)
    {
        if (!isEditable())
            return;
        if (platform::TextView *editor = fieldEditor()) {
            editor->setSelectedRange(range);
            return;
        }
        if (m_part == Part::Note)
            m_view->editNoteRangeWithEvent(m_row, range, nullptr);
        else
            m_view->editRowColumnRangeWithEvent(m_row, m_column.get(), range, nullptr);
    }
    bool isEditable() const
    {
        if (m_kind != CellKind::Text || !canChange())
            return false;
        // A date or number cell has no text of its own, but its field editor
        // takes typing like any other while the cell is edited.
        return textStorage() != nullptr || fieldEditor() != nullptr;
    }
    CVTextStorage *textStorage() const
    {
        QRectF frame;
        CVOutlineViewCellProtocol *cell = cellAndFrame(&frame);
        const CVObjectValue value = cell ? cell->representedValue() : CVObjectValue();
        return value.isRichText() ? value.textStorage() : nullptr;
    }
    int checkState() const
    {
        QRectF frame;
        auto *checkbox = dynamic_cast<CVCheckboxCell *>(cellAndFrame(&frame));
        return checkbox ? checkbox->checkState() : CVCheckboxCell::NoState;
    }
    QList<platform::Ref<CVEnumerationMember>> members() const
    {
        return m_view && m_column ? CVEnumerationCell::enumeratedObjectsForColumn(m_view, m_column.get())
                                  : QList<platform::Ref<CVEnumerationMember>>();
    }
    void nameUndo(const QString &name) const
    {
        if (CVOutlineViewDatasourceProtocol *source = m_view->dataSource())
            if (platform::UndoManager *undo = source->undoManagerForOutlineView(m_view))
                undo->setActionName(name);
    }
    CVOutlineViewCellProtocol *cellAndFrame(QRectF *frame) const
    {
        CVOutlineView *view = m_view;
        if (!view || !rowElements().contains(m_row))
            return nullptr;
        view->ensureRowMeasured(m_row);
        if (m_part == Part::AddNote || m_part == Part::NoteToggle) {
            *frame = m_row->dataCellFrameInColumn(m_column.get());
            return m_row->cellForColumn(m_column.get());
        }
        if (m_part == Part::Note) {
            *frame = m_row->noteFrame(view);
            return m_row->noteCell();
        }
        if (m_part == Part::Status) {
            auto *topic = dynamic_cast<CVOutlineCell *>(m_row->outlineCell());
            if (!topic || !view->outlineColumn())
                return nullptr;
            *frame = topic->_checkboxRectForBoundsInView(m_row->dataCellFrameInColumn(view->outlineColumn()), view);
            return topic->checkboxCell();
        }
        CVOutlineViewCellProtocol *cell = m_row->cellForColumn(m_column.get());
        *frame = m_row->dataCellFrameInColumn(m_column.get());
        if (auto *outlineCell = dynamic_cast<CVOutlineCell *>(cell)) {
            *frame = outlineCell->titleRectForBounds(*frame);
            cell = outlineCell->titleCell();
        }
        return cell;
    }
    QString string() const
    {
        QRectF frame;
        CVOutlineViewCellProtocol *cell = cellAndFrame(&frame);
        if (!cell)
            return QString();
        if (m_kind == CellKind::Checkbox) {
            switch (checkState()) {
            case CVCheckboxCell::Checked:
                return QCoreApplication::translate("CVOutlineView", "checked");
            case CVCheckboxCell::Mixed:
                return QCoreApplication::translate("CVOutlineView", "mixed");
            case CVCheckboxCell::Unchecked:
                return QCoreApplication::translate("CVOutlineView", "unchecked");
            default:
                return QString();
            }
        }
        if (m_kind == CellKind::PopUp) {
            const CVObjectValue value = cell->representedValue();
            CVEnumerationMember *member = value.member();
            return member ? member->name() : cell->stringValue();
        }
        // While a date or number is typed, the reader hears the typing, not the value before it.
        if (platform::TextView *editor = fieldEditor(); editor && !textStorage())
            return editor->string();
        return cell->stringValue();
    }
    void boundary(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const
    {
        const QString s = string();
        const int count = int(s.size());
        offset = std::clamp(offset, 0, count);
        if (type == QAccessible::NoBoundary || count == 0) {
            *start = 0;
            *end = count;
            return;
        }
        if (type == QAccessible::LineBoundary) {
            QRectF frame;
            if (CVOutlineViewCellProtocol *cell = cellAndFrame(&frame)) {
                const QVariant line = cell->accessibilityAttributeValueForParameterInViewCellFrame(
                    QStringLiteral("AXLineForIndex"), offset, nullptr, frame);
                const QVariantList range = cell->accessibilityAttributeValueForParameterInViewCellFrame(
                                                   QStringLiteral("AXRangeForLine"), line, nullptr, frame)
                                               .toList();
                if (range.size() == 2) {
                    *start = std::clamp(range.at(0).toInt(), 0, count);
                    *end = std::clamp(*start + range.at(1).toInt(), *start, count);
                    return;
                }
            }
        }
        platform::TextViewAccessible::boundaryOfText(s, offset, type, start, end);
    }

    static QString toggleAction() { return QAccessibleActionInterface::toggleAction(); }
    static QString clearAction() { return QStringLiteral("Clear"); }
    bool isMemberName(const QString &name) const
    {
        const auto all = members();
        return std::any_of(all.begin(), all.end(), [&](const auto &member) { return member->name() == name; });
    }

    QPointer<CVOutlineView> m_view;
    CVOutlineRow *m_row; // lives as long as this element: the row's going deletes it
    platform::Ref<CVTableColumn> m_column;
    Part m_part;
    CellKind m_kind;
    mutable int m_heardCheck = CVCheckboxCell::NoState;
    mutable QString m_heardChoice;
    mutable QString m_heardValue;
    mutable QList<std::pair<QPointer<QWidget>, QAccessible::Id>> m_heardPlayers;
};

// One shown row: the row role, its selection and expansion, its cells.
class RowElement : public QAccessibleInterface {
public:
    RowElement(CVOutlineView *view, CVOutlineRow *row) : m_view(view), m_row(row)
    {
        m_heardName = nameOf(row);
        m_heardDescription = text(QAccessible::Description);
        m_heardButton = noteButton();
        m_heardToggleName = m_heardButton == Part::NoteToggle ? noteToggleName(view, row) : QString();
        m_heardNote = showsNote();
        const std::vector<CVTableColumn *> columns = describedColumns(view);
        m_heardColumns.assign(columns.begin(), columns.end());
    }
    ~RowElement() override
    {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        if (m_status)
            QAccessible::deleteAccessibleInterface(m_status);
        if (m_addNote)
            QAccessible::deleteAccessibleInterface(m_addNote);
        if (m_noteToggle)
            QAccessible::deleteAccessibleInterface(m_noteToggle);
    }

    CVOutlineRow *row() const { return m_row; }
    CVOutlineView *view() const { return m_view; }

    bool isValid() const override { return m_view && rowElements().contains(m_row); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    int childCount() const override { return int(childSlots().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const std::vector<Slot> parts = childSlots();
        if (index < 0 || size_t(index) >= parts.size())
            return nullptr;
        return element(parts[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const std::vector<Slot> parts = childSlots();
        for (size_t i = 0; i < parts.size(); ++i) {
            const QAccessible::Id id = parts[i].part == Part::Status       ? m_status
                                       : parts[i].part == Part::AddNote    ? m_addNote
                                       : parts[i].part == Part::NoteToggle ? m_noteToggle
                                                                           : m_cells.value(parts[i].column);
            if (id && QAccessible::accessibleInterface(id) == child)
                return int(i);
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!m_view)
            return nullptr;
        const QPointF point = globalToPoints(m_view, QPoint(x, y));
        for (const Slot &slot : childSlots())
            if (slot.part != Part::Column)
                if (QAccessibleInterface *special = element(slot); special && special->rect().contains(x, y))
                    return special;
        CVTableColumn *column = m_view->columnAtPointInRow(point, m_row);
        if (!column || !isDescribedPrototype(column->dataCellPrototype()))
            return nullptr;
        return cellFor(column);
    }
    QAccessible::Role role() const override { return QAccessible::Row; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = m_view && m_view->isRowSelected(m_row);
        state.expandable = m_row->isExpandable();
        state.expanded = m_row->isExpandable() && m_row->isExpanded();
        state.collapsed = m_row->isExpandable() && !m_row->isExpanded();
        state.invisible = !isShown(m_row);
        state.offscreen = !state.invisible && !onScreen(m_view, rect());
        state.focusable = true;
        state.focused = isFocusRow(m_view, m_row);
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return nameOf(m_row);
        if (t == QAccessible::Description) {
            // Where the row sits: the bridge carries no tree attributes, so its
            // words do, its place among its siblings too (a move says itself so).
            CVOutlineRow *parent = m_row->parent();
            const QString level = QString::number(levelOf(m_row));
            QString where = QCoreApplication::translate("CVOutlineView", "level %1").arg(level);
            if (parent) {
                // Its kept place, not a search: a reader walks rows among a hundred thousand siblings.
                const auto &siblings = parent->loadedChildren();
                const int at = m_row->indexInParent();
                if (at >= 0 && size_t(at) < siblings.size() && siblings[size_t(at)].get() == m_row)
                    where = QCoreApplication::translate("CVOutlineView", "%1, %2 of %3")
                                .arg(where, QString::number(at + 1), QString::number(siblings.size()));
                if (!parent->isRootRow())
                    where = QCoreApplication::translate("CVOutlineView", "%1, in %2").arg(where, nameOf(parent));
            }
            if (hasNote())
                where = QCoreApplication::translate("CVOutlineView", "%1, has a note").arg(where);
            const QString styles = stylesShown();
            return styles.isEmpty() ? where : QCoreApplication::translate("CVOutlineView", "%1, styles: %2").arg(where, styles);
        }
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_view || !isShown(m_row))
            return QRect();
        m_view->ensureRowMeasured(m_row);
        // With its note shown, the row is drawn (and selected) down to the note's end: its note lay outside it.
        return pointsToGlobal(m_view, m_row->shouldDrawInlineNote() ? m_row->selectionFrameIncludingChildren(false)
                                                                    : m_row->dataSelectionFrame());
    }

    // The cell of one of the table's columns.
    QAccessibleInterface *cellFor(CVTableColumn *column) const { return element({Part::Column, column}); }

    // Whether the description differs from what the reader last had, and takes it as had.
    bool takeDescriptionChange()
    {
        const QString now = text(QAccessible::Description);
        if (now == m_heardDescription)
            return false;
        m_heardDescription = now;
        return true;
    }

    // The row's values were bound again: its name (a heading number come or gone, its topic), checkboxes
    // and pop-ups a reader has met say what changed; a reader keeps the names it has read.
    void announceChanges()
    {
        if (const QString name = nameOf(m_row); name != m_heardName) {
            m_heardName = name;
            QAccessibleEvent named(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
        std::vector<QAccessible::Id> ids(m_cells.cbegin(), m_cells.cend());
        if (m_status)
            ids.push_back(m_status);
        for (QAccessible::Id id : ids)
            if (auto *cell = static_cast<CellElement *>(QAccessible::accessibleInterface(id)))
                cell->announceChange();
    }
    // The edit of its cell in column ended: that cell, if a reader met it, says its name again.
    void editEnded(CVTableColumn *column)
    {
        if (const QAccessible::Id id = m_cells.value(column))
            if (auto *cell = static_cast<CellElement *>(QAccessible::accessibleInterface(id)); cell && cell->isValid())
                cell->announceName(true);
        announceChanges();
    }
    // The note column's button came, went or changed with the selection or an edit, and the inline note
    // opened or closed: a reader holding the row's children hears it, in the order of the places it holds.
    void announceNoteParts()
    {
        const Part button = noteButton();
        const bool note = showsNote();
        if (m_heardNote && !note) {
            if (const QAccessible::Id id = m_cells.value(m_view ? m_view->noteTextColumn() : nullptr)) {
                // The note was last, after the button the reader still holds and the cells.
                const int cells = childCount() - (button == Part::Column ? 0 : 1);
                platform::announceChildRemoved(this, id, cells + (m_heardButton == Part::Column ? 0 : 1));
            }
        }
        if (button != m_heardButton) {
            const QAccessible::Id old = m_heardButton == Part::AddNote ? m_addNote : m_heardButton == Part::NoteToggle ? m_noteToggle : 0;
            if (old)
                platform::announceChildRemoved(this, old, 0);
            m_heardButton = button;
            if (button != Part::Column)
                platform::announceChildAdded(this, element({button, noteMarkColumn(m_view)}));
            m_heardToggleName = button == Part::NoteToggle ? noteToggleName(m_view, m_row) : QString();
            // A note written or emptied changes the button: the row's "has a note" with it.
            if (takeDescriptionChange()) {
                QAccessibleEvent described(this, QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&described);
            }
        } else if (button == Part::NoteToggle) {
            const QString name = noteToggleName(m_view, m_row);
            if (name != m_heardToggleName) {
                m_heardToggleName = name;
                QAccessibleEvent named(element({button, noteMarkColumn(m_view)}), QAccessible::NameChanged);
                QAccessible::updateAccessibility(&named);
            }
        }
        if (!m_heardNote && note)
            platform::announceChildAdded(this, element({Part::Note, m_view->noteTextColumn()}));
        m_heardNote = note;
    }
    // Columns were added or removed: a reader holding the row's children hears which cells came and went.
    void announceColumns()
    {
        int before = 0;
        for (const Slot &slot : childSlots()) {
            if (slot.part == Part::Column)
                break;
            ++before;
        }
        announceColumnChanges(
            this, m_heardColumns, describedColumns(m_view), before, [this](CVTableColumn *column) { return m_cells.take(column); },
            [this](CVTableColumn *column) { return new CellElement(m_view, m_row, column, Part::Column); },
            [this](CVTableColumn *column) { return cellFor(column); });
    }
    void announcePlayers() const
    {
        const std::vector<QAccessible::Id> ids(m_cells.cbegin(), m_cells.cend());
        for (QAccessible::Id id : ids)
            if (auto *cell = static_cast<CellElement *>(QAccessible::accessibleInterface(id)))
                cell->announcePlayers();
    }

private:
    // The button the note column draws on the row, Column for none.
    Part noteButton() const
    {
        return showsAddNote(m_view, m_row) ? Part::AddNote : showsNoteToggle(m_view, m_row) ? Part::NoteToggle : Part::Column;
    }
    bool showsNote() const { return m_view && m_row->shouldDrawInlineNote() && m_view->noteTextColumn(); }
    // Whether the note column draws the row's note mark: the reader meets no cell there.
    bool hasNote() const
    {
        if (!m_view)
            return false;
        for (const auto &column : m_view->tableColumns()) {
            if (!column->isNoteColumn())
                continue;
            CVOutlineViewCellProtocol *cell = m_row->cellForColumn(column.get());
            CVTextStorage *note = cell ? cell->representedValue().textStorage() : nullptr;
            return note && note->length() > 0;
        }
        return false;
    }
    // The chits the styles view draws at the row's end, named as their bubbles name them.
    QString stylesShown() const
    {
        auto *item = m_view && m_view->shouldShowRowStyles() ? dynamic_cast<CVItem *>(m_row->item()) : nullptr;
        if (!item)
            return QString();
        QStringList names;
        const int depth = m_view->styleDepthForItem(item);
        for (int i = 0; i < depth; ++i) {
            const QString name = CVSelectionRelativeStyleNameOfRow(item, i);
            names.append(m_view->isStyleSelectedForItemDepth(item, i)
                             ? QCoreApplication::translate("CVOutlineView", "%1 (selected)").arg(name)
                             : name);
        }
        return names.join(QStringLiteral("; "));
    }

    struct Slot {
        Part part;
        CVTableColumn *column;
    };
    // Left to right as drawn: the note column's add button while it shows, the status checkbox,
    // the table's cells, then the inline note below them.
    std::vector<Slot> childSlots() const
    {
        std::vector<Slot> parts;
        if (!m_view)
            return parts;
        if (const Part button = noteButton(); button != Part::Column)
            parts.push_back({button, noteMarkColumn(m_view)});
        if (m_row->shouldDrawStatus() && m_view->outlineColumn())
            parts.push_back({Part::Status, m_view->outlineColumn()});
        for (CVTableColumn *column : describedColumns(m_view))
            parts.push_back({Part::Column, column});
        if (showsNote())
            parts.push_back({Part::Note, m_view->noteTextColumn()});
        return parts;
    }
    QAccessibleInterface *element(const Slot &slot) const
    {
        if (!slot.column)
            return nullptr;
        if (slot.part == Part::AddNote || slot.part == Part::NoteToggle) {
            QAccessible::Id &id = slot.part == Part::AddNote ? m_addNote : m_noteToggle;
            if (QAccessibleInterface *known = id ? QAccessible::accessibleInterface(id) : nullptr)
                return known;
            auto *button = new CellElement(m_view, m_row, slot.column, slot.part);
            id = QAccessible::registerAccessibleInterface(button);
            return button;
        }
        if (slot.part == Part::Status) {
            if (QAccessibleInterface *known = m_status ? QAccessible::accessibleInterface(m_status) : nullptr)
                return known;
            auto *status = new CellElement(m_view, m_row, slot.column, Part::Status);
            status->rememberHeard();
            m_status = QAccessible::registerAccessibleInterface(status);
            return status;
        }
        if (const auto it = m_cells.constFind(slot.column); it != m_cells.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto *cell = new CellElement(m_view, m_row, slot.column, slot.part);
        cell->rememberHeard();
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(cell);
        m_cells.insert(slot.column, id);
        return cell;
    }

    QPointer<CVOutlineView> m_view;
    CVOutlineRow *m_row;
    QString m_heardName;
    QString m_heardDescription;
    mutable QHash<CVTableColumn *, QAccessible::Id> m_cells;
    mutable QAccessible::Id m_status = 0;
    mutable QAccessible::Id m_addNote = 0;
    mutable QAccessible::Id m_noteToggle = 0;
    Part m_heardButton = Part::Column;
    QString m_heardToggleName;
    bool m_heardNote = false;
    // Held, so a column's address is not taken by a new one before the reader hears it went.
    std::vector<platform::Ref<CVTableColumn>> m_heardColumns;
};

QAccessibleInterface *rowElement(CVOutlineView *view, CVOutlineRow *row)
{
    if (!view || !row || row->isRootRow())
        return nullptr;
    if (const auto it = rowElements().constFind(row); it != rowElements().constEnd())
        return QAccessible::accessibleInterface(*it);
    auto *element = new RowElement(view, row);
    rowElements().insert(row, QAccessible::registerAccessibleInterface(element));
    // The reader reads it selected or not from here on: its next change is news.
    if (view->isRowSelected(row))
        announcedSelections()[view].insert(row);
    return element;
}

// Whether a widget over the view is a player or wraps one.
bool holdsPlayer(QObject *object)
{
    if (!object || !object->isWidgetType())
        return false;
    if (object->inherits("CVMoviePlayerView"))
        return true;
    const QList<QWidget *> inside = static_cast<QWidget *>(object)->findChildren<QWidget *>();
    return std::any_of(inside.cbegin(), inside.cend(), [](QWidget *w) { return w->inherits("CVMoviePlayerView"); });
}

// Players are widgets the layout puts over the view, moves and deletes as rows show and hide: once
// the layout is done, the cells a reader has met say which players they gained or lost.
class PlayerWatcher : public QObject {
public:
    static void watch(CVOutlineView *view)
    {
        if (view && !view->findChild<QObject *>(name(), Qt::FindDirectChildrenOnly))
            new PlayerWatcher(view);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched == m_view)
                watchPlayer(static_cast<QChildEvent *>(event)->child());
            break;
        case QEvent::ChildRemoved:
            if (watched == m_view && m_players.remove(static_cast<QChildEvent *>(event)->child()))
                schedule();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (watched != m_view)
                schedule();
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit PlayerWatcher(CVOutlineView *view) : QObject(view), m_view(view)
    {
        setObjectName(name());
        view->installEventFilter(this);
        for (QObject *child : view->children())
            watchPlayer(child);
    }
    static QString name() { return QStringLiteral("CVOutlineViewPlayerWatcher"); }
    void watchPlayer(QObject *child)
    {
        if (child == this || m_players.contains(child) || !holdsPlayer(child))
            return;
        m_players.insert(child);
        child->installEventFilter(this);
        schedule();
    }
    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(this, [this] {
            m_scheduled = false;
            announce();
        }, Qt::QueuedConnection);
    }
    void announce() const
    {
        if (!QAccessible::isActive())
            return;
        std::vector<QAccessible::Id> rows;
        for (auto it = rowElements().cbegin(); it != rowElements().cend(); ++it)
            if (it.key()->outlineView() == m_view)
                rows.push_back(*it);
        for (QAccessible::Id id : rows)
            if (auto *row = static_cast<RowElement *>(QAccessible::accessibleInterface(id)))
                row->announcePlayers();
    }

    CVOutlineView *m_view;
    QSet<QObject *> m_players;
    bool m_scheduled = false;
};

// The view: a tree of its shown rows, found by display index on demand, and a
// table of those rows by the columns every row describes.
class ViewElement : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ViewElement(CVOutlineView *view) : QAccessibleWidget(view, QAccessible::Tree)
    {
        PlayerWatcher::watch(view);
        const std::vector<CVTableColumn *> columns = describedColumns(view);
        m_heardColumns.assign(columns.begin(), columns.end());
        asked().insert(view);
    }
    ~ViewElement() override { asked().remove(m_asked); }

    // The views a reader has asked for: one not asked holds no order to change, and asking makes its element.
    static QSet<const CVOutlineView *> &asked()
    {
        static QSet<const CVOutlineView *> &views = *new QSet<const CVOutlineView *>;
        return views;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    CVOutlineView *view() const { return static_cast<CVOutlineView *>(widget()); }

    int childCount() const override
    {
        CVRootRow *root = view()->rootRow();
        if (!root)
            return 0;
        root->children();
        const CVRowHeightMap *map = root->childMap();
        return map ? int(std::min<std::int64_t>(map->totalCount(), std::numeric_limits<int>::max())) : 0;
    }
    QAccessibleInterface *child(int index) const override
    {
        return rowElement(view(), view()->rowAtDisplayIndex(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *row = dynamic_cast<const RowElement *>(child);
        if (!row || row->view() != view() || !isShown(row->row()))
            return -1;
        return int(row->row()->displayIndex());
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        CVOutlineRow *row = view()->rowAtPoint(globalToPoints(view(), QPoint(x, y)));
        return row && !row->isRootRow() ? rowElement(view(), row) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        return own.isEmpty() && t == QAccessible::Name ? QStringLiteral("Outline") : own;
    }
    QAccessibleInterface *focusChild() const override
    {
        CVOutlineRow *row = view()->hasFocus() ? view()->firstSelectedRow() : nullptr;
        return row && isShown(row) ? rowElement(view(), row) : nullptr;
    }

    // The table: rows by display index, the described columns; selecting is the view's row selection.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    int rowCount() const override { return childCount(); }
    int columnCount() const override { return int(describedColumns(view()).size()); }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        const std::vector<CVTableColumn *> columns = describedColumns(view());
        if (row < 0 || row >= rowCount() || column < 0 || size_t(column) >= columns.size())
            return nullptr;
        auto *element = dynamic_cast<RowElement *>(child(row));
        return element ? element->cellFor(columns[size_t(column)]) : nullptr;
    }
    QString columnDescription(int column) const override
    {
        const std::vector<CVTableColumn *> columns = describedColumns(view());
        return column >= 0 && size_t(column) < columns.size() ? columns[size_t(column)]->title() : QString();
    }
    QString rowDescription(int row) const override
    {
        CVOutlineRow *shown = row >= 0 && row < rowCount() ? view()->rowAtDisplayIndex(row) : nullptr;
        return shown ? nameOf(shown) : QString();
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        for (CVOutlineRow *row : view()->sortedSelectedRows())
            if (isShown(row))
                rows.append(int(row->displayIndex()));
        return rows;
    }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        for (const auto &column : view()->selectedColumns())
            if (const int index = indexOfColumn(view(), column.get()); index >= 0)
                columns.append(index);
        return columns;
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        const int columns = columnCount();
        for (int row : selectedRows())
            for (int column = 0; column < columns; ++column)
                if (QAccessibleInterface *cell = cellAt(row, column))
                    cells.append(cell);
        return cells;
    }
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    bool isRowSelected(int row) const override
    {
        CVOutlineRow *shown = row >= 0 && row < rowCount() ? view()->rowAtDisplayIndex(row) : nullptr;
        return shown && view()->isRowSelected(shown);
    }
    bool isColumnSelected(int column) const override
    {
        const std::vector<CVTableColumn *> columns = describedColumns(view());
        return column >= 0 && size_t(column) < columns.size() && view()->isColumnSelected(columns[size_t(column)]);
    }
    bool selectRow(int row) override
    {
        CVOutlineRow *shown = row >= 0 && row < rowCount() ? view()->rowAtDisplayIndex(row) : nullptr;
        if (!shown)
            return false;
        view()->selectRowExtendSelection(shown, true);
        return true;
    }
    bool unselectRow(int row) override
    {
        CVOutlineRow *shown = row >= 0 && row < rowCount() ? view()->rowAtDisplayIndex(row) : nullptr;
        if (!shown)
            return false;
        view()->deselectRow(shown);
        return true;
    }
    bool selectColumn(int column) override
    {
        const std::vector<CVTableColumn *> columns = describedColumns(view());
        if (column < 0 || size_t(column) >= columns.size())
            return false;
        view()->selectColumnExtendSelection(columns[size_t(column)], true);
        return true;
    }
    bool unselectColumn(int column) override
    {
        const std::vector<CVTableColumn *> columns = describedColumns(view());
        if (column < 0 || size_t(column) >= columns.size())
            return false;
        view()->deselectColumn(columns[size_t(column)]);
        return true;
    }
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

    // The table's columns took another order than the reader last had: said once, on the table.
    void announceColumnOrder()
    {
        const std::vector<CVTableColumn *> now = describedColumns(view());
        std::vector<CVTableColumn *> had, still;
        for (const auto &column : m_heardColumns)
            if (std::find(now.begin(), now.end(), column.get()) != now.end())
                had.push_back(column.get());
        for (CVTableColumn *column : now)
            if (std::any_of(m_heardColumns.begin(), m_heardColumns.end(), [&](const auto &heard) { return heard.get() == column; }))
                still.push_back(column);
        m_heardColumns.assign(now.begin(), now.end());
        if (had != still)
            platform::announceColumnsReordered(this);
    }

private:
    std::vector<platform::Ref<CVTableColumn>> m_heardColumns;
    const CVOutlineView *m_asked = view();
};

// The frame round the outline. Its focus is the outline's (its focus proxy),
// so Qt read it focused beside the tree: a reader heard two things focused.
class ScrollElement : public QAccessibleWidget {
public:
    explicit ScrollElement(CVScrollView *scroll) : QAccessibleWidget(scroll, QAccessible::Pane) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = false;
        return s;
    }
};

// The header's titles, one column header each, as a reader walks them.
class ColumnHeaderElement : public QAccessibleInterface {
public:
    ColumnHeaderElement(CVHeaderView *header, CVTableColumn *column) : m_header(header), m_column(column)
    {
        m_heardOrder = sortDescription();
    }
    bool isValid() const override { return m_header && index() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_header ? m_header->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_header ? QAccessible::queryAccessibleInterface(m_header.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = m_column->isSelected();
        state.focusable = true;
        state.focused = isKeyColumn();
        // A title scrolled out of the window's sight is there but not drawn, as the cells under it.
        state.offscreen = !m_header || !m_header->isVisible() || !rect().intersects(visiblePart());
        return state;
    }
    QRect visiblePart() const
    {
        const QRect local = m_header->visibleRegion().boundingRect();
        return QRect(m_header->mapToGlobal(local.topLeft()), local.size());
    }
    // The title the header's arrow keys are on: the selected column while the header has the focus.
    bool isKeyColumn() const
    {
        CVOutlineView *view = m_header ? m_header->outlineView() : nullptr;
        return view && m_header->hasFocus() && view->selectedColumn() == m_column.get();
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description) {
            const QString order = sortDescription();
            const QString shelf = shelfShown();
            if (shelf.isEmpty())
                return order;
            const QString styles = QCoreApplication::translate("CVOutlineView", "styles: %1").arg(shelf);
            return order.isEmpty() ? styles : order + QStringLiteral(", ") + styles;
        }
        if (t != QAccessible::Name)
            return QString();
        // An untitled column still needs a name a reader can say.
        const QString title = m_column->title();
        if (!title.trimmed().isEmpty())
            return title;
        return m_column->isNoteColumn() ? QCoreApplication::translate("CVOutlineView", "Notes")
                                        : QCoreApplication::translate("CVOutlineView", "Column %1").arg(index() + 1);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const int i = index();
        if (!m_header || i < 0)
            return QRect();
        const QRectF frame = m_header->headerCellFrameForTableColumn(m_column.get());
        const QRect local = QRectF(m_header->pointToWidget(frame.topLeft()), m_header->pointToWidget(frame.bottomRight()))
                                .toAlignedRect();
        return QRect(m_header->mapToGlobal(local.topLeft()), local.size());
    }
    CVTableColumn *column() const { return m_column.get(); }
    // Whether the order said differs from what the reader last had, and takes it as had.
    bool takeOrderChange()
    {
        const QString now = sortDescription();
        if (now == m_heardOrder)
            return false;
        m_heardOrder = now;
        return true;
    }

private:
    int index() const
    {
        CVOutlineView *view = m_header ? m_header->outlineView() : nullptr;
        return view ? indexOfColumn(view, m_column.get()) : -1;
    }
    // The document styles the styles view shelves at the end of the topic's
    // title, named as their bubbles name them: the shelf is drawn, not a widget.
    QString shelfShown() const
    {
        CVOutlineView *view = m_header ? m_header->outlineView() : nullptr;
        if (!view || !m_column->isOutlineColumn() || !m_header->_rowStylesVisible())
            return QString();
        QStringList names;
        for (const CVSelection &selection : m_header->styleSelections()) {
            VSStyle *style = view->styleForSelection(selection);
            if (!style)
                continue;
            // The document's own styles have no ancestors: naming them promises no other style.
            if (style->selectionRelativeName().isEmpty())
                view->updateSelectionRelativeStyleNames(selection);
            auto *item = dynamic_cast<CVItem *>(selection.item());
            names.append(item && view->isStyleSelectedForItemDepth(item, selection.depth())
                             ? QCoreApplication::translate("CVOutlineView", "%1 (selected)").arg(style->selectionRelativeName())
                             : style->selectionRelativeName());
        }
        return names.join(QStringLiteral("; "));
    }
    // The order the title's arrows draw: the column's own, and on the topic's
    // title the status column's too, which has no title of its own.
    QString sortDescription() const
    {
        CVOutlineView *view = m_header ? m_header->outlineView() : nullptr;
        CVOutlineViewDatasourceProtocol *source = view ? view->dataSource() : nullptr;
        if (!source)
            return QString();
        QStringList parts;
        const int own = m_column->identifier() ? source->outlineViewSortOrderForColumn(view, m_column->identifier()) : 0;
        if (own != 0)
            parts << (own < 0 ? QCoreApplication::translate("CVOutlineView", "Sorted ascending")
                              : QCoreApplication::translate("CVOutlineView", "Sorted descending"));
        auto *status = m_column->isOutlineColumn() ? source->statusColumnIdentifierForOutlineView(view) : nullptr;
        const int byStatus = status ? source->outlineViewSortOrderForColumn(view, status) : 0;
        if (byStatus != 0)
            parts << (byStatus < 0 ? QCoreApplication::translate("CVOutlineView", "Status sorted ascending")
                                   : QCoreApplication::translate("CVOutlineView", "Status sorted descending"));
        return parts.join(QStringLiteral(", "));
    }
    QPointer<CVHeaderView> m_header;
    platform::Ref<CVTableColumn> m_column;
    QString m_heardOrder;
};

class HeaderElement : public QAccessibleWidget {
public:
    explicit HeaderElement(CVHeaderView *header) : QAccessibleWidget(header, QAccessible::List)
    {
        const std::vector<CVTableColumn *> columns = describedColumns(header->outlineView());
        m_heardColumns.assign(columns.begin(), columns.end());
    }
    ~HeaderElement() override
    {
        for (QAccessible::Id id : std::as_const(m_titles))
            QAccessible::deleteAccessibleInterface(id);
    }
    CVHeaderView *header() const { return static_cast<CVHeaderView *>(widget()); }
    // The titles of the columns a row has cells for, as the table numbers them,
    // then the title editor while a title is edited.
    int childCount() const override
    {
        return int(describedColumns(header()->outlineView()).size()) + (header()->isEditing() ? 1 : 0);
    }
    QAccessibleInterface *child(int index) const override
    {
        const std::vector<CVTableColumn *> columns = describedColumns(header()->outlineView());
        if (index == int(columns.size()) && header()->isEditing())
            return QAccessible::queryAccessibleInterface(header()->fieldEditor());
        if (index < 0 || size_t(index) >= columns.size())
            return nullptr;
        CVTableColumn *column = columns[size_t(index)];
        if (const auto it = m_titles.constFind(column); it != m_titles.constEnd())
            if (QAccessibleInterface *known = QAccessible::accessibleInterface(*it))
                return known;
        auto *element = new ColumnHeaderElement(header(), column);
        m_titles.insert(column, QAccessible::registerAccessibleInterface(element));
        return element;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        return own.isEmpty() && t == QAccessible::Name ? QCoreApplication::translate("CVOutlineView", "Column titles")
                                                       : own;
    }
    QAccessibleInterface *focusChild() const override
    {
        if (header()->isEditing())
            return QAccessible::queryAccessibleInterface(header()->fieldEditor());
        CVOutlineView *view = header()->outlineView();
        CVTableColumn *column = view && header()->hasFocus() ? view->selectedColumn() : nullptr;
        return column ? titleElement(column) : nullptr;
    }
    QAccessibleInterface *titleElement(CVTableColumn *column) const
    {
        const std::vector<CVTableColumn *> columns = describedColumns(header()->outlineView());
        const auto at = std::find(columns.begin(), columns.end(), column);
        return at == columns.end() ? nullptr : child(int(at - columns.begin()));
    }

    // The topic's title a reader holds reads the shelf, or no longer.
    void shelfShownChanged()
    {
        for (const QAccessible::Id id : std::as_const(m_titles)) {
            auto *title = dynamic_cast<ColumnHeaderElement *>(QAccessible::accessibleInterface(id));
            if (title && title->isValid() && title->column()->isOutlineColumn()) {
                title->takeOrderChange();
                QAccessibleEvent event(title, QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&event);
            }
        }
    }
    // The titles a reader already holds hear their new order; the others are read afresh when asked.
    void sortOrdersChanged()
    {
        for (const QAccessible::Id id : std::as_const(m_titles)) {
            auto *title = dynamic_cast<ColumnHeaderElement *>(QAccessible::accessibleInterface(id));
            if (title && title->isValid() && title->takeOrderChange()) {
                QAccessibleEvent event(title, QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&event);
            }
        }
    }

    // Columns were added or removed: the titles that came and went, as the rows' cells.
    void announceColumns()
    {
        announceColumnChanges(
            this, m_heardColumns, describedColumns(header()->outlineView()), 0,
            [this](CVTableColumn *column) { return m_titles.take(column); },
            [this](CVTableColumn *column) { return new ColumnHeaderElement(header(), column); },
            [this](CVTableColumn *column) { return titleElement(column); });
    }

private:
    mutable QHash<CVTableColumn *, QAccessible::Id> m_titles;
    std::vector<platform::Ref<CVTableColumn>> m_heardColumns;
};

// The rows each view's reader last heard as selected.
QHash<const CVOutlineView *, QSet<CVOutlineRow *>> &announcedSelections()
{
    static QHash<const CVOutlineView *, QSet<CVOutlineRow *>> &announced = *new QHash<const CVOutlineView *, QSet<CVOutlineRow *>>;
    return announced;
}

// The rows of each view whose expansion changed in the operation under way,
// with whether each was expanded before it.
QHash<const CVOutlineView *, QHash<CVOutlineRow *, bool>> &pendingExpansions()
{
    static QHash<const CVOutlineView *, QHash<CVOutlineRow *, bool>> &pending =
        *new QHash<const CVOutlineView *, QHash<CVOutlineRow *, bool>>;
    return pending;
}

// The rows shown below an expanded row, in display order: as they are now, or
// as they were before the expansions in changed.
void rowsShownBelow(CVOutlineRow *row, bool now, const QHash<CVOutlineRow *, bool> &changed,
                    std::vector<CVOutlineRow *> &rows)
{
    for (const auto &child : now ? row->children() : row->loadedChildren()) {
        rows.push_back(child.get());
        const bool expanded = now ? child->isExpanded() : changed.value(child.get(), child->isExpanded());
        if (expanded)
            rowsShownBelow(child.get(), now, changed, rows);
    }
}

// Tells a reader listening for children changes which rows an operation's
// expansions showed or hid, and only those: Qt's bridge answers a reorder with
// a signal for every row of the outline, each row's element made first, so one
// row expanded in 50,000 sent 50,000 signals and held the window for seconds.
void announceShownRows(CVOutlineView *view)
{
    const QHash<CVOutlineRow *, bool> changed = pendingExpansions().take(view);
    // All rows loaded again are told by the load.
    if (!QAccessible::isActive() || pendingReloads().contains(view))
        return;
    // Outermost rows whose children now show or no longer do: a changed row
    // inside another says nothing its outer row does not.
    std::vector<std::pair<CVOutlineRow *, std::vector<CVOutlineRow *>>> changes;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        CVOutlineRow *row = it.key();
        if (row->isExpanded() == it.value() || row->outlineView() != view || !isShown(row))
            continue;
        bool outermost = true;
        for (CVOutlineRow *parent = row->parent(); parent && outermost; parent = parent->parent())
            if (const auto found = changed.constFind(parent); found != changed.constEnd() && parent->isExpanded() != *found)
                outermost = false;
        if (!outermost)
            continue;
        std::vector<CVOutlineRow *> rows;
        rowsShownBelow(row, row->isExpanded(), changed, rows);
        if (!rows.empty())
            changes.emplace_back(row, std::move(rows));
    }
    if (changes.empty())
        return;
    // In display order, so each change's places count the earlier ones as made.
    std::sort(changes.begin(), changes.end(),
              [](const auto &a, const auto &b) { return a.first->displayIndex() < b.first->displayIndex(); });
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(view);
    for (const auto &[row, rows] : changes) {
        if (row->isExpanded()) {
            for (CVOutlineRow *shown : rows)
                platform::announceChildAdded(tree, rowElement(view, shown));
        } else {
            // Each hidden row leaves from the place below its parent row, the next one's after it goes.
            const int place = int(row->displayIndex() + 1);
            for (CVOutlineRow *hidden : rows)
                platform::announceChildRemoved(tree, QAccessible::uniqueId(rowElement(view, hidden)), place);
        }
    }
}

// Each view's rows a reader has met, by element, at the display index it last had for them, and the
// number of rows shown, as they were before the operation under way changed the rows' children.
struct HeardOrder {
    std::vector<std::pair<QAccessible::Id, qint64>> rows;
    int shown = 0;
};
QHash<const CVOutlineView *, HeardOrder> &pendingOrders()
{
    static QHash<const CVOutlineView *, HeardOrder> &pending = *new QHash<const CVOutlineView *, HeardOrder>;
    return pending;
}

// Rows sorted, added or removed (a row added under a kept order is all three): each met row gone, or out of
// the order the others keep, leaves from where the reader had it (last first); the moved ones come back
// where they show, and so do the rows the operation brought for a reader that held every row. The reader's
// list then reads as drawn.
void announceReordered(CVOutlineView *view)
{
    if (!pendingOrders().contains(view))
        return;
    HeardOrder before = pendingOrders().take(view);
    QAccessibleInterface *tree = QAccessible::isActive() ? QAccessible::queryAccessibleInterface(view) : nullptr;
    if (!tree)
        return;
    std::sort(before.rows.begin(), before.rows.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    std::vector<RowElement *> had;
    std::vector<qint64> places;
    std::vector<std::pair<QAccessible::Id, qint64>> leaving;
    QSet<QAccessible::Id> held;
    for (const auto &[id, was] : before.rows) {
        held.insert(id);
        auto *element = static_cast<RowElement *>(QAccessible::accessibleInterface(id));
        if (element && element->isValid() && isShown(element->row())) {
            had.push_back(element);
            places.push_back(element->row()->displayIndex());
        } else {
            leaving.emplace_back(id, was);
        }
    }
    const std::vector<bool> kept = keptInOrder(places);
    std::vector<std::pair<qint64, QAccessibleInterface *>> coming;
    bool moved = false;
    for (size_t i = 0, at = 0; i < before.rows.size(); ++i) {
        if (at < had.size() && QAccessible::uniqueId(had[at]) == before.rows[i].first) {
            if (!kept[at]) {
                leaving.push_back(before.rows[i]);
                coming.emplace_back(places[at], had[at]);
                moved = true;
            }
            ++at;
        }
    }
    if (before.rows.size() == size_t(before.shown)) {
        auto pending = pendingExpansions().find(view);
        const int shown = tree->childCount();
        for (int i = 0; i < shown; ++i) {
            CVOutlineRow *row = view->rowAtDisplayIndex(i);
            const auto known = rowElements().constFind(row);
            if (known != rowElements().constEnd() && held.contains(*known))
                continue;
            coming.emplace_back(i, rowElement(view, row));
            // Told here as it came, expanded or not: its expansion is no change to say again.
            if (pending != pendingExpansions().end())
                pending->remove(row);
        }
    }
    std::sort(leaving.begin(), leaving.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (const auto &[id, was] : leaving)
        platform::announceChildRemoved(tree, id, int(was));
    std::sort(coming.begin(), coming.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[place, element] : coming)
        platform::announceChildAdded(tree, element);
    if (moved)
        platform::announceRowsReordered(tree);
    // Their places among their siblings, in their descriptions, changed with the rows around them.
    for (RowElement *element : had)
        if (element->takeDescriptionChange()) {
            QAccessibleEvent event(element, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
        }
}

// Each view's shown rows, by the element a reader reads at each display index, before the operation under
// way loaded the view's rows again.
QHash<const CVOutlineView *, std::vector<QAccessible::Id>> &pendingReloads()
{
    static QHash<const CVOutlineView *, std::vector<QAccessible::Id>> &pending =
        *new QHash<const CVOutlineView *, std::vector<QAccessible::Id>>;
    return pending;
}

// The rows were loaded again (hoisted, unhoisted): every row the reader had leaves, last first, and every
// row now shown comes, in display order. The rows made by the load were expanded as they were made, which
// is no expansion to tell: it told the rows under one of them as come, and nothing of the rest.
void announceReloaded(CVOutlineView *view)
{
    const std::vector<QAccessible::Id> before = pendingReloads().take(view);
    QAccessibleInterface *tree = QAccessible::isActive() ? QAccessible::queryAccessibleInterface(view) : nullptr;
    if (!tree)
        return;
    for (int i = int(before.size()) - 1; i >= 0; --i)
        platform::announceChildRemoved(tree, before[size_t(i)], i);
    const int shown = tree->childCount();
    for (int i = 0; i < shown; ++i)
        platform::announceChildAdded(tree, tree->child(i));
    pendingExpansions().remove(view);
}

void announceSelected(QAccessibleInterface *element, bool selected)
{
    // Qt's bridge turns these into the row's "selected" state change.
    QAccessibleEvent event(element, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&event);
}

// The first selected row, while the view has the keys, as the reader's focus.
void announceFocusRow(CVOutlineView *view)
{
    CVOutlineRow *first = view->hasFocus() ? view->firstSelectedRow() : nullptr;
    if (first && isShown(first)) {
        QAccessibleEvent focus(rowElement(view, first), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

// Runs `then` once, queued after the operation under way, however many rows ask during it.
void onceAfterOperation(CVOutlineView *view, const char *pending, void (*then)(CVOutlineView *))
{
    if (view->property(pending).toBool())
        return;
    view->setProperty(pending, true);
    QMetaObject::invokeMethod(
        view,
        [view, pending, then] {
            view->setProperty(pending, false);
            then(view);
        },
        Qt::QueuedConnection);
}

// Each row a reader has met of the view says its note column's button or its inline note came or went.
void announceNoteParts(CVOutlineView *view)
{
    // Copied: announcing makes the button's element, and a reader may ask for more rows meanwhile.
    const QList<QAccessible::Id> ids = rowElements().values();
    for (QAccessible::Id id : ids) {
        auto *element = static_cast<RowElement *>(QAccessible::accessibleInterface(id));
        if (element && element->view() == view)
            element->announceNoteParts();
    }
}

void selectionChanged(const platform::Notification &notification)
{
    if (!QAccessible::isActive())
        return;
    auto *view = static_cast<CVOutlineView *>(const_cast<void *>(notification.sender));
    QAccessibleEvent within(view, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&within);
    // Only the rows whose selection changed since the reader last heard: the
    // rows heard as selected that are not now, and the selected shown rows not
    // yet heard among those the reader has met (their elements). A row with no
    // element is nothing a reader holds: Select All in 100,000 rows sent
    // 100,000 events, and walked the whole selection on every change.
    QSet<CVOutlineRow *> &announced = announcedSelections()[view];
    std::vector<std::pair<CVOutlineRow *, bool>> changed;
    for (CVOutlineRow *row : std::as_const(announced))
        if (!view->isRowSelected(row))
            changed.emplace_back(row, false);
    for (auto it = rowElements().cbegin(); it != rowElements().cend(); ++it) {
        CVOutlineRow *row = it.key();
        if (row->outlineView() == view && !announced.contains(row) && view->isRowSelected(row) && isShown(row))
            changed.emplace_back(row, true);
    }
    for (const auto &[row, selected] : changed) {
        if (selected)
            announced.insert(row);
        else
            announced.remove(row);
        announceSelected(rowElement(view, row), selected);
    }
    announceNoteParts(view);
    // The row a keyboard move lands on gets the focus, so a reader says it.
    announceFocusRow(view);
}

} // namespace

namespace CVOutlineViewAccessible {

QString spokenText(const CVObjectValue &value)
{
    CVTextStorage *text = value.isRichText() ? value.textStorage() : nullptr;
    return ::spokenText(value, text ? text->string() : value.stringValue());
}

QString roleDescription(const QString &, const QString &)
{
    static bool logged = false;
    if (!logged) {
        logged = true;
        platform::log(QStringLiteral("Symbol %1 is not available").arg(QStringLiteral("_NSAccessibilityRoleDescription")));
    }
    return QString();
}

// A player over an outline reads as a part of the cell that shows it, found where it is drawn.
class PlayerElement : public QAccessibleWidget {
public:
    explicit PlayerElement(QWidget *player) : QAccessibleWidget(player, QAccessible::Grouping) {}
    QAccessibleInterface *parent() const override
    {
        QWidget *outline = widget()->parentWidget();
        while (outline && !qobject_cast<CVOutlineView *>(outline))
            outline = outline->parentWidget();
        const QPoint middle = widget()->mapToGlobal(widget()->rect().center());
        QAccessibleInterface *view = outline ? QAccessible::queryAccessibleInterface(outline) : nullptr;
        QAccessibleInterface *row = view ? view->childAt(middle.x(), middle.y()) : nullptr;
        QAccessibleInterface *cell = row ? row->childAt(middle.x(), middle.y()) : nullptr;
        if (cell && cell->indexOfChild(this) >= 0)
            return cell;
        return QAccessibleWidget::parent();
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    // Asked for as it is made, before it is placed over an outline: it finds its cell when asked.
    if (object && object->inherits("CVMoviePlayerView"))
        return new PlayerElement(static_cast<QWidget *>(object));
    if (auto *view = qobject_cast<CVOutlineView *>(object))
        return new ViewElement(view);
    if (auto *header = qobject_cast<CVHeaderView *>(object))
        return new HeaderElement(header);
    // The scroll view shows its widgets as they are: the header beside the rows
    // (a plain scroll area would offer the viewport and scroll bars only).
    if (auto *scroll = qobject_cast<CVScrollView *>(object))
        return new ScrollElement(scroll);
    return nullptr;
}

void installFactory()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
    static int observer;
    platform::NotificationCenter::defaultCenter().addObserver(&observer, CVOutlineViewSelectionDidChangeNotification, nullptr,
                                                             selectionChanged);
    // An undone or redone move puts rows back as the move did, with no command of the view's to say so.
    for (const QString &name : {platform::UndoManager::DidUndoChangeNotification, platform::UndoManager::DidRedoChangeNotification})
        platform::NotificationCenter::defaultCenter().addObserver(&observer, name, nullptr, [](const platform::Notification &) {
            if (!QAccessible::isActive())
                return;
            QSet<CVOutlineView *> views;
            for (auto it = rowElements().cbegin(); it != rowElements().cend(); ++it)
                if (CVOutlineView *view = it.key()->outlineView())
                    views.insert(view);
            for (CVOutlineView *view : std::as_const(views))
                rowsMoved(view);
        });
}

QString editorName(CVOutlineView *view, CVOutlineRow *row, CVTableColumn *column)
{
    if (!view || !row || !column)
        return QString();
    return column == view->noteTextColumn() ? noteNameOf(row) : column->title();
}

void noteButtonsChanged(CVOutlineView *view)
{
    if (rowElements().isEmpty() || !QAccessible::isActive() || !view)
        return;
    announceNoteParts(view);
}

void viewFocused(CVOutlineView *view)
{
    if (!QAccessible::isActive() || !view)
        return;
    // Qt says the view itself focused once this event is handled ("Outline tree"), so coming back from a
    // pop-up cell's menu, a dialog or the Find panel the reader heard no row: the row follows it.
    QMetaObject::invokeMethod(
        view,
        [view = QPointer<CVOutlineView>(view)] {
            if (view && QAccessible::isActive())
                announceFocusRow(view);
        },
        Qt::QueuedConnection);
}

void rowStylesShownChanged(CVOutlineView *view)
{
    if (!QAccessible::isActive() || !view)
        return;
    // The rows a reader has met read their chits in their description, or no longer.
    const QList<QAccessible::Id> ids = rowElements().values();
    for (QAccessible::Id id : ids) {
        auto *row = static_cast<RowElement *>(QAccessible::accessibleInterface(id));
        if (row && row->view() == view && row->isValid()) {
            row->takeDescriptionChange();
            QAccessibleEvent event(row, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
    if (CVHeaderView *header = view->headerView())
        if (auto *element = dynamic_cast<HeaderElement *>(QAccessible::queryAccessibleInterface(header)))
            element->shelfShownChanged();
}

void rowsMoved(CVOutlineView *view)
{
    if (!QAccessible::isActive() || !view)
        return;
    // Told once the operation's rows are in place: the data source may queue its changes.
    QMetaObject::invokeMethod(
        view,
        [view = QPointer<CVOutlineView>(view)] {
            if (!view || !QAccessible::isActive())
                return;
            // Indented or outdented, the row is made anew under its new parent: the
            // reader's focus went with the old one.
            CVOutlineRow *first = view->hasFocus() ? view->firstSelectedRow() : nullptr;
            if (first && !rowElements().contains(first))
                announceFocusRow(view);
            const QList<QAccessible::Id> ids = rowElements().values();
            for (QAccessible::Id id : ids) {
                auto *row = static_cast<RowElement *>(QAccessible::accessibleInterface(id));
                if (row && row->view() == view && row->isValid() && row->takeDescriptionChange()) {
                    QAccessibleEvent event(row, QAccessible::DescriptionChanged);
                    QAccessible::updateAccessibility(&event);
                }
            }
        },
        Qt::QueuedConnection);
}

void headerKeyColumnChanged(CVHeaderView *header)
{
    if (!QAccessible::isActive() || !header || !header->hasFocus() || header->isEditing())
        return;
    auto *element = dynamic_cast<HeaderElement *>(QAccessible::queryAccessibleInterface(header));
    CVOutlineView *view = header->outlineView();
    QAccessibleInterface *title = element && view && view->selectedColumn() ? element->titleElement(view->selectedColumn())
                                                                            : nullptr;
    if (!title)
        return;
    QAccessibleEvent focus(title, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void headerSortOrdersChanged(CVHeaderView *header)
{
    if (!QAccessible::isActive() || !header)
        return;
    if (auto *element = dynamic_cast<HeaderElement *>(QAccessible::queryAccessibleInterface(header)))
        element->sortOrdersChanged();
}

void rowWillBeDestroyed(CVOutlineRow *row)
{
    for (QHash<CVOutlineRow *, bool> &pending : pendingExpansions())
        pending.remove(row);
    if (rowElements().isEmpty())
        return;
    if (const auto it = rowElements().find(row); it != rowElements().end()) {
        const QAccessible::Id id = *it;
        rowElements().erase(it);
        QAccessible::deleteAccessibleInterface(id);
    }
    for (QSet<CVOutlineRow *> &announced : announcedSelections())
        announced.remove(row);
}

void columnsChanged(CVOutlineView *view)
{
    if (!QAccessible::isActive() || !view)
        return;
    // Once the operation is done: a column is added, then titled and selected, and several go at once.
    onceAfterOperation(view, "cvColumnsPending", [](CVOutlineView *changed) {
        if (!QAccessible::isActive())
            return;
        const QList<QAccessible::Id> ids = rowElements().values();
        for (QAccessible::Id id : ids) {
            auto *row = static_cast<RowElement *>(QAccessible::accessibleInterface(id));
            if (row && row->view() == changed && row->isValid())
                row->announceColumns();
        }
        if (CVHeaderView *header = changed->headerView())
            if (auto *element = dynamic_cast<HeaderElement *>(QAccessible::queryAccessibleInterface(header)))
                element->announceColumns();
        if (ViewElement::asked().contains(changed))
            if (auto *table = dynamic_cast<ViewElement *>(QAccessible::queryAccessibleInterface(changed)))
                table->announceColumnOrder();
    });
}

void rowChildrenWillChange(CVOutlineView *view)
{
    // A load of all rows under way tells them all after it.
    if (rowElements().isEmpty() || !view || pendingOrders().contains(view) || pendingReloads().contains(view)
        || !platform::childrenChangesHeard())
        return;
    // Taken before the operation's first change: a sort changes many parents' children, one after another.
    HeardOrder &order = pendingOrders()[view];
    for (auto it = rowElements().cbegin(); it != rowElements().cend(); ++it)
        if (it.key()->outlineView() == view && isShown(it.key()))
            order.rows.emplace_back(*it, it.key()->displayIndex());
    order.shown = QAccessible::queryAccessibleInterface(view)->childCount();
    onceAfterOperation(view, "cvRowOrderPending", announceReordered);
}

void rowsWillReload(CVOutlineView *view)
{
    if (rowElements().isEmpty() || !view || !view->rootRow() || pendingReloads().contains(view)
        || !QAccessible::isActive() || !platform::childrenChangesHeard())
        return;
    // A view whose rows no reader has met holds nothing it must let go of.
    if (std::none_of(rowElements().keyBegin(), rowElements().keyEnd(),
                     [view](CVOutlineRow *row) { return row->outlineView() == view; }))
        return;
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(view);
    std::vector<QAccessible::Id> &rows = pendingReloads()[view];
    // Each row is named as it leaves: the ones not met yet have an element made, which goes with its row.
    const int shown = tree->childCount();
    rows.reserve(size_t(std::max(shown, 0)));
    for (int i = 0; i < shown; ++i)
        rows.push_back(QAccessible::uniqueId(tree->child(i)));
    // What a sort or an expansion under way would have told is told by the load.
    pendingOrders().remove(view);
    pendingExpansions().remove(view);
    onceAfterOperation(view, "cvReloadPending", announceReloaded);
}

void rowNoteShownChanged(CVOutlineRow *row)
{
    CVOutlineView *view = row ? row->outlineView() : nullptr;
    if (rowElements().isEmpty() || !QAccessible::isActive() || !view)
        return;
    // Once per operation, after it: several rows' notes open together, and the row is mid-update here.
    onceAfterOperation(view, "cvNotePartsPending", [](CVOutlineView *shown) {
        if (QAccessible::isActive())
            announceNoteParts(shown);
    });
}

void rowValuesChanged(CVOutlineRow *row)
{
    if (rowElements().isEmpty() || !QAccessible::isActive())
        return;
    if (const auto it = rowElements().constFind(row); it != rowElements().constEnd())
        if (auto *element = static_cast<RowElement *>(QAccessible::accessibleInterface(*it)))
            element->announceChanges();
}

void cellEditEnded(CVOutlineRow *row, CVTableColumn *column)
{
    if (rowElements().isEmpty() || !QAccessible::isActive())
        return;
    if (const auto it = rowElements().constFind(row); it != rowElements().constEnd())
        if (auto *element = static_cast<RowElement *>(QAccessible::accessibleInterface(*it)))
            element->editEnded(column);
}

void rowExpansionChanged(CVOutlineRow *row)
{
    if (!QAccessible::isActive())
        return;
    CVOutlineView *view = row->outlineView();
    if (!view)
        return;
    if (const auto it = rowElements().constFind(row); it != rowElements().constEnd()) {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleInterface *element = QAccessible::accessibleInterface(*it);
        QAccessibleStateChangeEvent event(element, changed);
        QAccessible::updateAccessibility(&event);
        // Qt 6.4's bridge drops this change: the reader hears it from us (as a toolkit's row says it).
        platform::announceStateChange(element, QStringLiteral("collapsed"), !row->isExpanded());
        platform::announceStateChange(element, QStringLiteral("expanded"), row->isExpanded());
    }
    if (!platform::childrenChangesHeard())
        return;
    // Said once per operation, queued after it: Expand All changes the expansion of every parent.
    QHash<CVOutlineRow *, bool> &pending = pendingExpansions()[view];
    pending.insert(row, pending.value(row, !row->isExpanded()));
    onceAfterOperation(view, "cvShownRowsPending", announceShownRows);
}

} // namespace CVOutlineViewAccessible
