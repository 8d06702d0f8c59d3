/*
 * Supplies a still picture for a movie where a player widget cannot be used. Work is split in two:
 * grabStills() may wait on a media player and has to run beforehand, while attachmentImage() only
 * looks things up and can be called during layout and drawing. They meet in a process-wide table
 * of frames keyed by movie and position, so a still is found only while the live player stands at
 * the same place as when it was grabbed.
 */
#include "Attachments/CVMovieStillAttachmentCell.h"

#include "Attachments/CVAttachmentIcons.h"
#include "Attachments/CVMovieAttachmentCell.h"
#include "Attachments/CVMovieTextAttachment.h"
#include "Attachments/CVProxyAttachmentCell.h"
#include "Capture/CVMediaSupport.h"
#include "Model/Attachments/CVTextAttachment.h"

#include <QEventLoop>
#include <QHash>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Long enough for a local file's first frames, short enough that a print
// never waits noticeably for a movie that cannot be decoded.
constexpr int GrabTimeoutMilliseconds = 1500;

// Plays the movie into a sink and waits in a local event loop for a usable frame. Returns a null
// image for a movie that is not local, on an error, or when the time runs out.
QImage grabWithMediaPlayer(const QUrl &movie, qint64 position)
{
    if (!movie.isLocalFile() || !CVMediaSupport::canPlayMovies())
        return QImage();
    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    QEventLoop loop;
    QImage frame;
    bool positioned = position <= 0;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &loop, [&](const QVideoFrame &videoFrame) {
        // Until the seek has been asked for, frames that end too early are dropped. endTime() is
        // in microseconds and position in milliseconds: 2500000 / 1000 = 2500 is dropped when 3000
        // is wanted.
        if (!videoFrame.isValid() || (!positioned && videoFrame.endTime() / 1000 < position))
            return;
        frame = videoFrame.toImage();
        if (!frame.isNull())
            loop.quit();
    });
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::EndOfMedia)
            loop.quit();
        if (status == QMediaPlayer::LoadedMedia) {
            // The player can report LoadedMedia more than once; the flag keeps the seek to the
            // first time.
            if (!positioned) {
                player.setPosition(position);
                positioned = true;
            }
            player.play();
        }
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, [&] { loop.quit(); });
    // Limits the wait when neither a frame nor an error ever arrives.
    QTimer::singleShot(GrabTimeoutMilliseconds, &loop, [&] { loop.quit(); });
    player.setSource(movie);
    // A failure inside setSource() calls quit() before the loop runs, which has no effect on a
    // later exec(). Without this check such a movie would cost the full timeout. User input is
    // held back so that clicks and keys are not handled in the middle of the grab.
    if (player.error() == QMediaPlayer::NoError && frame.isNull())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    player.stop();
    return frame;
}

CVMovieStillAttachmentCell::FrameGrabber &frameGrabber()
{
    static CVMovieStillAttachmentCell::FrameGrabber grabber;
    return grabber;
}

// Frames taken, by movie and position (a null image: none could be taken).
QHash<std::pair<QUrl, qint64>, QImage> &stills()
{
    static QHash<std::pair<QUrl, qint64>, QImage> taken;
    return taken;
}

// The player of the movie on screen that shows no frame yet.
CVMovieAttachmentCell *liveCellOf(CVMovieTextAttachment *movie)
{
    auto *proxy = movie ? dynamic_cast<CVProxyAttachmentCell *>(movie->attachmentCell()) : nullptr;
    return proxy ? proxy->anyAttachmentCellOfClass<CVMovieAttachmentCell>() : nullptr;
}

} // namespace

CVMovieStillAttachmentCell::CVMovieStillAttachmentCell(CVTextAttachment *attachment) : CVImageAttachmentCell(attachment)
{
    attachmentChanged();
}

CVMovieStillAttachmentCell::~CVMovieStillAttachmentCell() = default;

void CVMovieStillAttachmentCell::setFrameGrabber(FrameGrabber grabber)
{
    frameGrabber() = std::move(grabber);
}

void CVMovieStillAttachmentCell::grabStills()
{
    // Only the frames players stand at now are kept; those already taken are not taken again.
    QHash<std::pair<QUrl, qint64>, QImage> current;
    for (CVMovieAttachmentCell *live : CVMovieAttachmentCell::liveCells()) {
        CVMovieTextAttachment *movie = live->movieAttachment();
        // A player that already has a picture needs no grab, since attachmentImage() takes that
        // picture first.
        if (!movie || !live->currentFrame().isNull())
            continue;
        const QUrl url = movie->activeMovieURL();
        const std::pair key(url, live->currentPosition());
        // Two layout managers may show one movie at the same position; one frame serves both.
        if (url.isEmpty() || current.contains(key))
            continue;
        // Null results are found here as well, so a movie that gave no frame is not waited for
        // again at the same position.
        auto known = stills().constFind(key);
        if (known != stills().constEnd())
            current.insert(key, *known);
        else
            current.insert(key, frameGrabber() ? frameGrabber()(url, key.second) : grabWithMediaPlayer(url, key.second));
    }
    // Replaced only after the loop, which still looks up earlier frames in the old table. Frames
    // no player stands at are dropped here.
    stills() = std::move(current);
}

QImage CVMovieStillAttachmentCell::attachmentImage() const
{
    const QImage icon = CVAttachmentIcons::iconForFileType(QStringLiteral("mov"), 32);
    auto *movie = dynamic_cast<CVMovieTextAttachment *>(attachment());
    // With tags shown and the attachment collapsed, the reader sees no picture on screen, so the
    // icon is used even if a frame is at hand.
    if (!movie || (documentShowsAttachmentTags() && !movie->isExpanded()))
        return icon;
    CVMovieAttachmentCell *live = liveCellOf(movie);
    if (!live)
        return icon;
    const QImage shown = live->currentFrame();
    if (!shown.isNull())
        return shown;
    // The player shows nothing yet: the frame at its place, if grabStills() took it.
    const QImage grabbed = stills().value(std::pair(movie->activeMovieURL(), live->currentPosition()));
    return grabbed.isNull() ? icon : grabbed;
}

QSizeF CVMovieStillAttachmentCell::attachmentImageSize() const
{
    const QImage image = attachmentImage();
    // Converts pixels to points: a 64 x 64 image with a device pixel ratio of 2 measures 32 x 32.
    return image.isNull() ? QSizeF(0, 0) : QSizeF(image.size()) / image.devicePixelRatio();
}
