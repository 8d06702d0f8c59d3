#pragma once

#include "Model/CVSelection.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/RefCounted.h"
#include "Varn/Style/VSStyleListener.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class DraggingInfo;
class Timer;
enum class TextMovement;
} // namespace platform

class CVOutlineView;
class CVOutlineViewCellHost;
class CVTableColumn;
class CVTextStorage;
class CVTextView;
class QMenu;
class QMouseEvent;
class QPainter;
class VSStyle;
struct CVSortImageSet;

// The strip of column titles above the rows, in the scroll view's top
// margin. It holds no model state: titles, widths and sort orders come from
// the outline view's columns and data source. Coordinates are the outline
// view's x and the header's own y.
class CVHeaderView : public QWidget, public VSStyleListener {
    Q_OBJECT
public:
    static constexpr qsizetype NotFound = 0x7fffffff;

    explicit CVHeaderView(QWidget *parent = nullptr);
    ~CVHeaderView() override;
    CVOutlineView *outlineView() const { return m_outlineView; }
    void setOutlineView(CVOutlineView *view);
    double headerHeight() const { return m_height; }
    void setHeaderHeight(double height) { m_height = m_baseHeight = height; }
    // Keeps the height, follows the view's width.
    virtual void sizeToFit();
    // Rebuilds the document styles the shelf shows: the column titles'
    // style, then one per level below the root.
    virtual void reloadData();
    const QList<CVSelection> &styleSelections() const { return m_styleSelections; }
    // The shelf shows while the outline view shows row styles or a style drag is over it.
    bool _rowStylesVisible() const;
    // The rect of the shelf's chits in the outline column's title.
    QRectF configureStylesCell() const;
    // The scroll view offers mouse moves here first; true consumes them.
    // Resting on a chit of the shelf shows that style's name in a bubble.
    virtual bool scrollViewMouseMoved(QWidget *scrollView, QMouseEvent *event);
    virtual bool scrollViewMouseExited(QWidget *scrollView, QEvent *event);
    // The shelf's styles, each listened to: a change redraws what shows it.
    const std::vector<platform::Ref<VSStyle>> &shelfStyles() const { return m_shelfStyles; }
    void styleWillChangeInstigator(VSStyle *style, VSStyle *instigator) override;
    void styleDidChange(VSStyle *style, const VSStyleChange &change) override;

    // ---- Geometry
    // Between the widget's pixels and the header's points (the outline view's x).
    QPointF pointFromWidget(QPointF pixels) const;
    QPointF pointToWidget(QPointF point) const;
    QRectF headerBounds() const { return QRectF(0, 0, width(), m_height); }
    QRectF headerCellFrameForTableColumn(const CVTableColumn *column) const;
    QRectF cellFrameAtIndex(qsizetype index) const;
    QRectF titleFrameForColumn(qsizetype index) const;
    // The first column whose right edge is at or right of the point; NotFound past the last.
    qsizetype columnIndexAtPoint(QPointF point) const;
    // The column whose header spans the point's x, else the last one.
    CVTableColumn *tableColumnAtPoint(QPointF point) const;
    // The column (not the note) whose 4-point band around its right edge holds the point's x.
    qsizetype columnToResizeAtPoint(QPointF point) const;
    // Measures (painter null) or draws the column's sort indicators at the
    // right of rect; answers what is left for the title.
    QRectF processSortIndicators(const CVTableColumn *column, QPainter *painter, QRectF rect) const;

    // ---- State
    bool isMouseHovering() const { return m_mouseHovering; }
    void setMouseHovering(bool flag);
    virtual bool isDrawingToScreen() const;

    // Draws the part rect of the header (tests render through this).
    void drawRect(QPainter *painter, QRectF rect);

    // ---- Mouse and keys (CVHeaderViewEvents.cpp), in header coordinates.
    // A press on a title selects it (Ctrl adds or removes, Alt cycles the
    // sort order) unless the pointer moves on: then the title's right edge
    // resizes the column and the rest of it moves the column.
    enum DragType { DragNone = 0, DragResizing = 1, DragMoving = 2 };
    int dragType() const { return m_dragType; }
    qsizetype draggedColumnIndex() const { return m_draggedColumnIndex; }
    void mouseDown(const platform::Event &event);
    void mouseDragged(const platform::Event &event);
    void mouseUp(const platform::Event &event);
    void rightMouseDown(const platform::Event &event);
    // The column's menu from the data source; null beside all columns.
    QMenu *menuForEvent(const platform::Event &event);
    bool _resizeColumnAtIndex(qsizetype index);
    void _moveColumnAtIndex(qsizetype index);
    void _setDragCellOriginXScroll(double x, bool scroll);
    void _dragToMoveColumn(const platform::Event &event);
    void _dragToResizeColumn(const platform::Event &event);
    // While a moved or resized column's drag is past the visible columns, the
    // view scrolls on by itself, ten steps a second, towards the pointer.
    bool isAutoscrolling() const;
    static constexpr double AutoscrollInterval = 0.1;
    // The column before or after the selected one, wrapping; with none
    // selected the last or the first.
    void moveLeft();
    void moveRight();
    // Leaves the header for the first row's cell in the selected column.
    void moveDown();
    // Runs a context menu (tests answer for the user); empty restores QMenu::exec.
    using MenuRunner = std::function<void(QMenu *menu, QPoint globalPosition)>;
    static void setMenuRunner(MenuRunner runner);

    // ---- Title editing (CVHeaderViewEditing.cpp): the header's own rich
    // text editor over a column's title. Tab and Backtab go on to the next or
    // previous title; every ending, Escape too, stores what was typed.
    bool isEditing() const { return m_fieldEditor != nullptr; }
    CVTextView *fieldEditor() const { return m_fieldEditor; }
    CVTableColumn *editedColumn() const { return m_editedColumn.get(); }
    void editHeaderForTableColumn(CVTableColumn *column);
    // Ends a title edit by making the outline view first responder.
    void endEditing();
    void textDidEndEditing(platform::TextMovement movement);
    void _fieldEditorFrameDidChange();

    // ---- Style drops (CVHeaderViewDragging.cpp): a style or colour dragged
    // onto a column title styles that column (or the selected columns).
    static bool isStyleDrag(const platform::DraggingInfo &info);
    // The column under a point of the header (its own pixels) as a drop destination.
    CVSelection _updateDragDestination(QPointF pixels) const;
    unsigned draggingEntered(platform::DraggingInfo &info);
    unsigned draggingUpdated(platform::DraggingInfo &info);
    void draggingExited(platform::DraggingInfo *info);
    bool performDragOperation(platform::DraggingInfo &info);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The shelf of document styles (CVHeaderViewStyles.cpp).
    void _drawStylesShelf(QPainter *painter, QRectF rect);
    // A press on the shelf selects the chit under it; true when the press was the shelf's.
    bool _mouseDownInStyles(const platform::Event &event);
    void _stopListeningToStyles();
    // The name bubble over the chit under a point of the header's pixels;
    // false (and no bubble of ours) away from the chits.
    bool _updateShelfBubble(QPointF pixels);
    void _clearShelfBubble();
    class ShelfHost;
    CVOutlineViewCellHost *_shelfHost() const;
    // A drag event past the visible columns starts the autoscroll; one inside stops it.
    void _autoscrollForDrag(const platform::Event &event, QPointF pixels);
    void _stopAutoscroll();
    void _autoscrollStep();
    // Scrolls the outline view horizontally until x shows.
    void _scrollToShowX(double x);
    class TitleEditorDelegate;
    class DropAdapter;
    // Registers the style types for drops (none without an outline view).
    void _registerForDraggedTypes();
    // The title editor's place in the header's pixels.
    void _placeFieldEditor();
    void _finishTitleEdit(platform::TextMovement movement);

    const std::vector<platform::Ref<CVTableColumn>> &columns() const;
    QRectF processSortIndicator(const CVSortImageSet &set, QPainter *painter, QRectF rect, int order) const;

    CVOutlineView *m_outlineView = nullptr;
    double m_height = 20;
    bool m_mouseHovering = false;
    // A press waiting to become a click or a drag, and the drag it became.
    std::optional<platform::Event> m_pendingDown;
    QList<CVSelection> m_styleSelections;
    platform::Ref<CVTableColumn> m_draggedTableColumn;
    qsizetype m_draggedColumnIndex = NotFound;
    int m_dragType = DragNone;
    double m_dragOffset = 0;
    double m_dragCellOriginX = 0;
    // The title being edited: its editor (a child widget) and text.
    CVTextView *m_fieldEditor = nullptr;
    platform::Ref<CVTextStorage> m_fieldEditorTextStorage;
    platform::Ref<CVTableColumn> m_editedColumn;
    std::shared_ptr<TitleEditorDelegate> m_editorDelegate; // shared: complete only where made
    std::shared_ptr<DropAdapter> m_dropAdapter;
    double m_baseHeight = 20; // the height without an editor
    bool m_placingEditor = false;
    std::vector<platform::Ref<VSStyle>> m_shelfStyles;
    mutable std::shared_ptr<ShelfHost> m_shelfHost; // shared: complete only where made
    bool m_showingBubble = false;
    std::shared_ptr<platform::Timer> m_autoscrollTimer;
    QPointF m_autoscrollPixels; // the last drag's place in the header's pixels
    Qt::KeyboardModifiers m_autoscrollModifiers;
};
