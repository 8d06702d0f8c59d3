/*
 * Checks two kinds of layout by comparing rectangles. The stack view test feeds a VAStackView from
 * a data source it can edit, then reads the subviews' geometry after a resize and after a reload.
 * The cascade test offers a starting frame, first with no windows and then with two in the way,
 * and checks where the next frame lands.
 */
#include <gtest/gtest.h>

#include "Varn/AppKit/VAStackView.h"
#include "Varn/AppKit/VAWindowCascade.h"

#include <QLabel>

namespace {
struct Source : VAStackViewDataSource {
    QList<QWidget *> views;
    int asked = 0;
    QList<QWidget *> subviewsForStackView(VAStackView *) override
    {
        ++asked;
        return views;
    }
};

class FixedHeight : public QWidget {
public:
    explicit FixedHeight(int h) : m_h(h) {}
    QSize sizeHint() const override { return QSize(50, m_h); }

private:
    int m_h;
};
} // namespace

TEST(VAStackView, StacksTopDownAndTheLastTakesTheRest)
{
    VAStackView stack;
    stack.resize(300, 400);
    stack.show(); // a hidden widget hears of its resizes only when shown
    Source source;
    auto *ruler = new FixedHeight(30);
    auto *title = new FixedHeight(20);
    auto *outline = new FixedHeight(100);
    source.views = {ruler, title, outline};
    stack.setDataSource(&source);
    EXPECT_EQ(ruler->geometry(), QRect(0, 0, 300, 30));
    EXPECT_EQ(title->geometry(), QRect(0, 30, 300, 20));
    // The first two keep their hint heights, 30 + 20 = 50, so the last starts at 50 and gets 400 -
    // 50 = 350 instead of its own hint of 100.
    EXPECT_EQ(outline->geometry(), QRect(0, 50, 300, 350));
    stack.resize(300, 500);
    EXPECT_EQ(outline->geometry(), QRect(0, 50, 300, 450));

    // The ruler goes away: asked again, the outline moves up, the ruler is kept hidden.
    source.views = {title, outline};
    stack.reloadSubviews();
    // One call came from setDataSource and one from reloadSubviews; the resize in between did not
    // ask again.
    EXPECT_EQ(source.asked, 2);
    EXPECT_EQ(title->geometry().top(), 0);
    EXPECT_EQ(outline->geometry(), QRect(0, 20, 300, 480));
    EXPECT_TRUE(ruler->isHidden());
    EXPECT_EQ(ruler->parentWidget(), &stack);
    EXPECT_EQ(stack.stackedSubviews(), QList<QWidget *>({title, outline}));
}

TEST(VAWindowCascade, MovesAwayFromWindowsAtTheSameCorner)
{
    const QRect screen(0, 0, 1200, 900);
    const QRect start(100, 50, 400, 300);
    VAWindowCascade *cascade = VAWindowCascade::sharedWindowCascade();
    EXPECT_EQ(cascade->nextWindowFrameFromStartingFrameAvoidingWindows(start, {}, screen), start);
    QWidget a, b;
    a.setGeometry(start);
    // b sits one Step down and right of a, so moving the frame by a single Step would land on b.
    b.setGeometry(start.translated(VAWindowCascade::Step, VAWindowCascade::Step));
    const QRect next = cascade->nextWindowFrameFromStartingFrameAvoidingWindows(start, {&a, &b}, screen);
    EXPECT_EQ(next.size(), start.size());
    EXPECT_NE(next.topLeft(), a.frameGeometry().topLeft());
    EXPECT_NE(next.topLeft(), b.frameGeometry().topLeft());
    EXPECT_TRUE(screen.contains(next));
}
