/*
 * Puts a live player widget over the space that text layout keeps for a movie attachment. Asking
 * the cell for its frame makes the player and reserves its size; the callback after layout then
 * places the widget in the text view, and the callback for a cell no longer displayed destroys it.
 * Painting covers only the tag. The two hooks for making and wrapping players are shared by the
 * whole process, and so is the list of living cells that each constructor and destructor keeps up
 * to date.
 */
#include "Attachments/CVMovieAttachmentCell.h"

#include "Attachments/CVAttachmentCellStyle.h"
#include "Attachments/CVAttachmentCellViewServices.h"
#include "Attachments/CVAttachmentIcons.h"
#include "Attachments/CVImageAttachmentCell.h"
#include "Attachments/CVMoviePlayerView.h"
#include "Attachments/CVMovieTextAttachment.h"
#include "Capture/CVMediaSupport.h"
#include "Model/CVDocumentInterface.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"

#include <QMediaPlayer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>

#include <cmath>

namespace {

// Made on first use. An empty function means the built-in CVMoviePlayerView is used.
CVMovieAttachmentCell::MovieViewFactory &movieViewFactory()
{
    static CVMovieAttachmentCell::MovieViewFactory factory;
    return factory;
}

CVMovieAttachmentCell::WindowViewWrapper &windowViewWrapper()
{
    static CVMovieAttachmentCell::WindowViewWrapper wrapper;
    return wrapper;
}

// Without a working media backend a movie shows as its tag, with its icon.
bool canShowPlayer()
{
    return movieViewFactory() || CVMediaSupport::canPlayMovies();
}

} // namespace

// An installed factory also makes canShowPlayer() true, so cells make player widgets even where no
// media backend works. Players that already exist are kept.
void CVMovieAttachmentCell::setMovieViewFactory(MovieViewFactory factory)
{
    movieViewFactory() = std::move(factory);
}

void CVMovieAttachmentCell::setWindowViewWrapper(WindowViewWrapper wrapper)
{
    windowViewWrapper() = std::move(wrapper);
}

namespace {
QList<CVMovieAttachmentCell *> &registeredCells()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QList<CVMovieAttachmentCell *> &cells = *new QList<CVMovieAttachmentCell *>;
    return cells;
}
} // namespace

// Returns a copy of the list, so cells may be made or destroyed while a caller walks it. The
// pointers are not owned, and one kept for later can dangle.
QList<CVMovieAttachmentCell *> CVMovieAttachmentCell::liveCells()
{
    return registeredCells();
}

CVMovieAttachmentCell::CVMovieAttachmentCell(CVTextAttachment *attachment) : CVAttachmentCell(attachment)
{
    // The base constructor has already stored the attachment, so attachmentChanged() can read it
    // here to set the tag's icon.
    registeredCells().append(this);
    attachmentChanged();
}

CVMovieAttachmentCell::~CVMovieAttachmentCell()
{
    // Leaves the list first, so that liveCells() no longer offers this cell while its player is
    // being torn down.
    registeredCells().removeOne(this);
    _destroyMovieView();
}

CVMovieTextAttachment *CVMovieAttachmentCell::movieAttachment() const
{
    // Null when there is no attachment or it is of another kind, so callers have to check.
    return dynamic_cast<CVMovieTextAttachment *>(attachment());
}

QSizeF CVMovieAttachmentCell::movieViewSize() const
{
    const QSizeF movie = movieAttachment() ? movieAttachment()->movieSize() : QSizeF(0, 0);
    // A width below 1 becomes 200 and a negative height becomes 0, then the 16 of the controller
    // bar is added: a 320 x 240 movie gives 320 x 256, and one without a picture gives 200 x 16.
    return QSizeF(movie.width() < 1 ? 200 : movie.width(), std::max(0.0, movie.height()) + CVMoviePlayerView::ControllerHeight);
}

QSizeF CVMovieAttachmentCell::cellSize() const
{
    // Empty until a player exists, and again once it is destroyed. movieViewSize() gives the size
    // regardless of that.
    return m_movieWindowView ? movieViewSize() : QSizeF(0, 0);
}

QImage CVMovieAttachmentCell::currentFrame() const
{
    // The cast gives null both without a player and when the factory supplied some other widget;
    // either way the result is a null image.
    if (auto *player = qobject_cast<CVMoviePlayerView *>(m_movieView.data()))
        return player->currentFrame();
    return QImage();
}

qint64 CVMovieAttachmentCell::currentPosition() const
{
    if (auto *player = qobject_cast<CVMoviePlayerView *>(m_movieView.data()); player && player->player())
        return player->player()->position();
    return 0;
}

void CVMovieAttachmentCell::attachmentChanged()
{
    CVAttachmentCell::attachmentChanged();
    CVMovieTextAttachment *movie = movieAttachment();
    if (!movie)
        return;
    const QUrl url = movie->movieURL();
    QImage icon;
    if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) {
        icon = CVAttachmentIcons::iconForFile(url.toLocalFile(), 32);
    } else {
        // A linked file that is missing still gives its extension from its path; otherwise the
        // attachment's name is used. A name without a suffix, such as the default "movie", falls
        // back to "mov".
        QString extension = QFileInfo(url.isLocalFile() ? url.toLocalFile() : movie->name()).suffix();
        if (extension.isEmpty())
            extension = QStringLiteral("mov");
        icon = CVAttachmentIcons::iconForFileType(extension, 32);
    }
    if (icon.isNull())
        return;
    // A full-size file icon shows at half size in the tag.
    if (icon.size() == QSize(32, 32))
        setThumbnailFromOriginalImageDisableAliasBadgeSize(icon, false, QSizeF(16, 16));
    else
        setThumbnailFromOriginalImageDisableAliasBadge(icon, false);
}

QRectF CVMovieAttachmentCell::cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
    platform::TextContainer *textContainer, QRectF lineFragment, QPointF glyphPosition, qsizetype characterIndex)
{
    // The tag's frame comes first because it is the whole answer when no player can be shown or
    // the tag is collapsed, and the starting point when it is expanded.
    const QRectF tag = CVAttachmentCell::cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        textContainer, lineFragment, glyphPosition, characterIndex);
    const int style = attachmentCellStyleForLayoutManager(textContainer ? textContainer->layoutManager() : nullptr);
    const bool expanded = attachment() && attachment()->isExpanded();
    if (!canShowPlayer())
        return tag;
    if (style == CVAttachmentCellStyleTag) {
        if (!expanded)
            return tag;
        _createMovieView();
        const QSizeF size = movieViewSize();
        // The frame grows upward, so its bottom edge stays where the tag's was. With a tag 100 x
        // 20 at y -15 and a player of 320 x 256, y becomes -279, the height 284 and the width 328;
        // the bottom is still at 5.
        return QRectF(tag.x(), tag.y() - (size.height() + 8), std::max(size.width(), tag.width()) + 8,
                      tag.height() + size.height() + 8);
    }
    _createMovieView();
    const QSizeF size = movieViewSize();
    // The player stands above the origin and the frame reaches below it by the rounded x-height. A
    // height of 256 and an x-height of 6.4 give y -256 and height 262.
    return QRectF(0, -std::ceil(size.height()), size.width(),
                  size.height() + std::rint(CVImageAttachmentCell::xHeightOfAttributes(attributes())));
}

void CVMovieAttachmentCell::drawWithFrameInViewTextContainerCharacterIndexLayoutManager(
    QPainter *painter, QRectF frame, QObject *view, platform::TextContainer *textContainer, qsizetype characterIndex,
    platform::LayoutManager *layoutManager)
{
    const int style = attachmentCellStyleForLayoutManager(layoutManager);
    const bool expanded = attachment() && attachment()->isExpanded();
    // The live player shows the movie in its own widget; the text shows only the tag.
    const bool tagOnly = !canShowPlayer() || style == CVAttachmentCellStyleTag ||
                         ((style == CVAttachmentCellStylePlainName || style == CVAttachmentCellStylePlainNameOffScreen) &&
                          !expanded);
    if (tagOnly)
        CVAttachmentCell::drawWithFrameInViewTextContainerCharacterIndexLayoutManager(painter, frame, view, textContainer,
                                                                                      characterIndex, layoutManager);
}

void CVMovieAttachmentCell::layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(
    platform::LayoutManager *layoutManager, QRectF rect, QObject *view, platform::TextContainer *textContainer,
    qsizetype characterIndex)
{
    CVAttachmentCell::layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(layoutManager, rect, view,
                                                                                        textContainer, characterIndex);
    // A view that is not a widget casts to null, which makes the update destroy the player instead
    // of placing it.
    _updateMovieInViewCellFrame(qobject_cast<QWidget *>(view), rect);
}

void CVMovieAttachmentCell::layoutManagerWillStopDisplayingCell(platform::LayoutManager *layoutManager)
{
    CVAttachmentCell::layoutManagerWillStopDisplayingCell(layoutManager);
    _destroyMovieView();
}

void CVMovieAttachmentCell::_createMovieView()
{
    // Both the frame calculation and the placement call this, so a second call has to leave the
    // existing player alone.
    if (m_movieWindowView || !canShowPlayer())
        return;
    CVMovieTextAttachment *movie = movieAttachment();
    if (!movie)
        return;
    const QSizeF size = movieViewSize();
    // Plays activeMovieURL(), which may be a private copy of embedded data, where movieURL() would
    // be empty.
    QWidget *child = movieViewFactory() ? movieViewFactory()(movie->activeMovieURL(), size)
                                        : new CVMoviePlayerView(movie->activeMovieURL());
    if (!child)
        return;
    // A reader meets the player inside the row's text, named as its tag is.
    if (child->accessibleName().isEmpty())
        child->setAccessibleName(movie->name());
    child->resize(size.toSize());
    child->move(0, 0);
    m_movieView = child;
    // Without a wrapper both pointers name the same widget. It has no parent yet, so until it is
    // placed in a view only _destroyMovieView() frees it.
    m_movieWindowView = windowViewWrapper() ? windowViewWrapper()(child) : child;
}

void CVMovieAttachmentCell::_destroyMovieView()
{
    if (auto *player = qobject_cast<CVMoviePlayerView *>(m_movieView.data()))
        player->stop();
    // The window view owns the player when there is one.
    delete m_movieWindowView.data();
    // Deleting the holder clears this QPointer too when the holder was the player itself or its
    // parent. Only a player that outlived its holder is deleted here; with plain pointers it would
    // be deleted twice.
    if (m_movieView)
        delete m_movieView.data();
    m_movieWindowView = nullptr;
    m_movieView = nullptr;
}

void CVMovieAttachmentCell::_updateMovieInViewCellFrame(QWidget *view, QRectF frame)
{
    // Without a view there is nowhere to put the player, so it is stopped and freed rather than
    // left playing unseen.
    if (!view) {
        _destroyMovieView();
        return;
    }
    const int style = attachmentCellStyleForLayoutManager(layoutManager());
    QRectF rect;
    if (style == CVAttachmentCellStyleTag) {
        if (!attachment() || !attachment()->isExpanded()) {
            _destroyMovieView();
            return;
        }
        _createMovieView();
        const QSizeF size = movieViewSize();
        // The frame holds tag and player together, so the title's height is measured again to find
        // where the player begins.
        const double tagHeight = _cellTitleHeight(_sizeForString(displayTitleForCellStyle(style)).height());
        // Centred across the frame and 4 below the title: a frame 328 wide and a player 320 wide
        // leave 4 on each side.
        rect = QRectF(frame.x() + std::rint((frame.width() - size.width()) * 0.5), frame.y() + tagHeight + 4,
                      size.width(), size.height());
    } else {
        _createMovieView();
        rect = QRectF(frame.topLeft(), movieViewSize());
    }
    QWidget *windowView = m_movieWindowView.data();
    // Null when nothing can play, the attachment is no movie, or the factory returned nothing.
    if (!windowView)
        return;
    // toAlignedRect() rounds outward to whole pixels, so no part of the rectangle is cut off: x
    // 10.4 with width 320 becomes 10 to 331.
    const QRect integral = CVAttachmentCellViewServices::shared()->widgetRectForViewRect(view, rect).toAlignedRect();
    if (windowView->geometry() != integral)
        windowView->setGeometry(integral);
    // Only a first placement or a change of view gets here. setParent() hides a widget, so it has
    // to be shown again.
    if (windowView->parentWidget() != view) {
        windowView->setParent(view);
        windowView->show();
    }
    windowView->update();
}
