// Rows whose heading number changes are announced, through the queue, when
// siblings move around them or an ancestor's heading scheme changes.
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "NotificationRecorder.h"
#include "RowTree.h"
#include "TestDocument.h"
#include "Varn/Style/VSStringStyleAttribute.h"
#include "Varn/Style/VSStyle.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

using platform::Ref;

namespace {

// Collects the heading of each descendant by recursion, keyed by row address; parent itself is
// left out. The keys are bare pointers, so a map taken before an edit is good for looking rows up
// by identity, not for reaching into rows the edit may have removed.
QHash<CVItem *, QString> headings(CVItem *parent)
{
    QHash<CVItem *, QString> result;
    for (const auto &child : parent->children()) {
        result.insert(child.get(), child->heading());
        // Merges the map of the child's subtree into this one. A row has one parent, so no key
        // arrives twice and nothing is overwritten.
        result.insert(headings(child.get()));
    }
    return result;
}

} // namespace

// Runs each edit on its own outline, compares the headings before and after, and requires an
// announcement for each row that differs. The check goes one way: a row announced without a
// changed heading does not fail here.
TEST(HeadingNoticesTest, EveryRowWhoseHeadingChangesIsAnnounced)
{
    using Rows = QHash<QString, CVItem *>;
    struct Case {
        const char *name;
        std::function<void(CVOutline *, Rows &)> edit;
    };
    const Case cases[] = {
        {"insert before the first row",
         [](CVOutline *outline, Rows &) { outline->rootItem()->insertChildItemAtIndex(outline->newItem().get(), 0); }},
        {"insert among the children", [](CVOutline *outline, Rows &rows) { rows["A"]->insertChildItemAtIndex(outline->newItem().get(), 0); }},
        {"delete the first row", [](CVOutline *outline, Rows &rows) { outline->deleteItems({rows["A"]}); }},
        {"move a row down", [](CVOutline *outline, Rows &rows) { outline->moveDownItems({rows["A"]}); }},
        {"sort descending", [](CVOutline *outline, Rows &) { outline->outlineColumn()->setSortOrder(1); }},
        {"change the top level's scheme",
         [](CVOutline *outline, Rows &) {
             // Changes depth 1 alone. The deeper rows stay Legal, but their chain stops at an
             // ancestor that is not Legal, so A1a goes from 1.1.1 to 1.1 although its own scheme
             // is untouched.
             outline->rootItem()->styleForDepth(1)->setValueForAttribute(QStringLiteral("Roman"), CVHeadingTypeStyleAttribute);
         }},
        {"change a row's own scheme",
         [](CVOutline *, Rows &rows) { rows["A"]->style()->setValueForAttribute(QStringLiteral("Letters"), CVHeadingTypeStyleAttribute); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new document and outline for each case, so one edit cannot shift the numbers the next
        // one starts from.
        TestDocument document;
        auto outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
        // Three levels deep, so that a change at the top has to reach a child and a grandchild.
        Rows rows = rowtree::build(outline.get(), QStringLiteral("A(A1(A1a) A2) B C"));
        // Legal numbers include the ancestors' places, which makes rows below an edit change too:
        // a row inserted before A turns A1a from 1.1.1 into 2.1.1.
        for (int depth = 1; depth <= 3; ++depth)
            outline->rootItem()->styleForDepth(depth)->setValueForAttribute(QStringLiteral("Legal"), CVHeadingTypeStyleAttribute);
        // Shown once, as a view would, before the edit.
        const QHash<CVItem *, QString> before = headings(outline->rootItem());
        // Proves that the scheme took hold at all three depths; without it the comparison below
        // would rest on the wrong start.
        ASSERT_EQ(before.value(rows["A1a"]), QStringLiteral("1.1.1"));
        // Sends out what building and styling left in the queue. This must come before the
        // recorder is made, or those notices would be counted as the edit's.
        outline->flushQueuedNotifications();
        document.clearUndo();

        NotificationRecorder recorder(outline.get(), CVOutlineItemDidChangeNotification);
        // The recorder is read straight after this, with no flush in between, so the edit's
        // notices have to be delivered by the time the step returns.
        document.step([&] { c.edit(outline.get(), rows); });
        // A set, so a row announced several times counts once.
        QSet<CVItem *> announced;
        for (const QVariantMap &info : recorder.userInfos)
            announced.insert(info.value(QStringLiteral("item")).value<CVItem *>());
        const QHash<CVItem *, QString> after = headings(outline->rootItem());
        int changed = 0;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            // Skips the row an insertion added, which had no earlier heading, and rows that kept
            // theirs. Moving A down gives B A C: A goes from 1 to 2 and B from 2 to 1, while C
            // stays 3 and needs no notice. A deleted row is not in the later map at all.
            if (!before.contains(it.key()) || before.value(it.key()) == it.value())
                continue;
            ++changed;
            EXPECT_TRUE(announced.contains(it.key()))
                << rowtree::text(it.key()).toStdString() << ": " << before.value(it.key()).toStdString() << " -> "
                << it.value().toStdString();
        }
        // Without this, an edit that changed no heading would pass with nothing checked.
        EXPECT_GT(changed, 0) << "the edit changes some heading";
    }
}

// A sort announces exactly the rows whose heading moved with them, however
// the scheme reaches them (the level style, a row's own, a style it
// inherits), and no row at all when nothing numbers them.
TEST(HeadingNoticesTest, SortingAnnouncesTheRowsWhoseHeadingMoved)
{
    using Rows = QHash<QString, CVItem *>;
    struct Case {
        const char *name;
        // The vector takes references to styles a scheme creates, so they live until the case
        // ends.
        std::function<void(CVOutline *, Rows &, std::vector<Ref<VSStyle>> &)> scheme;
        // Whether sorting a b c d into d c b a is expected to alter at least one heading.
        bool headingsMove;
    };
    const Case cases[] = {
        {"no scheme", [](CVOutline *, Rows &, std::vector<Ref<VSStyle>> &) {}, false},
        {"the level style numbers",
         [](CVOutline *outline, Rows &, std::vector<Ref<VSStyle>> &) {
             // Reversing four rows leaves none in place: a goes from 1 to 4, b from 2 to 3, and so
             // on, so all four change.
             outline->rootItem()->styleForDepth(1)->setValueForAttribute(QStringLiteral("Numeric"), CVHeadingTypeStyleAttribute);
         },
         true},
        {"one row's own scheme",
         [](CVOutline *, Rows &rows, std::vector<Ref<VSStyle>> &) {
             // Just c is numbered. It moves from third to second place, so its letter changes
             // while the other rows have no heading before or after.
             rows["c"]->style()->setValueForAttribute(QStringLiteral("Letters"), CVHeadingTypeStyleAttribute);
         },
         true},
        {"a scheme a row inherits",
         [](CVOutline *outline, Rows &rows, std::vector<Ref<VSStyle>> &kept) {
             Ref<VSStyle> named = platform::make<VSStyle>(outline->styleContext());
             named->setValueForAttribute(QStringLiteral("Roman"), CVHeadingTypeStyleAttribute);
             // The scheme sits in a style that b inherits, not in b's own attributes. b moves from
             // second to third place, II to III.
             rows["b"]->style()->setInheritedStyles({named});
             kept.push_back(named);
         },
         true},
        {"a row's own None under numbering levels",
         [](CVOutline *outline, Rows &rows, std::vector<Ref<VSStyle>> &) {
             outline->rootItem()->styleForDepth(1)->setValueForAttribute(QStringLiteral("Numeric"), CVHeadingTypeStyleAttribute);
             // The row's own None wins over the level's Numeric, so the headings are empty on both
             // sides of the sort.
             for (const char *name : {"a", "b", "c", "d"})
                 rows[name]->style()->setValueForAttribute(QStringLiteral("None"), CVHeadingTypeStyleAttribute);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument document;
        auto outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
        Rows rows = rowtree::build(outline.get(), QStringLiteral("a b c d"));
        std::vector<Ref<VSStyle>> kept;
        c.scheme(outline.get(), rows, kept);
        const QHash<CVItem *, QString> before = headings(outline->rootItem());
        outline->flushQueuedNotifications();
        document.clearUndo();

        // Made without a notification name, unlike in the test above, because both the item
        // notices and the children notice are needed here.
        NotificationRecorder recorder(outline.get());
        document.step([&] { outline->outlineColumn()->setSortOrder(1); });
        // Makes sure the sort really reordered the rows before its notices are judged.
        ASSERT_EQ(rowtree::shape(outline->rootItem()), QStringLiteral("d c b a"));
        QSet<CVItem *> announced;
        // names and userInfos run in parallel, one entry per notification, so the index ties an
        // item to the name it was sent under.
        for (size_t i = 0; i < recorder.userInfos.size(); ++i)
            if (recorder.names[qsizetype(i)] == CVOutlineItemDidChangeNotification)
                announced.insert(recorder.userInfos[i].value(QStringLiteral("item")).value<CVItem *>());
        const QHash<CVItem *, QString> after = headings(outline->rootItem());
        QSet<CVItem *> changed;
        // No test for membership in the earlier map is needed: a sort adds and removes no rows.
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (before.value(it.key()) != it.value())
                changed.insert(it.key());
        EXPECT_EQ(!changed.isEmpty(), c.headingsMove);
        for (CVItem *row : changed)
            EXPECT_TRUE(announced.contains(row)) << rowtree::text(row).toStdString();
        if (!c.headingsMove)
            EXPECT_TRUE(announced.isEmpty());
        // The new order itself must be announced in all cases, even when no row's heading moved.
        EXPECT_TRUE(recorder.names.contains(CVOutlineChildrenDidChangeNotification));
    }
}
