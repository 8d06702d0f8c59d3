#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributeDictionary.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextContainerView.h"
#include "Platform/Text/TextStorageLayoutListener.h"
#include "Platform/TextView/TextViewSharedData.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QDrag;
class QMimeData;

namespace platform {

class DeferredCall;
class LayoutManager;
class Pasteboard;
class TextContainer;
class TextStorage;
class TextViewDelegate;
class TypingUndoCoalescer;
class UndoManager;
enum class TextMovement;

// The widget that edits a text storage through a layout manager and one of
// its containers: caret and selection, typing with typing attributes, input
// methods, deletes, the pasteboard, undo of typing, continuous spelling.
// In field-editor mode (a cell's editor) Return, Tab and Back Tab end editing
// and vertical moves past the first or last line are offered to the delegate.
//
// The text is laid out in points; the view draws through a painter scaled by
// its resolution / 72, with the container's origin at textContainerOrigin().
// Every user action is a command named like "moveWordLeftAndModifySelection:";
// keys become commands (commandForKeyEvent) and doCommandBySelector() offers
// each to the delegate before the view performs it with its virtual methods,
// so subclasses change behaviour by overriding those.
class TextView : public QWidget,
                 public TextStorageLayoutListener,
                 public TextViewSharedDataSource,
                 public TextContainerView {
    Q_OBJECT

public:
    // A view with its own storage, layout manager and container.
    explicit TextView(QWidget *parent = nullptr);
    // A view on container (null: no text until setTextContainer()).
    explicit TextView(TextContainer *container, QWidget *parent = nullptr);
    ~TextView() override;

    // ---- Text system ----
    TextContainer *textContainer() const;
    // Moves the view onto another container (its layout manager and storage); null detaches it.
    void setTextContainer(TextContainer *container);
    LayoutManager *layoutManager() const;
    TextStorage *textStorage() const;
    // Gives the view's layout manager another storage (an editor of plain
    // copies gets a new one for every edit); the caret goes to the start.
    void replaceTextStorage(TextStorage *storage);
    QString string() const;
    // Replaces the whole text without asking anyone and without undo; the caret goes to the end.
    void setString(const QString &string);

    // ---- Geometry (points unless said otherwise) ----
    QSizeF textContainerInset() const { return m_inset; }
    void setTextContainerInset(QSizeF inset);
    QPointF textContainerOrigin() const { return QPointF(m_inset.width(), m_inset.height()); }
    bool widthTracksTextView() const { return m_widthTracksView; }
    void setWidthTracksTextView(bool tracks);
    // The view's height follows its text (at least minimumHeight).
    bool isVerticallyResizable() const { return m_verticallyResizable; }
    void setVerticallyResizable(bool resizable);
    // Pixels per point on this widget.
    double pointScale() const;
    QPointF containerPointForViewPoint(QPointF viewPixels) const;
    QRectF viewRectForContainerRect(const QRectF &containerRect) const;
    // Glyph bounds of range in the container; an empty range gives its insertion point (zero width).
    QRectF boundingRectForCharacterRange(Range range) const;
    // The height the text needs, insets included (points).
    double usedHeight() const;

    // ---- Settings ----
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isFieldEditor() const { return m_fieldEditor; }
    void setFieldEditor(bool fieldEditor) { m_fieldEditor = fieldEditor; }
    bool isRichText() const { return m_richText; }
    void setRichText(bool richText);
    bool importsGraphics() const { return m_importsGraphics; }
    void setImportsGraphics(bool imports);
    bool allowsUndo() const { return m_allowsUndo; }
    void setAllowsUndo(bool allows) { m_allowsUndo = allows; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    TextViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(TextViewDelegate *delegate) { m_delegate = delegate; }

    // ---- Selection ----
    Range selectedRange() const override { return m_selectedRange; }
    // The selection's moving end, where Shift+arrows and a drag act: the start
    // of a selection grown leftwards, else its end (the caret when empty).
    qsizetype insertionPoint() const
    {
        return m_selectedRange.length > 0 && m_moving < m_anchor ? m_selectedRange.location : m_selectedRange.end();
    }
    // A location of NotFound is a code read by its length: 0 selects the whole
    // text and scrolls it into view, 1 selects it without scrolling, 2 puts the
    // caret at the end and scrolls. Other ranges are clipped to the text.
    virtual void setSelectedRange(Range range);
    // Where a user change goes: the marked text while composing, else the
    // selection; NotFound when the view is not editable.
    Range rangeForUserTextChange() const;
    AttributeDictionary typingAttributes() const { return m_typingAttributes; }
    void setTypingAttributes(const AttributeDictionary &attributes);
    // Places the caret on the first (last) line nearest x (container points),
    // as a field editor entered from above (below) does.
    void selectFirstLineNearXPosition(double x);
    void selectLastLineNearXPosition(double x);

    // ---- Changing the text as the user does ----
    // Asks the delegate; false (and nothing changed) when it refuses or the view is not editable.
    bool shouldChangeTextInRangeReplacementString(Range range, const QString &replacement);
    // Tells the delegate the text changed (after every user change).
    void didChangeText();
    // Inserts string with the typing attributes over the marked text or selection, as typing.
    void insertText(const QString &string);
    // Replaces range with string as one undoable user change (asks the delegate first).
    bool replaceRangeWithAttributedStringAsUserChange(Range range, const AttributedString &string);

    // ---- Input methods ----
    bool hasMarkedText() const { return m_markedRange.length > 0; }
    Range markedRange() const { return hasMarkedText() ? m_markedRange : Range::notFound(); }
    // Shows string as text being composed over the marked text or selection.
    void setMarkedTextSelectedRange(const QString &string, Range selectedRangeInString);
    // Keeps the composed text as typed text.
    void unmarkText();

    // ---- Commands ----
    // Offers the command to the delegate, then performs it.
    void doCommandBySelector(const QString &selector);
    // Performs a known command; false for an unknown one.
    virtual bool performCommand(const QString &selector);
    static QStringList knownCommands();
    // The command the standard key bindings give a key (empty when it types or does nothing).
    static QString commandForKeyEvent(const QKeyEvent *event);

    virtual void moveLeft();
    virtual void moveRight();
    virtual void moveUp();
    virtual void moveDown();
    virtual void moveWordLeft();
    virtual void moveWordRight();
    virtual void moveToBeginningOfLine();
    virtual void moveToEndOfLine();
    virtual void moveToBeginningOfParagraph();
    virtual void moveToEndOfParagraph();
    virtual void moveToBeginningOfDocument();
    virtual void moveToEndOfDocument();
    virtual void pageUp();
    virtual void pageDown();
    virtual void scrollPageUp();
    virtual void scrollPageDown();
    virtual void deleteBackward();
    virtual void deleteForward();
    virtual void deleteWordBackward();
    virtual void deleteWordForward();
    virtual void deleteToBeginningOfLine();
    virtual void deleteToEndOfLine();
    virtual void deleteToEndOfParagraph();
    virtual void insertNewline();
    virtual void insertNewlineIgnoringFieldEditor();
    virtual void insertTab();
    virtual void insertTabIgnoringFieldEditor();
    virtual void insertBacktab();
    virtual void cancelOperation();
    virtual void selectAll();
    virtual void selectWord();
    virtual void selectLine();
    virtual void selectParagraph();
    virtual void copy();
    virtual void cut();
    virtual void paste();
    virtual void pasteAsPlainText();
    virtual void undo();
    virtual void redo();

    // ---- Undo ----
    // The delegate's undo manager, else the text storage's.
    UndoManager *undoManager() const;
    TextViewSharedData *sharedData() const override;
    void breakUndoCoalescing();

    // ---- Leaving a field editor vertically ----
    // Whether the command leaves the text (moveUp: only from the first line,
    // moveDown: only from the last, the page commands and others always) and
    // the point (container coordinates) it leaves from.
    virtual bool willExitWithSelectorExitPoint(const QString &selector, QPointF *exitPoint);
    // A field editor on its edge line asks the delegate whether the command leaves the cell
    // (Up/Down keep the caret's remembered x); true when the delegate took it.
    bool delegateTakesExit(const QString &selector, bool keepDesiredX);

    // ---- Scrolling ----
    // Asks the delegate, else the enclosing scroll area, to show the range.
    virtual void scrollRangeToVisible(Range range);

    // ---- Pasteboard ----
    virtual QStringList readablePasteboardTypes() const;
    virtual QStringList writablePasteboardTypes() const;
    // The first readable type the pasteboard holds that reads.
    bool readSelectionFromPasteboard(const Pasteboard &pasteboard);
    virtual bool readSelectionFromPasteboardType(const Pasteboard &pasteboard, const QString &type);
    // Declares types (nothing written for an empty selection) and writes the selection.
    bool writeSelectionToPasteboardTypes(Pasteboard &pasteboard, const QStringList &types);
    virtual bool writeSelectionToPasteboardType(Pasteboard &pasteboard, const QString &type);
    // What drops may bring: the readable types and file names (inserted as their paths).
    virtual QStringList acceptableDragTypes() const;
    // The pasteboard's text as this view would insert it (plain or rich, typing attributes).
    std::optional<AttributedString> attributedStringFromPasteboardType(const Pasteboard &pasteboard,
                                                                        const QString &type);

    // ---- Spelling ----
    // Virtual so a subclass can keep the setting elsewhere (with the document).
    virtual bool isContinuousSpellCheckingEnabled() const { return m_continuousSpellChecking; }
    virtual void setContinuousSpellCheckingEnabled(bool enabled);
    // Marks the misspelt words of the text (or of range) now; the word at the
    // caret is left alone while the view has focus. After edits only the edited
    // paragraphs are checked again, on the next pass of the event loop.
    void checkSpellingOfText();
    void checkSpellingInRange(Range range);

    // ---- Drawing ----
    // Draws background, selection, text and caret with the view's bounds at
    // rect (painter coordinates in points), so a host can draw the view over a cell.
    void drawInRect(QPainter *painter, const QRectF &rect);
    // Fills rect (points) with the background colour; what drawInRect calls when the view draws its background.
    virtual void drawViewBackgroundInRect(QPainter *painter, const QRectF &rect);
    bool shouldDrawAsFirstResponder() const override;

    // TextStorageLayoutListener: follows edits made by others (other views, undo).
    void textStorageEditedRangeChangeInLengthInvalidatedRange(TextStorage *storage, unsigned editedMask,
                                                              Range newCharRange, qsizetype changeInLength,
                                                              Range invalidatedCharRange) override;

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // Ends editing as a field editor does (tells the delegate why).
    void endEditingWithMovement(TextMovement movement);
    // Drags the selection out (a press inside it, then a move); answers what the drop did.
    virtual Qt::DropAction dragSelection();
    // Runs the drag dragSelection made and answers what the drop did (QDrag::exec).
    virtual Qt::DropAction runSelectionDrag(QDrag *drag, Qt::DropActions actions, Qt::DropAction defaultAction);
    // Told once the selection has moved, after the delegate.
    virtual void selectionDidChange() {}

public:
    // The text view whose selection is being dragged in this process, or null:
    // a drop elsewhere asks where the text comes from.
    static TextView *draggingTextView();

private:
    enum class Move { Left, Right, WordLeft, WordRight, LineStart, LineEnd, ParagraphStart, ParagraphEnd,
                      DocumentStart, DocumentEnd, Up, Down, PageUp, PageDown };
    enum class Granularity { Character, Word, Paragraph };

    void attach(TextContainer *container);
    void detach();
    void moveBy(Move move, bool extend);
    qsizetype positionAfterMove(Move move, qsizetype from);
    qsizetype verticalTarget(qsizetype from, int lines, bool *atEdge);
    Range lineRangeAt(qsizetype position) const;
    qsizetype lineCaretEnd(Range line) const;
    qsizetype nextGrapheme(qsizetype from) const;
    qsizetype previousGrapheme(qsizetype from) const;
    qsizetype wordStartBefore(qsizetype from) const;
    qsizetype wordEndAfter(qsizetype from) const;
    Range wordRangeAt(qsizetype index) const;
    Range paragraphRangeAt(qsizetype index) const;
    Range rangeByGranularity(qsizetype anchor, qsizetype index) const;
    void setSelection(Range range, qsizetype anchor, qsizetype moving, bool keepDesiredX);
    void deleteRange(Range range, bool asTyping);
    void deleteTo(Move move);
    bool changeText(Range range, const AttributedString &string, bool asTyping);
    void updateTypingAttributes();
    void textChanged();
    void sizeToFit();
    void markMarkedText();
    void clearMarkedText();
    void scheduleSpellCheck(Range editedRange);
    double caretX(qsizetype position) const;
    qsizetype characterIndexAtViewPoint(QPointF viewPixels) const;
    void drawCaret(QPainter *painter, QPointF origin);
    bool acceptsDrop(const QMimeData *data) const;

    Ref<TextContainer> m_container;
    Ref<LayoutManager> m_layoutManager;
    Ref<TextStorage> m_storage;
    TextViewDelegate *m_delegate = nullptr;
    std::unique_ptr<TypingUndoCoalescer> m_coalescer;
    std::unique_ptr<DeferredCall> m_spellCheck;

    Range m_selectedRange{0, 0};
    qsizetype m_anchor = 0;
    qsizetype m_moving = 0;
    double m_desiredX = 0;
    bool m_desiredXValid = false;
    AttributeDictionary m_typingAttributes;
    Range m_markedRange{0, 0};
    Range m_markedSelection{0, 0};

    QSizeF m_inset{0, 0};
    QColor m_backgroundColor{Qt::white};
    bool m_editable = true;
    bool m_selectable = true;
    bool m_fieldEditor = false;
    bool m_richText = true;
    bool m_importsGraphics = false;
    bool m_allowsUndo = true;
    bool m_drawsBackground = true;
    bool m_widthTracksView = true;
    bool m_verticallyResizable = false;
    bool m_continuousSpellChecking = false;
    Range m_spellDirty = Range::notFound();
    bool m_editingSelf = false;
    bool m_inEditingSession = false;
    // While an edit is told to a reader, its caret news waits for the text's.
    bool m_holdCaretNews = false;
    bool m_caretNewsHeld = false;

    // Mouse selection.
    Granularity m_granularity = Granularity::Character;
    qsizetype m_mouseAnchor = 0;
    double m_lastDoubleClickTime = -1;
    QPointF m_lastDoubleClickPos;
    bool m_mightDrag = false;
    QPointF m_dragStart;
    qsizetype m_dropIndex = -1;  // where a drag over the view would drop
    bool m_droppedOnSelf = false;
    static QPointer<TextView> s_draggingTextView;
};

} // namespace platform
