/*
 * Tests the shared driver that tracks the current hover and the hook that announces a window's
 * display before it paints. The hover tests feed points to the driver and watch a window that
 * makes hovers, counts its paints and owns a target collecting the tags of ended hovers. The hook
 * test writes announcements and paints to one log, so their order can be read, and then holds a
 * paint back with the exception panel. The driver outlives each test, so a guard ends its hover
 * when a test leaves.
 */
#include "Extensions/Views/CVHover.h"
#include "Interface/Outline/CVHoverDriver.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVWindowDisplayHook.h"
#include "Platform/AppKit/ExceptionPanel.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QApplication>
#include <QDialog>
#include <QPaintEvent>

#include <gtest/gtest.h>

namespace {

class Target : public platform::RefCounted, public CVHoverTarget {
public:
    void hoverInvalidated(unsigned tag) override { ended.push_back(int(tag)); }
    std::vector<int> ended;
};

// A window whose hovers are fixed 20-point squares; it counts redraw requests.
class HoverWindow : public QWidget, public CVHoverProvider {
public:
    HoverWindow()
    {
        // The window counts as shown and gets its paint events, but does not appear on the
        // display.
        setAttribute(Qt::WA_DontShowOnScreen);
        resize(200, 100);
        show();
    }
    platform::Ref<CVHover> createHoverForPoint(const QPointF &point) override
    {
        ++made;
        // Rounds down to the square's corner: (5, 5) and (15, 12) both fall in the square at (0,
        // 0), while (25, 12) falls in the one at (20, 0).
        const QRectF square(std::floor(point.x() / 20) * 20, std::floor(point.y() / 20) * 20, 20, 20);
        // The tag is the running count of hovers made, so the first hover ends with tag 1.
        auto hover = CVHover::create(target.get(), unsigned(made), this, square, Qt::PointingHandCursor);
        hover->setAvoidRedrawOnInvalidate(avoidRedraw);
        return hover;
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++updates;
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *) override { ++paints; }
    // Returns how many paints the pending events caused. The second round catches paints that were
    // queued during the first. Calling it before the first hover also clears away the paint that
    // comes from showing the window.
    int drain()
    {
        const int before = paints;
        QApplication::processEvents();
        QApplication::processEvents();
        return paints - before;
    }
    platform::Ref<Target> target = platform::make<Target>();
    int made = 0, updates = 0, paints = 0;
    bool avoidRedraw = false;
};

// Works from a destructor so that it also runs when a failed ASSERT leaves the test early.
struct DriverReset {
    ~DriverReset() { CVHoverDriver::shared().invalidateHover(); }
};

TEST(HoverDriverTest, MovesInsideTheValidRectMakeNoHoverAndNoRedraw)
{
    DriverReset reset;
    HoverWindow w;
    w.drain();
    auto &driver = CVHoverDriver::shared();
    driver.updateHoverFromPointInView(&w, QPointF(5, 5));
    ASSERT_NE(driver.currentHover(), nullptr);
    EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_GT(w.drain(), 0) << "a new hover draws its feedback";
    driver.updateHoverFromPointInView(&w, QPointF(15, 12));
    EXPECT_EQ(w.made, 1);
    EXPECT_EQ(w.drain(), 0);
    // Crossing x = 20 leaves the valid square, so the driver has to end the first hover and ask
    // the window for a second.
    driver.updateHoverFromPointInView(&w, QPointF(25, 12));
    EXPECT_EQ(w.made, 2);
    EXPECT_EQ(w.target->ended, std::vector<int>{1}) << "the old target hears its tag";
    EXPECT_GT(w.drain(), 0);
}

TEST(HoverDriverTest, AnAvoidRedrawHoverRedrawsNeitherAtStartNorEnd)
{
    DriverReset reset;
    HoverWindow w;
    w.avoidRedraw = true;
    w.drain();
    auto &driver = CVHoverDriver::shared();
    driver.updateHoverFromPointInView(&w, QPointF(5, 5));
    EXPECT_EQ(w.drain(), 0);
    driver.invalidateHover();
    EXPECT_EQ(w.drain(), 0);
    EXPECT_EQ(w.target->ended.size(), 1u);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor) << "the cursor goes back";
}

TEST(HoverDriverTest, ClosingItsWindowEndsTheHoverClosingAnotherDoesNot)
{
    DriverReset reset;
    HoverWindow w, other;
    auto &driver = CVHoverDriver::shared();
    driver.updateHoverFromPointInView(&w, QPointF(5, 5));
    // The other window closes first: a driver that reacted to just any closing window would lose
    // its hover here.
    other.close();
    EXPECT_NE(driver.currentHover(), nullptr);
    w.close();
    EXPECT_EQ(driver.currentHover(), nullptr);
    EXPECT_EQ(w.target->ended.size(), 1u);
}

TEST(HoverDriverTest, AnOpenSheetTakesTheParentsHovers)
{
    DriverReset reset;
    HoverWindow w;
    auto *sheet = new QDialog(&w);
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    CVHoverDriver::shared().updateHoverFromPointInView(&w, QPointF(5, 5));
    EXPECT_EQ(CVHoverDriver::shared().currentHover(), nullptr);
    // The window is not even asked to make a hover, which is more than having one made and
    // dropped.
    EXPECT_EQ(w.made, 0);
    delete sheet;
}

// Records the order of the announcement and the paint, and that layout ran in between.
class OrderView : public CVOutlineView {
public:
    using CVOutlineView::CVOutlineView;
    void paintEvent(QPaintEvent *event) override
    {
        log->push_back(QStringLiteral("paint"));
        CVOutlineView::paintEvent(event);
    }
    std::vector<QString> *log = nullptr;
};

TEST(WindowDisplayHookTest, TheAnnouncementPrecedesEveryPaintAndTheExceptionPanelHoldsOthers)
{
    CVWindowDisplayHook *hook = CVWindowDisplayHook::install();
    ASSERT_NE(hook, nullptr);
    std::vector<QString> log;
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto *view = new OrderView(QRectF(0, 0, 100, 50), &window);
    // Set before the window is shown, because paintEvent writes through the pointer without
    // checking it.
    view->log = &log;
    window.resize(120, 60);
    window.show();
    QApplication::processEvents();
    auto &center = platform::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(&log, CVWindowWillDisplayIfNeededNotification, &window,
                                          [&](const platform::Notification &) { log.push_back(QStringLiteral("will display")); });
    // Drops the paint from the first showing, so that the log holds just what the next update
    // causes.
    log.clear();
    view->scheduleLayout();
    view->update();
    QApplication::processEvents();
    // Further entries may come between, so only the first and the last are compared.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), QStringLiteral("will display"));
    EXPECT_EQ(log.back(), QStringLiteral("paint"));
    EXPECT_FALSE(view->flags().needsLayout) << "layout ran in the announcement";

    platform::ExceptionPanel *panel = platform::ExceptionPanel::showException(
        platform::Exception(QStringLiteral("NSGenericException"), QStringLiteral("test")), nullptr);
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    // Lets the events from the panel's own appearance pass before the log is cleared.
    QApplication::processEvents();
    log.clear();
    view->update();
    QApplication::processEvents();
    EXPECT_TRUE(log.empty()) << "held while the panel is up";
    EXPECT_EQ(hook->waitingWindowCount(), 1);
    panel->close();
    // Two rounds, since closing the panel may only queue the held display for the next one.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(hook->waitingWindowCount(), 0);
    ASSERT_FALSE(log.empty()) << "replayed when it closes";
    EXPECT_EQ(log.back(), QStringLiteral("paint"));
    // The observer writes to a local log, so it has to be gone before the test returns.
    center.removeObserver(token);
}

} // namespace
