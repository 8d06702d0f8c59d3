#include "StyleTestSupport.h"

#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::make;
using platform::Ref;

namespace {

class VSStyleDependentsTest : public ::testing::Test, public StyleFixture {};

// A column's style has a dependent per cell. Dependents leave in any order,
// many at once (the bookkeeping compacts), some twice over (a style listed
// twice in a cascade), and some change their links on the way; those left
// still hear a change once each, in the order they came, and the rest never.
TEST_F(VSStyleDependentsTest, DependentsLeavingInAnyOrderLeaveTheRestInOrder)
{
    Ref<VSNamedStyle> named = context->namedStyleList()->createNamedStylePatternIdentifierInsertAtIndex(
        QStringLiteral("N"), nullptr, QString(), true, -1);
    auto column = style();
    auto other = style();
    std::vector<Ref<VSStyle>> cells;
    for (int i = 0; i < 200; ++i) {
        VSStyle::StyleList cascade{column};
        if (i % 7 == 0)
            cascade.append(column); // listed twice: two links to drop
        if (i % 5 == 0)
            cascade.append(other);
        cells.push_back(make<VSStyle>(context.get(), cascade));
        if (i % 3 == 0)
            cells.back()->setInheritedStyles({named});
    }
    // Scattered leaving, by release and by relinking elsewhere.
    std::vector<VSStyle *> kept;
    for (int i = 0; i < 200; ++i) {
        if (i % 4 == 1 || (i > 20 && i < 150 && i % 2 == 0))
            cells[size_t(i)] = nullptr;
        else if (i % 11 == 0)
            cells[size_t(i)]->setCascadeStyles({other});
        else
            kept.push_back(cells[size_t(i)].get());
    }
    RecordingListener listener;
    for (const Ref<VSStyle> &cell : cells)
        if (cell)
            cell->addListener(&listener);

    column->setValueForAttribute(true, VSFontItalicStyleAttribute);
    std::vector<VSStyle *> told;
    for (const auto &did : listener.dids)
        if (did.style != column.get())
            told.push_back(did.style);
    EXPECT_EQ(told, kept);

    // Links made after the compaction still leave cleanly.
    listener.clear();
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] && i % 3 == 0)
            cells[i]->setCascadeStyles({column});
    std::vector<VSStyle *> inheriting;
    for (const Ref<VSStyle> &cell : cells)
        if (cell && cell->inheritedStyles().contains(Ref<VSStyle>(named.get())))
            inheriting.push_back(cell.get());
    const QList<VSStyle *> found = named->stylesInheritingThisStyle();
    EXPECT_EQ(std::vector<VSStyle *>(found.begin(), found.end()), inheriting);
    for (const Ref<VSStyle> &cell : cells)
        if (cell)
            cell->removeListener(&listener);
    cells.clear();
    listener.clear();
    column->addListener(&listener);
    column->setValueForAttribute(false, VSFontItalicStyleAttribute);
    EXPECT_EQ(listener.dids.size(), 1u) << "only the column itself is left to tell";
    column->removeListener(&listener);
}

// Most styles with dependents have one (a row style, its cell style): that one
// is kept apart from the list many have. Going from one to several and back,
// in every order of leaving, those present hear a change and take its value.
TEST_F(VSStyleDependentsTest, OneDependentAndThenSeveralAndBack)
{
    struct Case {
        const char *name;
        std::vector<int> leaving; // indexes of the three dependents, in the order they go
    };
    const std::vector<Case> cases = {
        {"first goes first", {0, 1, 2}}, {"last goes first", {2, 1, 0}}, {"middle first", {1, 0, 2}},
        {"first stays", {2, 1}},          {"none goes", {}},
    };
    double size = 10;
    for (const Case &test : cases) {
        auto row = style();
        std::vector<Ref<VSStyle>> cells;
        RecordingListener listener;
        auto check = [&](const char *when) {
            listener.clear();
            size += 1;
            row->setValueForAttribute(size, VSFontSizeStyleAttribute);
            std::vector<VSStyle *> present, told;
            for (const Ref<VSStyle> &cell : cells) {
                if (!cell)
                    continue;
                present.push_back(cell.get());
                EXPECT_EQ(cell->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), size) << test.name << when;
            }
            for (const auto &did : listener.dids)
                told.push_back(did.style);
            EXPECT_EQ(told, present) << test.name << " " << when;
        };
        for (int i = 0; i < 3; ++i) {
            cells.push_back(make<VSStyle>(context.get(), VSStyle::StyleList{row}));
            cells.back()->addListener(&listener);
            check("adding");
        }
        for (int i : test.leaving) {
            cells[size_t(i)]->removeListener(&listener);
            cells[size_t(i)] = nullptr;
            check("leaving");
        }
        cells.push_back(make<VSStyle>(context.get(), VSStyle::StyleList{row}));
        cells.back()->addListener(&listener);
        check("back");
        for (const Ref<VSStyle> &cell : cells)
            if (cell)
                cell->removeListener(&listener);
    }
}

} // namespace
