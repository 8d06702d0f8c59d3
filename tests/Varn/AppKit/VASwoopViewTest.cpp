/*
 * Checks how VASwoopView moves cells, using a clock that the test sets by hand. Each tick() places
 * the cells for the current clock value, and a subclass records the hooks so the test can count
 * how often the end is reported.
 */
#include "Varn/AppKit/VASwoopView.h"

#include <gtest/gtest.h>

namespace {

struct Token : platform::RefCounted {};

class CountingSwoop : public VASwoopView {
public:
    int ends = 0;
    std::vector<Cell *> finished;

protected:
    void didMove() override { ++ends; }
    void cellsFinished(const std::vector<Cell *> &cells) override { finished = cells; }
};

class SwoopViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads now through this, so TearDown has to clear the clock before the fixture
        // is destroyed.
        VASwoopView::setClock([this] { return now; });
    }
    void TearDown() override { VASwoopView::setClock(nullptr); }
    double now = 10;
};

// Frames and parameters follow the clock, eased or not, and the end is told once.
TEST_F(SwoopViewTest, CellsReachTheirTargetsAndTheEndIsToldOnce)
{
    CountingSwoop swoop;
    auto linear = platform::make<Token>();
    auto eased = platform::make<Token>();
    swoop.addCellIfAbsentParameter(linear.get(), QRectF(0, 0, 10, 10), 0);
    swoop.addCellIfAbsent(eased.get(), QRectF(0, 0, 10, 10));
    swoop.addCellIfAbsent(eased.get(), QRectF(50, 50, 1, 1)); // already there: unchanged
    swoop.moveCellToFrame(linear.get(), QRectF(100, 0, 10, 30), 1.0, VASwoopView::LinearMotion);
    swoop.moveCellToParameter(linear.get(), 1, 1.0, VASwoopView::LinearMotion);
    swoop.moveCellToFrame(eased.get(), QRectF(0, 100, 10, 10), 1.0, VASwoopView::EaseInOutMotion);
    EXPECT_TRUE(swoop.isMoving());

    now = 10.25;
    swoop.tick();
    // A quarter of the one-second move has passed since 10: x is 0.25 * 100 = 25 and the height 10
    // + 0.25 * (30 - 10) = 15.
    EXPECT_DOUBLE_EQ(swoop.frameOfCell(linear.get()).x(), 25);
    EXPECT_DOUBLE_EQ(swoop.frameOfCell(linear.get()).height(), 15);
    EXPECT_DOUBLE_EQ(*swoop.parameterOfCell(linear.get()), 0.25);
    EXPECT_LT(swoop.frameOfCell(eased.get()).y(), 25) << "eased moves start slowly";
    EXPECT_FALSE(swoop.parameterOfCell(eased.get()).has_value());
    EXPECT_EQ(swoop.ends, 0);

    // Half a second past the end, so a move that was not clamped would put x at 150. The second
    // tick must not report the end again.
    now = 11.5;
    swoop.tick();
    swoop.tick();
    EXPECT_EQ(swoop.frameOfCell(linear.get()), QRectF(100, 0, 10, 30));
    EXPECT_EQ(swoop.frameOfCell(eased.get()), QRectF(0, 100, 10, 10));
    EXPECT_DOUBLE_EQ(*swoop.parameterOfCell(linear.get()), 1);
    EXPECT_FALSE(swoop.isMoving());
    EXPECT_EQ(swoop.ends, 1);
    EXPECT_EQ(swoop.cells().size(), 2u);
    EXPECT_TRUE(swoop.testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the view below";
}

} // namespace
