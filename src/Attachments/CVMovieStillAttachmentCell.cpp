#include "Attachments/CVMovieStillAttachmentCell.h"

#include "Attachments/CVAttachmentIcons.h"
#include "Attachments/CVMovieAttachmentCell.h"
#include "Attachments/CVProxyAttachmentCell.h"
#include "Model/Attachments/CVTextAttachment.h"

CVMovieStillAttachmentCell::CVMovieStillAttachmentCell(CVTextAttachment *attachment) : CVImageAttachmentCell(attachment)
{
    attachmentChanged();
}

CVMovieStillAttachmentCell::~CVMovieStillAttachmentCell() = default;

QImage CVMovieStillAttachmentCell::attachmentImage() const
{
    const QImage icon = CVAttachmentIcons::iconForFileType(QStringLiteral("mov"), 32);
    CVTextAttachment *movie = attachment();
    if (!movie || (documentShowsAttachmentTags() && !movie->isExpanded()))
        return icon;
    auto *proxy = dynamic_cast<CVProxyAttachmentCell *>(movie->attachmentCell());
    CVMovieAttachmentCell *live = proxy ? proxy->anyAttachmentCellOfClass<CVMovieAttachmentCell>() : nullptr;
    const QImage frame = live ? live->currentFrame() : QImage();
    return frame.isNull() ? icon : frame;
}

QSizeF CVMovieStillAttachmentCell::attachmentImageSize() const
{
    const QImage image = attachmentImage();
    return image.isNull() ? QSizeF(0, 0) : QSizeF(image.size()) / image.devicePixelRatio();
}
