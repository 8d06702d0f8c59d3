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

QHash<CVItem *, QString> headings(CVItem *parent)
{
    QHash<CVItem *, QString> result;
    for (const auto &child : parent->children()) {
        result.insert(child.get(), child->heading());
        result.insert(headings(child.get()));
    }
    return result;
}

} // namespace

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
             outline->rootItem()->styleForDepth(1)->setValueForAttribute(QStringLiteral("Roman"), CVHeadingTypeStyleAttribute);
         }},
        {"change a row's own scheme",
         [](CVOutline *, Rows &rows) { rows["A"]->style()->setValueForAttribute(QStringLiteral("Letters"), CVHeadingTypeStyleAttribute); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument document;
        auto outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
        Rows rows = rowtree::build(outline.get(), QStringLiteral("A(A1(A1a) A2) B C"));
        for (int depth = 1; depth <= 3; ++depth)
            outline->rootItem()->styleForDepth(depth)->setValueForAttribute(QStringLiteral("Legal"), CVHeadingTypeStyleAttribute);
        // Shown once, as a view would, before the edit.
        const QHash<CVItem *, QString> before = headings(outline->rootItem());
        ASSERT_EQ(before.value(rows["A1a"]), QStringLiteral("1.1.1"));
        outline->flushQueuedNotifications();
        document.clearUndo();

        NotificationRecorder recorder(outline.get(), CVOutlineItemDidChangeNotification);
        document.step([&] { c.edit(outline.get(), rows); });
        QSet<CVItem *> announced;
        for (const QVariantMap &info : recorder.userInfos)
            announced.insert(info.value(QStringLiteral("item")).value<CVItem *>());
        const QHash<CVItem *, QString> after = headings(outline->rootItem());
        int changed = 0;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (!before.contains(it.key()) || before.value(it.key()) == it.value())
                continue;
            ++changed;
            EXPECT_TRUE(announced.contains(it.key()))
                << rowtree::text(it.key()).toStdString() << ": " << before.value(it.key()).toStdString() << " -> "
                << it.value().toStdString();
        }
        EXPECT_GT(changed, 0) << "the edit changes some heading";
    }
}
