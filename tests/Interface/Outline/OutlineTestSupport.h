/*
 * Builds small outlines in memory, so tests can drive a real outline view without a document.
 * FakeOutline ties the parts together: a layout string becomes a tree of nodes, FakeTreeSource
 * answers the view's questions from that tree, and one column of FixedCell gives rows known
 * heights. The view records what it is asked to redraw, and the source and cells count calls,
 * copies and live objects. Tests change nodes or settings directly, let the view load again, and
 * read those records.
 */
#pragma once

#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVRowHeightMap.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVOutline.h"
#include "support/TestOutlineDataSource.h"

#include <QHash>
#include <QString>

#include <stdexcept>
#include <vector>

// A cell of fixed size: its height is set by the test, or read from its value
// ("h=NN" in the text) so rows can differ.
class FixedCell : public CVOutlineViewCellProtocol {
public:
    // Both constructors add to the live count and the destructor takes one off, so a count that
    // does not return to its earlier value shows a cell still held somewhere.
    explicit FixedCell(double height = 14) : m_height(height) { ++alive; }
    FixedCell(const FixedCell &other) : CVOutlineViewCellProtocol(other), fixedSize(other.fixedSize), m_height(other.m_height)
    {
        ++alive;
        ++copies;
    }
    ~FixedCell() override { --alive; }
    platform::Ref<platform::Cell> copy() const override { return platform::Ref<platform::Cell>::adopt(new FixedCell(*this)); }
    // Width and position are ignored, so the height does not vary with the column's width. For the
    // text "Row h=30 tall", the part after "h=" is "30 tall", its first word is "30", and the
    // height is 30. Without "h=" the height given at construction is used.
    double heightForWidthYPositionInOutlineView(double, double, CVOutlineViewCellHost *) override
    {
        const QString text = representedValue().stringValue();
        const qsizetype at = text.indexOf(QStringLiteral("h="));
        if (at >= 0)
            return text.mid(at + 2).section(QLatin1Char(' '), 0, 0).toDouble();
        return m_height;
    }
    double heightWhenEmpty() override { return m_height; }
    bool requireFirstLineCenterlineAlignment() const override { return fixedSize; }
    QSizeF cellSizeForBounds(QRectF bounds) const override { return fixedSize ? QSizeF(12, 12) : bounds.size(); }
    // Switches two answers at once: the cell asks for alignment on the first line's centre, and
    // reports 12 by 12 instead of filling its bounds.
    bool fixedSize = false;
    // Shared by all cells and not reset here, so a test should compare with a value it read or set
    // beforehand.
    static inline int alive = 0;
    static inline int copies = 0;

private:
    double m_height;
};

// Remembers every area the view asked to redraw, in points.
class RecordingOutlineView : public CVOutlineView {
public:
    using CVOutlineView::CVOutlineView;
    // Lets commands travel past the view to a recording responder.
    bool passCommandsOn = false;
    // With the flag set, the view denies every action, including those it would otherwise handle.
    bool respondsToAction(const QString &action) const override
    {
        return !passCommandsOn && CVOutlineView::respondsToAction(action);
    }
    void setNeedsDisplayInRect(const QRectF &rect) override
    {
        redisplayed.push_back(rect);
        CVOutlineView::setNeedsDisplayInRect(rect);
    }
    // Matches y and height exactly, with no tolerance, and ignores x and width.
    bool redisplayedExactly(double y, double height) const
    {
        for (const QRectF &r : redisplayed)
            if (r.y() == y && r.height() == height)
                return true;
        return false;
    }
    // Grows until the test clears it; clear it just before the step under test, or areas from the
    // set-up will match too.
    std::vector<QRectF> redisplayed;
};

// A tree of plain counted nodes behind the real data source's other answers:
// tests rearrange children, make equal-but-distinct items and make it throw.
class FakeTreeSource : public TestOutlineDataSource {
public:
    // Children are owned by their parent through Ref, while the way back is a plain pointer, so
    // there is no ownership cycle. A test that moves a node must change both the children list and
    // the parent pointer.
    struct Node : platform::RefCounted {
        explicit Node(QString n) : name(std::move(n)) {}
        QString name;
        std::vector<platform::Ref<Node>> children;
        bool expanded = true;
        Node *parent = nullptr;
    };
    using TestOutlineDataSource::TestOutlineDataSource;
    platform::Ref<Node> root = platform::make<Node>(QStringLiteral("root"));
    // The source throws when child throwAtIndex of throwUnder is asked for; both have to match.
    int throwAtIndex = -1;
    Node *throwUnder = nullptr;

    // "A(B C) D": names, children in parentheses.
    QHash<QString, Node *> build(const QString &layout)
    {
        // For "A(B C) D": "(" ends A and makes it the parent, the space ends B, ")" ends C and
        // goes back to the root, and the end of the string closes D, which lands beside A. A "("
        // has to follow a name, and parentheses must balance. If a name occurs twice, both nodes
        // are in the tree but the hash gives the later one.
        QHash<QString, Node *> nodes;
        std::vector<Node *> stack{root.get()};
        Node *last = nullptr;
        QString name;
        auto flush = [&] {
            // Separators can follow each other, as ") " does, so an empty name adds nothing.
            if (name.isEmpty())
                return;
            auto node = platform::make<Node>(name);
            node->parent = stack.back();
            // The children list takes its own reference, which keeps the node alive after this
            // local one goes; the hash holds only plain pointers.
            stack.back()->children.push_back(node);
            nodes.insert(name, node.get());
            last = node.get();
            name.clear();
        };
        for (QChar c : layout) {
            if (c == QLatin1Char('(')) {
                flush();
                stack.push_back(last);
            } else if (c == QLatin1Char(')')) {
                flush();
                stack.pop_back();
            } else if (c == QLatin1Char(' ')) {
                flush();
            } else {
                name.append(c);
            }
        }
        // The last name may have no separator after it.
        flush();
        return nodes;
    }
    // An unchecked cast: only items that this source handed out may come in.
    static Node *node(Item *item) { return static_cast<Node *>(item); }

    Item *rootItemForOutlineView(CVOutlineView *) override { return root.get(); }
    int outlineViewNumberOfChildrenOfItem(CVOutlineView *, Item *item) override
    {
        ++numberOfChildrenCalls;
        return item ? int(node(item)->children.size()) : 0;
    }
    Item *outlineViewChildOfItemAtIndex(CVOutlineView *, Item *item, int index) override
    {
        ++childCalls;
        // Tested before the range check, so the throw also works for an index past the last child.
        // The call has been counted by then.
        if (node(item) == throwUnder && index == throwAtIndex)
            throw std::runtime_error("broken data source");
        auto &children = node(item)->children;
        // An index out of range gives null instead of failing.
        return index >= 0 && size_t(index) < children.size() ? children[size_t(index)].get() : nullptr;
    }
    bool outlineViewItemCanHaveExpansion(CVOutlineView *, Item *item, bool) override
    {
        return item && !node(item)->children.empty();
    }
    bool outlineViewIsItemExpanded(CVOutlineView *, Item *item) override { return !item || node(item)->expanded; }
    bool outlineViewIsNoteExpanded(CVOutlineView *, Item *) override { return false; }
    // Climbs from the item to the root, putting each node in front: C in "A(B C) D" gives A, C.
    // The root itself gives an empty path. A node whose parents no longer lead to the root, or a
    // null item, gives no path at all.
    ItemPath outlineViewPathToItem(CVOutlineView *, Item *item) override
    {
        ItemList path;
        for (Node *n = node(item); n; n = n->parent) {
            if (n == root.get())
                return path;
            path.prepend(n);
        }
        return std::nullopt;
    }
    CVObjectValue outlineViewObjectValueForColumnByItemCreate(CVOutlineView *, Item *, Item *, bool) override
    {
        ++valueCalls;
        return CVObjectValue();
    }
    int outlineViewStateForItemColumn(CVOutlineView *, Item *, Item *) override { return 3; }
    std::optional<platform::AttributedString> outlineViewHeadingForItem(CVOutlineView *, Item *) override
    {
        ++headingCalls;
        return std::nullopt;
    }
    // This and the style answers below report no style or attribute, so nothing from the tree
    // affects how rows look.
    VSStyle *outlineViewStyleForItemDepth(CVOutlineView *, Item *, unsigned) override { return nullptr; }
    platform::Ref<VSStyle> outlineViewCreateStyleForItemColumn(CVOutlineView *, Item *, Item *) override { return nullptr; }
    platform::Ref<VSStyle> outlineViewCopyFlattenedStyleForItemDepth(CVOutlineView *, Item *, unsigned) override
    {
        return nullptr;
    }
    QVariant outlineViewGetAttributeItemDepth(CVOutlineView *, const VSStyleAttribute *, Item *, unsigned) override
    {
        return QVariant();
    }
};

// A view over a fake tree with one outline column of fixed-height cells.
struct FakeOutline {
    // With a scroll view, the outline view is made on the heap and handed over as its document;
    // without one, ownedView holds it. Either way, tests reach it through the same reference.
    explicit FakeOutline(const QString &layout, double cellHeight = 14, bool inScrollView = true)
        : outline(platform::make<CVOutline>(nullptr)), source(outline.get()),
          scroll(inScrollView ? std::make_unique<CVScrollView>() : nullptr),
          ownedView(inScrollView ? nullptr : std::make_unique<RecordingOutlineView>(QRectF(0, 0, 300, 200))),
          view(inScrollView ? *new RecordingOutlineView(QRectF(0, 0, 300, 200)) : *ownedView)
    {
        if (scroll) {
            scroll->setDocumentView(&view);
            scroll->setAttribute(Qt::WA_DontShowOnScreen);
            scroll->resize(400, 300);
            scroll->show();
        }
        // The tree, the column and its cell are all in place before the data source is set, so the
        // view's first load finds them complete.
        nodes = source.build(layout);
        column = CVTableColumn::createOutlineColumn(&view);
        column->setDataCellPrototype(platform::make<FixedCell>(cellHeight).get());
        column->setWidth(200);
        view.setOutlineColumn(column.get());
        view.insertColumnAtIndexLoadData(column.get(), 0, false);
        view.setDataSource(&source);
        view.layoutCells();
    }
    // Detaches the source while the view, column and tree still exist, before any member is
    // destroyed.
    ~FakeOutline() { view.setDataSource(nullptr); }
    FakeOutline(const FakeOutline &) = delete;
    // An unknown name looks up a null item, so check the spelling against the layout if no row
    // comes back.
    CVOutlineRow *row(const QString &name) { return view.rowForItem(nodes.value(name)); }
    CVRootRow *root() { return view.rootRow(); }

    // Members are built in this order and destroyed in reverse: the source needs the outline, and
    // the view reference needs scroll and ownedView to be set.
    platform::Ref<CVOutline> outline;
    FakeTreeSource source;
    std::unique_ptr<CVScrollView> scroll;
    std::unique_ptr<RecordingOutlineView> ownedView;
    RecordingOutlineView &view;
    platform::Ref<CVTableColumn> column;
    // Plain pointers into the tree: an entry is valid only while its node is still held by a
    // parent or by the test.
    QHash<QString, FakeTreeSource::Node *> nodes;
};
