// The attachment cell's mouse, keyboard, menu, activation and renaming.

#include "Attachments/CVAttachmentCell.h"

#include "Attachments/CVAttachmentCellLayoutManager.h"
#include "Attachments/CVAttachmentCellStyle.h"
#include "Attachments/CVAttachmentCellViewServices.h"
#include "Attachments/CVLaunchServices.h"
#include "Attachments/CVProxyAttachmentCell.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/DragOperation.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/AppKit/VAImage.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Cell.h"
#include "Platform/AppKit/OpenPanel.h"
#include "Platform/AppKit/PanelFactory.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextPasteboardFormats.h"
#include "Platform/TextView/TextView.h"
#include "Varn/Foundation/VFAlias.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <cmath>

using platform::Range;

namespace {

// An image-only button: tracking answers whether the mouse went up inside.
bool trackButton(const platform::Event &event, QRectF rect, QWidget *view, bool untilMouseUp)
{
    // One cell serves every call and is created on the first one. It carries a null image and
    // keeps no rectangle of its own: each call passes the area to track.
    static platform::Ref<platform::Cell> button = platform::make<platform::Cell>(QImage());
    return button->trackMouseInRectOfViewUntilMouseUp(event, rect, view, untilMouseUp);
}

// The layout manager is addressed with the cell registered on the attachment, not with the cell
// that runs the command. A null attachment gives a null cell.
platform::TextAttachmentCell *proxyOf(CVTextAttachment *attachment)
{
    return attachment ? attachment->attachmentCell() : nullptr;
}

} // namespace

// ---- Tracking

bool CVAttachmentCell::trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(
    const platform::Event &event, QRectF frame, QWidget *view, qsizetype characterIndex, bool untilMouseUp,
    platform::LayoutManager *layoutManager)
{
    // The current editing state is passed on as an argument, so a caller that knows better, for
    // example because the same press has just ended the edit, can call the longer method with its
    // own value.
    return trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManagerWasEditing(
        event, frame, view, characterIndex, untilMouseUp, layoutManager, m_flags.isEditing);
}

// Tests the press in a fixed order: drag, activate button, triangle, thumbnail double-click, then
// name and selection. The first match decides the result, and true means that the press needs no
// further handling.
bool CVAttachmentCell::trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManagerWasEditing(
    const platform::Event &event, QRectF frame, QWidget *view, qsizetype characterIndex, bool untilMouseUp,
    platform::LayoutManager *layoutManager, bool wasEditing)
{
    // A drag or an action below can take the attachment's character out of the text, which may
    // release other references to this cell. This one keeps the members valid until the method
    // returns.
    platform::Ref<CVAttachmentCell> keepAlive(this);
    // While the name is being edited, a press is meant for the text, so it is not tested as the
    // start of a drag. A true result means the drag has already run to its end.
    if (!wasEditing && checkForDragWithEventInRectOfView(event, frame, view))
        return true;
    const QPointF point = event.location;
    // The cell's own layout manager decides the style, and the one passed in counts only when the
    // cell has none.
    const int style = attachmentCellStyleForLayoutManager(m_containingLayoutManager ? m_containingLayoutManager
                                                                                    : layoutManager);
    if (style == CVAttachmentCellStyleTag) {
        if (canActivate()) {
            const QRectF button(_activatePointForCellFrame(frame), _activateButtonSize());
            if (button.contains(point)) {
                // The flag is cleared before tracking and set by _activate(). Releasing outside
                // the button leaves it false, so the press is then reported as not handled.
                m_flags.actionFired = false;
                if (trackButton(event, button, view, untilMouseUp))
                    _activate(view);
                return m_flags.actionFired;
            }
        }
        // x is the left edge of the thumbnail. It starts 5 points inside the frame and moves to
        // the triangle's right edge when the cell can expand.
        double x = frame.x() + 5;
        if (canExpand()) {
            VAImage *image = handleImage(true, false);
            const QRectF triangle(_trianglePointForCellFrame(frame), image ? image->size() : QSizeF(9, 9));
            if (triangle.contains(point)) {
                // The old state is recorded before tracking because _expand() may decline to
                // change anything. Layout is redone only when the state really differs afterwards.
                const bool wasExpanded = m_attachment && m_attachment->isExpanded();
                m_flags.actionFired = false;
                if (trackButton(event, triangle, view, untilMouseUp)) {
                    if (wasExpanded)
                        _collapse();
                    else
                        _expand();
                }
                if (m_attachment && m_attachment->isExpanded() != wasExpanded)
                    _relayoutAttachmentCellInViewAtCharIndexFrame(view, characterIndex, frame);
                // Both _expand() and _collapse() set the flag before their early returns, so a
                // completed click counts as handled even if the attachment stayed as it was.
                return m_flags.actionFired;
            }
            x = triangle.right();
        }
        if (canActivate() && event.clickCount > 1 && !m_thumbnail.isNull()) {
            const double titleHeight = _cellTitleHeight(_sizeForString(displayTitleForCellStyle(style)).height());
            const QSizeF size = m_thumbnailSize;
            // Centres the thumbnail in the title row, with an odd spare point going below it. For
            // a title height of 21 and an image height of 16, ceil(2.5) is 3, so the top lies 21 -
            // 3 - 16 = 2 points below the frame's top.
            const QRectF icon(x, frame.y() + titleHeight - std::ceil((titleHeight - size.height()) / 2) - size.height(),
                              size.width(), size.height());
            if (icon.contains(point)) {
                activateInViewLayoutManager(view, m_containingLayoutManager);
                return true;
            }
        }
    }
    // Renaming starts at once on a double-click, or on a press made while editing. A single click
    // on the name starts it only if the text view's selection is already exactly this character,
    // so the first click selects and the next one renames.
    const bool onName = _textRectForCellFrame(frame).contains(point);
    bool rename = onName && (wasEditing || event.clickCount > 1) && isNameEditable();
    if (!rename) {
        if (auto *textView = dynamic_cast<platform::TextView *>(view)) {
            const Range selected = textView->selectedRange();
            const bool isSelected = selected.length == 1 && selected.location == characterIndex;
            if (isSelected && onName && isNameEditable()) {
                rename = true;
            } else {
                // The press landed on a cell that is not selected, or outside an editable name, so
                // it selects the attachment's single character.
                textView->setSelectedRange(Range(characterIndex, 1));
                return true;
            }
        }
    }
    if (rename) {
        startEditingInViewCellFrameLayoutManager(view, frame, m_containingLayoutManager);
        return true;
    }
    // Reached only when the view is not a text view and no rename applies. Selection is then left
    // to the caller.
    return false;
}

// Returns false while the press has not become a drag, leaving it to the click handling. Otherwise
// it draws the drag image, runs the drag and applies its outcome before returning true.
bool CVAttachmentCell::checkForDragWithEventInRectOfView(const platform::Event &event, QRectF frame, QWidget *view)
{
    CVAttachmentCellViewServices *services = CVAttachmentCellViewServices::shared();
    QPointF offset;
    if (!services->trackMouseDownUntilMouseMovesOffset(view, event, QSizeF(4, 4), &offset))
        return false;
    if (m_fieldEditor && view)
        view->setFocus(Qt::MouseFocusReason); // ends the edit, keeping the typed name

    // The image has two pixels per point: a 100 by 20 frame gives 200 by 40 pixels. The lower
    // limit of 1 by 1 keeps an empty frame from producing a null image, which a painter could not
    // open.
    const QSize pixels = (frame.size() * 2).toSize();
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter still works in points, so the drawing code needs no scaling
    // of its own.
    image.setDevicePixelRatio(2);
    // A new QImage has undefined contents, so parts the cell does not paint would show garbage
    // without this.
    image.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the image is handed to the drag.
        QPainter painter(&image);
        platform::TextContainer *container =
            m_containingLayoutManager
                ? m_containingLayoutManager->textContainerForGlyphAtIndexEffectiveRange(m_characterIndex, nullptr)
                : nullptr;
        // The cell is drawn at the origin of the image, whatever its position in the view. Only
        // the frame's size matters here.
        drawWithFrameInViewTextContainerCharacterIndexLayoutManager(&painter, QRectF(QPointF(), frame.size()), view,
                                                                    container, m_characterIndex,
                                                                    m_containingLayoutManager);
    }
    const unsigned operation = services->dragAttachmentCell(view, this, image, frame, event.location);
    // The drag has finished by now, so its result can be applied directly.
    draggedImageEndedAtOperation(operation);
    return true;
}

// Removes the dragged attachment from its text after a move or a delete. A copy or a cancelled
// drag has neither bit set and leaves the text alone.
void CVAttachmentCell::draggedImageEndedAtOperation(unsigned operation)
{
    if (!(operation & (platform::DragOperationMove | platform::DragOperationDelete)))
        return;
    auto *storage = m_containingLayoutManager ? dynamic_cast<CVTextStorage *>(m_containingLayoutManager->textStorage())
                                              : nullptr;
    // The drop may have edited this same text, so the stored index is used only if it is in range
    // and still holds this very attachment. Otherwise another character would be deleted.
    if (!storage || !m_attachment || m_characterIndex < 0 || m_characterIndex >= storage->length()
        || storage->attributedString().attachmentAtIndex(m_characterIndex).get() != m_attachment)
        return;
    storage->removeAttachmentCharacterIndex(m_attachment, m_characterIndex);
}

// ---- Hovers

platform::Ref<CVHover> CVAttachmentCell::createHoverForPointInRectOfViewLayoutManager(QPointF, QRectF frame,
                                                                                     QWidget *view,
                                                                                     platform::LayoutManager *layoutManager)
{
    // Set here and cleared in hoverInvalidated(), so the two calls must stay paired or the cell
    // would go on drawing as hovered.
    m_flags.isHovering = true;
    // The hover driver redraws outline views by itself; a text view shows the triangle and button at once.
    m_hoverView = dynamic_cast<platform::TextView *>(view) ? view : nullptr;
    if (m_hoverView)
        m_hoverView->update();
    // Outside the tag style the hand cursor is offered if the cell can be activated. In the tag
    // style no cursor is requested.
    std::optional<Qt::CursorShape> cursor;
    if (attachmentCellStyleForLayoutManager(layoutManager) != CVAttachmentCellStyleTag && canActivateInNonTagForm())
        cursor = Qt::PointingHandCursor;
    return CVHover::create(this, 0, view, frame, cursor);
}

// Ends the hover begun by createHoverForPointInRectOfViewLayoutManager(). The flag is cleared
// before the repaint is requested, and the view is forgotten only after it has been told to
// update.
void CVAttachmentCell::hoverInvalidated(unsigned)
{
    m_flags.isHovering = false;
    if (m_hoverView)
        m_hoverView->update();
    m_hoverView = nullptr;
}

// ---- Menu

QMenu *CVAttachmentCell::menuForEventInRectOfViewLayoutManager(const platform::Event &, QRectF, QWidget *view,
                                                               platform::LayoutManager *)
{
    // The menu deletes itself on closing. It is also the context object of the connections below,
    // so they end with it and release the references their lambdas hold.
    auto *menu = new QMenu(view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions hold a counted reference to the cell, since the text may drop it while the menu
    // is open. The view is only watched, and becomes null if it is destroyed first.
    platform::Ref<CVAttachmentCell> self(this);
    QPointer<QWidget> target(view);
    if (canActivate()) {
        // Passing no view keeps this a plain lookup that raises no sheet. A missing or unsaved
        // file gives an empty address, and then Open, Open With and the reveal item are all left
        // out.
        const QUrl url = _urlForActivationInViewOpenOnResolveIsUnsavedFileAttachment(nullptr, false, nullptr);
        if (!url.isEmpty()) {
            const QString open = platform::tr("Open");
            QObject::connect(menu->addAction(open), &QAction::triggered, menu,
                             [self, target]() { self->_activate(target.data()); });
            const QList<std::pair<QUrl, QString>> applications = applicationsForOpenWith(url);
            if (!applications.isEmpty()) {
                auto *submenu = new QMenu(platform::tr("Open With"), menu);
                for (const auto &[application, title] : applications) {
                    QAction *item = submenu->addAction(applicationIcon(application), title);
                    item->setData(QVariantList{application, url});
                    QObject::connect(item, &QAction::triggered, menu, [self, application = application, url]() {
                        self->_activateWithApp(application, url);
                    });
                }
                menu->addMenu(submenu);
            }
            // Web and other remote addresses have no place in a file manager.
            if (url.isLocalFile())
                QObject::connect(menu->addAction(platform::tr("Show in File Manager")), &QAction::triggered, menu,
                                 [self]() { self->_reveal(); });
        }
    }
    // The separator is added only if something stands above it; Cut and Copy follow in either
    // case.
    if (!menu->isEmpty())
        menu->addSeparator();
    QObject::connect(menu->addAction(platform::tr("Cut")), &QAction::triggered, menu, [self]() { self->_cut(); });
    QObject::connect(menu->addAction(platform::tr("Copy")), &QAction::triggered, menu, [self]() { self->_copy(); });
    return menu;
}

// Lists the applications offered for an address as pairs of application and title, sorted by
// title. Entries that are not local files, cannot be read or have no name are skipped, so the
// result may be empty.
QList<std::pair<QUrl, QString>> CVAttachmentCell::applicationsForOpenWith(const QUrl &url)
{
    QList<std::pair<QUrl, QString>> applications;
    // A failed query is treated like an empty one.
    for (const QUrl &application : PXCopyApplicationURLsForItemURL(url).value_or(QList<QUrl>())) {
        if (!application.isLocalFile())
            continue;
        const std::optional<PXApplicationInfo> info = PXCopyApplicationInfoForURL(application);
        if (!info) {
            platform::log(QStringLiteral("Unable to read the application entry %1").arg(application.toLocalFile()));
            continue;
        }
        if (!info->name.isEmpty())
            applications.append({application, info->name});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort keeps applications whose names compare equal in the order in which the
    // system listed them.
    std::stable_sort(applications.begin(), applications.end(),
                     [&](const auto &a, const auto &b) { return collator.compare(a.second, b.second) < 0; });
    return applications;
}

QIcon CVAttachmentCell::applicationIcon(const QUrl &applicationURL)
{
    const std::optional<PXApplicationInfo> info = PXCopyApplicationInfoForURL(applicationURL);
    if (!info || info->icon.isEmpty())
        return QIcon();
    // An application entry may give its icon either as an absolute file path or as a name to look
    // up in the icon theme.
    QIcon icon = QDir::isAbsolutePath(info->icon) ? QIcon(info->icon) : QIcon::fromTheme(info->icon);
    if (icon.isNull())
        return QIcon();
    // Reduces the icon to a single pixmap of at most 16 by 16 for the menu.
    return QIcon(icon.pixmap(QSize(16, 16)));
}

// ---- Activation

QUrl CVAttachmentCell::_urlForActivationInViewOpenOnResolveIsUnsavedFileAttachment(QWidget *view, bool openOnResolve,
                                                                                   bool *isUnsavedFileAttachment)
{
    // Finds the address to open, or returns an empty one if there is none right now. The flag is
    // written only for an attachment without an external address, so callers must give it a
    // starting value.
    if (!m_attachment)
        return QUrl();
    const QUrl url = m_attachment->externalURL();
    if (url.isEmpty()) {
        // Without an external address the attachment's own wrapper file is used, and it can be
        // opened only once it exists on disk.
        const QString path = m_attachment->fullPathToWrapper();
        const bool onDisk = !path.isEmpty() && QFileInfo::exists(path);
        if (isUnsavedFileAttachment)
            *isUnsavedFileAttachment = !onDisk;
        return onDisk ? QUrl::fromLocalFile(path) : QUrl();
    }
    // Remote addresses are returned unchecked; only local files are tested for existence.
    if (!url.isLocalFile())
        return url;
    if (QFileInfo::exists(url.toLocalFile()))
        return url;
    // A missing file: its alias may know where it went. Only an activation (which has a
    // view to ask on) searches, once and bounded; menus and drawing never do.
    if (!view)
        return QUrl();
    // Three outcomes follow: a path found by the alias offers to update the reference, an alias
    // without a path asks the user to locate the file, and no alias at all asks nothing.
    VFAlias *alias = m_attachment->externalAlias();
    const QString found = alias ? alias->path() : QString();
    if (!found.isEmpty())
        _beginMovedFileSheet(view, url.toLocalFile(), found, openOnResolve);
    else if (alias)
        _beginLocateMissingFilePanel(view, url.toLocalFile(), openOnResolve);
    // Empty even when a sheet has just gone up, because the answer arrives later. If openOnResolve
    // is set, _linkRepaired() then opens the file.
    return QUrl();
}

// Puts up the sheet and returns without waiting. The view must not be null, since its window
// carries the sheet.
void CVAttachmentCell::_beginMovedFileSheet(QWidget *view, const QString &oldPath, const QString &newPath,
                                           bool openOnResolve)
{
    const platform::Alert alert(
        platform::tr("This attachment has been moved.  Would you like to update the alias?"),
        platform::tr("It used to be at %1, but is now at %2.").arg(oldPath, newPath), platform::tr("Fix Reference"),
        platform::tr("Cancel"));
    // The reference held by the callback keeps the cell alive until the sheet is answered.
    platform::Ref<CVAttachmentCell> self(this);
    alert.beginSheetModalForWindow(view->window(), [self, newPath, openOnResolve](int answer) {
        // Any answer but the default one drops the stored alias, and the same happens when the
        // locate panel is cancelled.
        if (answer == platform::Alert::DefaultReturn)
            self->_linkRepaired(QUrl::fromLocalFile(newPath), openOnResolve);
        else if (self->m_attachment)
            self->m_attachment->setExternalAlias({});
    });
}

// Asks for one existing file, starting from the old file name. Like the moved-file sheet, it
// returns at once and finishes in its callback.
void CVAttachmentCell::_beginLocateMissingFilePanel(QWidget *view, const QString &oldPath, bool openOnResolve)
{
    QWidget *window = view->window();
    platform::OpenPanel *panel = platform::PanelFactory::createOpenPanel(window);
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setAllowedFileTypes({});
    panel->selectFile(QFileInfo(oldPath).fileName());
    // The accessory: why the panel is up.
    auto *accessory = new QLabel(
        platform::tr("%1 cannot be located.\nYou may locate it now or cancel to resolve the problem later.").arg(oldPath),
        panel);
    accessory->setObjectName(QStringLiteral("missingFileAccessory"));
    // The message contains a file path, and characters such as < in it must not be read as markup.
    accessory->setTextFormat(Qt::PlainText);
    accessory->setWordWrap(true);
    accessory->setMinimumWidth(300);
    // rowCount() is one past the last row, so in a grid with rows 0 to 3 the label goes into a new
    // row 4 and spans all columns. With another kind of layout the label is not placed.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    platform::Ref<CVAttachmentCell> self(this);
    // The panel belongs to its window and may be destroyed with it, so the callback checks that it
    // still exists before reading the file name.
    QPointer<platform::OpenPanel> guard(panel);
    panel->beginSheetForWindow(window, [self, guard, openOnResolve](int code) {
        const QString chosen = guard && code == platform::Panel::OKButton ? guard->filename() : QString();
        // The panel is still running its own callback here, so its deletion is left to the event
        // loop.
        if (guard)
            guard->deleteLater();
        if (!chosen.isEmpty())
            self->_linkRepaired(QUrl::fromLocalFile(chosen), openOnResolve);
        else if (self->m_attachment)
            self->m_attachment->setExternalAlias({});
    });
}

namespace {

// Opens the file or address; says so when no program opens it.
void openURLInView(const QUrl &url, QWidget *view)
{
    if (platform::Workspace::sharedWorkspace()->openURL(url))
        return;
    // Without a program for the file's kind nothing would show at all: say which file stays shut.
    const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toDisplayString();
    const platform::Alert alert(platform::tr("Unable to open attachment"),
                                platform::tr("No program on this computer opens \u201c%1\u201d.").arg(name),
                                platform::tr("OK"));
    // After a repaired link no view is passed, so the message is attached to whichever window is
    // active, if there is one.
    QWidget *window = view ? view->window() : QApplication::activeWindow();
    if (window && window->windowModality() != Qt::WindowModal)
        alert.beginSheetModalForWindow(window, [](int) {});
    else
        alert.runModal(window);
}

} // namespace

// Continues after either sheet has produced a path. The address is opened directly, not through
// the attachment, because m_attachment may by then have been replaced in the text. It is opened
// even if the replacement was not possible.
void CVAttachmentCell::_linkRepaired(const QUrl &url, bool openOnResolve)
{
    _replaceAttachmentWithAttachmentForURL(url);
    if (openOnResolve)
        openURLInView(url, nullptr);
}

// Opens the attachment or tells the user why it cannot. The style decides which permission
// applies, and a refusal beeps.
void CVAttachmentCell::activateInViewLayoutManager(QWidget *view, platform::LayoutManager *layoutManager)
{
    const int style = attachmentCellStyleForLayoutManager(layoutManager ? layoutManager : m_containingLayoutManager);
    if (!(style == CVAttachmentCellStyleTag ? canActivate() : canActivateInNonTagForm())) {
        platform::beep();
        return;
    }
    bool unsaved = false;
    const QUrl url = _urlForActivationInViewOpenOnResolveIsUnsavedFileAttachment(view, true, &unsaved);
    if (!url.isEmpty()) {
        openURLInView(url, view);
        return;
    }
    // An empty address with the flag unset means that an external file is missing. The lookup has
    // already raised any sheet it could, so a second message here would only get in the way.
    if (!unsaved)
        return;
    const platform::Alert alert(
        platform::tr("Unable to open attachment"),
        platform::tr("The document containing the attachment needs to be saved before you can open the attachment."),
        platform::tr("OK"));
    QWidget *window = view ? view->window() : nullptr;
    // A sheet cannot carry a sheet of its own: a window-modal window gets an application-modal panel.
    if (window && window->windowModality() != Qt::WindowModal)
        alert.beginSheetModalForWindow(window, [](int) {});
    else
        alert.runModal(window);
}

// Swaps the attachment in the text for a new one made from the address, keeping its name and
// expanded state.
void CVAttachmentCell::_replaceAttachmentWithAttachmentForURL(const QUrl &url)
{
    platform::TextStorage *storage = m_containingLayoutManager ? m_containingLayoutManager->textStorage() : nullptr;
    // The sheet may have been open while the text was edited, so the index must still point at
    // this attachment; if not, nothing is replaced.
    if (!storage || !m_attachment || m_characterIndex < 0 || m_characterIndex >= storage->length()
        || storage->attributedString().attachmentAtIndex(m_characterIndex).get() != m_attachment)
        return;
    platform::UndoManager *undoManager = m_attachment->undoManager();
    platform::Ref<CVTextAttachment> replacement;
    {
        // Undo registration is off only inside this block, so setting up the replacement adds no
        // undo steps. The destructor turns it on again however the block is left, and a null undo
        // manager is ignored.
        struct Disabled {
            platform::UndoManager *um;
            explicit Disabled(platform::UndoManager *u) : um(u)
            {
                if (um)
                    um->disableUndoRegistration();
            }
            ~Disabled()
            {
                if (um)
                    um->enableUndoRegistration();
            }
        } disabled(undoManager);
        replacement = CVTextAttachment::createWithURLDocument(url, m_attachment->document());
        if (replacement) {
            replacement->setIsExpanded(m_attachment->isExpanded());
            replacement->setName(m_attachment->name());
        }
    }
    // Called after registration is back on, so the swap itself can be recorded as an undoable
    // change.
    if (replacement)
        m_attachment->replaceWithAttachmentTextStorageCharacterIndex(replacement.get(), storage, m_characterIndex);
}

// The flag tells the tracking code, which reads it after the button is released, that the click
// had an effect.
void CVAttachmentCell::_activate(QWidget *view)
{
    m_flags.actionFired = true;
    activateInViewLayoutManager(view, m_containingLayoutManager);
}

void CVAttachmentCell::_activateWithApp(const QUrl &applicationURL, const QUrl &itemURL)
{
    if (!PXOpenItemURLWithApplicationURL(itemURL, applicationURL))
        platform::beep();
}

void CVAttachmentCell::_reveal()
{
    // No view is passed, so a missing file ends in a beep instead of a search.
    const QUrl url = _urlForActivationInViewOpenOnResolveIsUnsavedFileAttachment(nullptr, false, nullptr);
    if (url.isEmpty() || !url.isLocalFile()) {
        platform::beep();
        return;
    }
    const QString path = url.toLocalFile();
    if (!platform::Workspace::sharedWorkspace()->selectFileInFileViewerRootedAtPath(path,
                                                                                    QFileInfo(path).absolutePath()))
        platform::beep();
}

// Cutting changes the text and its selection, so the command goes to the layout manager. A plain
// one fails the cast and causes a beep, as does a refused command.
void CVAttachmentCell::_cut()
{
    auto *services = dynamic_cast<CVAttachmentCellLayoutManager *>(m_containingLayoutManager);
    if (!services || !services->attachmentCellDoCommand(proxyOf(m_attachment), QStringLiteral("cut:")))
        platform::beep();
}

void CVAttachmentCell::_copy()
{
    if (platform::Pasteboard *pasteboard = platform::Pasteboard::generalPasteboard()) {
        // Declaring an empty list of types discards the previous contents; the types are then
        // added one by one as their data is written.
        pasteboard->declareTypesOwner({}, nullptr);
        _writeNonPromiseDataToPasteboard(pasteboard);
    }
}

// Writes the attachment's character in each format that has a writer, with the data supplied
// immediately.
void CVAttachmentCell::_writeNonPromiseDataToPasteboard(platform::Pasteboard *pasteboard)
{
    platform::TextStorage *storage = m_containingLayoutManager ? m_containingLayoutManager->textStorage() : nullptr;
    if (!pasteboard || !storage || m_characterIndex < 0 || m_characterIndex >= storage->length())
        return;
    // The writers receive no layout manager, so the one to use is set as the shared default while
    // they run. The old value is saved before the constructor body replaces it and restored on
    // leaving the method.
    struct Lookup {
        platform::LayoutManager *previous = CVProxyAttachmentCell::defaultLookupLayoutManager();
        explicit Lookup(platform::LayoutManager *lm) { CVProxyAttachmentCell::setDefaultLookupLayoutManager(lm); }
        ~Lookup() { CVProxyAttachmentCell::setDefaultLookupLayoutManager(previous); }
    } lookup(m_containingLayoutManager);
    const Range range(m_characterIndex, 1);
    for (const QString &type : platform::TextPasteboardFormats::writableTypes()) {
        if (platform::TextPasteboardFormats::Writer writer = platform::TextPasteboardFormats::writerForType(type)) {
            pasteboard->addTypesOwner({type}, nullptr);
            writer(*pasteboard, type, storage, range);
        }
    }
    // Done after the loop, so that the attachment's own plain text is the last string set,
    // whatever a writer stored before.
    if (m_attachment) {
        pasteboard->addTypesOwner({platform::StringPboardType}, nullptr);
        pasteboard->setStringForType(m_attachment->plainTextRepresentation(), platform::StringPboardType);
    }
}

void CVAttachmentCell::_expand()
{
    m_flags.actionFired = true;
    if (!m_attachment)
        return;
    // Some attachments need their file or address to be shown expanded. If none can be found, the
    // state stays unchanged and no undo action is named.
    if (needsURLToExpand() && _urlForActivationInViewOpenOnResolveIsUnsavedFileAttachment(nullptr, false, nullptr).isEmpty())
        return;
    m_attachment->setIsExpanded(true);
    // The name is set after the change, so that it labels the undo step the change has registered.
    ext::setActionName2(m_attachment->undoManager(), platform::tr("Expand Attachment"));
}

void CVAttachmentCell::_collapse()
{
    m_flags.actionFired = true;
    if (!m_attachment)
        return;
    m_attachment->setIsExpanded(false);
    ext::setActionName2(m_attachment->undoManager(), platform::tr("Collapse Attachment"));
}

// Expanding or collapsing alters the cell's size, so the layout of its one character is discarded.
// Views other than text views are left alone.
void CVAttachmentCell::_relayoutAttachmentCellInViewAtCharIndexFrame(QWidget *view, qsizetype characterIndex,
                                                                   QRectF)
{
    auto *textView = dynamic_cast<platform::TextView *>(view);
    if (!textView)
        return;
    if (platform::LayoutManager *layoutManager = textView->layoutManager())
        layoutManager->invalidateLayoutForCharacterRangeIsSoftActualCharacterRange(Range(characterIndex, 1), false,
                                                                                    nullptr);
    textView->update();
}

// ---- Renaming

QRectF CVAttachmentCell::fieldEditorFrameForTextFrame(QRectF frame)
{
    // Moves the top down a point and keeps the bottom, with one extra point of width. A text frame
    // at (10, 20) of 100 by 16 becomes (10, 21) of 101 by 15.
    return QRectF(frame.x(), frame.y() + 1, frame.width() + 1, frame.height() - 1);
}

// Begins renaming in place. If an editor is already open, its text is selected again instead of a
// second editor being created.
void CVAttachmentCell::startEditingInViewCellFrameLayoutManager(QWidget *view, QRectF frame, platform::LayoutManager *)
{
    if (!isNameEditable()) {
        platform::beep();
        return;
    }
    if (m_fieldEditor) {
        m_fieldEditor->selectAll();
        return;
    }
    if (view)
        view->setFocus(Qt::OtherFocusReason);
    QRectF text = _textRectForCellFrame(frame);
    const QString name = m_attachment ? m_attachment->name() : QString();
    // The title is laid out only to measure it. If its used height exceeds the text rectangle, say
    // 30 against 16, the rectangle grows to 30; it is never made smaller.
    _makeTitleTextSystem(displayTitleForCellStyle(CVAttachmentCellStyleTag));
    if (m_layoutManager) {
        const double used = m_layoutManager->usedRectForTextContainer(m_textContainer.get()).height();
        if (used > text.height())
            text.setHeight(used);
    }
    // The editor receives the attachment's plain name, not the title shown in the cell.
    createFieldEditorAndStartEditingInViewCellFrameTextFrameAttributedString(
        view, frame, text, platform::AttributedString(name, m_attributes));
}

CVAttachmentFieldEditor *CVAttachmentCell::createFieldEditorAndStartEditingInViewCellFrameTextFrameAttributedString(
    QWidget *view, QRectF frame, QRectF textFrame, const platform::AttributedString &string,
    CVAttachmentFieldEditor::Field field)
{
    CVAttachmentCellViewServices *services = CVAttachmentCellViewServices::shared();
    QWidget *outline = services->containingOutlineView(view);
    const QRectF editorFrame = fieldEditorFrameForTextFrame(textFrame);
    // In an outline the editor becomes a child of the outline view itself, even if the view passed
    // in is a widget inside it.
    QWidget *holder = outline ? outline : view;
    if (holder)
        holder->setFocus(Qt::OtherFocusReason);
    if (outline)
        services->selectNoRow(outline);

    auto *editor = new CVAttachmentFieldEditor(m_attachment, field, holder);
    editor->setDelegate(this);
    // Must be set before _placeFieldEditorInViewFrame(), which finds the editor and its parent
    // through this member.
    m_fieldEditor = editor;
    beganEditing();
    if (view)
        view->update();

    editor->setTypingAttributes(string.attributesAtIndex(0));
    editor->setString(string.string());
    // An outline may forbid changes to its content; the name can then be selected but not altered.
    editor->setEditable(outline ? services->canChangeOutlineContent(outline) : true);
    _placeFieldEditorInViewFrame(view, editorFrame);
    platform::Ref<CVAttachmentCell> self(this);
    // The lambda keeps the cell alive for as long as the editor exists, even if the text drops the
    // cell during the edit.
    QObject::connect(editor, &CVAttachmentFieldEditor::editingStopped, editor,
                     [self](CVAttachmentFieldEditor *stopped) { self->_fieldEditorStopped(stopped); });
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
    Q_UNUSED(frame);
    return editor;
}

void CVAttachmentCell::_placeFieldEditorInViewFrame(QWidget *view, QRectF frame)
{
    QWidget *holder = m_fieldEditor ? m_fieldEditor->parentWidget() : nullptr;
    if (!holder)
        return;
    if (!view)
        view = holder;
    // The frame is in the points of the view that reported it (the outline view, a
    // text view, or the outline's field editor); the editor lives in the holder.
    QRectF pixels = CVAttachmentCellViewServices::shared()->widgetRectForViewRect(view, frame);
    // Shifts from the view's coordinates to the holder's by way of the screen. With the view at
    // (200, 300) and the holder at (150, 260), the shift is (50, 40).
    if (view != holder)
        pixels.translate(holder->mapFromGlobal(view->mapToGlobal(QPoint(0, 0))));
    // Rounds outwards, so no part of the frame is cut off: a span from 10.4 to 30.7 becomes 10 to
    // 31.
    m_fieldEditor->setGeometry(pixels.toAlignedRect());
}

// Takes down the editor once it reports that it has stopped. A null editor, or one that is no
// longer current, is ignored, which makes a repeated signal harmless.
void CVAttachmentCell::_fieldEditorStopped(CVAttachmentFieldEditor *editor)
{
    if (!editor || editor != m_fieldEditor)
        return;
    if (m_attachment && editor->field() == CVAttachmentFieldEditor::Field::Name)
        ext::setActionName2(m_attachment->undoManager(), platform::tr("Change Attachment Name"));
    // The delegate and the member are cleared before the editor is hidden. Hiding can move the
    // focus, and a further stop signal caused by that then fails the check above.
    editor->setDelegate(nullptr);
    m_fieldEditor = nullptr;
    editor->hide();
    // This runs inside a signal sent by the editor, so deleting it directly would destroy the
    // sender in mid-call.
    editor->deleteLater();
    endedEditing();
    // The layout manager is told last, when the cell no longer has an editor.
    if (auto *services = dynamic_cast<CVAttachmentCellLayoutManager *>(m_containingLayoutManager))
        services->attachmentCellStoppedEditing(proxyOf(m_attachment));
}

void CVAttachmentCell::endedEditingWasChanged(bool changed)
{
    // Cleared before the hover is refreshed, so that the refresh already sees the cell as not
    // being edited.
    m_flags.isEditing = false;
    CVAttachmentCellViewServices::shared()->updateHover();
    if (changed)
        attachmentChanged();
}

void CVAttachmentCell::stopEditing(CVAttachmentFieldEditor *fieldEditor)
{
    if (fieldEditor)
        fieldEditor->stopEditing();
}

QVariant CVAttachmentCell::validateFieldEditor(CVAttachmentFieldEditor *editor)
{
    // The typed text is returned unchanged, even when empty. Only a null editor gives an invalid
    // variant.
    return editor ? QVariant(editor->string()) : QVariant();
}
