#include "Varn/AppKit/VAWindowCascade.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

VAWindowCascade *VAWindowCascade::sharedWindowCascade()
{
    static VAWindowCascade cascade;
    return &cascade;
}

QRect VAWindowCascade::nextWindowFrameFromStartingFrameAvoidingWindows(const QRect &startingFrame,
                                                                     const QList<QWidget *> &avoid,
                                                                     const QRect &screenArea) const
{
    // A window manager may put either the window or its frame where the
    // window was asked to go: a window whose frame or own corner stands
    // there takes the place.
    QList<QRect> taken;
    for (QWidget *w : avoid)
        if (w)
            taken << w->frameGeometry() << w->geometry();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window && !avoid.contains(w))
            taken << w->frameGeometry() << w->geometry();
    QRect screen = screenArea;
    if (screen.isEmpty()) {
        QScreen *s = QGuiApplication::screenAt(startingFrame.center());
        if (!s)
            s = QGuiApplication::primaryScreen();
        screen = s ? s->availableGeometry() : QRect();
    }
    auto clash = [&](const QRect &frame) {
        for (const QRect &other : taken)
            if (std::abs(other.left() - frame.left()) < Step / 2 && std::abs(other.top() - frame.top()) < Step / 2)
                return true;
        return false;
    };
    QRect frame = startingFrame;
    // Bounded: a screen full of windows still ends with an answer.
    for (int i = 0; i < 64 && clash(frame); ++i) {
        frame.translate(Step, Step);
        if (!screen.isEmpty() && (frame.bottom() > screen.bottom() || frame.right() > screen.right()))
            frame.moveTopLeft(QPoint(startingFrame.left() + Step * ((i % 8) + 1) / 2, screen.top()));
    }
    return frame;
}
