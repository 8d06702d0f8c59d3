/*
 * Routes the text system's layout, drawing, mouse and editing calls for one attachment to the real
 * cell of the layout manager that asks. The two layout calls make a missing real cell; the others
 * only look one up and do nothing or answer with an empty value without it. The table of real
 * cells is the state they share: an entry leaves when its layout manager stops showing the cell,
 * and all go when the attachment is cleared or a discard is asked for. cellSize() is given no
 * layout manager, so the default one has to be set beforehand.
 */
#include "Attachments/CVProxyAttachmentCell.h"

#include "Attachments/CVAttachmentCell.h"
#include "Attachments/CVAttachmentCellLayoutManager.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <QCoreApplication>
#include <QTimer>

using platform::Range;

namespace {

platform::LayoutManager *s_defaultLookupLayoutManager = nullptr;

std::unique_ptr<CVAttachmentCellProxyBase> makeProxy()
{
    return std::make_unique<CVProxyAttachmentCell>();
}

// A cell dropped in the middle of an event may still be on the stack that
// asked for it: it lives until the event is over.
void releaseLater(platform::Ref<CVAttachmentCell> cell)
{
    if (!cell)
        return;
    // The lambda holds a copy of the reference, so the cell lives at least until control is back
    // in the event loop. With no application object there is no loop to wait for, and this
    // reference goes on return.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [cell]() {});
}

} // namespace

CVProxyAttachmentCell::CVProxyAttachmentCell() = default;

CVProxyAttachmentCell::~CVProxyAttachmentCell()
{
    // Layout managers that still show a cell have to hear of its end, but no new layout is asked
    // for on behalf of a proxy being destroyed.
    discardCellsAndInvalidateLayout(false);
}

void CVProxyAttachmentCell::install()
{
    // Every system layout manager calls this; only the first does the work.
    if (CVAttachmentCellProxyBase::factory() == &makeProxy)
        return;
    CVAttachmentCell::registerBaseCellClass();
    CVAttachmentCellProxyBase::setFactory(&makeProxy);
}

void CVProxyAttachmentCell::setDefaultLookupLayoutManager(platform::LayoutManager *layoutManager)
{
    s_defaultLookupLayoutManager = layoutManager;
}

platform::LayoutManager *CVProxyAttachmentCell::defaultLookupLayoutManager()
{
    return s_defaultLookupLayoutManager;
}

void CVProxyAttachmentCell::setAttachment(CVTextAttachment *attachment)
{
    m_attachment = attachment;
    if (attachment)
        return;
    // A cell can outlive the table through references held elsewhere, as in releaseLater(), so
    // each one is told to forget the attachment before the table lets it go.
    for (const Entry &entry : std::as_const(m_cells))
        entry.cell->forgetAttachment();
    discardCellsAndInvalidateLayout(false);
}

void CVProxyAttachmentCell::attachmentChanged()
{
    // A cell may end an edit and so change the table while it hears this.
    QList<platform::Ref<CVAttachmentCell>> cells;
    // The list's own references keep each cell alive through the loop below, even when an earlier
    // cell's reaction removes its entry. Entries of dead layout managers are passed over.
    for (const Entry &entry : std::as_const(m_cells))
        if (!entry.layoutManager.expired())
            cells.append(entry.cell);
    for (const platform::Ref<CVAttachmentCell> &cell : cells)
        cell->attachmentChanged();
}

void CVProxyAttachmentCell::discardCellsAndInvalidateLayout(bool invalidate)
{
    // The member is empty before any cell is called, so a call that comes back into this proxy
    // finds no half-removed entries. The local table holds the cells until the function returns.
    const QHash<platform::LayoutManager *, Entry> old = std::exchange(m_cells, {});
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        // A layout manager whose last reference went is being destroyed, its
        // text (and so this attachment) released on the way: it shows the
        // cell no more, and a reference taken now would destroy it twice.
        platform::LayoutManager *shown = it.value().layoutManager.get();
        if (!shown || shown->retainCount() <= 0)
            continue;
        const platform::Ref<platform::LayoutManager> layoutManager(shown);
        CVAttachmentCell *cell = it.value().cell.get();
        // Asked for before the cell is told to stop, as the invalidation needs it afterwards. A
        // cell that answers NotFound gets neither the stop message nor an invalidation.
        const qsizetype index = cell->characterIndexInLayoutManager(layoutManager.get());
        if (index == Range::NotFound)
            continue;
        cell->layoutManagerWillStopDisplayingCell(layoutManager.get());
        if (invalidate) {
            platform::TextStorage *storage = layoutManager->textStorage();
            const qsizetype length = storage ? storage->length() : 0;
            // The range runs from the cell to the end of the text: index 4 in a text of 10
            // characters gives (4, 6). An index equal to the length gives an empty range; a larger
            // one is skipped, as the range's length would be negative.
            if (index <= length)
                layoutManager->invalidateLayoutForCharacterRangeIsSoftActualCharacterRange(
                    Range(index, length - index), true, nullptr);
        }
    }
}

// The returned pointer is owned by the table and stays valid only as long as the entry does,
// unless the caller takes a reference of its own. Without an attachment no new cell is made, even
// when make is true.
CVAttachmentCell *CVProxyAttachmentCell::realCellForLayoutManager(platform::LayoutManager *layoutManager, bool make)
{
    if (!layoutManager)
        return nullptr;
    auto found = m_cells.find(layoutManager);
    if (found != m_cells.end()) {
        if (found.value().layoutManager.get() == layoutManager)
            return found.value().cell.get();
        m_cells.erase(found); // a new layout manager where a dead one was
    }
    if (!make || !m_attachment)
        return nullptr;
    // Layout managers that vanished without notice are cleared out here, when the table is about
    // to grow, so their cells do not pile up.
    m_cells.removeIf([](const QHash<platform::LayoutManager *, Entry>::iterator &it) {
        return it.value().layoutManager.expired();
    });
    // A layout manager with the attachment services may choose the class for its own display; an
    // empty answer, or a layout manager without them, leaves the choice to the attachment.
    QString className;
    if (auto *services = dynamic_cast<CVAttachmentCellLayoutManager *>(layoutManager))
        className = services->attachmentCellClassForAttachment(m_attachment);
    if (className.isEmpty())
        className = m_attachment->attachmentCellClass();
    platform::Ref<CVAttachmentCell> cell = CVAttachmentCell::createCellOfClass(className, m_attachment);
    m_cells.insert(layoutManager, Entry{platform::WeakRef<platform::LayoutManager>(layoutManager), cell});
    return cell.get();
}

QSizeF CVProxyAttachmentCell::cellSize() const
{
    if (!s_defaultLookupLayoutManager)
        throw platform::Exception(
            platform::Exception::InternalInconsistencyException,
            QStringLiteral("+setDefaultLookupLayoutManager: should have been called before calling -cellSize"));
    // Only an existing cell is asked; none is made. Without one, or when the entry's layout
    // manager has died, the result is QSizeF(), an invalid size of -1 by -1 and not a zero size.
    auto found = m_cells.constFind(s_defaultLookupLayoutManager);
    if (found == m_cells.cend() || found.value().layoutManager.get() != s_defaultLookupLayoutManager)
        return QSizeF();
    return found.value().cell->cellSize();
}

QRectF CVProxyAttachmentCell::cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
    platform::TextContainer *textContainer, QRectF lineFragment, QPointF glyphPosition, qsizetype characterIndex)
{
    CVAttachmentCell *cell = realCellForLayoutManager(textContainer ? textContainer->layoutManager() : nullptr, true);
    if (!cell)
        return QRectF();
    return cell->cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(textContainer, lineFragment,
                                                                                         glyphPosition, characterIndex);
}

void CVProxyAttachmentCell::layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(
    platform::LayoutManager *layoutManager, QRectF rect, QObject *view, platform::TextContainer *textContainer,
    qsizetype characterIndex)
{
    if (CVAttachmentCell *cell = realCellForLayoutManager(layoutManager, true))
        cell->layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(layoutManager, rect, view,
                                                                                textContainer, characterIndex);
}

void CVProxyAttachmentCell::layoutManagerWillStopDisplayingCell(platform::LayoutManager *layoutManager)
{
    auto found = m_cells.find(layoutManager);
    if (found == m_cells.end())
        return;
    platform::Ref<CVAttachmentCell> cell = found.value().cell;
    // The entry goes first, so a nested call for the same layout manager finds nothing and
    // returns, while the local reference carries the cell through its own call.
    m_cells.erase(found);
    cell->layoutManagerWillStopDisplayingCell(layoutManager);
    releaseLater(cell);
}

void CVProxyAttachmentCell::drawWithFrameInViewTextContainerCharacterIndexLayoutManager(
    QPainter *painter, QRectF frame, QObject *view, platform::TextContainer *textContainer, qsizetype characterIndex,
    platform::LayoutManager *layoutManager)
{
    if (!textContainer && layoutManager)
        textContainer = layoutManager->textContainerForGlyphAtIndexEffectiveRange(characterIndex, nullptr);
    if (CVAttachmentCell *cell = realCellForLayoutManager(layoutManager, false))
        cell->drawWithFrameInViewTextContainerCharacterIndexLayoutManager(painter, frame, view, textContainer,
                                                                          characterIndex, layoutManager);
}

void CVProxyAttachmentCell::startEditingInViewCellFrameLayoutManager(QWidget *view, QRectF frame,
                                                                     platform::LayoutManager *layoutManager)
{
    if (CVAttachmentCell *cell = realCellForLayoutManager(layoutManager, false))
        cell->startEditingInViewCellFrameLayoutManager(view, frame, layoutManager);
}

void CVProxyAttachmentCell::activateInViewLayoutManager(QWidget *view, platform::LayoutManager *layoutManager)
{
    if (CVAttachmentCell *cell = realCellForLayoutManager(layoutManager, false))
        cell->activateInViewLayoutManager(view, layoutManager);
}

int CVProxyAttachmentCell::attachmentCellStyleForLayoutManager(platform::LayoutManager *layoutManager)
{
    CVAttachmentCell *cell = realCellForLayoutManager(layoutManager, false);
    return cell ? cell->attachmentCellStyleForLayoutManager(layoutManager) : 0;
}

QMenu *CVProxyAttachmentCell::menuForEventInRectOfViewLayoutManager(const platform::Event &event, QRectF frame,
                                                                    QWidget *view,
                                                                    platform::LayoutManager *layoutManager)
{
    CVAttachmentCell *cell = realCellForLayoutManager(layoutManager, false);
    return cell ? cell->menuForEventInRectOfViewLayoutManager(event, frame, view, layoutManager) : nullptr;
}

bool CVProxyAttachmentCell::trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(
    const platform::Event &event, QRectF frame, QWidget *view, qsizetype characterIndex, bool untilMouseUp,
    platform::LayoutManager *layoutManager)
{
    // If the entry is removed while the mouse is tracked, this reference keeps the cell alive
    // until its method returns.
    platform::Ref<CVAttachmentCell> cell(realCellForLayoutManager(layoutManager, false));
    return cell && cell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(
                       event, frame, view, characterIndex, untilMouseUp, layoutManager);
}

platform::Ref<CVHover> CVProxyAttachmentCell::createHoverForPointInRectOfViewLayoutManager(
    QPointF point, QRectF frame, QWidget *view, platform::LayoutManager *layoutManager)
{
    CVAttachmentCell *cell = realCellForLayoutManager(layoutManager, false);
    return cell ? cell->createHoverForPointInRectOfViewLayoutManager(point, frame, view, layoutManager) : nullptr;
}

qsizetype CVProxyAttachmentCell::characterIndexInLayoutManager(platform::LayoutManager *layoutManager)
{
    // Zero is also a real index, so a caller that must tell the first character from a missing
    // cell has to ask realCellForLayoutManager() first.
    CVAttachmentCell *cell = realCellForLayoutManager(layoutManager, false);
    return cell ? cell->characterIndexInLayoutManager(layoutManager) : 0;
}
