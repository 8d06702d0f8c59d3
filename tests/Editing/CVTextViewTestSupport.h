/*
 * Stands in for the objects around a CVTextView: a delegate that answers from settable fields and
 * logs what it is asked, an attachment cell that logs its calls, a document whose file name can be
 * set, and a helper that delivers a key press. A test fills the answer fields first, drives the
 * view, then reads the lists. The lists keep the order of the calls and nothing here clears them,
 * so a second step in one test sees the first step's entries too.
 */
#pragma once

#include "Attachments/CVAttachmentCellProtocol.h"
#include "Editing/CVTextView.h"
#include "Editing/CVTextViewDelegate.h"
#include "Model/AttachmentTestDocument.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

// The outline view as an editor's host: records the commands offered to it,
// the actions it is sent, its exits, scrolls and pastes.
class RecordingDelegate : public CVTextViewDelegate {
public:
    unsigned capabilities() const override { return caps; }
    // Only this query looks at `answers`. textViewDelegatePerformAction does not check it, so an
    // action sent without asking first is still logged and reported as done.
    bool textViewDelegateRespondsToAction(const QString &action) const override { return answers.contains(action); }
    bool textViewDelegatePerformAction(const QString &action, QObject *) override
    {
        actions.append(action);
        // Runs after the action is logged, so a callback that reads `actions` finds the current
        // one last. The check is needed because calling an empty std::function throws.
        if (onAction)
            onAction(action);
        return true;
    }
    bool textViewDoCommandBySelector(platform::TextView *, const QString &selector) override
    {
        // Logged whether or not it is taken. `takes` starts empty, so by default each command is
        // refused with false.
        commands.append(selector);
        return takes.contains(selector);
    }
    bool textViewWillExitWithSelectorExitPoint(platform::TextView *, const QString &selector, QPointF point) override
    {
        // `exits` and `exitPoints` grow together: the point at an index belongs to the selector at
        // the same index.
        exits.append(selector);
        exitPoints.append(point);
        return true;
    }
    bool textViewShouldChangeTextInRangeReplacementString(platform::TextView *, platform::Range,
                                                          const QString &) override
    {
        return allowChanges;
    }
    std::optional<QRectF> textViewVisibleRectOfDocumentView(CVTextView *) override { return visible; }
    bool textViewScrollRectToVisible(platform::TextView *, const QRectF &rect) override
    {
        scrolled.append(rect);
        return true;
    }
    bool pasteItemsFromPasteboardDraggingInfoDiscardStyles(const platform::Pasteboard &, const platform::DraggingInfo *,
                                                           bool discardStyles) override
    {
        // Pastes go into the same list as actions, which keeps their order relative to each other;
        // the suffix shows the flag.
        actions.append(discardStyles ? QStringLiteral("pasteItems:discardStyles") : QStringLiteral("pasteItems:"));
        return true;
    }

    unsigned caps = RespondsToPasteItems;
    QSet<QString> answers = {"toggleEditingNote:", "insertTab:", "insertBacktab:", "moveLeft:", "moveRight:",
                             "moveToBeginningOfDocument:", "moveToEndOfDocument:", "scrollPageUp:", "scrollPageDown:",
                             "stopEditing:", "paste:"};
    QSet<QString> takes;
    bool allowChanges = true;
    // Holds no rectangle until a test sets one, and is handed over in that state.
    std::optional<QRectF> visible;
    std::function<void(const QString &)> onAction;
    QStringList actions, commands, exits;
    QList<QPointF> exitPoints;
    QList<QRectF> scrolled;
};

// An attachment's cell as the attachment kinds make it: records what the view asks.
class TestAttachmentCell : public platform::TextAttachmentCell, public CVAttachmentCellProtocol {
public:
    QSizeF cellSize() const override { return QSizeF(12, 12); }
    qsizetype characterIndexInLayoutManager(platform::LayoutManager *) override { return platform::Range::NotFound; }
    int attachmentCellStyleForLayoutManager(platform::LayoutManager *) override { return style; }
    int style = 2;
    void startEditingInViewCellFrameLayoutManager(QWidget *, QRectF, platform::LayoutManager *) override
    {
        calls.append(QStringLiteral("startEditing"));
    }
    void activateInViewLayoutManager(QWidget *, platform::LayoutManager *) override
    {
        calls.append(QStringLiteral("activate"));
    }
    QStringList calls;
};

class TestCellAttachment : public platform::TextAttachment {
public:
    platform::TextAttachmentCell *attachmentCell() const override { return &cell; }
    // Mutable because the const attachmentCell() gives out a non-const pointer to it. The cell is
    // part of the attachment, so that pointer is good only while the attachment lives.
    mutable TestAttachmentCell cell;
};

// A document with a file name, for the drops of its own file.
class EditorTestDocument : public AttachmentTestDocument {
public:
    QString fileName() const override { return path; }
    QString path;
};

// Delivery is synchronous, so the view has dealt with the key on return and the event can live on
// the stack. No release follows, and the text is empty unless given.
inline void sendKey(QWidget *view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(view, &press);
}
