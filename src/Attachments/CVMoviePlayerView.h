#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;

// A movie with its controller bar: the picture over a play button and a
// position slider. The bar is ControllerHeight points high; a sound has
// only the bar.
class CVMoviePlayerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int ControllerHeight = 16;

    explicit CVMoviePlayerView(const QUrl &url, QWidget *parent = nullptr);
    ~CVMoviePlayerView() override;

    QMediaPlayer *player() const { return m_player; }
    // The picture last shown (null before the first frame).
    QImage currentFrame() const { return m_currentFrame; }
    void stop();

private:
    QMediaPlayer *m_player = nullptr;
    QVideoWidget *m_video = nullptr;
    QToolButton *m_play = nullptr;
    QSlider *m_position = nullptr;
    QImage m_currentFrame;
};
