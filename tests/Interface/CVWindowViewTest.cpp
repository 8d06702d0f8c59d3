/*
 * Checks that a view wrapping one child keeps the child at its own size and swaps it for a still
 * picture while the window is blocked. The test drives this from outside: it shows a real window,
 * posts the display notification for it, then sends the blocked and unblocked events by hand.
 * Geometry, visibility and single pixels tell the result.
 */
#include "Interface/CVWindowView.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace {

// A child that paints itself one colour, standing for a playing movie.
class Swatch : public QWidget {
public:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(200, 30, 30)); }
};

} // namespace

TEST(WindowView, KeepsItsChildInPlaceAndShowsAPictureWhileASheetIsUp)
{
    QWidget window;
    window.resize(300, 200);
    auto *document = new QWidget(&window);
    document->setGeometry(0, 0, 300, 200);
    auto *child = new Swatch;
    child->resize(80, 40);
    auto *view = new CVWindowView(child);
    EXPECT_EQ(view->size(), QSize(80, 40));
    EXPECT_EQ(view->childView(), child);
    view->setParent(document);
    view->move(20, 30);
    view->show();
    window.show();
    QApplication::processEvents();

    // A redisplay of the window keeps the child over the whole view.
    view->resize(100, 50);
    // The notification's object is the window, not the wrapping view, so the view has to recognise
    // the window it sits in.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVWindowWillDisplayIfNeededNotification, &window);
    EXPECT_EQ(child->geometry(), QRect(0, 0, 100, 50));

    // Sending the event directly gives the blocked state without opening a modal dialog.
    QEvent blocked(QEvent::WindowBlocked);
    QApplication::sendEvent(&window, &blocked);
    ASSERT_FALSE(view->childImage().isNull());
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(view->childImage().pixelColor(10, 10), QColor(200, 30, 30));
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(200, 30, 30)) << "the picture stands in for the hidden child";

    QEvent unblocked(QEvent::WindowUnblocked);
    QApplication::sendEvent(&window, &unblocked);
    EXPECT_TRUE(view->childImage().isNull());
    EXPECT_TRUE(child->isVisible());
}
