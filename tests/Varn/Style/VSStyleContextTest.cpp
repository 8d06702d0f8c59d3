/*
 * Checks what a style context hands to its styles and users: styles defined by the application,
 * permission to edit, registries and the undo manager. Application styles and the edit permission
 * are asked of a data source, and a reload announces a change through the notification center.
 * Invalidating the context cuts the link to the data source, after which the list is empty again.
 */
#include "StyleTestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Varn/Style/VSIdentifierRegistry.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyleContextApplicationDefinedStyleDataSource.h"

#include <gtest/gtest.h>

using platform::Ref;

namespace {

// Reports one style more than it holds, so with two styles the context asks for indexes 0, 1 and 2
// and gets null for the last.
struct DataSource : VSStyleContextApplicationDefinedStyleDataSource {
    QList<Ref<VSStyle>> styles;
    bool editable = true;
    int applicationDefinedStyleCountForStyleContext(VSStyleContext *) override { return int(styles.size()) + 1; }
    VSStyle *styleContextApplicationDefinedStyleAtIndex(VSStyleContext *, int index) override
    {
        return index < styles.size() ? styles[index].get() : nullptr; // the extra index answers nothing
    }
    bool styleContextShouldAllowUserEdits(VSStyleContext *) override { return editable; }
};

class VSStyleContextTest : public ::testing::Test, public StyleFixture {};

TEST_F(VSStyleContextTest, ApplicationDefinedStylesComeFromTheDataSource)
{
    // Without a data source the list is empty and editing is allowed.
    EXPECT_TRUE(context->applicationDefinedStyles().isEmpty());
    EXPECT_TRUE(context->shouldAllowUserEdits());

    DataSource source;
    source.styles = {style(), style()};
    context->setApplicationDefinedStyleDataSource(&source);
    int posted = 0;
    // The token must be removed before the test ends, since the callback refers to the local
    // counter.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        this, VSStyleContextApplicationDefinedStylesChanged, context.get(),
        [&](const platform::Notification &n) { posted += n.sender == context.get(); });
    context->reloadApplicationDefinedStyles();
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posted, 1);
    const auto listed = context->applicationDefinedStyles();
    ASSERT_EQ(listed.size(), 2) << "null answers are skipped";
    EXPECT_EQ(listed[1].get(), source.styles[1].get());
    // The permission is asked for at each call, so flipping the flag takes effect without a
    // reload.
    source.editable = false;
    EXPECT_FALSE(context->shouldAllowUserEdits());

    // The context holds a plain pointer to a data source that lives on this test's stack, so the
    // link has to go before the function returns.
    context->invalidate();
    EXPECT_FALSE(context->isValid());
    EXPECT_EQ(context->applicationDefinedStyleDataSource(), nullptr);
    EXPECT_TRUE(context->applicationDefinedStyles().isEmpty());
}

TEST_F(VSStyleContextTest, ContextSuppliesRegistriesAndUndo)
{
    EXPECT_EQ(context->containerKey(), QStringLiteral("namedStyles"));
    EXPECT_EQ(context->registry(), VSStyleAttributeRegistry::sharedRegistry());
    ASSERT_NE(context->identifierRegistry(), nullptr);
    EXPECT_EQ(context->namedStyleList()->context(), context.get());
    auto s = style();
    EXPECT_EQ(s->undoManager(), undoManager.get());

    // A registry handed in is shared, not replaced.
    auto shared = platform::make<VSIdentifierRegistry>();
    // No undo manager is given to this context, so a style made in it answers null, unlike the
    // fixture's style above.
    auto other = platform::make<VSStyleContext>(nullptr, nullptr, QStringLiteral("namedStyles"), shared.get());
    EXPECT_EQ(other->identifierRegistry(), shared.get());
    EXPECT_EQ(platform::make<VSStyle>(other.get())->undoManager(), nullptr);
    other->invalidate();
}

} // namespace
