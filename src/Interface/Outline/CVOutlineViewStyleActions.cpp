/*
 * Carries out the outline's style commands: alignment, font, colours, underline, outline, writing
 * direction, clearing styles, and copying or pasting font and ruler. The font, background,
 * underline, outline and writing direction commands share one path: styleGate asks validateAction,
 * queueNotifications has the data source start queuing, a VSStyle class method changes the
 * selected styles, and the undo action is named last. Paste follows the same order with a
 * pasteboard read in place of the VSStyle call, while copy leaves the styles and the undo name
 * alone.
 */
#include "Interface/Outline/CVOutlineView.h"

#include "Extensions/UndoManagerExtensions.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVRandomStyleFill.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVObjectValue.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/ColorPanel.h"
#include "Platform/AppKit/FontManager.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/PatternColor.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/AppKit/VAColorWell.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>
#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    // All undo names are looked up in this one context; a name without a translation comes back
    // unchanged.
    return QCoreApplication::translate("CVOutlineView", text);
}

// Keeps the order of the styles, so one that was moved to the front stays there for the VSStyle
// methods.
VSStyle::StyleList refs(const std::vector<VSStyle *> &styles)
{
    VSStyle::StyleList list;
    list.reserve(qsizetype(styles.size()));
    for (VSStyle *style : styles)
        list.append(platform::Ref<VSStyle>(style));
    return list;
}

// The action is the selector name with its trailing colon. A refusal is silent unless beeps is
// set, and the caller must return on false before changing anything.
bool styleGate(CVOutlineView *view, const char *action, bool beeps)
{
    if (view->validateAction(QString::fromLatin1(action)))
        return true;
    if (beeps)
        platform::beep();
    return false;
}

// Called after the gate and before the first change, so a refused command does not start a queue.
// Does nothing without a data source.
void queueNotifications(CVOutlineView *view)
{
    if (view->dataSource())
        view->dataSource()->outlineViewStartQueuingNotifications(view);
}

// The alignment codes are 0 left, 1 right, 2 centre and 3 justified; each caller must pair its
// code with the matching undo name.
void align(CVOutlineView *view, int alignment, const char *undoName)
{
    VSStyle::changeAlignmentValueAttributeMap(refs(view->effectiveSelectedStyles()), alignment, nullptr);
    ext::setActionName2(view->_dataSourceUndoManager(), tr(undoName));
}

// The result may hold a PatternColor instead of a plain colour, so callers pass it on as a
// QVariant and do not convert it.
QVariant colorOfPanel(const platform::ColorPanel *panel)
{
    if (panel->isPatternColor())
        return QVariant::fromValue(platform::PatternColor(panel->patternImage()));
    return panel->color();
}

// The colour a colour sender carries, the shared panel's or a well's: a
// pattern stays a pattern (its mean colour is only what a plain colour
// would show of it).
QVariant colorOfSender(QObject *sender)
{
    // A null or unrelated sender fails both casts and falls through to the shared panel.
    if (auto *panel = qobject_cast<platform::ColorPanel *>(sender))
        return colorOfPanel(panel);
    if (auto *well = qobject_cast<VAColorWell *>(sender))
        return well->colorValue();
    // Checks for existence first, so that looking up a colour does not bring up a panel that was
    // never made.
    if (platform::ColorPanel::sharedColorPanelExists())
        return colorOfPanel(platform::ColorPanel::sharedColorPanel());
    // The last resort is a QVariant that holds an invalid QColor, which is not the same as an
    // empty QVariant.
    return QVariant::fromValue(QColor());
}

// Clears the local styles inside a rich-text value.
void deleteLocalStylesOfValue(const CVObjectValue &value, VSStyleContext *context)
{
    // Values that are not rich text and empty storages are left alone, so callers may pass any
    // column's value.
    CVTextStorage *storage = value.isRichText() ? value.textStorage() : nullptr;
    if (!storage || storage->length() == 0)
        return;
    platform::Ref<VSStyle> plain = platform::make<VSStyle>(context, VSStyle::StyleList{});
    storage->beginEditing();
    // One style built from an empty style list replaces whatever styles the text had, from 0 to
    // its full length, inside a single editing bracket.
    storage->setStyleRange(plain.get(), platform::Range(0, storage->length()));
    storage->endEditing();
}

} // namespace

// Moves the style of the first effective selection to the front and leaves the rest in order: A,
// B, C with C first becomes C, A, B. A style that is not already in the list is not added.
std::vector<VSStyle *> CVOutlineView::_effectiveSelectedStylesWithFirstInFirstPosition() const
{
    std::vector<VSStyle *> styles = effectiveSelectedStyles();
    const CVSelection first = firstEffectiveSelection();
    VSStyle *style = (first.item() || first.column()) ? styleForSelection(first) : nullptr;
    const auto it = std::find(styles.begin(), styles.end(), style);
    if (style && it != styles.end()) {
        styles.erase(it);
        styles.insert(styles.begin(), style);
    }
    return styles;
}

void CVOutlineView::alignLeft(QObject *)
{
    align(this, 0, "Align Left");
}

void CVOutlineView::alignRight(QObject *)
{
    align(this, 1, "Align Right");
}

void CVOutlineView::alignCenter(QObject *)
{
    align(this, 2, "Center");
}

void CVOutlineView::alignJustified(QObject *)
{
    align(this, 3, "Justify");
}

void CVOutlineView::changeFont(QObject *)
{
    if (!styleGate(this, "changeFont:", false))
        return;
    queueNotifications(this);
    platform::FontManager *manager = platform::FontManager::sharedFontManager();
    // The function is applied to each style's own font, so styles with different fonts are
    // converted one by one and not all set to the same font.
    VSStyle::changeFontAttributeMap(refs(effectiveSelectedStyles()),
                                    [manager](const QFont &font) { return manager->convertFont(font); }, nullptr);
    ext::setActionName2(_dataSourceUndoManager(), tr("Font Change"));
}

void CVOutlineView::changeColor(QObject *sender)
{
    // A colour well that is taking the panel's colours owns this change.
    if (VAColorWell::hasActiveColorWell() || !styleGate(this, "changeColor:", false))
        return;
    // The sender's colour may be a pattern, so it goes on as the QVariant it came in.
    _setFontFillColorStyles(colorOfSender(sender), effectiveSelectedStyles());
    ext::setActionName2(_dataSourceUndoManager(), tr("Set Color"));
}

void CVOutlineView::changeDocumentBackgroundColor(QObject *sender)
{
    if (!styleGate(this, "changeDocumentBackgroundColor:", false))
        return;
    queueNotifications(this);
    VSStyle::setValueForAttributeStyles(colorOfSender(sender), VSBackgroundColorStyleAttribute,
                                        refs(effectiveSelectedStyles()));
    ext::setActionName2(_dataSourceUndoManager(), tr("Set Background Color"));
}

void CVOutlineView::underline(QObject *)
{
    if (!styleGate(this, "underline:", true))
        return;
    queueNotifications(this);
    // The reordered list puts the first selected style in front; outline and
    // toggleBaseWritingDirection pass theirs the same way.
    VSStyle::underlineAttributeMap(refs(_effectiveSelectedStylesWithFirstInFirstPosition()), nullptr);
    ext::setActionName2(_dataSourceUndoManager(), tr("Underline"));
}

void CVOutlineView::outline(QObject *)
{
    if (!styleGate(this, "outline:", true))
        return;
    queueNotifications(this);
    VSStyle::outlineAttributeMap(refs(_effectiveSelectedStylesWithFirstInFirstPosition()), nullptr);
    ext::setActionName2(_dataSourceUndoManager(), tr("Outline"));
}

void CVOutlineView::toggleBaseWritingDirection(QObject *)
{
    if (!styleGate(this, "toggleBaseWritingDirection:", true))
        return;
    queueNotifications(this);
    VSStyle::toggleBaseWritingDirectionAttributeMap(refs(_effectiveSelectedStylesWithFirstInFirstPosition()), nullptr);
    ext::setActionName2(_dataSourceUndoManager(), tr("Set Writing Direction"));
}

void CVOutlineView::deleteLocalStyles(QObject *)
{
    CVRandomStyleFill::install();
    // With rows selected, both the rows' own styles and the styles inside their rich text are
    // cleared. Otherwise, or without a data source, only the local values of the effective
    // selected styles are removed.
    if (selectedRowCount() > 0 && m_dataSource) {
        queueNotifications(this);
        VSStyleContext *context = m_dataSource->styleContextForOutlineView(this);
        const std::vector<CVOutlineRow *> rows = sortedSelectedRows();
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            Item *item = (*it)->item();
            // Holds the item for the whole pass while its styles and texts are being changed.
            platform::Ref<Item> keep(item);
            // The depth is cast to int before 1 is subtracted, so a depth of 0 starts at -1 and
            // skips the loop instead of wrapping around. A depth of 3 visits 2, 1 and 0, and a
            // level without a style is passed over.
            for (int depth = int(m_dataSource->outlineViewStyleDepthForItem(this, item)) - 1; depth >= 0; --depth)
                if (VSStyle *style = m_dataSource->outlineViewStyleForItemDepth(this, item, unsigned(depth)))
                    style->removeLocalValues();
            for (auto column = m_tableColumns.crbegin(); column != m_tableColumns.crend(); ++column) {
                // The note column is handled after the loop, so it is skipped here and not cleared
                // twice.
                if (column->get() == m_noteTextColumn.get())
                    continue;
                deleteLocalStylesOfValue(
                    m_dataSource->outlineViewObjectValueForColumnByItemCreate(this, (*column)->identifier(), item, false),
                    context);
            }
            // Taken from its own member, so the note text is cleared even when its column is not
            // among m_tableColumns.
            if (m_noteTextColumn)
                deleteLocalStylesOfValue(m_dataSource->outlineViewObjectValueForColumnByItemCreate(
                                             this, m_noteTextColumn->identifier(), item, false),
                                         context);
        }
    } else {
        const std::vector<VSStyle *> styles = effectiveSelectedStyles();
        for (auto it = styles.crbegin(); it != styles.crend(); ++it)
            (*it)->removeLocalValues();
    }
    ext::setActionName2(_dataSourceUndoManager(), tr("Clear Local Styles"));
}

// Works on selectedStyles(), not the effective ones, and returns before queuing or naming an undo
// when there are none. The style objects stay: their local values are removed, and then they are
// deselected.
void CVOutlineView::_deleteSelectedStyles()
{
    const std::vector<VSStyle *> styles = selectedStyles();
    if (styles.empty())
        return;
    CVRandomStyleFill::install();
    queueNotifications(this);
    // The list is a copy taken at the start, so clearing the selection afterwards cannot disturb
    // the loop.
    for (auto it = styles.crbegin(); it != styles.crend(); ++it)
        (*it)->removeLocalValues();
    _deselectAllStyles();
    _selectionDidChange();
    ext::setActionName2(_dataSourceUndoManager(), tr("Delete Style"));
}

void CVOutlineView::copyFont(QObject *)
{
    platform::Pasteboard *board = platform::Pasteboard::pasteboardWithName(platform::FontPboard);
    if (!styleGate(this, "copyFont:", true))
        return;
    // A missing pasteboard and a failed write both end in a beep. The styles do not change, so no
    // undo name is set.
    if (!board || !writeActionObjectsToPasteboard(board))
        platform::beep();
}

void CVOutlineView::copyRuler(QObject *)
{
    platform::Pasteboard *board = platform::Pasteboard::pasteboardWithName(platform::RulerPboard);
    if (!styleGate(this, "copyRuler:", true))
        return;
    if (!board || !writeActionObjectsToPasteboard(board))
        platform::beep();
}

void CVOutlineView::pasteFont(QObject *)
{
    if (!styleGate(this, "pasteFont:", true))
        return;
    platform::Pasteboard *board = platform::Pasteboard::pasteboardWithName(platform::FontPboard);
    queueNotifications(this);
    // Queuing starts before the read because the read itself applies the pasted styles. On failure
    // the method returns early, leaving the undo name untouched.
    if (!board || !readSelectionFromPasteboard(board)) {
        platform::beep();
        return;
    }
    ext::setActionName2(_dataSourceUndoManager(), tr("Paste Font"));
}

void CVOutlineView::pasteRuler(QObject *)
{
    if (!styleGate(this, "pasteRuler:", true))
        return;
    // Apart from the action and undo names, only the board differs from pasteFont;
    // readSelectionFromPasteboard gets nothing else to tell a ruler from a font.
    platform::Pasteboard *board = platform::Pasteboard::pasteboardWithName(platform::RulerPboard);
    queueNotifications(this);
    if (!board || !readSelectionFromPasteboard(board)) {
        platform::beep();
        return;
    }
    ext::setActionName2(_dataSourceUndoManager(), tr("Paste Ruler"));
}
