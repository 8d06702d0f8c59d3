#pragma once

#include "Attachments/CVImageAttachmentCell.h"

#include <QUrl>

#include <functional>

// Stands in for a movie's live player where nothing can play (printing, page
// headers): the frame a live player of the same attachment shows now, else
// that frame taken afresh from the movie file, else the movie file icon. A
// movie no live player shows (tags shown and the attachment collapsed, or no
// player at all) prints as its icon.
class CVMovieStillAttachmentCell : public CVImageAttachmentCell {
public:
    explicit CVMovieStillAttachmentCell(CVTextAttachment *attachment);

    QImage attachmentImage() const override;
    QSizeF attachmentImageSize() const override;

    // What takes a frame from a movie file at a position (milliseconds):
    // by default a media player decoding into a video sink, waiting at most
    // a moment; tests put their own in. Null restores the default.
    using FrameGrabber = std::function<QImage(const QUrl &movie, qint64 position)>;
    static void setFrameGrabber(FrameGrabber grabber);

protected:
    ~CVMovieStillAttachmentCell() override;

private:
    // One frame per movie and position, taken once.
    mutable QUrl m_grabbedURL;
    mutable qint64 m_grabbedPosition = -1;
    mutable QImage m_grabbed;
};
