#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributeDictionary.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/TextStorageLayoutListener.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class QFont;
class QObject;
class QPainter;
class QPaintDevice;

namespace platform {

class LayoutManagerDelegate;
class ParagraphLayout;
class TextAttachmentCell;
class TextContainer;
class TextStorage;

// The temporary attribute that marks misspelt text (a non-zero int).
extern const QString SpellingStateAttributeName;

// Lays out the text of a storage into an ordered list of containers and
// answers where everything went; draws it into any painter.
//
// Glyphs are characters here: glyph index i is the UTF-16 character i, so
// glyph and character ranges are the same numbers (the conversions exist
// for callers written against glyph ranges).
//
// Layout is by paragraph, with QTextLayout at one unit per point and design
// metrics, so a paragraph breaks into the same lines on any device; a
// painter scaled by the device's resolution / 72 draws it. Layout is lazy:
// queries lay out as far as they need. An edit discards the paragraphs it
// touched; the lines of later paragraphs move without being broken again
// while they stay in the same container.
//
// Coordinates are points in the container, y growing downwards. The storage
// is retained; containers are retained and know their layout manager.
class LayoutManager : public RefCounted, public TextStorageLayoutListener {
public:
    LayoutManager();

    TextStorage *textStorage() const;
    // Leaves the old storage's list of layout managers and joins the new one's.
    void setTextStorage(TextStorage *textStorage);
    // The same (the name the storage side uses when a view swaps texts).
    void replaceTextStorage(TextStorage *textStorage) { setTextStorage(textStorage); }

    LayoutManagerDelegate *delegate() const { return m_delegate; }
    void setDelegate(LayoutManagerDelegate *delegate) { m_delegate = delegate; }

    // Containers.
    const std::vector<Ref<TextContainer>> &textContainers() const { return m_containers; }
    void addTextContainer(const Ref<TextContainer> &container);
    void insertTextContainerAtIndex(const Ref<TextContainer> &container, qsizetype index);
    void removeTextContainerAtIndex(qsizetype index);
    void textContainerChangedGeometry(TextContainer *container);

    // Glyphs.
    qsizetype numberOfGlyphs() const;
    Range glyphRangeForCharacterRangeActualCharacterRange(Range characterRange, Range *actualCharacterRange) const;
    Range characterRangeForGlyphRangeActualGlyphRange(Range glyphRange, Range *actualGlyphRange) const;
    qsizetype characterIndexForGlyphAtIndex(qsizetype glyphIndex) const;
    qsizetype glyphIndexForCharacterAtIndex(qsizetype characterIndex) const;

    // Laying out.
    void ensureLayoutForCharacterRange(Range characterRange);
    void ensureLayoutForGlyphRange(Range glyphRange) { ensureLayoutForCharacterRange(glyphRange); }
    void ensureLayoutForTextContainer(TextContainer *container);
    // Discards the layout of the paragraphs of range and of everything after them.
    // Soft or not, the characters stay; soft is the form attachment cells use when
    // they want to be measured again.
    void invalidateLayoutForCharacterRangeIsSoftActualCharacterRange(Range characterRange, bool soft,
                                                                     Range *actualCharacterRange);
    void invalidateLayoutForCharacterRangeActualCharacterRange(Range characterRange, Range *actualCharacterRange)
    {
        invalidateLayoutForCharacterRangeIsSoftActualCharacterRange(characterRange, false, actualCharacterRange);
    }
    // The first character without a place (the length when everything is laid).
    qsizetype firstUnlaidCharacterIndex() const;

    // Where glyphs went. A glyph past the last container has none (null, empty rectangles).
    TextContainer *textContainerForGlyphAtIndexEffectiveRange(qsizetype glyphIndex, Range *effectiveGlyphRange);
    QRectF lineFragmentRectForGlyphAtIndexEffectiveRange(qsizetype glyphIndex, Range *effectiveGlyphRange);
    QRectF lineFragmentUsedRectForGlyphAtIndexEffectiveRange(qsizetype glyphIndex, Range *effectiveGlyphRange);
    // The glyph's origin relative to its line fragment's origin; y is the baseline
    // (for an attachment: the bottom edge of its cell).
    QPointF locationForGlyphAtIndex(qsizetype glyphIndex);
    // The size an attachment glyph reserves; (-1, -1) for other glyphs.
    QSizeF attachmentSizeForGlyphAtIndex(qsizetype glyphIndex);
    Range glyphRangeForTextContainer(TextContainer *container);
    QRectF usedRectForTextContainer(TextContainer *container);
    // The line an empty text, or a text ending with a paragraph break, gets for its insertion point.
    QRectF extraLineFragmentRect();
    QRectF extraLineFragmentUsedRect();
    TextContainer *extraLineFragmentTextContainer();

    // Geometry of ranges (in the container's coordinates).
    virtual QRectF boundingRectForGlyphRangeInTextContainer(Range glyphRange, TextContainer *container);
    // One rectangle per line piece; selectedGlyphRange NotFound means "the same as glyphRange".
    QList<QRectF> rectArrayForGlyphRangeWithinSelectedGlyphRangeInTextContainer(Range glyphRange,
                                                                               Range selectedGlyphRange,
                                                                               TextContainer *container);
    QList<QRectF> rectArrayForCharacterRangeWithinSelectedCharacterRangeInTextContainer(Range characterRange,
                                                                                       Range selectedCharacterRange,
                                                                                       TextContainer *container)
    {
        return rectArrayForGlyphRangeWithinSelectedGlyphRangeInTextContainer(characterRange, selectedCharacterRange,
                                                                            container);
    }
    Range glyphRangeForBoundingRectInTextContainer(QRectF bounds, TextContainer *container);
    // The insertion point before characterIndex (after the last glyph for the length), one point wide.
    QRectF insertionPointRectForCharacterIndexInTextContainer(qsizetype characterIndex, TextContainer *container);

    // Hit testing: the glyph nearest the point (the number of glyphs when the
    // container holds none) and how far through it the point lies, 0 to 1 in
    // reading order.
    qsizetype glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(QPointF point, TextContainer *container,
                                                                             double *fraction);
    qsizetype glyphIndexForPointInTextContainer(QPointF point, TextContainer *container)
    {
        return glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(point, container, nullptr);
    }
    // The nearest insertion point, and the fraction of the way from it to the next one.
    qsizetype characterIndexForPointInTextContainerFractionOfDistanceBetweenInsertionPoints(QPointF point,
                                                                                           TextContainer *container,
                                                                                           double *fraction);
    // Lines, for accessibility: the index of the line holding a character, and a line's range.
    qsizetype lineIndexForCharacterIndex(qsizetype characterIndex);
    Range characterRangeOfLineAtIndex(qsizetype lineIndex);
    qsizetype numberOfLines();

    // The height of a line in font with no other text on it.
    static double defaultLineHeightForFont(const QFont &font);

    // Temporary attributes: drawn (background and foreground colours,
    // underlines, spelling marks) but not part of the text; they follow edits.
    AttributeDictionary temporaryAttributesAtCharacterIndexEffectiveRange(qsizetype characterIndex,
                                                                          Range *effectiveRange) const;
    void setTemporaryAttributesForCharacterRange(const AttributeDictionary &attributes, Range characterRange);
    void addTemporaryAttributesForCharacterRange(const AttributeDictionary &attributes, Range characterRange);
    void addTemporaryAttributeValueForCharacterRange(const QString &name, const QVariant &value, Range characterRange);
    void removeTemporaryAttributeForCharacterRange(const QString &name, Range characterRange);

    // Drawing into painter, whose coordinates are points; origin is where the
    // container of the glyphs is (each line is drawn in its own container at origin).
    virtual void drawBackgroundForGlyphRangeAtPoint(Range glyphRange, QPointF origin, QPainter *painter);
    virtual void drawGlyphsForGlyphRangeAtPoint(Range glyphRange, QPointF origin, QPainter *painter);
    // Whether the background pass draws the selection of the container's view
    // itself (the view then draws none).
    virtual bool drawsSelectionInBackgroundPass() const { return false; }
    // Fills the selection rectangles of selectedGlyphRange in container.
    void drawSelectionForGlyphRangeInTextContainerAtPoint(Range selectedGlyphRange, TextContainer *container,
                                                          QPointF origin, const QColor &color, QPainter *painter);
    // The view attachment cells are drawn for (not retained; null off screen).
    QObject *drawingView() const { return m_drawingView; }
    void setDrawingView(QObject *view) { m_drawingView = view; }
    // The factor that maps points to device pixels of device.
    static double pointScaleForDevice(const QPaintDevice *device);

    // Attachment cells shown by this layout manager, in text order. A notice
    // tells each cell in the range its rectangle (frame is where the
    // container's origin is in the view) and every cell laid out before but
    // gone now that it stopped being displayed.
    void notifyCellsOfLayoutInRectGlyphRangeView(QRectF frame, Range glyphRange, QObject *view);
    void notifyCellsOfLayoutInRectView(QRectF frame, QObject *view);
    void notifyCellsOfRemoval();
    bool wantsToNotifyCellsOfLayout() const;
    std::vector<TextAttachmentCell *> laidAttachmentCells() const;

    // TextStorageLayoutListener
    void textStorageEditedRangeChangeInLengthInvalidatedRange(TextStorage *storage, unsigned editedMask,
                                                              Range newCharRange, qsizetype changeInLength,
                                                              Range invalidatedCharRange) override;

    struct Line; // one line fragment
    struct Paragraph;

protected:
    ~LayoutManager() override;

private:
    struct Cursor {
        size_t container = 0;
        double y = 0;
        bool atTop = true;
    };

    void rebuildParagraphs(qsizetype from, qsizetype to, size_t firstIndex, size_t endIndex);
    void resetParagraphs();
    void discardFrom(size_t paragraphIndex);
    void didInvalidate();
    size_t paragraphIndexForCharacter(qsizetype index) const;
    bool layOutNextParagraph();
    void layOutUntil(const std::function<bool()> &done);
    void layOutUpToCharacter(qsizetype index);
    void layOutAll();
    bool placeParagraph(Paragraph &paragraph, size_t index);
    const Line *lineForCharacter(qsizetype index, const Paragraph **paragraph = nullptr);
    size_t containerIndex(const TextContainer *container) const;
    void computeExtraLine();
    void forEachLineInRange(Range range, const std::function<void(const Paragraph &, const Line &)> &f);
    QList<QRectF> rectsForRange(Range range, size_t container, bool extendToEdge);
    QRectF attachmentFrameForCharacter(qsizetype index);
    void drawLine(const Paragraph &paragraph, const Line &line, Range range, QPointF origin, QPainter *painter);

    Ref<TextStorage> m_storage;
    std::vector<Ref<TextContainer>> m_containers;
    std::vector<Paragraph> m_paragraphs;
    size_t m_laidCount = 0;         // paragraphs placed in containers
    Cursor m_cursor;                // where the next paragraph goes
    bool m_overflow = false;        // ran out of containers
    bool m_extraValid = false;
    size_t m_extraContainer = 0;
    QRectF m_extraRect, m_extraUsedRect;
    MutableAttributedString m_temporaryAttributes; // a mirror of the text's length
    LayoutManagerDelegate *m_delegate = nullptr;
    QObject *m_drawingView = nullptr;
    struct LaidCell {
        Ref<RefCounted> owner; // the attachment, so its cell outlives its removal from the text
        TextAttachmentCell *cell = nullptr;
    };
    std::vector<LaidCell> m_laidCells;
};

} // namespace platform
