#pragma once

#include "Attachments/CVAttachmentCell.h"

#include <QPointer>

#include <functional>

class CVMovieTextAttachment;

// Shows a movie attachment as a live player placed over the attachment's
// place in the text (the text system cannot draw a playing movie itself).
// Each layout manager showing the movie has its own cell and so its own
// player; it goes when that layout manager stops showing it.
class CVMovieAttachmentCell : public CVAttachmentCell {
public:
    explicit CVMovieAttachmentCell(CVTextAttachment *attachment);

    CVMovieTextAttachment *movieAttachment() const;
    // The player's size in points: the picture (200 wide for a sound) over its controller bar.
    QSizeF movieViewSize() const;
    // The live player's widget, and what holds it in the text view (null while none).
    QWidget *movieView() const { return m_movieView.data(); }
    QWidget *movieWindowView() const { return m_movieWindowView.data(); }
    // The picture the player shows now; null without one.
    QImage currentFrame() const;
    // Where the player stands in the movie (milliseconds; 0 without a player).
    qint64 currentPosition() const;
    // Every live cell in the process, for work that must happen before a
    // print lays out pages (stills of what the players show).
    static QList<CVMovieAttachmentCell *> liveCells();

    QSizeF cellSize() const override;
    bool canActivateInNonTagForm() const override { return false; }
    bool needsURLToExpand() const override { return false; }
    void attachmentChanged() override;
    QRectF cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        platform::TextContainer *textContainer, QRectF lineFragment, QPointF glyphPosition,
        qsizetype characterIndex) override;
    void drawWithFrameInViewTextContainerCharacterIndexLayoutManager(QPainter *painter, QRectF frame, QObject *view,
                                                                     platform::TextContainer *textContainer,
                                                                     qsizetype characterIndex,
                                                                     platform::LayoutManager *layoutManager) override;
    void layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(platform::LayoutManager *layoutManager,
                                                                           QRectF rect, QObject *view,
                                                                           platform::TextContainer *textContainer,
                                                                           qsizetype characterIndex) override;
    void layoutManagerWillStopDisplayingCell(platform::LayoutManager *layoutManager) override;

    void _createMovieView();
    void _destroyMovieView();
    void _updateMovieInViewCellFrame(QWidget *view, QRectF frame);

    // Seams: what makes the player for a movie file (tests put a plain widget
    // in), and what holds it in the text view (the interface's window view;
    // without one the player itself is placed).
    using MovieViewFactory = std::function<QWidget *(const QUrl &url, QSizeF size)>;
    static void setMovieViewFactory(MovieViewFactory factory);
    using WindowViewWrapper = std::function<QWidget *(QWidget *childView)>;
    static void setWindowViewWrapper(WindowViewWrapper wrapper);

protected:
    ~CVMovieAttachmentCell() override;

private:
    QPointer<QWidget> m_movieView;
    QPointer<QWidget> m_movieWindowView;
};
