#pragma once

#include "Attachments/CVImageAttachmentCell.h"

// Stands in for a movie's live player where nothing can play (printing, page
// headers): the frame a live player of the same attachment shows now, else
// the movie file icon.
class CVMovieStillAttachmentCell : public CVImageAttachmentCell {
public:
    explicit CVMovieStillAttachmentCell(CVTextAttachment *attachment);

    QImage attachmentImage() const override;
    QSizeF attachmentImageSize() const override;

protected:
    ~CVMovieStillAttachmentCell() override;
};
