#pragma once

#include "Attachments/CVAttachmentCellProtocol.h"
#include "Attachments/CVAttachmentFieldEditor.h"
#include "Extensions/Views/CVHoverTarget.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributeDictionary.h"
#include "Platform/Text/TextAttachmentCell.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

class VAImage;

namespace platform {
class Pasteboard;
class TextContainer;
class TextStorage;
class TextView;
} // namespace platform

// The real cell of one attachment in one layout manager (the proxy keeps one
// per layout manager). It draws the attachment as a tag (disclosure triangle,
// icon, name, activation button) or as its name in the surrounding text, as
// the layout manager's cell style asks, and runs the clicks, drags, menus and
// renaming of the attachment. The kinds derive from it.
//
// Frames handed to drawing and tracking are in the view's points, y down.
class CVAttachmentCell : public platform::RefCounted,
                         public platform::TextAttachmentCell,
                         public CVAttachmentCellProtocol,
                         public CVHoverTarget,
                         public CVAttachmentFieldEditor::Delegate {
public:
    explicit CVAttachmentCell(CVTextAttachment *attachment);

    // ---- Cell classes by name (the names attachments and layout managers answer)
    using Factory = platform::Ref<CVAttachmentCell> (*)(CVTextAttachment *attachment);
    static void registerCellClass(const QString &name, Factory factory);
    // A new cell of the named class; the base cell for an unknown or empty name.
    static platform::Ref<CVAttachmentCell> createCellOfClass(const QString &name, CVTextAttachment *attachment);
    // Registers the base cell under "CVAttachmentCell".
    static void registerBaseCellClass();

    // ---- Protocol
    CVTextAttachment *attachment() const override { return m_attachment; }
    // The attachment is going away; a cell someone still holds (a hover) must not reach it.
    void forgetAttachment() { m_attachment = nullptr; }
    platform::LayoutManager *layoutManager() const { return m_containingLayoutManager; }
    qsizetype characterIndexInLayoutManager(platform::LayoutManager *) override { return m_characterIndex; }
    int attachmentCellStyleForLayoutManager(platform::LayoutManager *layoutManager) override;
    void attachmentChanged() override;

    void layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(platform::LayoutManager *layoutManager,
                                                                           QRectF rect, QObject *view,
                                                                           platform::TextContainer *textContainer,
                                                                           qsizetype characterIndex) override;
    void layoutManagerWillStopDisplayingCell(platform::LayoutManager *layoutManager) override;
    QRectF cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        platform::TextContainer *textContainer, QRectF lineFragment, QPointF glyphPosition,
        qsizetype characterIndex) override;
    QSizeF cellSize() const override { return QSizeF(); }
    void drawWithFrameInViewTextContainerCharacterIndexLayoutManager(QPainter *painter, QRectF frame, QObject *view,
                                                                     platform::TextContainer *textContainer,
                                                                     qsizetype characterIndex,
                                                                     platform::LayoutManager *layoutManager) override;

    // ---- Drawing and measuring (kinds use these)
    void drawBackgroundInRectTopHeightOfViewTextContainerCharacterIndex(QPainter *painter, QRectF frame,
                                                                        double topHeight, QObject *view,
                                                                        platform::TextContainer *textContainer,
                                                                        qsizetype characterIndex);
    // 0 plain, 1 grey, 2 selected; the shading's colours follow.
    int backgroundFillFunction() const;
    static std::pair<QColor, QColor> backgroundShading(int function);
    virtual QString displayTitleForCellStyle(int style);
    QSizeF _sizeForString(const QString &string);
    platform::AttributedString _attributedStringForString(const QString &string) const;
    void _drawStringWithFrameInViewAttachmentStyle(QPainter *painter, const QString &string, QRectF frame,
                                                   QObject *view, int style);
    const platform::AttributeDictionary &attributes() const { return m_attributes; }
    double _cellTitleHeight(double titleHeight);
    double _baselineAdjustmentWithLayoutManager(platform::LayoutManager *layoutManager);
    QRectF _textRectForCellFrame(QRectF frame);
    QPointF _trianglePointForCellFrame(QRectF frame);
    QPointF _activatePointForCellFrame(QRectF frame);

    virtual bool canExpand() const { return true; }
    virtual bool canActivate() const { return true; }
    virtual bool canActivateInNonTagForm() const { return true; }
    virtual bool needsURLToExpand() const { return true; }
    virtual bool isNameEditable();
    bool isEditing() const { return m_flags.isEditing; }
    bool isSelected() const { return m_flags.cellIsSelected; }
    bool isHovering() const { return m_flags.isHovering; }
    virtual bool allowAliasBadge() const { return !m_flags.disableAliasBadge; }

    // ---- Icon and kept image
    void setThumbnailFromOriginalImage(const QImage &image);
    void setThumbnailFromOriginalImageDisableAliasBadge(const QImage &image, bool disableAliasBadge);
    void setThumbnailFromOriginalImageDisableAliasBadgeSize(const QImage &image, bool disableAliasBadge, QSizeF size);
    // The icon and its size in points; null without one.
    const QImage &thumbnail() const { return m_thumbnail; }
    QSizeF thumbnailSize() const { return m_thumbnail.isNull() ? QSizeF() : m_thumbnailSize; }
    const QImage &image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }

    static QSizeF _activateButtonSize();
    static double minimumInteriorHeight();
    // The three activation images: 0 normal, 1 pressed, 2 on a selected tag.
    static const QImage &activationImage(int which);
    static VAImage *handleImage(bool expanded, bool highlighted);
    QString descriptionWithLocaleIndent() const;

    // ---- Interaction (mouse, hover, menu, activation)
    bool trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(const platform::Event &event, QRectF frame,
                                                                          QWidget *view, qsizetype characterIndex,
                                                                          bool untilMouseUp,
                                                                          platform::LayoutManager *layoutManager) override;
    virtual bool trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManagerWasEditing(
        const platform::Event &event, QRectF frame, QWidget *view, qsizetype characterIndex, bool untilMouseUp,
        platform::LayoutManager *layoutManager, bool wasEditing);
    bool checkForDragWithEventInRectOfView(const platform::Event &event, QRectF frame, QWidget *view);
    platform::Ref<CVHover> createHoverForPointInRectOfViewLayoutManager(QPointF point, QRectF frame, QWidget *view,
                                                                         platform::LayoutManager *layoutManager) override;
    void hoverInvalidated(unsigned tag) override;
    QMenu *menuForEventInRectOfViewLayoutManager(const platform::Event &event, QRectF frame, QWidget *view,
                                                 platform::LayoutManager *layoutManager) override;
    void activateInViewLayoutManager(QWidget *view, platform::LayoutManager *layoutManager) override;

    // The URL that opening shows: the embedded file on disk, the link, or a
    // repaired link. Null when there is none (unsaved embedded file: *isUnsaved).
    QUrl _urlForActivationInViewOpenOnResolveIsUnsavedFileAttachment(QWidget *view, bool openOnResolve,
                                                                     bool *isUnsavedFileAttachment);
    void _replaceAttachmentWithAttachmentForURL(const QUrl &url);
    // The applications of "Open With" (desktop entry, title), sorted by title.
    static QList<std::pair<QUrl, QString>> applicationsForOpenWith(const QUrl &url);
    static QIcon applicationIcon(const QUrl &applicationURL);
    void _activate(QWidget *view);
    void _activateWithApp(const QUrl &applicationURL, const QUrl &itemURL);
    void _reveal();
    void _cut();
    void _copy();
    void _expand();
    void _collapse();
    void _writeNonPromiseDataToPasteboard(platform::Pasteboard *pasteboard);
    void _relayoutAttachmentCellInViewAtCharIndexFrame(QWidget *view, qsizetype characterIndex, QRectF frame);
    bool actionFired() const { return m_flags.actionFired; }
    // A move or delete takes the attachment out of its text (undoably).
    void draggedImageEndedAtOperation(unsigned operation);

    // ---- Renaming
    void startEditingInViewCellFrameLayoutManager(QWidget *view, QRectF frame,
                                                  platform::LayoutManager *layoutManager) override;
    // The editor edits the name, or the field given (a URL cell edits its URL with it).
    CVAttachmentFieldEditor *createFieldEditorAndStartEditingInViewCellFrameTextFrameAttributedString(
        QWidget *view, QRectF frame, QRectF textFrame, const platform::AttributedString &string,
        CVAttachmentFieldEditor::Field field = CVAttachmentFieldEditor::Field::Name);
    static QRectF fieldEditorFrameForTextFrame(QRectF frame);
    void beganEditing() { m_flags.isEditing = true; }
    void endedEditing() { endedEditingWasChanged(true); }
    virtual void endedEditingWasChanged(bool changed);
    void stopEditing(CVAttachmentFieldEditor *fieldEditor);
    CVAttachmentFieldEditor *fieldEditor() const { return m_fieldEditor.data(); }
    QVariant validateFieldEditor(CVAttachmentFieldEditor *editor) override;
    // The editor stored its value: the edit ends here (the undo step is named after the field).
    virtual void _fieldEditorStopped(CVAttachmentFieldEditor *editor);

protected:
    ~CVAttachmentCell() override;

    // The private text system holding the title (made on first need).
    void _makeTitleTextSystem(const QString &title);
    void _releaseTitleTextSystem();
    platform::TextView *selectingTextView(QObject *view) const;
    // Moves the name editor over frame (points of view).
    void _placeFieldEditorInViewFrame(QWidget *view, QRectF frame);
    QUrl openURLForActivation();
    // Repairing a missing link: the sheet for a file that moved, the panel
    // for one nothing finds; either ends in _linkRepaired or drops the alias.
    void _beginMovedFileSheet(QWidget *view, const QString &oldPath, const QString &newPath, bool openOnResolve);
    void _beginLocateMissingFilePanel(QWidget *view, const QString &oldPath, bool openOnResolve);
    void _linkRepaired(const QUrl &url, bool openOnResolve);

    platform::LayoutManager *m_containingLayoutManager = nullptr; // not retained
    qsizetype m_characterIndex;
    platform::AttributeDictionary m_attributes;
    platform::AttributeDictionary m_highlightAttributes;
    platform::Ref<platform::TextStorage> m_textStorage;
    platform::Ref<platform::LayoutManager> m_layoutManager;
    platform::Ref<platform::TextContainer> m_textContainer;
    QString m_titleOfTextSystem;
    CVTextAttachment *m_attachment; // not retained
    QImage m_thumbnail;
    QSizeF m_thumbnailSize;
    QImage m_image;
    QPointer<CVAttachmentFieldEditor> m_fieldEditor;
    QPointer<QWidget> m_hoverView; // a text view hovered over, redrawn when the hover ends
    struct Flags {
        bool isEditing = false;
        bool disableAliasBadge = false;
        bool isHovering = false;
        bool drawHighlighted = false;
        bool cellIsSelected = false;
        bool cellInMainWindow = false;
        bool actionFired = false;
    } m_flags;
};
