#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

// Posts CVWindowWillDisplayIfNeededNotification (object: the window) when a
// top-level window is about to repaint, before Qt paints it, so views finish
// deferred layout first. While the application's exception panel is up,
// other windows' repaints wait and are replayed when it closes.
class CVWindowDisplayHook : public QObject {
    Q_OBJECT
public:
    // Installed on the application once; later calls answer the same hook.
    static CVWindowDisplayHook *install();
    ~CVWindowDisplayHook() override;

    int waitingWindowCount() const { return int(m_waiting.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CVWindowDisplayHook();
    void replayWaiting();
    std::vector<QPointer<QWidget>> m_waiting;
    QPointer<QWidget> m_panel;
};
