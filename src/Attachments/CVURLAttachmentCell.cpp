/*
 * Shows an attachment as a tag with an icon and, when expanded, its URL in a line below that can
 * be edited in place. attachmentChanged() picks the icon; layout measures tag and URL line
 * together and remembers the tag's size, which drawing and mouse handling use to split the frame
 * again. A URL edit runs from _startURLEditing() through validateFieldEditor() to
 * _urlEditorStopped(), which replaces the attachment or, after a rejected entry, puts up a sheet
 * that can start the edit again. The saved view, frames and selection have to last until that
 * sheet ends.
 */
#include "Attachments/CVURLAttachmentCell.h"

#include "Attachments/CVAttachmentCellStyle.h"
#include "Attachments/CVAttachmentCellViewServices.h"
#include "Attachments/CVAttachmentFieldEditor.h"
#include "Attachments/CVAttachmentIcons.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVDocumentInterface.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextView.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>

#include <cmath>

using platform::FileWrapper;
using platform::Ref;
using platform::tr;

namespace {

const QColor ControlDarkShadowColor(64, 64, 64);

void debugLog(const QString &text)
{
    if (CVURLAttachmentCell::thumbnailDebug())
        platform::log(text);
}

QString describe(const QImage &image)
{
    return QStringLiteral("<image %1x%2>").arg(QString::number(image.width()), QString::number(image.height()));
}

} // namespace

bool CVURLAttachmentCell::thumbnailDebug()
{
    static const bool debug = platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("CVURLAttachmentThumbnailDebug"));
    return debug;
}

CVURLAttachmentCell::CVURLAttachmentCell(CVTextAttachment *attachment) : CVAttachmentCell(attachment)
{
    attachmentChanged();
}

CVURLAttachmentCell::~CVURLAttachmentCell()
{
    if (m_urlFieldEditor) {
        // The editor is deleted later, from the event loop, so it must not keep a delegate that is
        // gone by then.
        m_urlFieldEditor->setDelegate(nullptr);
        m_urlFieldEditor->deleteLater();
    }
}

bool CVURLAttachmentCell::allowAliasBadge() const
{
    return CVAttachmentCell::allowAliasBadge() && attachment() && !attachment()->fileWrapper();
}

bool CVURLAttachmentCell::canExpand() const
{
    return attachment() && !attachment()->externalURL().isEmpty();
}

// ---- The icon

void CVURLAttachmentCell::attachmentChanged()
{
    if (m_urlFieldEditor && !isNameEditable() && m_urlEditingView)
        m_urlEditingView->setFocus(Qt::OtherFocusReason);
    CVAttachmentCell::attachmentChanged();
    CVTextAttachment *a = attachment();
    if (!a)
        return;
    const Ref<FileWrapper> wrapper = a->fileWrapper();
    const QUrl url = a->externalURL();
    const QSizeF small(16, 16);
    QImage image;
    bool sized = false;
    bool noBadge = false;
    // The sources are tried in order, each only while image is still null: the wrapper's bytes as
    // a picture, the local file's icon, an icon by scheme or extension, and last the wrapper's own
    // icon or name. Bytes that are no picture leave image null and so fall through to the next
    // source.
    if (!url.isEmpty() && wrapper && wrapper->isRegularFile()) {
        image.loadFromData(wrapper->regularFileContents());
        if (!image.isNull())
            debugLog(QStringLiteral("Getting thumbnail from file wrapper -> %1").arg(describe(image)));
    }
    if (image.isNull() && url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) {
        image = CVAttachmentIcons::iconForFile(url.toLocalFile(), 32);
        sized = true;
        debugLog(QStringLiteral("Got thumbnail from workspace for file %1 -> %2").arg(url.toLocalFile(), describe(image)));
    }
    if (image.isNull() && !url.isEmpty()) {
        // Only the path is searched, so a host ending in .com does not count as an extension. A
        // path ending in report.PDF gives pdf; one without a suffix takes the icon of the scheme
        // and no badge.
        const QString extension = QFileInfo(url.path()).suffix();
        if (extension.isEmpty()) {
            const QString scheme = url.scheme().toLower();
            image = scheme == QLatin1String("bug") ? CVAttachmentIcons::iconForFileType(QStringLiteral("bugs"), 32)
                                                   : CVAttachmentIcons::iconForURL(url, 32);
            noBadge = true;
            debugLog(QStringLiteral("Got thumbnail from scheme %1 -> %2").arg(scheme, describe(image)));
        } else {
            image = CVAttachmentIcons::iconForFileType(extension.toLower(), 32);
        }
        sized = true;
    }
    if (image.isNull() && wrapper) {
        const QString documentPath = a->document() ? a->document()->fileName() : QString();
        // At most one of these three is tried: the wrapper's own icon, the icon of the file inside
        // the document, or that of the preferred name's type. The stored name is joined to the
        // document's path only if isSafeFileName() accepts it and the document has a file name.
        if (!wrapper->icon().isNull()) {
            image = wrapper->icon();
            debugLog(QStringLiteral("Got thumbnail from file wrapper -icon -> %1").arg(describe(image)));
        } else if (!wrapper->filename().isEmpty() && !documentPath.isEmpty() && FileWrapper::isSafeFileName(wrapper->filename())) {
            const QString path = QDir(documentPath).filePath(wrapper->filename());
            image = CVAttachmentIcons::iconForFile(path, 32);
            debugLog(QStringLiteral("Got thumbnail from workspace icon for file %1 -> %2").arg(path, describe(image)));
        } else if (!wrapper->preferredFilename().isEmpty()) {
            const QString type = QFileInfo(wrapper->preferredFilename()).suffix();
            image = CVAttachmentIcons::iconForFileType(type, 32);
            debugLog(QStringLiteral("Got thumbnail from workspace icon for file type %1 -> %2").arg(type, describe(image)));
        }
    }
    if (image.isNull())
        return;
    if (sized)
        setThumbnailFromOriginalImageDisableAliasBadgeSize(image, noBadge, small);
    else
        setThumbnailFromOriginalImageDisableAliasBadge(image, noBadge);
}

// ---- Geometry

QSizeF CVURLAttachmentCell::tagSize()
{
    // Measured from the title only while no size is known; a layout in tag style stores the size
    // it really used.
    if (m_tagSize.isEmpty()) {
        const QSizeF title = _sizeForString(displayTitleForCellStyle(CVAttachmentCellStyleTag));
        m_tagSize = QSizeF(title.width() + 20, _cellTitleHeight(title.height()));
    }
    return m_tagSize;
}

QRectF CVURLAttachmentCell::_urlFrameForParentFrameTight(QRectF parent, bool tight)
{
    const QString url = attachment() ? attachment()->externalURLString() : QString();
    const QSizeF size = _sizeForString(url);
    const double width = tight ? size.width() : std::max(size.width(), parent.width() - 18);
    return QRectF(parent.x() + 11, parent.y() + parent.height() + 1, width, size.height() + 1);
}

QRectF CVURLAttachmentCell::cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
    platform::TextContainer *textContainer, QRectF lineFragment, QPointF glyphPosition, qsizetype characterIndex)
{
    const QRectF tag = CVAttachmentCell::cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        textContainer, lineFragment, glyphPosition, characterIndex);
    const int style = attachmentCellStyleForLayoutManager(textContainer ? textContainer->layoutManager() : nullptr);
    // The tag's size without the URL line has to be kept, because layout, drawing and tracking
    // later get the combined frame and cut the tag out of its top left corner.
    if (style == CVAttachmentCellStyleTag)
        m_tagSize = tag.size();
    if (style != CVAttachmentCellStyleTag || !attachment() || !attachment()->isExpanded())
        return tag;
    const QRectF url = _urlFrameForParentFrameTight(tag, true).adjusted(0, 0, 11, 2);
    const QRectF both = tag.united(url);
    // The frame grows upwards, so its bottom stays where the tag's was. A tag at (10, 20) of 100
    // by 16 and a URL text of 80 by 12 together span (10, 20) to (112, 52), 32 high; y becomes 20
    // - 16 = 4 and the bottom is 36 as before. Drawing then puts the tag at the top and the URL
    // line under it.
    return QRectF(both.x(), both.y() - (both.height() - tag.height()), both.width(), both.height());
}

void CVURLAttachmentCell::layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(
    platform::LayoutManager *layoutManager, QRectF rect, QObject *view, platform::TextContainer *textContainer,
    qsizetype characterIndex)
{
    CVAttachmentCell::layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(layoutManager, rect, view,
                                                                                        textContainer, characterIndex);
    if (!m_urlFieldEditor || !m_urlEditingView)
        return;
    const QRectF parent(rect.topLeft(), tagSize());
    const QRectF editorFrame = fieldEditorFrameForTextFrame(_urlFrameForParentFrameTight(parent, false));
    // A new layout moves the open editor along with the text. The saved frames follow too, as
    // drawing outlines the text frame and the sheet after a rejected entry starts again from both.
    m_urlEditingCellFrame = rect;
    m_urlEditingTextFrame = editorFrame;
    m_urlFieldEditor->setGeometry(
        CVAttachmentCellViewServices::shared()->widgetRectForViewRect(m_urlEditingView, editorFrame).toAlignedRect());
}

// ---- Drawing

void CVURLAttachmentCell::drawWithFrameInViewTextContainerCharacterIndexLayoutManager(
    QPainter *painter, QRectF frame, QObject *view, platform::TextContainer *textContainer, qsizetype characterIndex,
    platform::LayoutManager *layoutManager)
{
    // Tracking rounds the frame in the same way, so clicks are tested against the places drawn
    // here.
    frame = QRectF(frame.toAlignedRect());
    CVAttachmentCell::drawWithFrameInViewTextContainerCharacterIndexLayoutManager(painter, frame, view, textContainer,
                                                                                  characterIndex, layoutManager);
    const int style = attachmentCellStyleForLayoutManager(layoutManager);
    if (!painter || style != CVAttachmentCellStyleTag || !attachment() || !attachment()->isExpanded())
        return;
    const QRectF parent(frame.topLeft(), tagSize());
    // The editor widget shows the text itself; only a line one unit outside its frame is drawn
    // here.
    if (m_urlFieldEditor) {
        painter->save();
        painter->setPen(QPen(ControlDarkShadowColor, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(m_urlEditingTextFrame.adjusted(-1, -1, 1, 1));
        painter->restore();
        return;
    }
    _drawStringWithFrameInViewAttachmentStyle(painter, attachment()->externalURLString(),
                                              _urlFrameForParentFrameTight(parent, false), view, style);
}

// ---- Mouse

bool CVURLAttachmentCell::trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManagerWasEditing(
    const platform::Event &event, QRectF frame, QWidget *view, qsizetype characterIndex, bool untilMouseUp,
    platform::LayoutManager *layoutManager, bool wasEditing)
{
    const bool editingURL = bool(m_urlFieldEditor);
    const int style = attachmentCellStyleForLayoutManager(layoutManager);
    if (style == CVAttachmentCellStyleTag) {
        frame = QRectF(frame.toAlignedRect());
        const QPointF point = event.location;
        const QRectF tag(frame.topLeft(), tagSize());
        if (!tag.contains(point)) {
            const QRectF urlFrame = _urlFrameForParentFrameTight(tag, false);
            const bool inURL = urlFrame.contains(point) && attachment() && attachment()->isExpanded();
            bool selected = false;
            if (platform::TextView *text = selectingTextView(view)) {
                const platform::Range range = text->selectedRange();
                selected = range.length == 1 && range.location == characterIndex;
            }
            // A click on the URL starts editing when the cell is already being edited, when it
            // alone is selected, or on a double click if the name is editable. A single click on
            // an unselected cell goes on to the base class.
            if ((isEditing() && inURL) || (inURL && !isEditing() && event.clickCount > 1 && isNameEditable()) ||
                (selected && inURL)) {
                _startURLEditing(view, frame, urlFrame, attachment()->externalURLString());
                return true;
            }
        } else if (editingURL && m_urlEditingView) {
            // A click on the tag during a URL edit only moves the focus from the editor to its
            // view and goes no further.
            m_urlEditingView->setFocus(Qt::OtherFocusReason);
            return true;
        }
    } else if (canActivate()) {
        activateInViewLayoutManager(view, layoutManager);
        return true;
    }
    return CVAttachmentCell::trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManagerWasEditing(
        event, frame, view, characterIndex, untilMouseUp, layoutManager, wasEditing || editingURL);
}

// ---- Editing the URL

void CVURLAttachmentCell::_startURLEditing(QWidget *view, QRectF cellFrame, QRectF urlFrame, const QString &text)
{
    CVAttachmentCellViewServices *services = CVAttachmentCellViewServices::shared();
    QWidget *outline = view ? services->containingOutlineView(view) : nullptr;
    QWidget *holder = outline ? outline : view;
    if (!holder)
        return;
    holder->setFocus(Qt::OtherFocusReason);
    m_urlEditingCellFrame = cellFrame;
    m_urlEditingTextFrame = fieldEditorFrameForTextFrame(urlFrame);
    auto *editor = new CVAttachmentFieldEditor(nullptr, CVAttachmentFieldEditor::Field::URL, holder);
    editor->setDelegate(this);
    editor->setTypingAttributes(attributes());
    editor->setString(text);
    editor->setGeometry(services->widgetRectForViewRect(holder, m_urlEditingTextFrame).toAlignedRect());
    m_urlFieldEditor = editor;
    m_urlEditingView = holder;
    m_rejected = false;
    // The connection owns a reference, so the cell stays alive while the editor exists, even if
    // the proxy drops it from its table; the reference goes with the editor.
    Ref<CVURLAttachmentCell> self(this);
    QObject::connect(editor, &CVAttachmentFieldEditor::editingStopped, editor,
                     [self](CVAttachmentFieldEditor *stopped) { self->_urlEditorStopped(stopped); });
    beganEditing();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
    holder->update();
}

QVariant CVURLAttachmentCell::validateFieldEditor(CVAttachmentFieldEditor *editor)
{
    if (!editor || editor != m_urlFieldEditor)
        return CVAttachmentCell::validateFieldEditor(editor);
    const QUrl url = CVAttachmentFieldEditor::urlFromString(editor->string());
    if (url.isValid()) {
        // The verdict reaches _urlEditorStopped() through m_rejected, so validation has to run
        // before the editor reports its end.
        m_rejected = false;
        return QVariant(url);
    }
    // The edit ends now all the same; the sheet decides what follows.
    m_rejected = true;
    m_rejectedText = editor->string();
    m_urlEditingSelection = editor->selectedRange();
    return QVariant(QString());
}

void CVURLAttachmentCell::_clearURLEditing()
{
    m_urlEditingView = nullptr;
    m_urlEditingSelection = platform::Range::notFound();
    m_urlEditingCellFrame = QRectF();
    m_urlEditingTextFrame = QRectF();
}

void CVURLAttachmentCell::_urlEditorStopped(CVAttachmentFieldEditor *editor)
{
    if (!editor || editor != m_urlFieldEditor)
        return;
    // Replacing the attachment can release this cell; the reference keeps it alive to the end, and
    // the sheet's callback takes a copy of it.
    Ref<CVURLAttachmentCell> keepAlive(this);
    const bool rejected = m_rejected;
    const QUrl url = CVAttachmentFieldEditor::urlFromString(editor->string());
    QPointer<QWidget> view = m_urlEditingView;
    editor->setDelegate(nullptr);
    // Cleared before the editor is hidden, so a further stop signal from it fails the check at the
    // top.
    m_urlFieldEditor = nullptr;
    editor->hide();
    editor->deleteLater();
    bool replaced = false;
    if (!rejected && url.isValid()) {
        // An unchanged URL makes no replacement and no undo step.
        if (attachment() && url != attachment()->externalURL()) {
            // Fetched before the replacement, after which this cell may have no attachment to ask.
            platform::UndoManager *undo = attachment()->undoManager();
            _replaceAttachmentWithAttachmentForURL(url);
            ext::setActionName2(undo, tr("Set URL"));
            replaced = true;
        }
    }
    // After a rejected entry the view, frames and selection are left for _invalidURLSheetDidEnd().
    if (!rejected)
        _clearURLEditing();
    endedEditingWasChanged(!replaced);
    if (view)
        view->update();
    if (!rejected)
        return;
    platform::Alert alert(tr("This attachment's contents could not be changed, because the text entered is not a valid URL."),
                          tr("A URL attachment's content cannot include whitespace or special characters."),
                          tr("Continue Editing"), tr("Keep Original URL"));
    const QString text = m_rejectedText;
    alert.beginSheetModalForWindow(view ? view->window() : nullptr,
                                   [keepAlive, text](int code) { keepAlive->_invalidURLSheetDidEnd(code, text); });
}

void CVURLAttachmentCell::_invalidURLSheetDidEnd(int returnCode, const QString &rejectedText)
{
    // Copied out before _clearURLEditing() wipes the members; the new edit sets its own.
    QPointer<QWidget> view = m_urlEditingView;
    const platform::Range selection = m_urlEditingSelection;
    const QRectF cellFrame = m_urlEditingCellFrame;
    const QRectF textFrame = m_urlEditingTextFrame;
    _clearURLEditing();
    // Keeping the original URL needs no work, as a rejected entry replaced nothing. The same way
    // out is taken when the view or the attachment is gone.
    if (returnCode != platform::Alert::DefaultReturn || !view || !attachment())
        return;
    // Back to the text as it was typed, for correcting it.
    _startURLEditing(view, cellFrame, textFrame.adjusted(0, -1, -1, 1), attachment()->externalURLString());
    CVAttachmentFieldEditor *editor = m_urlFieldEditor;
    if (!editor)
        return;
    const platform::Range all(0, editor->string().size());
    // The new editor opens with the attachment's URL, and the rejected text replaces it as an
    // ordinary change that can be refused. In that case the original URL stays and a beep sounds.
    if (editor->shouldChangeTextInRangeReplacementString(all, rejectedText)) {
        editor->setString(rejectedText);
        editor->didChangeText();
    } else {
        platform::beep();
    }
    // A selection is put back only if it ends within the text: 5 to 12 fits a text of 12
    // characters, 5 to 13 does not.
    if (!selection.isNotFound() && selection.end() <= rejectedText.size())
        editor->setSelectedRange(selection);
    m_urlEditingView = view;
}
