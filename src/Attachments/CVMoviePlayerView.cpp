/*
 * Builds a small movie player out of a video widget, a play button and a position slider around
 * one QMediaPlayer. Clicks and drags act on the player, and the player's signals in turn update
 * the button and slider, so the controls follow its real state. Each valid video frame is also
 * kept as an image, which lets other code read the picture without touching the player.
 */
#include "Attachments/CVMoviePlayerView.h"

#include "Platform/Foundation/Localization.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

CVMoviePlayerView::CVMoviePlayerView(const QUrl &url, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_video = new QVideoWidget(this);
    // The stretch gives the picture all the height the fixed bar leaves: 240 of 256, or nothing
    // when the widget is only 16 high.
    layout->addWidget(m_video, 1);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(ControllerHeight);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(2);
    m_play = new QToolButton(bar);
    m_play->setAutoRaise(true);
    m_play->setFixedSize(ControllerHeight, ControllerHeight);
    m_play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    // The bar draws only icons: a screen reader said "push button" and "slider".
    m_play->setAccessibleName(platform::tr("Play"));
    // Clicks on the bar must not take the focus from the text.
    m_play->setFocusPolicy(Qt::NoFocus);
    m_position = new QSlider(Qt::Horizontal, bar);
    m_position->setFocusPolicy(Qt::NoFocus);
    m_position->setAccessibleName(platform::tr("Position"));
    barLayout->addWidget(m_play);
    barLayout->addWidget(m_position, 1);
    layout->addWidget(bar);

    m_player = new QMediaPlayer(this);
    // QMediaPlayer plays no sound unless it is given an audio output.
    m_player->setAudioOutput(new QAudioOutput(this));
    m_player->setVideoOutput(m_video);
    m_player->setSource(url);
    // Only asks for the change. Icon and name are set by the state signal below, so they are also
    // right when playback ends by itself.
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        const bool playing = state == QMediaPlayer::PlayingState;
        m_play->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
        m_play->setAccessibleName(playing ? platform::tr("Pause") : platform::tr("Play"));
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // Durations are 64-bit milliseconds but the slider takes an int, so longer ones are capped
        // at the largest int.
        m_position->setRange(0, int(std::min<qint64>(duration, std::numeric_limits<int>::max())));
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the user holds the handle, playback must not pull it away.
        if (!m_position->isSliderDown())
            m_position->setValue(int(position));
    });
    // sliderMoved comes only from dragging, so the setValue() above does not cause a seek.
    connect(m_position, &QSlider::sliderMoved, this, [this](int value) { m_player->setPosition(value); });
    connect(m_video->videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        // An invalid frame is passed over, so the last good picture stays available.
        if (frame.isValid())
            m_currentFrame = frame.toImage();
    });
}

CVMoviePlayerView::~CVMoviePlayerView()
{
    // Stopping can send a last state change. Done here, the button its handler uses still exists;
    // the base destructor deletes the children afterwards.
    stop();
}

void CVMoviePlayerView::stop()
{
    if (m_player)
        m_player->stop();
}
