// The system's text view: layout manager, delegate, keys, attachments, dates,
// menus, spelling and drawing. The pasteboard and drags are in CVTextViewPasteboard.cpp.
#include "Editing/CVTextView.h"

#include "Attachments/CVAttachmentCellProtocol.h"
#include "Editing/CVLayoutManager.h"
#include "Editing/CVOutlineViewCellHost.h"
#include "Editing/CVTextViewDelegate.h"
#include "Extensions/TextStorageExtensions.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ColorPanel.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/OpenPanel.h"
#include "Platform/AppKit/PanelFactory.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/SpellChecker.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Varn/AppKit/VAColorWell.h"
#include "Varn/Foundation/VFPreference.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

using platform::Range;
using platform::Ref;

namespace {

// The setter and updateRuler share this one function object through the reference. It starts
// empty, and calling an empty std::function throws, so callers test it first.
std::function<void(CVTextView *)> &rulerTargetChangedHook()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static std::function<void(CVTextView *)> &hook = *new std::function<void(CVTextView *)>;
    return hook;
}

// Menu building and validation compare against this constant, while addActions registers the same
// selector as a literal; the two texts must stay equal.
const QString PlaceAttachmentAction = QStringLiteral("placeAttachment:");

// These selectors repeat the date entries of the table in addActions. A date command left out here
// would skip the outline's veto in validateMenuItem.
bool isDateAction(const QString &action)
{
    return action == QLatin1String("insertShortDate:") || action == QLatin1String("insertLongDate:") ||
           action == QLatin1String("insertTime:") || action == QLatin1String("insertShortDateAndTime:") ||
           action == QLatin1String("insertLongDateAndTime:");
}

} // namespace

CVTextView::CVTextView(QWidget *parent) : VSStyledTextView(parent)
{
    // The swap dereferences its argument, so the base constructor must already have given the view
    // a container.
    replaceLayoutManager(textContainer());
    addActions();
}

CVTextView::CVTextView(platform::TextContainer *container, QWidget *parent) : VSStyledTextView(container, parent)
{
    // A view made without a container has nothing to swap yet, and replaceLayoutManager does not
    // accept null.
    if (container)
        replaceLayoutManager(container);
    addActions();
}

void CVTextView::addActions()
{
    // The date methods are virtual, and a call through a member pointer still dispatches
    // virtually, so a subclass's override runs when its selector arrives.
    const std::pair<const char *, void (CVTextView::*)()> actions[] = {
        {"placeAttachment:", &CVTextView::placeAttachment},
        {"insertShortDate:", &CVTextView::insertShortDate},
        {"insertLongDate:", &CVTextView::insertLongDate},
        {"insertTime:", &CVTextView::insertTime},
        {"insertShortDateAndTime:", &CVTextView::insertShortDateAndTime},
        {"insertLongDateAndTime:", &CVTextView::insertLongDateAndTime},
        {"expandSelection:", &CVTextView::expandSelection},
        {"collapseSelection:", &CVTextView::collapseSelection},
        {"checkSpelling:", &CVTextView::checkSpelling},
    };
    // The member pointer is copied into each handler because the table is a local that is gone
    // once this method returns.
    for (const auto &[name, method] : actions)
        addActionHandler(QString::fromLatin1(name), [this, method = method](QObject *) { (this->*method)(); });
    addActionHandler(QStringLiteral("changeColor:"), [this](QObject *sender) {
        // A colour well being edited takes the panel's colour, not the text.
        if (VAColorWell::hasActiveColorWell())
            return;
        // A sender that is not a colour panel, such as a menu item, falls back on the shared
        // panel, but only if one already exists; with neither, the text keeps its colour.
        auto *panel = qobject_cast<platform::ColorPanel *>(sender);
        if (!panel && platform::ColorPanel::sharedColorPanelExists())
            panel = platform::ColorPanel::sharedColorPanel();
        if (panel)
            changeTextColor(panel->color());
    });
    // The text commands a menu or toolbar may send.
    for (const char *command : {"cut:", "copy:", "paste:", "pasteAsPlainText:", "selectAll:"}) {
        // Each handler keeps its own copy of the selector, since this string lasts for one pass of
        // the loop only.
        const QString selector = QString::fromLatin1(command);
        addActionHandler(selector, [this, selector](QObject *) { doCommandBySelector(selector); });
    }
}

CVTextView::~CVTextView() = default;

// The container moves to a layout manager of the system's own kind, on the same text.
void CVTextView::replaceLayoutManager(platform::TextContainer *container)
{
    // The local references hold the container, the old manager and the storage through the swap,
    // because the steps below detach each of them from its holders in turn.
    Ref<platform::TextContainer> keep(container);
    Ref<platform::LayoutManager> old(container->layoutManager());
    if (!old)
        return;
    Ref<platform::TextStorage> storage(old->textStorage());
    // The view lets go of the container before the managers change and takes it back as the last
    // step, so it does not work on a half-connected text system in between.
    setTextContainer(nullptr);
    Ref<platform::LayoutManager> replacement(platform::make<CVLayoutManager>().get());
    // The old manager's delegate is carried over, so it goes on serving the same text after the
    // swap.
    replacement->setDelegate(old->delegate());
    const auto &containers = old->textContainers();
    // Counting down keeps the remaining indexes right after a removal: taking out index 1 of three
    // moves only index 2, which has already been looked at. Only the given container moves; others
    // stay with the old manager.
    for (qsizetype i = qsizetype(containers.size()) - 1; i >= 0; --i)
        if (containers[size_t(i)].get() == container)
            old->removeTextContainerAtIndex(i);
    // The old manager releases the storage before the replacement takes it, so the text is not
    // attached to both at once. The local reference keeps the storage in hand meanwhile.
    old->setTextStorage(nullptr);
    replacement->setTextStorage(storage.get());
    replacement->addTextContainer(keep);
    setTextContainer(container);
}

void CVTextView::setDelegate(CVTextViewDelegate *delegate)
{
    platform::TextView::setDelegate(delegate);
    m_cvDelegate = delegate;
    // The capability bits are read only here, so a delegate whose answers change must be set
    // again. A null delegate gives 0, which makes delegateResponds false for every bit; code
    // behind that test may therefore use m_cvDelegate without a null check.
    m_delegateResponds = delegate ? delegate->capabilities() : 0;
}

// ---- Keys

bool CVTextView::handleTextViewKey(QKeyEvent *event)
{
    // The keypad flag is left out of this mask, so an unmodified Enter on the numeric keypad still
    // counts as having no modifier held.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Enter:
        // Only a modified Enter without the keypad flag goes back to the base. Shift with keypad
        // Enter has held equal to Shift but carries the keypad flag, so it still reaches the
        // delegate.
        if (held != Qt::NoModifier && !(event->modifiers() & Qt::KeypadModifier))
            return false;
        if (m_cvDelegate && m_cvDelegate->textViewDelegateRespondsToAction(QStringLiteral("toggleEditingNote:")))
            m_cvDelegate->textViewDelegatePerformAction(QStringLiteral("toggleEditingNote:"), this);
        // The key is consumed even when no delegate answers, so Enter does not fall through and
        // reach the base as typing.
        return true;
    case Qt::Key_Tab:
        if (held == Qt::NoModifier) {
            // After a plain Tab the address scan is skipped in a field editor, whereas Alt+Tab
            // scans in both kinds of view. Tab with other modifiers is left to the base.
            doCommandBySelector(QStringLiteral("insertTab:"));
            if (!isFieldEditor() && importsGraphics())
                findURLAttachments();
            return true;
        }
        if (held == Qt::AltModifier) {
            doCommandBySelector(QStringLiteral("insertTabIgnoringFieldEditor:"));
            if (importsGraphics())
                findURLAttachments();
            return true;
        }
        return false;
    case Qt::Key_Return:
        // With one attachment selected, Return edits it instead of typing. It is consumed even if
        // the cell lacks the protocol, as a newline would otherwise replace the selected
        // attachment.
        if (platform::TextAttachment *attachment = selectedAttachment()) {
            if (auto *cell = dynamic_cast<CVAttachmentCellProtocol *>(attachment->attachmentCell())) {
                const QRectF frame = attachmentCellFrameForCharacterIndex(selectedRange().location);
                cell->startEditingInViewCellFrameLayoutManager(this, frame, layoutManager());
            }
            return true;
        }
        // Unlike Tab, Return scans before its command runs, so a typed address is converted ahead
        // of whatever insertNewline: does to the text or the focus.
        if (importsGraphics())
            findURLAttachments();
        doCommandBySelector(QStringLiteral("insertNewline:"));
        return true;
    case Qt::Key_Backtab:
        doCommandBySelector(QStringLiteral("insertBacktab:"));
        return true;
    case Qt::Key_Escape:
        doCommandBySelector(QStringLiteral("cancelOperation:"));
        return true;
    case Qt::Key_Space:
        // Space activates a selected attachment rather than overwriting it. Without one the result
        // is false, so the base types the space and keyPressEvent then scans for addresses.
        if (platform::TextAttachment *attachment = selectedAttachment()) {
            if (auto *cell = dynamic_cast<CVAttachmentCellProtocol *>(attachment->attachmentCell()))
                cell->activateInViewLayoutManager(this, layoutManager());
            return true;
        }
        return false;
    default:
        return false;
    }
}

void CVTextView::keyPressEvent(QKeyEvent *event)
{
    // During input method composition the keys belong to the base; running commands or converting
    // addresses now would disturb text that is not yet committed.
    if (hasMarkedText()) {
        platform::TextView::keyPressEvent(event);
        return;
    }
    // Style shortcuts are tried first, and a key that matches one does not reach
    // handleTextViewKey.
    if (applyNamedStyleShortcut(event) || handleTextViewKey(event)) {
        event->accept();
        return;
    }
    // The base inserts the character before the scan, so the scan sees the word with its ending.
    // Keys consumed above have returned already and are not scanned a second time here.
    platform::TextView::keyPressEvent(event);
    // A word ends here: what was typed may be an address.
    if ((event->key() == Qt::Key_Space || event->text() == QStringLiteral("\n")) && importsGraphics())
        findURLAttachments();
}

// ---- Attachments

platform::TextAttachment *CVTextView::attachmentAtCharacterIndex(qsizetype index) const
{
    // An index equal to the length is refused, because the insertion point can stand there with no
    // character behind it: a text of 5 characters accepts 0 to 4. The caller gets a plain pointer
    // and holds no reference through it.
    platform::TextStorage *storage = textStorage();
    if (!storage || index < 0 || index >= storage->length())
        return nullptr;
    return storage->attributedString().attachmentAtIndex(index).get();
}

platform::TextAttachment *CVTextView::selectedAttachment() const
{
    const Range selection = selectedRange();
    return selection.length == 1 ? attachmentAtCharacterIndex(selection.location) : nullptr;
}

bool CVTextView::insertAttachment(const Ref<platform::TextAttachment> &attachment)
{
    if (!importsGraphics() || !attachment)
        return false;
    // A range that is not found means the user may not change the text now, so nothing is inserted
    // and the caller sees false.
    const Range range = rangeForUserTextChange();
    if (range.isNotFound())
        return false;
    return replaceRangeWithAttributedStringAsUserChange(
        range, CVTextAttachment::attributedStringWithAttachmentAttributes(attachment, typingAttributes()));
}

void CVTextView::findURLAttachments()
{
    // Scanning is a service of CVTextStorage; over a storage of another class this does nothing.
    auto *storage = dynamic_cast<CVTextStorage *>(textStorage());
    if (!importsGraphics() || !storage)
        return;
    // The storage finds the addresses and makes the replacements, while the view supplies the two
    // calls around each one. A false from the first refuses that replacement, and the second
    // announces the finished change.
    storage->findURLAttachmentsWithStartFunctionEndFunction(
        [this](Range range, const QString &replacement) {
            return shouldChangeTextInRangeReplacementString(range, replacement);
        },
        [this](Range, const QString &) { didChangeText(); });
}

void CVTextView::replaceSelectionWithString(const QString &string)
{
    const Range range = rangeForUserTextChange();
    if (range.isNotFound())
        return;
    replaceRangeWithAttributedStringAsUserChange(range, platform::AttributedString(string, typingAttributes()));
    // The inserted string may itself hold an address, so it gets the same scan as typed text.
    if (importsGraphics())
        findURLAttachments();
}

void CVTextView::placeAttachment()
{
    platform::OpenPanel *panel = platform::PanelFactory::createOpenPanel(window());
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setResolvesAliases(true);
    // A view inside a sheet cannot open a sheet of its own: the panel runs modally there.
    QWidget *top = window();
    // A window counts as a sheet only if it has a parent and is window-modal; an ordinary window
    // or an application-modal dialog takes the other path.
    if (top && top->parentWidget() && top->windowModality() == Qt::WindowModal) {
        const bool ok = panel->runModal() == platform::Panel::OKButton;
        // The name is copied out before the panel is deleted. A cancelled panel gives an empty
        // path, which attachFileAtPath ignores.
        const QString path = ok ? panel->filename() : QString();
        delete panel;
        attachFileAtPath(path);
        return;
    }
    // The callback runs after this method has returned, and the view or the panel may be destroyed
    // before then. The QPointers turn null in that case, so each is tested before use.
    QPointer<CVTextView> self(this);
    QPointer<platform::OpenPanel> guard(panel);
    panel->beginSheetForWindow(top, [self, guard](int code) {
        const QString path = guard && code == platform::Panel::OKButton ? guard->filename() : QString();
        // The panel is still running its own callback at this point, so it is deleted later from
        // the event loop and not on the spot.
        if (guard)
            guard->deleteLater();
        if (self)
            self->attachFileAtPath(path);
    });
}

void CVTextView::attachFileAtPath(const QString &path)
{
    if (path.isEmpty())
        return;
    auto *storage = dynamic_cast<CVTextStorage *>(textStorage());
    // The attachment is created with the storage's document, or with null when the storage is not
    // a CVTextStorage.
    Ref<CVTextAttachment> attachment =
        CVTextAttachment::createWithPathDocument(path, storage ? storage->document() : nullptr);
    // The undo name is set only after the insertion succeeded; naming it after a refused change
    // would relabel whichever step came before.
    if (attachment && insertAttachment(attachment))
        ext::setActionName2(undoManager(), platform::tr("Add Attachment"));
}

void CVTextView::expandSelection()
{
    // The selected attachment comes first. With no selection of that kind, the command passes to
    // the outline view around this one, and outside an outline it does nothing.
    if (auto *attachment = dynamic_cast<CVTextAttachment *>(selectedAttachment()))
        attachment->setIsExpanded(true);
    else if (platform::Responder *outline = containingOutlineResponder())
        outline->performAction(QStringLiteral("expandSelection:"), this);
}

void CVTextView::collapseSelection()
{
    if (auto *attachment = dynamic_cast<CVTextAttachment *>(selectedAttachment()))
        attachment->setIsExpanded(false);
    else if (platform::Responder *outline = containingOutlineResponder())
        outline->performAction(QStringLiteral("collapseSelection:"), this);
}

// ---- Dates

bool CVTextView::replaceUserRangeWithAttributedString(const platform::AttributedString &string)
{
    const Range range = rangeForUserTextChange();
    if (range.isNotFound())
        return false;
    return replaceRangeWithAttributedStringAsUserChange(range, string);
}

void CVTextView::insertDateWithFormatKey(const QString &key)
{
    // The key names a preference that holds a calendar format. An empty format ends here and
    // leaves the selection untouched.
    const QString format = VFPreference::preferenceForKey(key)->stringValue();
    if (format.isEmpty())
        return;
    const QString text = platform::CalendarDate::calendarDate().descriptionWithCalendarFormat(
        format, platform::CalendarLocale::fromUserDefaults(platform::UserDefaults::standardUserDefaults()));
    replaceUserRangeWithAttributedString(platform::AttributedString(text, typingAttributes()));
}

void CVTextView::insertShortDate()
{
    insertDateWithFormatKey(QStringLiteral("NSShortDateFormatString"));
}

void CVTextView::insertLongDate()
{
    insertDateWithFormatKey(QStringLiteral("NSDateFormatString"));
}

void CVTextView::insertTime()
{
    insertDateWithFormatKey(QStringLiteral("NSTimeFormatString"));
}

void CVTextView::insertShortDateAndTime()
{
    // The parts go in as three changes: the first replaces the selection and the others follow at
    // the insertion point it leaves. The space is inserted whether or not the date had a format.
    insertShortDate();
    replaceUserRangeWithAttributedString(platform::AttributedString(QStringLiteral(" "), typingAttributes()));
    insertTime();
}

void CVTextView::insertLongDateAndTime()
{
    // Both parts are virtual calls, so a subclass that overrides insertLongDate or insertTime
    // changes this command as well.
    insertLongDate();
    replaceUserRangeWithAttributedString(platform::AttributedString(QStringLiteral(" "), typingAttributes()));
    insertTime();
}

// ---- Menus

platform::Menu *CVTextView::menu()
{
    // The menu is built on the first call and then reused; the view is its parent and owns it.
    if (!m_menu) {
        m_menu = new platform::Menu(QString(), this);
        m_menu->addItem(platform::tr("Cut"), QStringLiteral("cut:"));
        m_menu->addItem(platform::tr("Copy"), QStringLiteral("copy:"));
        m_menu->addItem(platform::tr("Paste"), QStringLiteral("paste:"));
    }
    // Later calls find the attach item here and return, so neither the separator nor the item is
    // added twice.
    for (platform::MenuItem *item : m_menu->items())
        if (item->action() == PlaceAttachmentAction)
            return m_menu;
    m_menu->addSeparatorItem();
    m_menu->addItem(platform::tr("Attach File..."), PlaceAttachmentAction);
    return m_menu;
}

bool CVTextView::validateAction(const QString &action) const
{
    // Attaching needs text that is both editable and able to hold graphics. Other actions pass
    // here, and validateToolbarItem relies on this answer alone.
    if (action == PlaceAttachmentAction)
        return isEditable() && importsGraphics();
    return true;
}

platform::Responder *CVTextView::containingOutlineResponder() const
{
    CVOutlineViewCellHost *outline = CVOutlineViewCellHost::containingOutlineView(const_cast<CVTextView *>(this));
    return outline ? platform::Responder::fromObject(outline->outlineViewWidget()) : nullptr;
}

bool CVTextView::validateMenuItem(platform::MenuItem &item)
{
    const QString action = item.action();
    if (action == QLatin1String("expandSelection:") || action == QLatin1String("collapseSelection:")) {
        const bool expand = action == QLatin1String("expandSelection:");
        auto *attachment = dynamic_cast<CVTextAttachment *>(selectedAttachment());
        auto *cell = attachment ? dynamic_cast<CVAttachmentCellProtocol *>(attachment->attachmentCell()) : nullptr;
        // Only an attachment whose cell reports style 2 is answered for here. The item is renamed
        // and enabled only if it would change something: Expand while collapsed, Collapse while
        // expanded.
        if (cell && cell->attachmentCellStyleForLayoutManager(layoutManager()) == 2) {
            item.setTitle(expand ? platform::tr("Expand Attachment") : platform::tr("Collapse Attachment"));
            return expand ? !attachment->isExpanded() : attachment->isExpanded();
        }
        // Otherwise the outline decides, and without an outline the item is disabled.
        platform::Responder *outline = containingOutlineResponder();
        return outline && outline->validateMenuItem(item);
    }
    if (action == PlaceAttachmentAction)
        return validateAction(action);
    if (isDateAction(action)) {
        // The outline can veto a date command but not approve it: after its yes, or with no
        // outline at all, the general validation below still has the last word.
        platform::Responder *outline = containingOutlineResponder();
        if (outline && !outline->validateMenuItem(item))
            return false;
    }
    return platform::Responder::validateMenuItem(item);
}

bool CVTextView::validateToolbarItem(platform::ToolbarItem &item)
{
    return validateAction(item.action());
}

void CVTextView::checkSpelling()
{
    // The window's controller checks across all rows when it can.
    platform::Application *application = platform::Application::shared();
    platform::Responder *controller = application ? application->responderForWindow(window()) : nullptr;
    // Once the controller takes the command this view does no search of its own, so the selection
    // is not moved twice.
    if (controller && controller->respondsToAction(QStringLiteral("checkSpelling:"))) {
        controller->performAction(QStringLiteral("checkSpelling:"), this);
        return;
    }
    platform::SpellChecker *checker = platform::SpellChecker::sharedSpellChecker();
    if (!checker)
        return;
    const QString text = string();
    // Starting after the selection lets repeated commands step from one misspelling to the next:
    // with a found word at 4 of length 5 still selected, the next search begins at 9.
    const qsizetype from = selectedRange().end();
    Range found = checker->checkSpellingOfStringStartingAt(text, from);
    // The second search runs only if the first began past 0, since one from 0 has covered the
    // whole text already.
    if ((found.isNotFound() || found.length == 0) && from > 0)
        found = checker->checkSpellingOfStringStartingAt(text, 0); // wraps once
    if (!found.isNotFound() && found.length > 0) {
        setSelectedRange(found);
        scrollRangeToVisible(found);
    }
}

void CVTextView::notifyAttachmentCellsOfLayout()
{
    // Dividing by the point scale turns the widget's pixel size into the points that the layout
    // uses.
    if (platform::LayoutManager *lm = layoutManager())
        lm->notifyCellsOfLayoutInRectView(QRectF(textContainerOrigin(), QSizeF(size()) / pointScale()), this);
}

Ref<CVHover> CVTextView::createHoverForPoint(QPointF point)
{
    auto *lm = dynamic_cast<CVLayoutManager *>(layoutManager());
    if (!lm)
        return {};
    // The text starts at the container's origin, inside the inset.
    const QSizeF inset = textContainerInset();
    // The inset is taken off both sides. A widget of 400 by 300 pixels at scale 2 is 200 by 150
    // points, and an inset of 5 by 5 leaves 190 by 140.
    const QSizeF area = QSizeF(size()) / pointScale() - 2 * inset;
    // A view smaller than its insets would give a negative size, so the area is raised to at least
    // zero in each direction.
    return lm->createHoverForPointInRectOfViewContainer(
        point, QRectF(textContainerOrigin(), area.expandedTo(QSizeF(0, 0))), this, textContainer());
}

void CVTextView::contextMenuEvent(QContextMenuEvent *event)
{
    if (platform::LayoutManager *lm = layoutManager()) {
        double fraction = 0;
        // The hit test and the frame below both use container coordinates, so they can be compared
        // directly; the container origin is added only for what the cell receives.
        const QPointF point = containerPointForViewPoint(event->pos());
        const qsizetype glyph =
            lm->glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(point, textContainer(), &fraction);
        const qsizetype index = lm->characterIndexForGlyphAtIndex(glyph);
        platform::TextAttachment *attachment = attachmentAtCharacterIndex(index);
        const QRectF frame = boundingRectForCharacterRange(Range(index, 1));
        auto *cell = attachment ? dynamic_cast<CVAttachmentCellProtocol *>(attachment->attachmentCell()) : nullptr;
        // The layout manager answers with the nearest glyph even for a point beyond it, so the
        // frame test keeps a click in empty space from opening an attachment's menu.
        if (cell && frame.contains(point)) {
            // The attachment is selected before its menu opens, because commands such as
            // expandSelection: act on the selection.
            setSelectedRange(Range(index, 1));
            platform::Event click;
            click.type = platform::Event::RightMouseDown;
            // The click and the frame move by the same origin into view points: with an origin of
            // 5, 5 the container point 20, 10 becomes 25, 15.
            click.location = point + textContainerOrigin();
            click.button = Qt::RightButton;
            click.modifiers = event->modifiers();
            // A cell may return no menu, in which case the view's own menu opens below.
            if (QMenu *cellMenu = cell->menuForEventInRectOfViewLayoutManager(
                    click, frame.translated(textContainerOrigin()), this, lm)) {
                cellMenu->popup(event->globalPos());
                return;
            }
        }
    }
    menu()->popup(event->globalPos());
}

// ---- Spelling, identity and the ruler

bool CVTextView::isContinuousSpellCheckingEnabled() const
{
    // The delegate's answer replaces the view's stored setting whenever it offers one, so the two
    // cannot disagree for callers.
    if (delegateResponds(CVTextViewDelegate::RespondsToContinuousSpellCheckingEnabled))
        return m_cvDelegate->textViewContinuousSpellCheckingEnabled(const_cast<CVTextView *>(this));
    return VSStyledTextView::isContinuousSpellCheckingEnabled();
}

void CVTextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    if (delegateResponds(CVTextViewDelegate::RespondsToContinuousSpellCheckingEnabled)) {
        // The delegate keeps the setting (with the document); the view follows what it now says.
        m_cvDelegate->textViewSetContinuousSpellCheckingEnabled(this, enabled);
        VSStyledTextView::setContinuousSpellCheckingEnabled(m_cvDelegate->textViewContinuousSpellCheckingEnabled(this));
        return;
    }
    VSStyledTextView::setContinuousSpellCheckingEnabled(enabled);
}

bool CVTextView::checkSpellingLocally()
{
    platform::SpellChecker *checker = platform::SpellChecker::sharedSpellChecker();
    if (!checker)
        return false;
    // The search starts at 0 whatever the selection and does not consult the window's controller,
    // unlike checkSpelling. The result tells a caller whether a misspelling was found and selected
    // in this view.
    const Range found = checker->checkSpellingOfStringStartingAt(string(), 0);
    if (found.isNotFound() || found.length == 0)
        return false;
    setSelectedRange(found);
    scrollRangeToVisible(found);
    return true;
}

const void *CVTextView::dataStoreIdentifier() const
{
    if (delegateResponds(CVTextViewDelegate::RespondsToDataStoreIdentifier))
        return m_cvDelegate->textViewDataStoreIdentifier(const_cast<CVTextView *>(this));
    return nullptr;
}

void CVTextView::setRulerTargetChangedHook(std::function<void(CVTextView *)> hook)
{
    // One hook serves all views, so installing another replaces the former, and an empty function
    // switches the notice off.
    rulerTargetChangedHook() = std::move(hook);
}

void CVTextView::updateRuler()
{
    if (rulerTargetChangedHook())
        rulerTargetChangedHook()(this);
}

// ---- Focus and drawing

void CVTextView::focusOutEvent(QFocusEvent *event)
{
    // An address typed last, with no Space or Return after it, is converted here when the user
    // leaves the view.
    if (importsGraphics())
        findURLAttachments();
    VSStyledTextView::focusOutEvent(event);
}

void CVTextView::paintEvent(QPaintEvent *event)
{
    // Attachments are measured by layout; all of it is done before drawing.
    if (platform::TextStorage *storage = textStorage(); storage && layoutManager())
        layoutManager()->ensureLayoutForCharacterRange(Range(0, storage->length()));
    VSStyledTextView::paintEvent(event);
}

void CVTextView::drawViewBackgroundInRect(QPainter *painter, const QRectF &rect)
{
    // A delegate's drawing stands in for the view's plain background colour. The text's own
    // background, if visible, is still painted over it; without one nothing more is filled, so the
    // delegate's drawing stays uncovered.
    const bool delegateDraws = delegateResponds(CVTextViewDelegate::RespondsToDrawBackgroundColorInRect);
    if (delegateDraws)
        m_cvDelegate->textViewDrawBackgroundColorInRect(this, painter, rect);
    QColor color = textStorage() ? ext::fullRangeBackgroundColor(*textStorage()) : QColor();
    // Without a delegate drawing, a text background that is unset or fully transparent gives way
    // to the view's colour.
    if (!delegateDraws && (!color.isValid() || color.alpha() == 0))
        color = backgroundColor();
    if (color.isValid() && color.alpha() > 0) {
        // Source-over blending lets a translucent text background show what the delegate drew
        // beneath, and the save and restore keep that mode from leaking into later drawing.
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->fillRect(rect, color);
        painter->restore();
    }
    // Background runs inside the text are the layout manager's to draw now.
    if (auto *lm = dynamic_cast<CVLayoutManager *>(layoutManager()))
        lm->setDrawsBackground(true);
}
