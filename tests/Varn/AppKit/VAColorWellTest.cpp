/*
 * Drives two colour wells in one window through synthetic clicks and the shared colour panel, and
 * checks who receives a picked colour. The active well takes it; with no active well it reaches
 * the focus widget, here a TextLike that counts changes. At most one well is active, so a click on
 * one releases the other. The panel and the application's focus override are process-wide, so the
 * fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ColorPanel.h"
#include "Varn/AppKit/VAColorWell.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>

namespace {

// Stands for the first responder (a text view) that would take colour changes.
class TextLike : public QWidget, public platform::Responder {
public:
    TextLike() { addActionHandler(QStringLiteral("changeColor:"), [this](QObject *) { ++changes; }); }
    int changes = 0;
};

void click(QWidget *w)
{
    // The events are sent straight to the widget, so both handlers have run when this returns. The
    // release carries NoButton as its held buttons because Qt reports the state after the button
    // went up.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

void pickInPanel(const QColor &color)
{
    // The qualified call runs QColorDialog's own setCurrentColor, whatever ColorPanel declares
    // under that name. Events are then processed so that queued work is done before the caller
    // checks results.
    platform::ColorPanel::sharedColorPanel()->QColorDialog::setCurrentColor(color);
    QCoreApplication::processEvents();
}

struct Wells : ::testing::Test {
    QWidget window;
    VAColorWell *first = new VAColorWell(&window);
    VAColorWell *second = new VAColorWell(&window);
    TextLike *text = new TextLike;
    Wells()
    {
        text->setParent(&window);
        window.show();
        platform::Application::shared()->setFocusWidgetOverride(text);
    }
    ~Wells() override
    {
        // This runs before the window member deletes its child widgets, so the application does
        // not keep an override pointing at a dead text view.
        platform::Application::shared()->setFocusWidgetOverride(nullptr);
        platform::ColorPanel::sharedColorPanel()->hide();
    }
};

} // namespace

TEST_F(Wells, TheActiveWellTakesThePanelsChangesAndTheFirstResponderDoesNot)
{
    EXPECT_FALSE(VAColorWell::hasActiveColorWell());
    // Without an active well the change goes down the chain.
    pickInPanel(Qt::green);
    EXPECT_EQ(text->changes, 1);

    QList<QBrush> sent;
    QObject::connect(first, &VAColorWell::colorChanged, [&](const QBrush &b) { sent << b; });
    click(first);
    EXPECT_TRUE(VAColorWell::hasActiveColorWell());
    EXPECT_TRUE(first->isActive());
    pickInPanel(Qt::red);
    EXPECT_EQ(first->color(), QColor(Qt::red));
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(text->changes, 1);
    EXPECT_NE(second->color(), QColor(Qt::red));

    click(second); // another well takes over
    EXPECT_FALSE(first->isActive());
    pickInPanel(Qt::blue);
    EXPECT_EQ(second->color(), QColor(Qt::blue));
    EXPECT_EQ(first->color(), QColor(Qt::red));

    click(second); // a second click lets go
    EXPECT_FALSE(VAColorWell::hasActiveColorWell());
}

TEST_F(Wells, DisablingOrHidingLetsGo)
{
    click(first);
    first->setEnabled(false);
    EXPECT_FALSE(VAColorWell::hasActiveColorWell());
    // Enabling the well again does not reactivate it; the next click does, which sets up the
    // hiding case.
    first->setEnabled(true);
    click(first);
    first->hide();
    EXPECT_FALSE(VAColorWell::hasActiveColorWell());
    pickInPanel(Qt::yellow);
    EXPECT_NE(first->color(), QColor(Qt::yellow));
}

TEST_F(Wells, DroppedColoursAreTaken)
{
    // The using-declarations make the drop handlers public, so the test can call them without
    // staging a drag.
    class Probe : public VAColorWell {
    public:
        using VAColorWell::canAcceptMimeData;
        using VAColorWell::takeMimeData;
    };
    Probe well;
    QMimeData colour;
    colour.setColorData(QColor(Qt::magenta));
    QMimeData text;
    // "red" names a colour but is plain text, so it must be refused.
    text.setText(QStringLiteral("red"));
    EXPECT_TRUE(well.canAcceptMimeData(&colour));
    EXPECT_FALSE(well.canAcceptMimeData(&text));
    EXPECT_TRUE(well.takeMimeData(&colour));
    EXPECT_EQ(well.color(), QColor(Qt::magenta));
}
