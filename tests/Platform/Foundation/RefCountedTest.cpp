/*
 * Checks strong and weak references by counting live objects. The test structs raise a shared
 * counter in their constructors and lower it in their destructors. Each case is a lambda in a
 * table, and one parameterized test zeroes the counter, runs the lambda and expects zero again, so
 * a leaked reference in any case shows up as a nonzero count.
 */
#include "Platform/Foundation/RefCounted.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

int g_alive = 0;

struct Node : RefCounted {
    Node() { ++g_alive; }
    ~Node() override { --g_alive; }
    Ref<Node> child;          // owning
    WeakRef<Node> weakParent; // notices the parent's death
    Ref<Node> strongParent;   // only for the cycle that is broken by hand
};

// Hands `this` out from its constructor, as an outline registering undo does.
struct SelfRetaining : RefCounted {
    SelfRetaining()
    {
        ++g_alive;
        // The count is already 1 while the constructor runs, so this reference makes it 2 and its
        // release returns it to 1. Were the count to start at 0, that release would delete the
        // object during its own construction.
        Ref<SelfRetaining> self(this);
        EXPECT_EQ(retainCount(), 2);
    }
    ~SelfRetaining() override { --g_alive; }
};

struct RefCase {
    const char *name;
    std::function<void()> run;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name for its parameter.
void PrintTo(const RefCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefCounting : public ::testing::TestWithParam<RefCase> {};

TEST_P(RefCounting, CountsAndFreesEverything)
{
    g_alive = 0;
    // The lambda's local references are gone once it returns, so the counter is read after their
    // release.
    GetParam().run();
    EXPECT_EQ(g_alive, 0) << "every object is freed at the end";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefCounting,
    ::testing::Values(
        RefCase{"MakeAdoptsTheFirstReference",
                [] {
                    auto a = make<Node>();
                    EXPECT_EQ(a->retainCount(), 1);
                    a = nullptr;
                    EXPECT_EQ(g_alive, 0);
                }},
        RefCase{"CopiesRetainAndReleases",
                [] {
                    auto a = make<Node>();
                    {
                        Ref<Node> b = a;
                        Ref<RefCounted> base = b; // converting copy
                        EXPECT_EQ(a->retainCount(), 3);
                        b = b; // self-assignment keeps the count
                        EXPECT_EQ(a->retainCount(), 3);
                    }
                    EXPECT_EQ(a->retainCount(), 1);
                }},
        RefCase{"MovesTransferWithoutCounting",
                [] {
                    auto a = make<Node>();
                    Node *raw = a.get();
                    Ref<Node> b = std::move(a);
                    EXPECT_FALSE(a);
                    EXPECT_EQ(b->retainCount(), 1);
                    Ref<RefCounted> base = std::move(b); // converting move
                    EXPECT_EQ(base.get(), raw);
                    EXPECT_EQ(base->retainCount(), 1);
                    // The cast leaves `base` holding its reference and adds one for `a`: 1 + 1 =
                    // 2.
                    a = dynamic_ref_cast<Node>(base);
                    EXPECT_EQ(a->retainCount(), 2);
                }},
        RefCase{"WeakCopiesAndMovesSeeTheDeath",
                [] {
                    auto a = make<Node>();
                    WeakRef<Node> w(a);
                    WeakRef<Node> copy = w;
                    WeakRef<Node> moved = std::move(copy);
                    EXPECT_EQ(moved.lock(), a);
                    EXPECT_EQ(a->retainCount(), 1); // weak references do not retain
                    // Kept only for comparison and not dereferenced, since the object is freed on
                    // the next line.
                    const void *address = a.get();
                    a = nullptr;
                    EXPECT_EQ(g_alive, 0);
                    EXPECT_TRUE(w.expired());
                    EXPECT_EQ(moved.get(), nullptr);
                    EXPECT_FALSE(moved.lock());
                    EXPECT_EQ(moved.address(), address);
                    w = moved; // assigning between dead weak references is fine
                }},
        RefCase{"CycleBrokenByWeakBackPointer",
                [] {
                    auto parent = make<Node>();
                    parent->child = make<Node>();
                    parent->child->weakParent = WeakRef<Node>(parent.get());
                    // A second reference to the child, so that it outlives the parent and its weak
                    // pointer can still be examined.
                    Ref<Node> child = parent->child;
                    EXPECT_EQ(child->weakParent.get(), parent.get());
                    parent = nullptr; // the only strong reference to the parent
                    EXPECT_EQ(g_alive, 1);
                    EXPECT_TRUE(child->weakParent.expired());
                }},
        RefCase{"StrongCycleFreedOnceBrokenByHand",
                [] {
                    auto a = make<Node>();
                    a->child = make<Node>();
                    a->child->strongParent = a;
                    // Stays valid after `a` is cleared, because the child's `strongParent` still
                    // holds the parent.
                    Node *raw = a.get();
                    a = nullptr;
                    EXPECT_EQ(g_alive, 2); // the cycle keeps both
                    // Drops the last reference to the parent, whose destruction releases the child
                    // in turn: the counter goes from 2 to 0.
                    raw->child->strongParent = nullptr;
                }},
        RefCase{"ConstructorMayHandOutThis",
                [] {
                    auto s = make<SelfRetaining>();
                    EXPECT_EQ(s->retainCount(), 1);
                }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
