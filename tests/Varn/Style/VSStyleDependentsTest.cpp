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

} // namespace
