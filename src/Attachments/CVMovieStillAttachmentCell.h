#pragma once

#include "Attachments/CVImageAttachmentCell.h"

#include <QUrl>

#include <functional>

// Stands in for a movie's live player where nothing can play (printing, page
// headers): the frame a live player of the same attachment shows now, else
// that frame as grabStills() took it from the movie file, else the movie
// file icon. A movie no live player shows (tags shown and the attachment
// collapsed, or no player at all) prints as its icon. Taking a frame waits
// on a media player, so it never happens while drawing or laying out: a
// print grabs its stills before it lays out pages.
class CVMovieStillAttachmentCell : public CVImageAttachmentCell {
public:
    explicit CVMovieStillAttachmentCell(CVTextAttachment *attachment);

    QImage attachmentImage() const override;
    QImage attachmentImageForPixelSize(QSize) const override { return attachmentImage(); }
    bool hasAttachmentImage() const override { return !attachmentImage().isNull(); }
    QSizeF attachmentImageSize() const override;

    // What takes a frame from a movie file at a position (milliseconds):
    // by default a media player decoding into a video sink, waiting at most
    // a moment; tests put their own in. Null restores the default.
    using FrameGrabber = std::function<QImage(const QUrl &movie, qint64 position)>;
    static void setFrameGrabber(FrameGrabber grabber);
    // Takes the frame at its place for every live player that shows none
    // yet (each movie and position once), for the still cells to show.
    static void grabStills();

protected:
    ~CVMovieStillAttachmentCell() override;
};
