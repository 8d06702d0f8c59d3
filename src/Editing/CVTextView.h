#pragma once

#include "Extensions/Views/CVHover.h"
#include "Platform/AppKit/MouseTracking.h"
#include "Platform/AppKit/Responder.h"
#include "Varn/StyleView/VSStyledTextView.h"

#include <QImage>

#include <functional>
#include <optional>

class CVTextView;
class CVTextViewDelegate;
class QMenu;

namespace platform {
class Menu;
}
class QDrag;
class QMimeData;

namespace platform {
class DraggingInfo;
class Pasteboard;
class TextAttachment;
} // namespace platform

// The object that starts a promised-files drag through a text view (an
// attachment cell): it writes the data that is no promise to the drag pasteboard.
class CVTextViewDragSource {
public:
    virtual ~CVTextViewDragSource();
    virtual void controlViewWillPerformPromisedFilesDrag(CVTextView *view, platform::Pasteboard &pasteboard);
};

// The system's rich text view (notes, section title, column titles, page
// headers, and the base of the outline field editor): attachments inserted as
// one undoable change, typed URLs turned into link attachments, links,
// bookmarks and clippings pasted and dropped as attachments, dates in the
// user's formats, and notices shared with a delegate.
class CVTextView : public VSStyledTextView, public platform::Responder, public platform::ViewCoordinates {
    Q_OBJECT

public:
    // A view with its own text; its layout manager is the system's.
    explicit CVTextView(QWidget *parent = nullptr);
    // A view on container, whose layout manager is replaced by the system's;
    // without one the view takes the layout manager of the container it is given later.
    explicit CVTextView(platform::TextContainer *container, QWidget *parent = nullptr);
    ~CVTextView() override;

    // Records once which optional messages the delegate answers.
    void setDelegate(CVTextViewDelegate *delegate);
    CVTextViewDelegate *textViewDelegate() const { return m_cvDelegate; }
    bool delegateResponds(unsigned capability) const { return (m_delegateResponds & capability) != 0; }

    // ---- Attachments
    platform::TextAttachment *attachmentAtCharacterIndex(qsizetype index) const;
    // The attachment when the selection is exactly that one character.
    platform::TextAttachment *selectedAttachment() const;
    // Replaces the user's range with the attachment as one undoable change;
    // false without graphics, without an attachment or when the change is refused.
    bool insertAttachment(const platform::Ref<platform::TextAttachment> &attachment);
    // Turns typed addresses into link attachments, each change asked and told like a user's.
    void findURLAttachments();
    void replaceSelectionWithString(const QString &string);
    // Asks for one file in an open panel (a sheet, or modal when the view's
    // window is itself a sheet) and inserts it as an attachment ("Add Attachment").
    void placeAttachment();
    void expandSelection();
    void collapseSelection();

    // ---- Dates (formats "NSShortDateFormatString", "NSDateFormatString", "NSTimeFormatString")
    virtual void insertShortDate();
    virtual void insertLongDate();
    virtual void insertTime();
    virtual void insertShortDateAndTime();
    virtual void insertLongDateAndTime();

    // ---- Menus and validation (the view is a responder of its actions)
    // The context menu: the text commands, then "Attach File..." once.
    platform::Menu *menu();
    bool validateAction(const QString &action) const;
    bool validateMenuItem(platform::MenuItem &item) override;
    bool validateToolbarItem(platform::ToolbarItem &item) override;
    // Spelling across the rows when the window's controller offers it, else the view's own.
    void checkSpelling();

    // Tells the attachment cells where the layout put them: in the view's
    // points, from the text container's origin (inside the inset).
    void notifyAttachmentCellsOfLayout();
    // The hover over point (in the view's points, as its hovers are), from the layout manager.
    platform::Ref<CVHover> createHoverForPoint(QPointF point);

    // ---- Spelling
    bool isContinuousSpellCheckingEnabled() const override;
    void setContinuousSpellCheckingEnabled(bool enabled) override;
    // The view's own first misspelling from the start, shown when there is one.
    bool checkSpellingLocally();

    const void *dataStoreIdentifier() const;
    void updateRuler() override;
    // The ruler's notice that its target changed; nothing until a ruler installs one.
    static void setRulerTargetChangedHook(std::function<void(CVTextView *)> hook);

    // ---- Pasteboard
    QStringList readablePasteboardTypes() const override;
    QStringList acceptableDragTypes() const override;
    bool readSelectionFromPasteboardType(const platform::Pasteboard &pasteboard, const QString &type) override;
    bool writeSelectionToPasteboardType(platform::Pasteboard &pasteboard, const QString &type) override;
    // Link flavours (bookmark list, "URL\rtitle"); false when there is none to read.
    bool pasteURLAttachmentFromPasteboard(const platform::Pasteboard &pasteboard);
    // Rows: only the field editor pastes them.
    virtual bool pasteURLItemsFromPasteboard(const platform::Pasteboard &pasteboard);

    // ---- Drags
    // The drop now over the view (null outside a drag).
    const platform::DraggingInfo *draggingInfo() const { return m_dragInfo; }
    bool shouldEndEditingAfterCurrentDragOperation() const { return m_shouldEndEditingAfterDrag; }
    void setShouldEndEditingAfterCurrentDragOperation(bool flag) { m_shouldEndEditingAfterDrag = flag; }

    // Promised files dragged with the source's own image: the source, image and
    // placement hold for this drag only, also when it throws.
    Qt::DropAction dragImageAtOffsetPromisedFilesOfTypesFromRectSourceSlideBackEvent(
        const QImage &image, QPointF viewLocation, QSizeF offset, const QStringList &fileTypes, const QRectF &rect,
        CVTextViewDragSource *source, bool slideBack);
    // Every drag the view starts: a promised-files drag's source writes first
    // and its image replaces the one given.
    Qt::DropAction dragImageAtOffsetEventPasteboardSourceSlideBack(QImage image, QPointF viewLocation, QSizeF offset,
                                                                   platform::Pasteboard &pasteboard, bool slideBack);
    bool hasDragOverrides() const { return m_dragOverrides.source || !m_dragOverrides.image.isNull(); }
    // Runs a drag (tests answer for the user); an empty runner restores QDrag::exec.
    using DragRunner = std::function<Qt::DropAction(CVTextView *view, QDrag *drag)>;
    static void setDragRunner(DragRunner runner);

    void drawViewBackgroundInRect(QPainter *painter, const QRectF &rect) override;

    // ---- Attachment cells (the view's own points: container point plus container origin)
    QPointF viewPointFromWidgetPoint(QPointF widgetPoint) const override;
    // The cell frame of the attachment at index, in view points; empty when none is there.
    QRectF attachmentCellFrameForCharacterIndex(qsizetype index) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // Offers a press on an attachment to its cell; whether the cell took it.
    bool trackAttachmentCellForMouseEvent(QMouseEvent *event, int clickCount);
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    Qt::DropAction dragSelection() override;
    Qt::DropAction runSelectionDrag(QDrag *drag, Qt::DropActions actions, Qt::DropAction defaultAction) override;
    // The paragraph the ruler shows is the selection's: rulers reload, whatever window they are in.
    void selectionDidChange() override { updateRuler(); }

    // The key handling the field editor inherits: Enter, Tab, Return and
    // Space on attachments, Escape; false leaves the key to the base.
    bool handleTextViewKey(QKeyEvent *event);
    // Whether the dragged files include the view's own document.
    bool dragIncludesOwnDocument(const QMimeData *data) const;
    // Replaces the user's range with string as one undoable change (dates, links).
    bool replaceUserRangeWithAttributedString(const platform::AttributedString &string);
    // Inserts a date part in the format under key; nothing without a format.
    void insertDateWithFormatKey(const QString &key);
    bool insertAttachmentsFromSafariBookmarkDictionary(const QVariantMap &bookmark, int depth);
    bool pasteURLAttachmentTitleIconData(const QString &urlString, const QString &title, const QByteArray &iconData);

    // The responder of the outline view the view sits in, or null.
    platform::Responder *containingOutlineResponder() const;

private:
    void replaceLayoutManager(platform::TextContainer *container);
    void addActions();
    void attachFileAtPath(const QString &path);

    CVTextViewDelegate *m_cvDelegate = nullptr; // not retained
    unsigned m_delegateResponds = 0;
    const platform::DraggingInfo *m_dragInfo = nullptr; // not retained; the drag event being handled
    bool m_shouldEndEditingAfterDrag = false;
    struct DragOverrides {
        CVTextViewDragSource *source = nullptr; // not owned; lives for the drag it started
        QImage image;
        QPointF viewLocation;
        QSizeF offset;
    } m_dragOverrides;
    platform::Menu *m_menu = nullptr; // owned by the view
};
