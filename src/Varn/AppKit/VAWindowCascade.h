#pragma once

#include <QList>
#include <QRect>

class QWidget;

// Places new windows so that none lands exactly on another: the starting
// frame moves down and right in steps until its corner is clear of every
// visible document-sized window, wrapping back to the top of the screen.
class VAWindowCascade {
public:
    static VAWindowCascade *sharedWindowCascade();

    // `avoid` names windows to keep clear of besides the visible top-level
    // windows of the application; `screen` is the area to stay inside (empty:
    // the screen under the starting frame).
    QRect nextWindowFrameFromStartingFrameAvoidingWindows(const QRect &startingFrame, const QList<QWidget *> &avoid,
                                                          const QRect &screen = QRect()) const;

    static constexpr int Step = 22;
};
