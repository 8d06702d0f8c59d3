/*
 * Checks which notifications an outline posts, in what order and with what contents. Changes made
 * while the outline is queuing only mark rows; a flush then walks the tree and posts one notice
 * for each marked row and kind, while outline-wide operations carry their details in the user
 * info. Most tests attach an observer, make changes, flush and compare the recorded strings.
 * Flushes are called directly, or come about when an undo group closes and after undo and redo.
 */
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/Summaries/CVStateSummary.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "TestDocument.h"
#include "Varn/Style/VSStyleContext.h"

#include <gtest/gtest.h>

#include <functional>

using platform::Ref;

namespace {

// Records every notification of the outline as "Kind:row" (or the operation).
class FlushRecorder {
public:
    // The row names are copied, so a row named in the test's table later on is unknown here; a
    // test that adds one puts it into the recorder's own names.
    explicit FlushRecorder(CVOutline *outline, const QHash<CVItem *, QString> *rowNames = nullptr)
    {
        if (rowNames)
            names = *rowNames;
        // The empty name subscribes to every notification this outline posts, and this serves as
        // the key for removing the observer.
        platform::NotificationCenter::defaultCenter().addObserver(this, QString(), outline, [this](const platform::Notification &n) {
            // Operations go into both lists, the row notices below just into events, so positions
            // in infos do not match those in events.
            if (n.name == CVOutlineDidChangeNotification || n.name == CVOutlineWillChangeNotification) {
                events.append(n.userInfo.value(CVOutlineChangeOperationKey).toString());
                infos.push_back(n.userInfo);
                return;
            }
            // A notice without a row is written as "null" and a row without a name as "?", so
            // neither passes for a known row.
            auto *item = n.userInfo.value(QStringLiteral("item")).value<CVItem *>();
            const QString row = item ? names.value(item, QStringLiteral("?")) : QStringLiteral("null");
            if (n.name == CVOutlineItemDidChangeNotification)
                events.append(QStringLiteral("item:") + row);
            else if (n.name == CVOutlineChildrenDidChangeNotification)
                events.append(QStringLiteral("children:") + row);
            else if (n.name == CVOutlineNoteDidChangeNotification)
                events.append(QStringLiteral("note:") + row);
        });
    }
    // The callback holds this object's address and must be gone before the object is.
    ~FlushRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

    QHash<CVItem *, QString> names;
    QStringList events;
    std::vector<QVariantMap> infos;
};

// Root holds A and B, and A holds A1 and A2. Loading is finished and the undo stack empty when a
// test begins.
class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        names.insert(outline->rootItem(), QStringLiteral("root"));
        a = add(outline->rootItem(), QStringLiteral("A"));
        a1 = add(a, QStringLiteral("A1"));
        a2 = add(a, QStringLiteral("A2"));
        b = add(outline->rootItem(), QStringLiteral("B"));
        // Row notices start from this call on, so building the rows above posted none.
        outline->finishedLoadingIntoDocument();
        document.clearUndo();
    }
    // Keeps a reference in rows, so the returned pointer stays valid even after a test removes the
    // row from the tree.
    CVItem *add(CVItem *parent, const QString &name)
    {
        Ref<CVItem> row = outline->newItem();
        parent->addChildItem(row.get());
        names.insert(row.get(), name);
        rows.push_back(row);
        return row.get();
    }
    void setText(CVItem *row, const QString &text) { row->setStringForColumn(text, outline->outlineColumn()); }

    TestDocument document;
    Ref<CVOutline> outline;
    QHash<CVItem *, QString> names;
    std::vector<Ref<CVItem>> rows;
    CVItem *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr;
};

} // namespace

TEST_F(NotificationsTest, FlushPostsOncePerRowAndKindInPreorder)
{
    FlushRecorder recorder(outline.get(), &names);

    outline->startQueuingNotifications();
    setText(b, QStringLiteral("b1"));
    setText(a2, QStringLiteral("x"));
    setText(a2, QStringLiteral("y"));
    a2->setIsExpanded(true);
    setText(a, QStringLiteral("a"));
    // Three removals from one parent, then an insertion at the top level.
    Ref<CVItem> c1 = outline->newItem(), c2 = outline->newItem(), c3 = outline->newItem();
    // Each of these rows is added and taken out again, so B ends with the children it had. B still
    // gets its children notice, and the three rows get none of their own.
    for (CVItem *c : {c1.get(), c2.get(), c3.get()})
        b->addChildItem(c);
    for (CVItem *c : {c1.get(), c2.get(), c3.get()})
        b->removeChildItem(c);
    Ref<CVItem> top = outline->newItem();
    outline->rootItem()->addChildItem(top.get());
    recorder.names.insert(top.get(), QStringLiteral("T"));
    EXPECT_TRUE(recorder.events.isEmpty()) << "queued notices are not posted before the flush";

    outline->flushQueuedNotifications();
    // A row's own notice comes before the one for its children, and parents come before the rows
    // below them. A2 changed three times and B's children six times, yet each appears once. T is
    // announced by the children notice of the root alone.
    EXPECT_EQ(recorder.events, (QStringList{"children:root", "item:A", "item:A2", "item:B", "children:B"}));
    EXPECT_FALSE(outline->isQueuingNotifications());

    recorder.events.clear();
    outline->flushQueuedNotifications();
    EXPECT_TRUE(recorder.events.isEmpty()) << "a second flush finds every flag clear";

    // Not queuing: a change is posted at once.
    a1->itemDidChange();
    // The flush ended the queuing, so this change needs no further flush to be posted.
    EXPECT_EQ(recorder.events, (QStringList{"item:A1"}));
}

TEST_F(NotificationsTest, NothingIsPostedBeforeLoadingFinished)
{
    Ref<CVOutline> loading = platform::make<CVOutline>(&document);
    // Made without names, so a row notice posted too early would read "item:?".
    FlushRecorder rec(loading.get());
    Ref<CVItem> row = loading->newItem();
    loading->rootItem()->addChildItem(row.get());
    row->setStringForColumn(QStringLiteral("read from a file"), loading->outlineColumn());
    // Queuing during loading must not save notices up for later: neither this flush nor the one
    // after loading may post them.
    loading->startQueuingNotifications();
    row->setStringForColumn(QStringLiteral("still loading"), loading->outlineColumn());
    loading->flushQueuedNotifications();
    loading->finishedLoadingIntoDocument();
    loading->flushQueuedNotifications();
    EXPECT_FALSE(rec.events.contains(QStringLiteral("item:?")));
    // Other events are allowed here; just the notices about rows and their children are ruled out.
    for (const QString &event : rec.events)
        EXPECT_FALSE(event.startsWith(QStringLiteral("item:")) || event.startsWith(QStringLiteral("children:"))) << event.toStdString();
    EXPECT_FALSE(loading->isQueuingNotifications());
    // From now on, changes are announced.
    rec.names.insert(row.get(), QStringLiteral("R"));
    row->setStringForColumn(QStringLiteral("typed"), loading->outlineColumn());
    loading->flushQueuedNotifications();
    // Filtered, because the change may come with events of another kind.
    EXPECT_EQ(rec.events.filter(QStringLiteral("item:")), (QStringList{"item:R"}));
}

TEST_F(NotificationsTest, QueuedNoticesFlushWhenTheGroupClosesAndAfterUndoAndRedo)
{
    FlushRecorder rec(outline.get(), &names);
    platform::UndoManager *um = document.undoManager();

    um->beginUndoGrouping();
    // Called inside the open undo group, so that closing the group is what posts the two edits.
    outline->startQueuingNotifications();
    setText(a1, QStringLiteral("edit"));
    setText(b, QStringLiteral("edit"));
    EXPECT_TRUE(rec.events.isEmpty());
    // Closes the outermost group. The test never flushes by hand, so the notices recorded next
    // come from this call.
    um->endUndoGrouping();
    EXPECT_EQ(rec.events, (QStringList{"item:A1", "item:B"}));

    // The inverses of undo and redo queue; the flush after them posts.
    rec.events.clear();
    // The order stays that of the tree, A1 before B, although undo runs the inverses of the two
    // edits backward.
    um->undo();
    EXPECT_EQ(rec.events, (QStringList{"item:A1", "item:B"}));
    rec.events.clear();
    um->redo();
    EXPECT_EQ(rec.events, (QStringList{"item:A1", "item:B"}));
}

TEST_F(NotificationsTest, FlushIsBoundedWhenAnObserverKeepsRequeuing)
{
    QStringList logs;
    // The previous handler is kept to be put back at the end: the new one writes into a local list
    // and must not outlive this test.
    auto previous = platform::setLogHandler([&](const QString &text) { logs.append(text); });
    int posts = 0;
    auto &center = platform::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(&posts, CVOutlineItemDidChangeNotification, outline.get(), [&](const platform::Notification &) {
        // Every post marks the row again and turns queuing back on, so without a limit the flush
        // would never run out of work.
        ++posts;
        outline->startQueuingNotifications();
        a1->itemDidChange();
    });

    outline->startQueuingNotifications();
    a1->itemDidChange();
    outline->flushQueuedNotifications();
    // One row is marked in each pass, so the number of posts equals the number of passes the flush
    // allows itself.
    EXPECT_EQ(posts, CVOutline::MaximumFlushPasses);
    EXPECT_EQ(logs.size(), 1);
    EXPECT_TRUE(outline->isQueuingNotifications()) << "the rest waits for the next flush";

    // This flush meets the same observer, but the log still has its single line.
    outline->flushQueuedNotifications();
    EXPECT_EQ(logs.size(), 1) << "logged once";

    // With the observer gone no post marks the row again, so the next flush can finish and end the
    // queuing.
    center.removeObserver(token);
    outline->flushQueuedNotifications();
    EXPECT_FALSE(outline->isQueuingNotifications());
    platform::setLogHandler(previous);
}

TEST_F(NotificationsTest, ObserverChangesArePostedInALaterPassOfTheSameFlush)
{
    FlushRecorder rec(outline.get(), &names);
    bool once = true;
    auto &center = platform::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(&once, CVOutlineItemDidChangeNotification, outline.get(), [&](const platform::Notification &) {
        // Without this guard the edit below would call the observer again for its own notice and
        // mark A once more.
        if (!once)
            return;
        once = false;
        outline->startQueuingNotifications();
        setText(a, QStringLiteral("from an observer"));
    });
    outline->startQueuingNotifications();
    setText(b, QStringLiteral("b"));
    outline->flushQueuedNotifications();
    center.removeObserver(token);
    // A stands before B in the tree, so a single pass would give A first. B comes first because A
    // was marked while B's notice was being posted, and had to wait for the next pass.
    EXPECT_EQ(rec.events, (QStringList{"item:B", "item:A"}));
    EXPECT_FALSE(outline->isQueuingNotifications());
}

TEST_F(NotificationsTest, HoistingPostsTheQueuedEditFirstAndKeepsQueuing)
{
    FlushRecorder rec(outline.get(), &names);
    outline->startQueuingNotifications();
    setText(a2, QStringLiteral("before the hoist"));
    // The waiting edit goes out before the root change, so an observer hears of the row before the
    // root it is shown under changes.
    outline->outlineRootDidChange();
    EXPECT_EQ(rec.events, (QStringList{"item:A2", "changeRootItem"}));
    EXPECT_TRUE(outline->isQueuingNotifications());

    rec.events.clear();
    // This outline has not finished loading, and the root change is posted all the same. It was
    // not queuing before the call and must not be left queuing after it.
    Ref<CVOutline> idle = platform::make<CVOutline>(&document);
    FlushRecorder idleRec(idle.get());
    idle->outlineRootDidChange();
    EXPECT_EQ(idleRec.events, (QStringList{"changeRootItem"}));
    EXPECT_FALSE(idle->isQueuingNotifications());
}

TEST_F(NotificationsTest, RootRowChangeReloadsTitleStylesInsteadOfPosting)
{
    FlushRecorder rec(outline.get());
    int reloads = 0;
    auto &center = platform::NotificationCenter::defaultCenter();
    // Listens to the style context and not to the outline, since that is where the reload is
    // announced.
    const auto token = center.addObserver(&reloads, VSStyleContextApplicationDefinedStylesChanged, outline->styleContext(),
                                          [&](const platform::Notification &) { ++reloads; });
    // The first change acts at once, the second at the flush, which makes two reloads. The outline
    // itself posts nothing for its root row.
    outline->rootItem()->itemDidChange();
    outline->startQueuingNotifications();
    outline->rootItem()->itemDidChange();
    outline->flushQueuedNotifications();
    center.removeObserver(token);
    EXPECT_TRUE(rec.events.isEmpty());
    EXPECT_EQ(reloads, 2);
}

// Each outline-wide operation built so far: its name and the keys it carries.
TEST_F(NotificationsTest, OutlineWideOperationsCarryTheirKeys)
{
    // The first column goes into the outline with the first case; the other one never does and
    // serves the check at the end.
    Ref<CVColumn> extra = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
    Ref<CVColumn> loose = platform::make<CVColumn>(CVRichTextColumnType, outline.get(), QString());
    struct Case {
        const char *operation;
        std::function<void()> edit;
        QStringList keys;
    };
    // The order matters: each case works on the outline as the ones before left it. The column is
    // added first, then moved, renamed, resized and given a role, and removed last.
    const std::vector<Case> cases = {
        {"addedOutlineColumn", [&] { outline->addColumn(extra.get()); }, {"operation", "columnIndex"}},
        {"movedOutlineColumn", [&] { outline->moveColumnToIndex(extra.get(), 0); }, {"operation", "sourceIndex", "destinationIndex"}},
        {"outlineColumnDidChange", [&] { extra->setTitle(QStringLiteral("Cost")); }, {"operation", "columnIndex"}},
        {"outlineColumnDidChangeWidth", [&] { extra->setWidth(120); }, {"operation", "columnIndex", "newWidth"}},
        {"outlineColumnDidChangeMinimumWidth", [&] { extra->setMinimumWidth(20); }, {"operation", "columnIndex", "newWidth"}},
        {"CVColumnSortOrderChanged", [&] { extra->setSortOrder(1); }, {"operation", "columnIndex"}},
        {"changeColumnType", [&] { extra->setTypeCode(CVRichTextColumnType); }, {"operation", "columnIndex"}},
        {"changeNoteColumn", [&] { outline->setNoteColumn(extra.get()); }, {"operation", "oldColumnIndex", "newColumnIndex"}},
        {"changeOutlineColumn", [&] { outline->setOutlineColumn(nullptr); }, {"operation", "oldColumnIndex"}},
        {"CVOutlineChangedCompression", [&] { outline->setStoreCompressed(!outline->storeCompressed()); }, {"operation", "storeCompressed"}},
        {"setIsEditable", [&] { outline->setIsEditable(false); }, {"operation", "isEditable"}},
        {"didChangeBackgroundColor", [&] { outline->_outlineDidChangeBackgroundColor(); }, {"operation"}},
        {"didChangeAlternateColor", [&] { outline->_outlineDidChangeAlternateColor(); }, {"operation"}},
        {"didChangeGridColor", [&] { outline->_outlineDidChangeGridColor(); }, {"operation"}},
        {"CVOutlineChangeTitle", [&] { outline->_titleChanged(); }, {"operation"}},
        {"removedOutlineColumn", [&] { outline->removeColumn(extra.get()); }, {"operation", "columnIndex"}},
    };
    for (const Case &c : cases) {
        // A new recorder for each case, so the last entry belongs to this edit.
        FlushRecorder rec(outline.get());
        c.edit();
        // Stops before the last entry of an empty list is read.
        ASSERT_FALSE(rec.infos.empty()) << c.operation;
        // An edit may post more than one operation, so the last one is compared.
        const QVariantMap &info = rec.infos.back();
        EXPECT_EQ(info.value(CVOutlineChangeOperationKey).toString(), QString::fromLatin1(c.operation));
        QStringList keys = info.keys();
        QStringList expected = c.keys;
        // The expected keys are written in reading order and the map lists its keys sorted, so
        // both are sorted before comparing.
        keys.sort();
        expected.sort();
        EXPECT_EQ(keys, expected) << c.operation;
    }
    // Values: the new flag and the width.
    {
        FlushRecorder rec(outline.get());
        // An earlier case left the outline read-only, so setting it to true is a change and is
        // posted.
        outline->setIsEditable(true);
        EXPECT_EQ(rec.infos.back().value(QStringLiteral("isEditable")), QVariant(true));
    }
    // A column outside the list posts nothing, the status column included.
    FlushRecorder rec(outline.get());
    // Neither column stands in the outline's column list, so there is no index to report.
    loose->setWidth(90);
    outline->statusColumn()->setWidth(40);
    EXPECT_TRUE(rec.events.isEmpty());
}

// The default is read when an outline is made: without a value the flag is false, and after the
// value is set a new outline starts with true.
TEST(CVOutlineDefaults, NewOutlinesTakeCompressionFromTheDefaults)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    TestDocument document;
    EXPECT_FALSE(platform::make<CVOutline>(&document)->storeCompressed());
    defaults.setObjectForKey(true, CVScriptCreatedOutlinesStoreCompressed);
    EXPECT_TRUE(platform::make<CVOutline>(&document)->storeCompressed());
    // The defaults are shared by the process, so the value is taken out for the tests that follow.
    defaults.removeObjectForKey(CVScriptCreatedOutlinesStoreCompressed);
}

// A children notice whose only changes were rows added says where they are
// now, and one whose only changes were rows removed where they were, so the
// window makes or drops their rows alone; any other mix in the same queue
// (both, a sort, the children set whole) leaves it announced whole.
TEST_F(NotificationsTest, ChildrenNoticesNameTheRowsAddedAndOnlyThem)
{
    QStringList notices;
    // Writes each notice as the row's name and its places: "A:0,1" for rows added, "A:gone 3" for
    // rows removed, and "A:whole" when the notice names no places.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, CVOutlineChildrenDidChangeNotification, outline.get(), [&](const platform::Notification &n) {
            const QString row = names.value(n.userInfo.value(QStringLiteral("item")).value<CVItem *>(), QStringLiteral("?"));
            QStringList places;
            // The key for removed rows decides which list is read; a notice with neither key gives
            // an empty list and is written as whole.
            const bool removed = n.userInfo.contains(CVOutlineRemovedChildIndexesKey);
            for (qsizetype index : n.userInfo.value(removed ? CVOutlineRemovedChildIndexesKey : CVOutlineInsertedChildIndexesKey)
                                       .value<QList<qsizetype>>())
                places << QString::number(index);
            notices << row + QLatin1Char(':') + (removed ? QStringLiteral("gone ") : QString())
                           + (places.isEmpty() ? QStringLiteral("whole") : places.join(QLatin1Char(',')));
        });
    struct Case {
        const char *what;
        std::function<void()> change;
        QStringList expected;
    };
    // Keeps a reference to the new row, so it stays alive when a later case removes it from its
    // parent.
    const auto insert = [this](CVItem *parent, qsizetype index) {
        Ref<CVItem> row = outline->newItem();
        parent->insertChildItemAtIndex(row.get(), index);
        rows.push_back(row);
        return row.get();
    };
    // The rows a case adds or removes stay that way for the next one, so the counts in later cases
    // depend on all the earlier ones.
    const std::vector<Case> cases = {
        {"one row, not queued, posted at once",
         [&] {
             Ref<CVItem> row = outline->newItem();
             a->_insertChildItemAtIndexDisableStyleNotifications(row.get(), 1, false);
             rows.push_back(row);
             // Compared inside the case, before the loop flushes, to show that the notice went out
             // at once.
             EXPECT_EQ(notices, QStringList{"A:1"});
         },
         {"A:1"}},
        {"one row, queued", [&] { outline->startQueuingNotifications(); insert(a, 0); }, {"A:0"}},
        // 0 then 0 again (the first moves to 1), then 4 (the end), then 2.
        {"rows at several places, each moving those after it",
         [&] {
             // Two rows go in at 0 and end up at 0 and 1. The third goes in at 4, and the fourth
             // at 2 pushes it to 5, so the notice names the final places 0, 1, 2 and 5.
             outline->startQueuingNotifications();
             insert(a, 0);
             insert(a, 0);
             insert(a, 4);
             insert(a, 2);
         },
         {"A:0,1,2,5"}},
        {"rows under two parents", [&] { outline->startQueuingNotifications(); insert(a, 0); insert(b, 0); },
         {"A:0", "B:0"}},
        {"a row added, then one removed",
         [&] {
             // An addition and a removal in one queue have no single set of places to name, so the
             // notice drops them.
             outline->startQueuingNotifications();
             insert(a, 0);
             a->removeChildItem(a->children().back().get());
         },
         {"A:whole"}},
        {"a row removed, then one added",
         [&] {
             // The same mix the other way round: what comes first does not matter.
             outline->startQueuingNotifications();
             a->removeChildItem(a->children().front().get());
             insert(a, 0);
         },
         {"A:whole"}},
        {"rows added, then the children set whole",
         [&] {
             // The insertion alone would name place 0, but replacing the whole list afterwards
             // makes that place meaningless.
             outline->startQueuingNotifications();
             insert(a, 0);
             QList<CVItem *> reversed;
             for (const auto &child : a->children())
                 reversed.prepend(child.get());
             a->_setChildren(reversed);
         },
         {"A:whole"}},
        // A has ten rows here.
        {"one row removed", [&] { outline->startQueuingNotifications(); a->removeChildItem(a->children()[3].get()); },
         {"A:gone 3"}},
        // 0, then 0 again (that was 1), then 5 among the rows left (7 before), then the last.
        {"rows removed at several places, each named where it was",
         [&] {
             // Nine rows are here after the case before. Taking out 0 twice removes the rows once
             // at 0 and 1; place 5 among the seven left was 7, and the last one was 8.
             outline->startQueuingNotifications();
             a->removeChildItem(a->children()[0].get());
             a->removeChildItem(a->children()[0].get());
             a->removeChildItem(a->children()[5].get());
             a->removeChildItem(a->children().back().get());
         },
         {"A:gone 0,1,7,8"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what the previous case recorded, so each comparison sees its own notices alone.
        notices.clear();
        c.change();
        outline->flushQueuedNotifications();
        EXPECT_EQ(notices, c.expected);
        // Each case starts from notices all given.
        notices.clear();
        // A second flush posts nothing, so the places named once are not carried into the next
        // notice.
        outline->flushQueuedNotifications();
        EXPECT_TRUE(notices.isEmpty());
    }
    // Undoing an addition removes the row from its place; redoing it adds it back there.
    notices.clear();
    document.clearUndo();
    platform::UndoManager *um = document.undoManager();
    // The group is opened by hand, so closing it both posts the addition and makes it one undo
    // step.
    um->beginUndoGrouping();
    outline->startQueuingNotifications();
    insert(b, 0);
    um->endUndoGrouping();
    um->undo();
    um->redo();
    // The three notices come from closing the group, from undo and from redo; the test does not
    // flush by hand.
    EXPECT_EQ(notices, (QStringList{"B:0", "B:gone 0", "B:0"}));
    // The observer writes to a list local to this test and has to go before that list does.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Rows marked among a hundred siblings are visited from their parent's list of
// marked children, not found by looking at every child: each announced once,
// in the children's order, wherever it was moved to before the flush.
TEST_F(NotificationsTest, RowsMarkedAmongManySiblingsAreAnnouncedInTheirOrder)
{
    std::vector<CVItem *> many;
    for (int i = 0; i < 100; ++i)
        many.push_back(add(b, QStringLiteral("B%1").arg(i)));
    // A row one level deeper, to show that a marked row is reached under a parent that has no mark
    // of its own.
    CVItem *below = add(many[60], QStringLiteral("B60.0"));
    outline->flushQueuedNotifications();
    // Attached after the flush, so the notices from adding the rows are not recorded.
    FlushRecorder recorder(outline.get(), &names);
    struct Case {
        const char *what;
        std::function<void()> change;
        QStringList expected;
    };
    // The last two cases belong together: the first moves B10 under A and the second brings it
    // back.
    const std::vector<Case> cases = {
        {"rows changed out of order",
         [&] {
             // Marked as 90, 3, 60.0, 50, but announced by place in the tree, with the child of
             // B60 between B50 and B90.
             many[90]->itemDidChange();
             many[3]->itemDidChange();
             below->itemDidChange();
             many[50]->itemDidChange();
         },
         {"item:B3", "item:B50", "item:B60.0", "item:B90"}},
        {"one row changed twice", [&] { many[7]->itemDidChange(); many[7]->itemDidChange(); }, {"item:B7"}},
        {"a row changed, then moved under A",
         [&] {
             // The mark goes along with the row. B10 is announced under A, between the children
             // notices of A and B, since that is where the flush now meets it.
             many[10]->itemDidChange();
             b->removeChildItem(many[10]);
             a->addChildItem(many[10]);
         },
         {"children:A", "item:B10", "children:B"}},
        {"a row changed, then moved back among the others",
         [&] {
             // B10 is marked under A and again after its return, but is announced once, after B5,
             // which was marked last.
             many[10]->itemDidChange();
             a->removeChildItem(many[10]);
             b->insertChildItemAtIndex(many[10], 10);
             many[10]->itemDidChange();
             many[5]->itemDidChange();
         },
         {"children:A", "children:B", "item:B5", "item:B10"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recorder.events.clear();
        outline->startQueuingNotifications();
        c.change();
        outline->flushQueuedNotifications();
        EXPECT_EQ(recorder.events, c.expected);
    }
    // A row that left with its change still to announce announces it when it is put back.
    recorder.events.clear();
    // Holds the row while it belongs to no parent.
    Ref<CVItem> kept(many[20]);
    outline->startQueuingNotifications();
    many[20]->itemDidChange();
    b->removeChildItem(many[20]);
    outline->flushQueuedNotifications();
    // The row is outside the tree during this flush, so its own change is not announced yet.
    EXPECT_EQ(recorder.events, QStringList{"children:B"});
    recorder.events.clear();
    outline->startQueuingNotifications();
    // The row is not changed again in this round: its notice below comes from the mark it kept
    // while it was out.
    b->insertChildItemAtIndex(many[20], 20);
    outline->flushQueuedNotifications();
    EXPECT_EQ(recorder.events, (QStringList{"children:B", "item:B20"}));
}
