/*
 * Checks two helpers around an undo manager: naming the current step, which takes effect only
 * while a group is open, and telling whether an undo or redo is running.
 */
#include "Extensions/UndoManagerExtensions.h"
#include "Platform/Foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <QString>

using namespace platform;

namespace {

TEST(UndoManagerExtensions, SetActionName2NamesOnlyAnOpenGroup)
{
    auto um = make<UndoManager>();
    // Registering an action opens the group that the naming calls below need.
    um->registerUndo(nullptr, [] {});
    ext::setActionName2(um.get(), "First");
    ext::setActionName2(um.get(), QString()); // null: nothing changes
    ext::endAnyOpenUndoGroups();
    EXPECT_EQ(um->groupingLevel(), 0);
    EXPECT_EQ(um->undoActionName(), "First");

    ext::setActionName2(um.get(), "Renamed"); // no open group: the closed step keeps its name
    EXPECT_EQ(um->undoActionName(), "First");
    um->setActionName("Renamed"); // what the guard protects against
    EXPECT_EQ(um->undoActionName(), "Renamed");
}

TEST(UndoManagerExtensions, IsUndoingOrRedoing)
{
    auto um = make<UndoManager>();
    std::vector<bool> seen;
    um->registerUndo(nullptr, [&] {
        seen.push_back(ext::isUndoingOrRedoing(um.get()));
        // Registered during the undo, so it becomes the redo step: seen gets false from the call
        // outside, true from undo() and true from redo().
        um->registerUndo(nullptr, [&] { seen.push_back(ext::isUndoingOrRedoing(um.get())); });
    });
    seen.push_back(ext::isUndoingOrRedoing(um.get()));
    um->undo();
    um->redo();
    EXPECT_EQ(seen, std::vector<bool>({false, true, true}));
    EXPECT_FALSE(ext::isUndoingOrRedoing(nullptr));
}

} // namespace
