// The view's copy and paste: which types it writes, where pasted rows go,
// and what it refuses.
#include "OutlineTestSupport.h"
#include "Platform/Foundation/Pasteboard.h"
#include "support/LogCapture.h"
#include "Varn/Style/VSStyle.h"

#include <gtest/gtest.h>

namespace {

// The one type this source both accepts and writes, so a pasteboard holding only something else
// has to be turned down.
const QString RowType = QStringLiteral("rows");

// Records the row traffic; pastes one new row named after the pasteboard's string.
class PasteSource : public FakeTreeSource {
public:
    using FakeTreeSource::FakeTreeSource;
    QStringList outlineViewAcceptedPasteboardTypes(CVOutlineView *) override { return {RowType}; }
    QStringList outlineViewWritableItemPasteboardTypes(CVOutlineView *) override { return {RowType}; }
    // Notes the names in the order received, before deciding whether it can write. It succeeds
    // only if the type was asked for and the pasteboard took the joined string.
    bool outlineViewCopyItemsToPasteboardTypes(CVOutlineView *, const ItemList &items, platform::Pasteboard *pasteboard,
                                               const QStringList &types) override
    {
        QStringList names;
        for (Item *item : items)
            names.append(static_cast<Node *>(item)->name);
        copied = names;
        return types.contains(RowType) && pasteboard->setStringForType(names.join(QLatin1Char(',')), RowType);
    }
    // Notes the place before it may refuse, so the place is known for a refused paste too. The
    // parent is read at once and must not be null; the top level is passed as the root node.
    ItemList outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
        CVOutlineView *, platform::Pasteboard *pasteboard, platform::DraggingInfo *, Item *parent, int child, bool) override
    {
        pastedUnder = static_cast<Node *>(parent)->name;
        pastedAt = child;
        if (refuse)
            return {};
        auto node = platform::make<Node>(pasteboard->stringForType(RowType));
        auto *under = static_cast<Node *>(parent);
        node->parent = under;
        // The index is capped at the number of children, so too large a value appends: with
        // children A and C, 2 or anything above it puts the row at the end. The tree's own
        // reference keeps the node alive once the local one is gone.
        under->children.insert(under->children.begin() + std::min<size_t>(size_t(child), under->children.size()), node);
        return {node.get()};
    }
    // The fake's items are no model rows.
    void outlineViewUpdateSelectionRelativeStyleNames(CVOutlineView *, const CVSelection &) override {}
    void outlineViewSetIsExpandedForItemUpdateRecursively(CVOutlineView *, bool expanded, Item *item, bool) override
    {
        // The root is left as it is; only real rows change their expanded state.
        if (item != root.get())
            static_cast<Node *>(item)->expanded = expanded;
    }
    QStringList copied;
    QString pastedUnder;
    int pastedAt = -1;
    bool refuse = false;
};

// Swaps the fake outline's source for the pasting one over the same tree, so names looked up in
// the outline still point at the nodes the new source shows.
struct Pasting {
    explicit Pasting(const QString &layout) : f(layout), source(f.outline.get())
    {
        // The root is shared before the view gets the source, so the layout that follows already
        // finds the rows.
        source.root = f.source.root;
        f.view.setDataSource(&source);
        f.view.layoutCells();
    }
    // The source is declared after the outline and so is destroyed first, while the view still
    // exists. Detaching it here keeps the view from holding a pointer to a dead source.
    ~Pasting() { f.view.setDataSource(nullptr); }
    CVOutlineView::Item *item(const QString &name) { return f.nodes.value(name); }
    FakeOutline f;
    PasteSource source;
};

} // namespace

TEST(OutlineViewPasteboard, CopyWritesTheActionRowsOrNothing)
{
    Pasting p(QStringLiteral("A(B) C"));
    platform::Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    {
        // Catches what is logged while nothing is selected, and ends with this block.
        LogCapture log;
        EXPECT_FALSE(p.f.view.writeActionObjectsToPasteboard(pasteboard.get())); // nothing selected
    }
    p.f.view.setSelectedItems({p.item(QStringLiteral("C")), p.item(QStringLiteral("A"))});
    EXPECT_EQ(p.f.view.writablePasteboardTypesForActionObjects(pasteboard.get()), QStringList {RowType});
    EXPECT_TRUE(p.f.view.writeActionObjectsToPasteboard(pasteboard.get()));
    // The action rows in any order: the writer puts them in outline order.
    QStringList written = pasteboard->stringForType(RowType).split(QLatin1Char(','));
    written.sort();
    EXPECT_EQ(written, (QStringList {QStringLiteral("A"), QStringLiteral("C")}));
    // The font pasteboard takes styles only.
    EXPECT_EQ(p.f.view.writablePasteboardTypesForActionObjects(platform::Pasteboard::pasteboardWithName(platform::FontPboard)),
              VSStyle::writablePasteboardTypes());
    // The view offers itself for a type it can both write and read, and gives null for one it
    // cannot send.
    EXPECT_EQ(p.f.view.validRequestorForSendTypeReturnType(RowType, RowType), &p.f.view);
    EXPECT_EQ(p.f.view.validRequestorForSendTypeReturnType(QStringLiteral("image/png"), QString()), nullptr);
}

TEST(OutlineViewPasteboard, PastedRowsGoAfterTheRightClickedOrLastSelectedRow)
{
    struct Case {
        const char *name;
        QStringList selected;
        QString rightClicked;
        QString parent;
        int index;
    };
    // Worked out for "A(B) C": with no selection the row goes after A and C, at root index 2. With
    // A and B selected the last is B, the only child of A, so it goes under A at index 1. With A
    // right-clicked it goes behind A, at root index 1, although B is selected.
    const Case cases[] = {
        {"empty selection: end of the top level", {}, QString(), QStringLiteral("root"), 2},
        {"after the last selected row", {QStringLiteral("A"), QStringLiteral("B")}, QString(), QStringLiteral("A"), 1},
        {"the right-clicked row wins", {QStringLiteral("B")}, QStringLiteral("A"), QStringLiteral("root"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because a paste adds a node to the tree and would shift the
        // next case's index.
        Pasting p(QStringLiteral("A(B) C"));
        CVOutlineView::ItemList selection;
        for (const QString &name : c.selected)
            selection.append(p.item(name));
        p.f.view.setSelectedItems(selection);
        if (!c.rightClicked.isEmpty())
            p.f.view._setRightClickedRow(p.f.view.rowForItem(p.item(c.rightClicked)));
        p.f.view.setSelectsPastedRows(true);
        platform::Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        pasteboard->declareTypesOwner({RowType}, nullptr);
        pasteboard->setStringForType(QStringLiteral("new"), RowType);
        EXPECT_TRUE(p.f.view.readSelectionFromPasteboard(pasteboard.get()));
        EXPECT_EQ(p.source.pastedUnder, c.parent);
        EXPECT_EQ(p.source.pastedAt, c.index);
        // Stops here on an empty selection, since the next line reads its first item.
        ASSERT_EQ(p.f.view.selectedItems().size(), 1);
        EXPECT_EQ(static_cast<FakeTreeSource::Node *>(p.f.view.selectedItems().first())->name, QStringLiteral("new"));
    }
}

TEST(OutlineViewPasteboard, RefusedOrUnreadablePastesChangeNothing)
{
    Pasting p(QStringLiteral("A B"));
    p.f.view.setSelectedItems({p.item(QStringLiteral("A"))});
    p.f.view.setSelectsPastedRows(true);
    p.source.refuse = true;
    platform::Ref<platform::Pasteboard> rows = platform::Pasteboard::pasteboardWithUniqueName();
    rows->declareTypesOwner({RowType}, nullptr);
    rows->setStringForType(QStringLiteral("x"), RowType);
    EXPECT_FALSE(p.f.view.readSelectionFromPasteboard(rows.get()));
    // Pasted rows would be selected, but none came back, so the old selection has to survive.
    EXPECT_EQ(p.f.view.selectedItems(), CVOutlineView::ItemList {p.item(QStringLiteral("A"))});

    platform::Ref<platform::Pasteboard> other = platform::Pasteboard::pasteboardWithUniqueName();
    other->declareTypesOwner({platform::TIFFPboardType}, nullptr);
    // Starts only now, so the message looked for must come from the second pasteboard, which
    // offers no type the source accepts.
    LogCapture log;
    EXPECT_FALSE(p.f.view.readSelectionFromPasteboard(other.get()));
    EXPECT_TRUE(log.contains(QStringLiteral("don't know how to read"))) << log.joined().toStdString();
}
