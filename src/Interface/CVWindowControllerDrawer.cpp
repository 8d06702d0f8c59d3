/*
 * Links the window to its sections drawer and the style palette inside it, and carries out the
 * commands of the ruler's styles pull-down. _sectionsDrawerWindowDidLoad creates the drawer and
 * starts observing the palette; until then, the methods that forward to the drawer do nothing,
 * because sectionsDrawerController returns null. Styles pass both ways: setPaletteSelectedStyles
 * sends them to the palette, and the palette's notification leads back to the outline view's
 * selection. In the pull-down each item's data holds its command, and _measureViewChangeStyle
 * tells the commands apart by the type of that data.
 */
#include "Interface/CVWindowController.h"

#include "Interface/CVSectionsDrawerController.h"
#include "Interface/CVStylePaletteController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Platform/AppKit/Beep.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/StyleView/VSStyledTextView.h"

#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMainWindow>

// The guard decides whether the drawer can still be used, and the plain pointer is handed out only
// while the guard is set. Go through this method rather than reading m_sectionsDrawer, and check
// the result for null.
CVSectionsDrawerController *CVWindowController::sectionsDrawerController() const
{
    return m_sectionsDrawerGuard ? m_sectionsDrawer : nullptr;
}

void CVWindowController::_sectionsDrawerWindowDidLoad()
{
    QMainWindow *w = window();
    m_sectionsDrawer = new CVSectionsDrawerController(w);
    m_sectionsDrawerGuard = m_sectionsDrawer;
    m_sectionsDrawer->setWindowController(this);
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // An observer from an earlier load is removed first. Otherwise its token would be overwritten
    // below, and it could no longer be removed through this member.
    if (m_stylePaletteToken)
        center.removeObserver(m_stylePaletteToken);
    // The observed object is matched as an untyped pointer, so the controller is first cast to
    // VSStylePaletteController. A base class can lie at another address than the whole object, and
    // a pointer taken without that cast might then not match the sender.
    m_stylePaletteToken = center.addObserver(
        this, VSStylePaletteSelectionDidChangeNotification,
        static_cast<const void *>(static_cast<VSStylePaletteController *>(m_sectionsDrawer->stylePaletteController())),
        [this](const platform::Notification &) { _stylePaletteChangedSelection(); });
}

void CVWindowController::_sectionsDrawerOutlineDidChange()
{
    // The drawer's own view state follows the window's (drawerRestoreEditorState).
    drawerSetOutline(outline());
}

// The drawer lets go of the outline before the change and gets the new one from
// _sectionsDrawerOutlineDidChange, so it holds none in between.
void CVWindowController::_sectionsDrawerOutlineWillChange()
{
    drawerSetOutline(nullptr);
}

void CVWindowController::drawerSetOutline(CVOutline *o)
{
    if (CVSectionsDrawerController *drawer = sectionsDrawerController())
        drawer->setOutline(o);
}

void CVWindowController::drawerDocumentWillSave()
{
    if (CVSectionsDrawerController *drawer = sectionsDrawerController())
        drawer->documentWillSave();
}

void CVWindowController::drawerRestoreEditorState()
{
    if (CVSectionsDrawerController *drawer = sectionsDrawerController())
        drawer->restoreEditorState();
}

bool CVWindowController::drawerContainsView(QWidget *view) const
{
    CVSectionsDrawerController *drawer = sectionsDrawerController();
    return drawer && view && drawer->viewContainedByDrawer(view);
}

void CVWindowController::setPaletteSelectedStyles(const std::vector<VSStyle *> &styles)
{
    CVSectionsDrawerController *drawer = sectionsDrawerController();
    if (!drawer || !drawer->stylePaletteController())
        return;
    // The palette lists named styles; any other style selects nothing there.
    QList<VSNamedStyle *> named;
    for (VSStyle *style : styles)
        if (auto *each = dynamic_cast<VSNamedStyle *>(style))
            named.append(each);
    // This is called even when no named style was found, so that the empty list replaces whatever
    // was selected in the palette.
    drawer->stylePaletteController()->setSelectedStyles(named);
}

// Translates the model's item and column into the view's row and table column. If the view has no
// counterpart for one of them, for example because the column was left out when the view was
// configured, no editing starts.
void CVWindowController::editItemColumnAndSelectRange(CVItem *item, CVColumn *column, platform::Range range)
{
    if (!m_outlineView || !item || !column)
        return;
    CVTableColumn *tableColumn = m_outlineView->tableColumnWithIdentifier(column);
    CVOutlineRow *row = m_outlineView->rowForItem(item);
    if (row && tableColumn)
        startEditingRowColumnRange(row, tableColumn, range);
}

void CVWindowController::_sectionsDrawerItemDidChange(CVItem *item)
{
    if (CVSectionsDrawerController *drawer = sectionsDrawerController())
        drawer->itemDidChange(item);
}

void CVWindowController::_sectionsDrawerChildrenDidChange(CVItem *item)
{
    if (CVSectionsDrawerController *drawer = sectionsDrawerController())
        drawer->childrenDidChange(item);
}

void CVWindowController::toggleSectionsVisibility(QObject *sender)
{
    if (CVSectionsDrawerController *drawer = sectionsDrawerController())
        drawer->toggleSections(sender);
}

void CVWindowController::toggleBatchFind(QObject *sender)
{
    if (CVSectionsDrawerController *drawer = sectionsDrawerController())
        drawer->toggleBatchFind(sender);
}

// Notifications are ignored while changingStylePaletteSelection is set, which keeps a palette
// change made under that flag from altering the outline's selection in turn.
void CVWindowController::_stylePaletteChangedSelection()
{
    CVSectionsDrawerController *drawer = sectionsDrawerController();
    if (!drawer || !m_outlineView || m_flags.changingStylePaletteSelection)
        return;
    // A list of pointers to a derived class does not convert to a list of base pointers, so the
    // styles are copied one by one.
    QList<VSStyle *> styles;
    for (VSNamedStyle *style : drawer->stylePaletteController()->selectedStyles())
        styles.append(style);
    _stylePaletteChangedSelectionWithStyles(styles);
}

// Works in two passes. The first finds the owner of each style and gives up, with the selection
// untouched, on a named style, an unknown owner or a mix of kinds; a row style together with a
// column style therefore changes nothing. Only then does the second pass replace the selection.
void CVWindowController::_stylePaletteChangedSelectionWithStyles(const QList<VSStyle *> &styles)
{
    if (styles.isEmpty() || !m_outlineView)
        return;
    // What each style belongs to: a row (at a depth), a column, or nothing.
    enum Kind { RowStyle, ColumnStyle, BaseStyle };
    struct Owner {
        Kind kind;
        CVItem *row = nullptr;
        CVColumn *column = nullptr;
        qsizetype depth = 0;
    };
    QList<Owner> owners;
    CVOutline *o = outline();
    for (VSStyle *style : styles) {
        if (dynamic_cast<VSNamedStyle *>(style))
            return; // named styles select nothing in the outline
        if (auto *row = dynamic_cast<CVItem *>(style->owner())) {
            // The depth is kept beside the row because the view selects a style by item and depth
            // together.
            owners.append({RowStyle, row, nullptr, row->depthForStyle(style)});
        } else if (auto *column = dynamic_cast<CVColumn *>(style->owner())) {
            owners.append({ColumnStyle, nullptr, column, 0});
        } else if (o && style == static_cast<VSStyle *>(o->baseStyle())) {
            owners.append(Owner{BaseStyle, nullptr, nullptr, 0});
        } else {
            return;
        }
    }
    for (const Owner &owner : owners)
        if (owner.kind != owners.first().kind)
            return;
    // Editing ends before the selection is cleared, so that no edit is left open on a row that is
    // no longer selected.
    m_outlineView->endEditing();
    m_outlineView->deselectAll();
    // Row styles are shown only when rows own the styles. For the base style the loop below
    // selects nothing, so the outline ends up with no selection.
    m_outlineView->setShouldShowRowStyles(owners.first().kind == RowStyle);
    // Each call extends the selection, so the styles add up; this relies on deselectAll having
    // emptied it first.
    for (qsizetype i = owners.size() - 1; i >= 0; --i) {
        const Owner &owner = owners.at(i);
        if (owner.kind == RowStyle) {
            m_outlineView->selectStyleForItemDepthExtendSelection(owner.row, int(owner.depth), true);
        } else if (owner.kind == ColumnStyle) {
            // A column that the view does not show has no table column and is passed over.
            if (CVTableColumn *column = m_outlineView->tableColumnWithIdentifier(owner.column))
                m_outlineView->selectColumnExtendSelection(column, true);
        }
    }
}

// Beeps and stops unless the outline or the drawer has the focus, a style is selected and the
// outline's styles may be changed. The palette controller does the actual naming.
void CVWindowController::makeNamedStyleFromSelectedStyle()
{
    CVSectionsDrawerController *drawer = sectionsDrawerController();
    VSStyle *style = nullptr;
    QList<platform::Ref<VSStyle>> selected;
    QWidget *focus = QApplication::focusWidget();
    // From the drawer it is the document's selection that gets the name.
    const bool outlineFocused =
        focus && (focus == m_outlineView || focus == m_outlineScrollView || drawerContainsView(focus));
    // The style stays null unless there is an outline view. The null test on it further down
    // therefore also covers the use of m_outlineView in the same condition, and has to stay ahead
    // of it.
    if (m_outlineView && outlineFocused && m_outlineView->hasEffectiveStyleSelection()) {
        // The first selection supplies the style to be named, while the list holds references to
        // all the selected ones, keeping them alive during the call.
        style = m_outlineView->styleForSelection(m_outlineView->firstEffectiveSelection());
        for (VSStyle *each : m_outlineView->effectiveSelectedStyles())
            selected.append(platform::Ref<VSStyle>(each));
    }
    // Naming a read-only outline's style would restyle its rows.
    if (!style || !drawer || !m_outlineView->canChangeOutlineStyle()) {
        platform::beep();
        return;
    }
    drawer->stylePaletteController()->makeNamedStyleFromStyleSelectedStylesWindow(style, selected, window());
}

// The ruler's styles pull-down ---------------------------------------------------------

QList<VSStyle *> CVWindowController::firstResponderEffectiveSelectedStyles() const
{
    // The list stays empty when the focus is elsewhere, the drawer included, so the pull-down then
    // has no styles to change. This is narrower than the test in makeNamedStyleFromSelectedStyle.
    QList<VSStyle *> styles;
    QWidget *focus = QApplication::focusWidget();
    // The scroll view takes the focus for the outline view it shows.
    if (m_outlineView && focus && (focus == m_outlineView || focus == m_outlineScrollView)) {
        for (VSStyle *style : m_outlineView->effectiveSelectedStyles())
            styles.append(style);
    }
    return styles;
}

void CVWindowController::_measureViewPopulateStylesPullDown(QMenu *menu)
{
    menu->clear();
    auto effect = [menu](const char *title, unsigned bits) {
        QAction *item = menu->addAction(QCoreApplication::translate("CVWindowController", title));
        // The value has to be stored as unsigned: _measureViewChangeStyle accepts effect bits only
        // as UInt, and an int would be ignored without notice.
        item->setData(QVariant::fromValue(bits));
    };
    QAction *title = menu->addAction(QCoreApplication::translate("CVWindowController", "Styles"));
    title->setEnabled(false);
    // The numbers are bit masks tested by applyEffectBitsToStyles. Each effect has one bit, and 0
    // has none, which takes them all away.
    effect("Default", 0);
    effect("Bold", 1);
    effect("Italic", 2);
    effect("Underline", 4);
    effect("Strikethrough", 8);
    // The platform here always draws outlines and shadows.
    effect("Outlined", 16);
    effect("Shadowed", 32);
    CVOutline *o = outline();
    VSNamedStyleList *list = o && o->styleContext() ? o->styleContext()->namedStyleList() : nullptr;
    if (list && list->count() > 0) {
        menu->addSeparator();
        for (const auto &named : list->namedStyles()) {
            QAction *item = menu->addAction(QIcon(QPixmap::fromImage(named->chitWithSize(VSStyle::bestMultipleChitSize()))),
                                            named->name());
            // The item holds a plain pointer that does not keep the style alive, so it must be
            // looked up in the list again before use.
            item->setData(QVariant::fromValue(static_cast<void *>(named.get())));
        }
    }
    menu->addSeparator();
    QAction *make = menu->addAction(QCoreApplication::translate("CVWindowController", "Make Named Style..."));
    // A string marks a command instead of a style, and _measureViewChangeStyle compares it
    // literally, so both places must use the same text.
    make->setData(QStringLiteral("makeNamedStyleFromSelectedStyle:"));
}

// Sets the effects whose bits are given and passes an empty value for the others, so the bits
// describe the full result and not an addition. Choosing Italic on bold text sends 2: the test for
// bit 1 fails and the weight is emptied, while the test for bit 2 sets italic. Several bits can be
// combined, such as 5 for bold and underline. Without a context the target's own is used.
void CVWindowController::applyEffectBitsToStyles(unsigned bits, const QList<VSStyle *> &styles, VSStyleContext *context)
{
    for (VSStyle *target : styles) {
        auto style = platform::make<VSStyle>(context ? context : target->context());
        // The effects are worked out on a copy that starts with the target's values, so other
        // attributes are kept. The target itself is then changed by a single setStyle rather than
        // once for each attribute.
        style->setStyle(target);
        auto set = [&](unsigned bit, const QVariant &value, const VSStyleAttribute *attribute) {
            style->setValueForAttribute((bits & bit) ? value : QVariant(), attribute);
        };
        set(1, 9.0, VSFontWeightStyleAttribute);
        set(2, true, VSFontItalicStyleAttribute);
        set(4, QStringLiteral("single"), VSUnderlineStyleStyleAttribute);
        set(8, QStringLiteral("single"), VSStrikethroughStyleStyleAttribute);
        set(16, QColor(Qt::transparent), VSFontFillColorStyleAttribute);
        set(16, QColor(Qt::black), VSFontStrokeColorStyleAttribute);
        set(16, 3.0, VSFontStrokeWidthStyleAttribute);
        set(32, QPointF(2.0, 2.0), VSShadowVectorStyleAttribute);
        set(32, 2.0, VSShadowBlurRadiusStyleAttribute);
        set(32, QColor(Qt::gray), VSShadowColorStyleAttribute);
        target->setStyle(style.get());
    }
}

void CVWindowController::_measureViewChangeStyle(QAction *item)
{
    if (!item)
        return;
    const QVariant data = item->data();
    // Strings are handled before the check for a read-only outline, because
    // makeNamedStyleFromSelectedStyle makes that check and beeps itself. Any other string does
    // nothing.
    if (data.typeId() == QMetaType::QString) {
        if (data.toString() == QLatin1String("makeNamedStyleFromSelectedStyle:"))
            makeNamedStyleFromSelectedStyle();
        return;
    }
    const QList<VSStyle *> targets = firstResponderEffectiveSelectedStyles();
    // The beep needs at least one target; with none selected, the code goes on with an empty list.
    if (!targets.isEmpty() && m_outlineView && !m_outlineView->canChangeOutlineStyle()) {
        platform::beep();
        return;
    }
    if (data.typeId() == QMetaType::VoidStar) {
        // This is only a cast. The pointer must not be used as a style until the lookup below has
        // found it in the current list.
        auto *named = static_cast<VSNamedStyle *>(data.value<void *>());
        CVOutline *o = outline();
        VSNamedStyleList *list = o && o->styleContext() ? o->styleContext()->namedStyleList() : nullptr;
        if (!list || list->indexOfNamedStyle(named) < 0)
            return; // a style that left the list while the menu was open
        VSStyle::StyleList styles;
        for (VSStyle *style : targets)
            styles.append(platform::Ref<VSStyle>(style));
        VSStyle::applyNamedStyleToStyles(named, styles);
        return;
    }
    if (data.typeId() == QMetaType::UInt) {
        CVOutline *o = outline();
        // Default arrives here as well, with the value 0.
        applyEffectBitsToStyles(data.toUInt(), targets, o ? o->styleContext() : nullptr);
    }
}

// The drawer is told which view the drag concerns, but the dragging info is not passed on; the
// same holds for the exited and performed calls.
void CVWindowController::outlineViewDraggingEntered(CVOutlineView *view, platform::DraggingInfo *)
{
    if (CVSectionsDrawerController *drawer = sectionsDrawerController())
        drawer->outlineViewDraggingEntered(view);
}

void CVWindowController::outlineViewDraggingExited(CVOutlineView *view, platform::DraggingInfo *)
{
    if (CVSectionsDrawerController *drawer = sectionsDrawerController())
        drawer->outlineViewDraggingExited(view);
}

void CVWindowController::outlineViewDraggingPerformed(CVOutlineView *view, platform::DraggingInfo *)
{
    if (CVSectionsDrawerController *drawer = sectionsDrawerController())
        drawer->outlineViewDraggingPerformed(view);
}
