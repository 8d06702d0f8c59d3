/*
 * Lays the text of a TextStorage into an ordered list of text containers and answers questions
 * about where characters are. The text is cut into a table of paragraphs, of which the first
 * m_laidCount are placed, and m_cursor marks where the next one goes. Layout is lazy: queries
 * first place as many paragraphs as they need, and stop when the containers are full. Edits,
 * container changes and explicit invalidation go through discardFrom, which moves the laid part
 * back. Positions are kept in container coordinates with y growing downwards, and a glyph index
 * equals a character index throughout.
 */
#include "Platform/Text/LayoutManager.h"

#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/LayoutManagerDelegate.h"
#include "Platform/Text/LayoutManagerPrivate.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <QFontMetricsF>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

const QString SpellingStateAttributeName = QStringLiteral("NSSpellingState");

namespace {

// Larger than any real index. containerIndex returns it for a container that is not in the list,
// m_extraContainer holds it when there is no extra line, and rectsForRange takes it as no
// restriction.
constexpr size_t AnyContainer = std::numeric_limits<size_t>::max();

bool isParagraphSeparator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

struct LineMetrics {
    double ascent = 0, descent = 0, leading = 0;
};

// Takes the largest ascent, descent and leading of the runs that overlap the line, with positions
// counted from the paragraph's start. A raised run needs more room above and less below: ascent
// 10, descent 3 and shift 4 count as 14 and -1.
LineMetrics metricsFor(const ParagraphLayout &layout, qsizetype start, qsizetype length)
{
    LineMetrics m;
    bool any = false;
    for (const ParagraphLayout::Run &run : layout.runs()) {
        // Skips runs that end before the line. For a line without characters, a run that merely
        // touches the position is let through, as it is the only source of a height.
        if (run.start + run.length <= start && !(length == 0 && run.start <= start && run.start + run.length >= start))
            continue;
        // Stopping here relies on the runs being in text order.
        if (run.start >= start + length && (length > 0 || run.start > start))
            break;
        m.ascent = std::max(m.ascent, run.ascent + run.shift);
        m.descent = std::max(m.descent, run.descent - run.shift);
        m.leading = std::max(m.leading, run.leading);
        any = true;
        if (length == 0)
            break;
    }
    // No run overlaps, so the one runAt gives for the position supplies the height.
    if (!any) {
        const ParagraphLayout::Run &run = layout.runAt(start);
        m.ascent = run.ascent + run.shift;
        m.descent = run.descent - run.shift;
        m.leading = run.leading;
    }
    return m;
}

// The order decides which limit wins: multiple, then minimum, then maximum. A natural height of 12
// with multiple 2 gives 24, a minimum of 30 raises it to 30, and a maximum of 20 cuts it to 20. A
// limit of zero counts as not set.
double lineHeightFor(const ParagraphStyle &style, const LineMetrics &m)
{
    double h = m.ascent + m.descent + m.leading;
    if (style.lineHeightMultiple() > 0)
        h *= style.lineHeightMultiple();
    if (style.minimumLineHeight() > 0)
        h = std::max(h, style.minimumLineHeight());
    if (style.maximumLineHeight() > 0)
        h = std::min(h, style.maximumLineHeight());
    return h;
}

} // namespace

LayoutManager::LayoutManager() = default;

// Cells are told first, while the containers and the storage are still attached. The containers
// and the storage are held by reference and can live on, so their link to this object has to be
// undone.
LayoutManager::~LayoutManager()
{
    notifyCellsOfRemoval();
    for (const Ref<TextContainer> &container : m_containers)
        container->setLayoutManager(nullptr);
    if (m_storage)
        m_storage->removeLayoutManager(this);
}

TextStorage *LayoutManager::textStorage() const
{
    return m_storage.get();
}

// Leaves the old storage before joining the new one. The paragraph table and the temporary
// attributes describe the old text, so both start again.
void LayoutManager::setTextStorage(TextStorage *textStorage)
{
    if (textStorage == m_storage.get())
        return;
    if (m_storage)
        m_storage->removeLayoutManager(this);
    m_storage = Ref<TextStorage>(textStorage);
    if (m_storage)
        m_storage->addLayoutManager(this);
    // Temporary attributes need characters to sit on, so they are kept on a string of spaces that
    // is as long as the text.
    m_temporaryAttributes = MutableAttributedString(AttributedString(QString(numberOfGlyphs(), QLatin1Char(' '))));
    resetParagraphs();
}

void LayoutManager::addTextContainer(const Ref<TextContainer> &container)
{
    insertTextContainerAtIndex(container, qsizetype(m_containers.size()));
}

void LayoutManager::insertTextContainerAtIndex(const Ref<TextContainer> &container, qsizetype index)
{
    if (!container)
        return;
    // A container belongs to one layout manager at a time, so it is taken out of the other one's
    // list first. That also makes the other manager discard its layout.
    if (LayoutManager *old = container->layoutManager(); old && old != this) {
        const auto &list = old->textContainers();
        const auto found = std::find(list.begin(), list.end(), container);
        if (found != list.end())
            old->removeTextContainerAtIndex(found - list.begin());
    }
    index = std::clamp<qsizetype>(index, 0, qsizetype(m_containers.size()));
    m_containers.insert(m_containers.begin() + index, container);
    container->setLayoutManager(this);
    // Lines store the index of their container, which an insertion shifts, so broken lines cannot
    // be reused. The ParagraphLayout objects stay, since the text and its attributes have not
    // changed.
    for (Paragraph &p : m_paragraphs)
        p.broken = false;
    discardFrom(0);
}

void LayoutManager::removeTextContainerAtIndex(qsizetype index)
{
    if (index < 0 || index >= qsizetype(m_containers.size()))
        return;
    // Holds a reference of its own, so the container still exists for the call after it has left
    // the list.
    const Ref<TextContainer> container = m_containers[size_t(index)];
    m_containers.erase(m_containers.begin() + index);
    container->setLayoutManager(nullptr);
    for (Paragraph &p : m_paragraphs)
        p.broken = false;
    discardFrom(0);
}

void LayoutManager::textContainerChangedGeometry(TextContainer *container)
{
    if (containerIndex(container) == AnyContainer)
        return;
    // The width may have changed, so each paragraph is broken into lines again, even those that
    // lay in other containers.
    for (Paragraph &p : m_paragraphs)
        p.broken = false;
    discardFrom(0);
}

size_t LayoutManager::containerIndex(const TextContainer *container) const
{
    for (size_t i = 0; i < m_containers.size(); ++i)
        if (m_containers[i].get() == container)
            return i;
    return AnyContainer;
}

// Glyphs

qsizetype LayoutManager::numberOfGlyphs() const
{
    // There is one glyph per QChar, which is why the conversions between glyphs and characters
    // below only clamp.
    return m_storage ? m_storage->length() : 0;
}

Range LayoutManager::glyphRangeForCharacterRangeActualCharacterRange(Range characterRange,
                                                                     Range *actualCharacterRange) const
{
    // Cuts the range to the text: with 10 characters, {8, 5} becomes {8, 2} and {12, 3} becomes
    // the empty {10, 0}. A negative length counts as zero.
    const qsizetype n = numberOfGlyphs();
    const qsizetype start = std::clamp<qsizetype>(characterRange.location, 0, n);
    const qsizetype end = std::clamp<qsizetype>(characterRange.location + std::max<qsizetype>(0, characterRange.length), start, n);
    const Range result(start, end - start);
    if (actualCharacterRange)
        *actualCharacterRange = result;
    return result;
}

Range LayoutManager::characterRangeForGlyphRangeActualGlyphRange(Range glyphRange, Range *actualGlyphRange) const
{
    return glyphRangeForCharacterRangeActualCharacterRange(glyphRange, actualGlyphRange);
}

qsizetype LayoutManager::characterIndexForGlyphAtIndex(qsizetype glyphIndex) const
{
    // The length of the text itself is a permitted result and stands for the position after the
    // last character.
    return std::clamp<qsizetype>(glyphIndex, 0, numberOfGlyphs());
}

qsizetype LayoutManager::glyphIndexForCharacterAtIndex(qsizetype characterIndex) const
{
    return std::clamp<qsizetype>(characterIndex, 0, numberOfGlyphs());
}

// Paragraph table

void LayoutManager::resetParagraphs()
{
    m_paragraphs.clear();
    rebuildParagraphs(0, numberOfGlyphs(), 0, 0);
    discardFrom(0);
}

// Cuts the characters from from up to to into paragraphs and puts them in place of the table
// entries firstIndex up to endIndex. The new entries have no layout and no lines, so they are
// built when next placed.
void LayoutManager::rebuildParagraphs(qsizetype from, qsizetype to, size_t firstIndex, size_t endIndex)
{
    std::vector<Paragraph> fresh;
    if (m_storage) {
        const QString &s = m_storage->string();
        qsizetype i = from;
        while (i < to) {
            qsizetype j = i;
            while (j < to && !isParagraphSeparator(s.at(j)))
                ++j;
            // The separator belongs to the paragraph it ends, and CR LF counts as one: "ab\r\nc"
            // gives a paragraph of 4 characters and one of 1. Text ending in a separator gets no
            // empty paragraph after it; computeExtraLine stands in for that.
            if (j < to)
                j += (s.at(j) == u'\r' && j + 1 < s.size() && s.at(j + 1) == u'\n') ? 2 : 1;
            Paragraph p;
            p.start = i;
            p.length = std::min(j, s.size()) - i;
            fresh.push_back(std::move(p));
            i = std::min(j, s.size());
        }
    }
    m_paragraphs.erase(m_paragraphs.begin() + firstIndex, m_paragraphs.begin() + endIndex);
    m_paragraphs.insert(m_paragraphs.begin() + firstIndex, std::make_move_iterator(fresh.begin()),
                        std::make_move_iterator(fresh.end()));
}

size_t LayoutManager::paragraphIndexForCharacter(qsizetype index) const
{
    if (m_paragraphs.empty())
        return 0;
    // Finds the first paragraph that starts after index and steps back one. With starts 0, 4 and
    // 9, index 4 gives paragraph 1, and 20 gives the last. An empty table also answers 0, so
    // callers check for that before using the result.
    auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), index,
                               [](qsizetype i, const Paragraph &p) { return i < p.start; });
    if (it != m_paragraphs.begin())
        --it;
    return size_t(it - m_paragraphs.begin());
}

// Forgets the placement of this paragraph and the ones after it. Entries before it must still be
// valid, since the cursor is worked out from them. Later paragraphs keep their broken lines, which
// placeParagraph may then simply move.
void LayoutManager::discardFrom(size_t paragraphIndex)
{
    m_laidCount = std::min(m_laidCount, paragraphIndex);
    // A full set of containers is a finding about the old layout, so placing is tried again, and
    // the extra line is recomputed.
    m_overflow = false;
    m_extraValid = false;
    m_cursor = Cursor();
    if (m_laidCount > 0) {
        // back() needs at least one line, which placeParagraph ensures for a paragraph it reports
        // as placed. The bottom of the line's rect includes the spacing after it, so the next
        // paragraph starts right there.
        const Line &last = m_paragraphs[m_laidCount - 1].lines.back();
        m_cursor.container = last.container;
        m_cursor.y = last.rect.bottom();
        m_cursor.atTop = false;
    }
    didInvalidate();
}

void LayoutManager::didInvalidate()
{
    if (m_delegate)
        m_delegate->layoutManagerDidInvalidateLayout(this);
}

void LayoutManager::textStorageEditedRangeChangeInLengthInvalidatedRange(TextStorage *storage, unsigned editedMask,
                                                                         Range newCharRange,
                                                                         qsizetype changeInLength,
                                                                         Range invalidatedCharRange)
{
    if (storage != m_storage.get())
        return;
    const qsizetype newLength = numberOfGlyphs();
    if (editedMask & TextStorage::EditedCharacters) {
        // The range in the old text has the same start but the old length: if 1 character at 5
        // becomes 3, the new range is {5, 3}, the change 2 and the old range {5, 1}. The new
        // characters get spaces without temporary attributes, while the attributes around them
        // stay with their text.
        const Range old(newCharRange.location, newCharRange.length - changeInLength);
        if (old.location >= 0 && old.length >= 0 && old.end() <= m_temporaryAttributes.length())
            m_temporaryAttributes.replaceCharactersInRangeWithAttributedString(
                old, AttributedString(QString(newCharRange.length, QLatin1Char(' '))));
        // The spaces must match the text in length or later ranges would miss. If the reported
        // edit does not add up, the temporary attributes are given up.
        if (m_temporaryAttributes.length() != newLength)
            m_temporaryAttributes = MutableAttributedString(AttributedString(QString(newLength, QLatin1Char(' '))));
    }
    if (m_paragraphs.empty() || newCharRange.isNotFound()) {
        resetParagraphs();
        return;
    }
    qsizetype start = newCharRange.location;
    qsizetype end = newCharRange.end();
    // The storage can report a wider range than the one edited; the paragraphs it touches are
    // rebuilt too.
    if (!invalidatedCharRange.isNotFound()) {
        start = std::min(start, invalidatedCharRange.location);
        end = std::max(end, invalidatedCharRange.end());
    }
    // The table still holds positions from before the edit, so both ends are converted to old
    // positions before looking them up.
    const qsizetype oldLength = newLength - changeInLength;
    const qsizetype oldStart = std::clamp<qsizetype>(start, 0, oldLength);
    const qsizetype oldEnd = std::clamp<qsizetype>(end - changeInLength, oldStart, oldLength);
    size_t first = paragraphIndexForCharacter(oldStart);
    // An edit at the very start of a paragraph can change how the previous one ends. Inserting LF
    // before b in "a\rb" makes a CR LF pair, so the previous paragraph is rebuilt as well.
    if (first > 0 && m_paragraphs[first].start == oldStart)
        --first;
    const size_t last = paragraphIndexForCharacter(oldEnd);
    const qsizetype from = m_paragraphs[first].start;
    const qsizetype to = std::clamp<qsizetype>(m_paragraphs[last].start + m_paragraphs[last].length + changeInLength,
                                               from, newLength);
    // Paragraphs behind the edit just shift; their lines are counted from the paragraph's start
    // and stay correct. This has to come before the rebuild, which changes the indexes in the
    // table.
    for (size_t i = last + 1; i < m_paragraphs.size(); ++i)
        m_paragraphs[i].start += changeInLength;
    rebuildParagraphs(from, to, first, last + 1);
    discardFrom(first);
}

void LayoutManager::invalidateLayoutForCharacterRangeIsSoftActualCharacterRange(Range characterRange, bool,
                                                                                Range *actualCharacterRange)
{
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(characterRange, nullptr);
    if (m_paragraphs.empty()) {
        if (actualCharacterRange)
            *actualCharacterRange = Range(0, 0);
        discardFrom(0);
        return;
    }
    const size_t first = paragraphIndexForCharacter(range.location);
    // For an empty range end() - 1 lies before the start, and max then picks the location itself.
    const size_t last = paragraphIndexForCharacter(std::max<qsizetype>(range.location, range.end() - 1));
    for (size_t i = first; i <= last; ++i) {
        // Unlike a change of container, this also drops the ParagraphLayout, so runs and style are
        // read from the storage again.
        m_paragraphs[i].layout.reset();
        m_paragraphs[i].broken = false;
    }
    // Reports the range widened to whole paragraphs, the unit in which layout is discarded.
    if (actualCharacterRange)
        *actualCharacterRange = Range(m_paragraphs[first].start,
                                      m_paragraphs[last].start + m_paragraphs[last].length - m_paragraphs[first].start);
    discardFrom(first);
}

// Laying out

bool LayoutManager::placeParagraph(Paragraph &p, size_t index)
{
    // Returns false when the paragraph cannot be placed in full. On that path m_cursor stays at
    // the paragraph's start, because it is assigned only on success.
    if (m_containers.empty() || !m_storage)
        return false;
    if (m_cursor.container >= m_containers.size())
        return false;
    // Unchanged lines that stay in their container only move.
    if (p.broken && !p.lines.empty()) {
        const size_t c = p.lines.front().container;
        const bool oneContainer = std::all_of(p.lines.begin(), p.lines.end(),
                                              [c](const Line &l) { return l.container == c; });
        if (oneContainer && c == m_cursor.container) {
            const double dy = m_cursor.y - p.lines.front().rect.top();
            const double height = m_containers[c]->containerSize().height();
            bool fits = true;
            // The same rule as for newly broken lines: the first line at the top of a container is
            // accepted at whatever height, and others must end within it. Spacing after a line is
            // not part of usedRect and may hang over.
            for (size_t i = 0; i < p.lines.size() && fits; ++i)
                fits = (i == 0 && m_cursor.atTop) || p.lines[i].usedRect.bottom() + dy <= height;
            if (fits) {
                for (Line &line : p.lines) {
                    // Rects, baseline and Qt's own line position have to move together, since
                    // queries combine them. With the cursor at 50 and the old top at 30, each of
                    // them moves by 20.
                    line.rect.translate(0, dy);
                    line.usedRect.translate(0, dy);
                    line.baseline += dy;
                    if (line.textLine >= 0) {
                        QTextLine ql = p.layout->textLayout().lineAt(line.textLine);
                        ql.setPosition(ql.position() + QPointF(0, dy));
                    }
                }
                m_cursor.y = p.lines.back().rect.bottom();
                m_cursor.atTop = false;
                return true;
            }
        }
    }

    // Built on first need and kept when only the line breaks have to be redone.
    if (!p.layout)
        p.layout = std::make_unique<ParagraphLayout>(m_storage->attributedString(), p.start, p.length,
                                                     m_containers[m_cursor.container].get());
    ParagraphLayout &pl = *p.layout;
    const ParagraphStyle &style = pl.style();
    QTextLayout &tl = pl.textLayout();
    p.lines.clear();
    p.broken = false;
    // Works on a copy of the cursor. If the containers run out part way, the lines placed so far
    // remain in p.lines and queries use them through m_overflow, while m_cursor still points to
    // the paragraph's start.
    Cursor cur = m_cursor;
    bool firstLine = true;
    bool ok = true;

    // Places one line at cur, moving to the next container when it does not fit.
    auto place = [&](QTextLine *ql, int textLine) -> bool {
        // Each turn tries one container. The width is worked out anew each time, as the next
        // container may have another size and so break the line elsewhere.
        for (;;) {
            if (cur.container >= m_containers.size())
                return false;
            const TextContainer *c = m_containers[cur.container].get();
            const QSizeF size = c->containerSize();
            const double pad = c->lineFragmentPadding();
            const double head = firstLine ? style.firstLineHeadIndent() : style.headIndent();
            const double leadEdge = pad + std::max(0.0, head);
            // A positive tail indent counts from the left padding, and zero or less from the right
            // one. In a container 200 wide with padding 5, indents of 100, 0 and -20 put the edge
            // at 105, 195 and 175.
            const double tailEdge =
                style.tailIndent() > 0 ? pad + style.tailIndent() : size.width() - pad + style.tailIndent();
            const double width = std::max(0.0, tailEdge - leadEdge);
            // Right-to-left paragraphs mirror the indents: a tail edge of 175 in a width of 200
            // puts the left side of the line at 25.
            const double x = pl.isRightToLeft() ? size.width() - tailEdge : leadEdge;
            qsizetype s = 0, l = 0;
            if (ql) {
                // Setting the width is what makes Qt choose the break, so the start and length can
                // be read only afterwards.
                ql->setLineWidth(width);
                s = ql->textStart();
                l = ql->textLength();
            }
            const bool lastLine = s + l >= pl.textLength();
            // The last line also takes the paragraph's separator, so that the line ranges together
            // cover the whole paragraph. With 11 laid-out characters and a paragraph length of 12,
            // a last line starting at 8 has length 4.
            const qsizetype fullLength = lastLine ? p.length - s : l;
            const LineMetrics m = metricsFor(pl, s, fullLength);
            const double h = lineHeightFor(style, m);
            // Spacing before belongs to a paragraph's first line, and the first paragraph of the
            // text gets none.
            const double before = (firstLine && index > 0) ? style.paragraphSpacingBefore() : 0;
            // At y 95 a line of 14 does not fit a height of 100 and goes to the next container. At
            // the top it is placed regardless, since a line taller than every container would
            // otherwise find no place at all.
            if (!cur.atTop && cur.y + before + h > size.height()) {
                cur = Cursor{cur.container + 1, 0, true};
                continue;
            }
            const double after = style.lineSpacing() + (lastLine ? style.paragraphSpacing() : 0);
            Line line;
            line.start = s;
            line.length = fullLength;
            line.textLine = textLine;
            line.container = cur.container;
            // The rect spans the container's full width and includes the spacing before and after,
            // so consecutive rects meet without gaps. usedRect below leaves out the spacing after.
            line.rect = QRectF(0, cur.y, size.width(), before + h + after);
            // Measured up from the bottom of the line height, so extra height from a minimum or
            // multiple goes above the text. With y 100, before 6, height 20, descent 3 and leading
            // 1, the baseline is 122.
            line.baseline = cur.y + before + h - m.descent - m.leading;
            double usedLeft = x, usedWidth = 0;
            if (ql) {
                // Qt positions a line by its top, so its ascent is taken off to put its baseline
                // on ours.
                ql->setPosition(QPointF(x, line.baseline - ql->ascent()));
                const QRectF natural = ql->naturalTextRect();
                usedLeft = natural.left();
                usedWidth = natural.width();
            } else if (pl.isRightToLeft()) {
                usedLeft = x + width;
            }
            // The used part is widened by the padding on both sides and cut to the container.
            const double ux = std::max(0.0, usedLeft - pad);
            line.usedRect = QRectF(ux, cur.y, std::max(0.0, std::min(usedWidth + 2 * pad, size.width() - ux)), before + h);
            p.lines.push_back(line);
            cur.y += before + h + after;
            cur.atTop = false;
            firstLine = false;
            return true;
        }
    };

    // QTextLayout allows lines to be created only between beginLayout and endLayout, so running
    // out of room leaves the loop with break and still reaches endLayout.
    tl.beginLayout();
    int n = 0;
    for (;;) {
        QTextLine ql = tl.createLine();
        if (!ql.isValid())
            break;
        if (!place(&ql, n)) {
            ok = false;
            break;
        }
        ++n;
    }
    tl.endLayout();
    // If Qt created no line, one without a QTextLine is placed, marked by textLine -1. discardFrom
    // relies on a placed paragraph having a line, and code that uses textLine must check for -1.
    if (ok && p.lines.empty())
        ok = place(nullptr, -1);
    if (!ok)
        return false;
    // Set only when the whole paragraph is placed, so a partly placed one is broken afresh at the
    // next attempt.
    p.broken = true;
    m_cursor = cur;
    return true;
}

bool LayoutManager::layOutNextParagraph()
{
    // Once the containers are full, further calls return at once until discardFrom clears the
    // flag.
    if (m_overflow || m_laidCount >= m_paragraphs.size())
        return false;
    if (!placeParagraph(m_paragraphs[m_laidCount], m_laidCount)) {
        m_overflow = true;
        return false;
    }
    ++m_laidCount;
    return true;
}

void LayoutManager::layOutUpToCharacter(qsizetype index)
{
    if (m_paragraphs.empty())
        return;
    // Ends early when the containers are full, so callers still have to check that the character
    // was reached.
    const size_t target = paragraphIndexForCharacter(index);
    while (m_laidCount <= target && layOutNextParagraph()) {
    }
}

void LayoutManager::layOutAll()
{
    while (layOutNextParagraph()) {
    }
}

void LayoutManager::ensureLayoutForCharacterRange(Range characterRange)
{
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(characterRange, nullptr);
    layOutUpToCharacter(std::max<qsizetype>(range.location, range.end() - 1));
}

void LayoutManager::ensureLayoutForTextContainer(TextContainer *container)
{
    const size_t ci = containerIndex(container);
    if (ci == AnyContainer)
        return;
    const size_t laidBefore = m_laidCount;
    // Runs until the cursor has left the container or no text can be placed. While the cursor is
    // still in it, a later paragraph could add lines there.
    while (m_cursor.container <= ci && layOutNextParagraph()) {
    }
    // The delegate hears of it only if this call placed something; the last argument says whether
    // the whole text is placed.
    if (m_delegate && m_laidCount != laidBefore)
        m_delegate->layoutManagerDidCompleteLayoutForTextContainerAtEnd(this, container, m_laidCount >= m_paragraphs.size());
}

qsizetype LayoutManager::firstUnlaidCharacterIndex() const
{
    if (m_laidCount >= m_paragraphs.size())
        return numberOfGlyphs();
    const Paragraph &p = m_paragraphs[m_laidCount];
    // In a paragraph that was cut off by full containers, the lines that fitted count as laid: a
    // start of 100 and lines of 30 and 25 give 155.
    qsizetype index = p.start;
    if (m_overflow)
        for (const Line &line : p.lines)
            index += line.length;
    return index;
}

// Queries

const LayoutManager::Line *LayoutManager::lineForCharacter(qsizetype index, const Paragraph **paragraph)
{
    // The position after the last character has no line, so it gives null; callers that accept it
    // step back to the last character or use the extra line.
    if (index < 0 || index >= numberOfGlyphs())
        return nullptr;
    layOutUpToCharacter(index);
    const size_t pi = paragraphIndexForCharacter(index);
    // The paragraph at m_laidCount is usable only after an overflow, when it may hold its first
    // lines. A character in its unplaced rest is on none of them and also ends in null.
    if (pi > m_laidCount || (pi == m_laidCount && !m_overflow))
        return nullptr;
    const Paragraph &p = m_paragraphs[pi];
    const qsizetype rel = index - p.start;
    for (const Line &line : p.lines) {
        if (rel >= line.start && rel < line.start + line.length) {
            if (paragraph)
                *paragraph = &p;
            // Points into the paragraph table, so it must not be kept across an edit or a
            // discarded layout.
            return &line;
        }
    }
    return nullptr;
}

// Visits lines already placed and does no layout itself, so the caller lays out first. An empty
// range visits the line that contains its location.
void LayoutManager::forEachLineInRange(Range range, const std::function<void(const Paragraph &, const Line &)> &f)
{
    if (m_paragraphs.empty())
        return;
    const size_t first = paragraphIndexForCharacter(range.location);
    const size_t end = std::min(m_paragraphs.size(), m_laidCount + (m_overflow ? 1 : 0));
    for (size_t pi = first; pi < end; ++pi) {
        const Paragraph &p = m_paragraphs[pi];
        // Paragraphs are in text order, so nothing further on can overlap the range.
        if (p.start >= range.end() && range.length > 0)
            break;
        for (const Line &line : p.lines) {
            const Range lineRange(p.start + line.start, line.length);
            const bool hit = range.length > 0 ? lineRange.intersection(range).length > 0
                                              : lineRange.contains(range.location);
            if (hit)
                f(p, line);
        }
        if (range.length == 0 && p.start + p.length > range.location)
            break;
    }
}

TextContainer *LayoutManager::textContainerForGlyphAtIndexEffectiveRange(qsizetype glyphIndex, Range *effectiveGlyphRange)
{
    const Line *line = lineForCharacter(glyphIndex);
    if (!line) {
        if (effectiveGlyphRange)
            *effectiveGlyphRange = Range::notFound();
        return nullptr;
    }
    // Taken from the line before the effective range is computed, as that may place more text. The
    // effective range covers everything in the container, not just the line.
    TextContainer *container = m_containers[line->container].get();
    if (effectiveGlyphRange)
        *effectiveGlyphRange = glyphRangeForTextContainer(container);
    return container;
}

QRectF LayoutManager::lineFragmentRectForGlyphAtIndexEffectiveRange(qsizetype glyphIndex, Range *effectiveGlyphRange)
{
    const Paragraph *p = nullptr;
    const Line *line = lineForCharacter(glyphIndex, &p);
    if (!line) {
        if (effectiveGlyphRange)
            *effectiveGlyphRange = Range::notFound();
        return QRectF();
    }
    // Line starts are relative to the paragraph, so its start is added to get a position in the
    // text.
    if (effectiveGlyphRange)
        *effectiveGlyphRange = Range(p->start + line->start, line->length);
    return line->rect;
}

QRectF LayoutManager::lineFragmentUsedRectForGlyphAtIndexEffectiveRange(qsizetype glyphIndex,
                                                                         Range *effectiveGlyphRange)
{
    const Paragraph *p = nullptr;
    const Line *line = lineForCharacter(glyphIndex, &p);
    if (!line) {
        if (effectiveGlyphRange)
            *effectiveGlyphRange = Range::notFound();
        return QRectF();
    }
    if (effectiveGlyphRange)
        *effectiveGlyphRange = Range(p->start + line->start, line->length);
    // Differs from the fragment rect in covering only the width the text takes plus padding,
    // without the spacing below.
    return line->usedRect;
}

namespace {

// left is the smaller x whatever the direction of the text; rightToLeft tells on which side the
// character begins.
struct Edges {
    double left = 0, right = 0;
    bool rightToLeft = false;
};

// The horizontal extent of character rel of a paragraph on its line.
Edges characterEdges(const ParagraphLayout &pl, int textLine, qsizetype rel)
{
    Edges e;
    if (textLine < 0)
        return e;
    const QTextLine ql = pl.textLayout().lineAt(textLine);
    // The separator has no width of its own and is put at the end of the line's text, which is the
    // left end in a right-to-left paragraph.
    if (rel >= pl.textLength()) {
        e.left = e.right = pl.isRightToLeft() ? ql.naturalTextRect().left() : ql.naturalTextRect().right();
        return e;
    }
    // QTextLine answers no extent for a tab: then the next position ends it.
    int a = int(rel), b = int(rel);
    // cursorToX may move the index it is given to a valid cursor position, so each call gets its
    // own copy.
    const double lead = ql.cursorToX(&a, QTextLine::Leading);
    double trail = ql.cursorToX(&b, QTextLine::Trailing);
    if (trail == lead) {
        int c = int(rel + 1);
        trail = ql.cursorToX(&c, QTextLine::Leading);
    }
    // In right-to-left text the leading edge is on the right: a lead of 40 and a trail of 30 give
    // left 30, right 40 and rightToLeft true.
    e.left = std::min(lead, trail);
    e.right = std::max(lead, trail);
    e.rightToLeft = lead > trail;
    return e;
}

} // namespace

QPointF LayoutManager::locationForGlyphAtIndex(qsizetype glyphIndex)
{
    const Paragraph *p = nullptr;
    const Line *line = lineForCharacter(glyphIndex, &p);
    if (!line)
        return QPointF();
    const qsizetype rel = glyphIndex - p->start;
    const Edges e = characterEdges(*p->layout, line->textLine, rel);
    // The result is relative to the line fragment's origin. A shift raises the glyph, so a
    // baseline 20 below the fragment's top with a shift of 4 gives y 16. For an attachment the
    // cell frame's own offset from the baseline takes the place of the shift.
    const ParagraphLayout::Run &run = p->layout->runAt(rel);
    if (run.attachment)
        return QPointF(e.left + run.cellFrame.x() - line->rect.x(), line->baseline - run.cellFrame.y() - line->rect.top());
    return QPointF(e.left - line->rect.x(), line->baseline - run.shift - line->rect.top());
}

QSizeF LayoutManager::attachmentSizeForGlyphAtIndex(qsizetype glyphIndex)
{
    const Paragraph *p = nullptr;
    // A negative size means that there is no attachment at this character or that it has not been
    // placed.
    if (!lineForCharacter(glyphIndex, &p))
        return QSizeF(-1, -1);
    const ParagraphLayout::Run &run = p->layout->runAt(glyphIndex - p->start);
    return run.attachment ? run.cellFrame.size() : QSizeF(-1, -1);
}

Range LayoutManager::glyphRangeForTextContainer(TextContainer *container)
{
    const size_t ci = containerIndex(container);
    if (ci == AnyContainer)
        return Range::notFound();
    ensureLayoutForTextContainer(container);
    qsizetype start = -1, end = -1;
    const size_t count = std::min(m_paragraphs.size(), m_laidCount + (m_overflow ? 1 : 0));
    for (size_t pi = 0; pi < count; ++pi) {
        const Paragraph &p = m_paragraphs[pi];
        // Text fills the containers in order, so once a paragraph starts in a later one, no more
        // lines of this container follow.
        if (!p.lines.empty() && p.lines.front().container > ci)
            break;
        for (const Line &line : p.lines) {
            if (line.container != ci)
                continue;
            if (start < 0)
                start = p.start + line.start;
            end = p.start + line.start + line.length;
        }
    }
    // A container without lines answers with an empty range at the point where layout stopped.
    if (start < 0)
        return Range(firstUnlaidCharacterIndex(), 0);
    return Range(start, end - start);
}

// Finds the place of the empty line the caret needs when the text is empty or ends in a separator,
// as no paragraph covers it. The result is cached until discardFrom clears m_extraValid. It
// depends on where the text ends, so the whole text is laid out.
void LayoutManager::computeExtraLine()
{
    if (m_extraValid)
        return;
    layOutAll();
    m_extraValid = true;
    m_extraContainer = AnyContainer;
    m_extraRect = m_extraUsedRect = QRectF();
    // If the text itself did not fit, its end has no position and there is no extra line.
    if (m_overflow || m_containers.empty())
        return;
    const qsizetype n = numberOfGlyphs();
    if (n > 0 && !isParagraphSeparator(m_storage->string().at(n - 1)))
        return;
    // The line takes its font and height limits from the final separator, or from the defaults
    // when the text is empty.
    const AttributeDictionary attributes = n > 0 ? m_storage->attributesAtIndex(n - 1) : AttributeDictionary();
    const QFont font = ParagraphLayout::layoutFont(fontFromAttributes(attributes));
    const QFontMetricsF fm(font, ParagraphLayout::pointDevice());
    const double h = lineHeightFor(attributes.paragraphStyle(),
                                   LineMetrics{fm.ascent(), fm.descent(), std::max(0.0, fm.leading())});
    Cursor cur = m_cursor;
    while (cur.container < m_containers.size()) {
        const QSizeF size = m_containers[cur.container]->containerSize();
        // The same fitting rule as for ordinary lines, so typing here puts the new line into the
        // same container.
        if (cur.atTop || cur.y + h <= size.height()) {
            const double pad = m_containers[cur.container]->lineFragmentPadding();
            m_extraContainer = cur.container;
            m_extraRect = QRectF(0, cur.y, size.width(), h);
            // Just wide enough for the padding on both sides and a caret of 1: a padding of 5
            // gives 11.
            m_extraUsedRect = QRectF(0, cur.y, std::min(size.width(), 2 * pad + 1), h);
            return;
        }
        cur = Cursor{cur.container + 1, 0, true};
    }
}

QRectF LayoutManager::extraLineFragmentRect()
{
    computeExtraLine();
    return m_extraRect;
}

QRectF LayoutManager::extraLineFragmentUsedRect()
{
    computeExtraLine();
    return m_extraUsedRect;
}

TextContainer *LayoutManager::extraLineFragmentTextContainer()
{
    computeExtraLine();
    // AnyContainer is beyond the list, so without an extra line this comes out as null.
    return m_extraContainer < m_containers.size() ? m_containers[m_extraContainer].get() : nullptr;
}

QRectF LayoutManager::usedRectForTextContainer(TextContainer *container)
{
    const size_t ci = containerIndex(container);
    if (ci == AnyContainer)
        return QRectF();
    ensureLayoutForTextContainer(container);
    QRectF used;
    bool any = false;
    const size_t count = std::min(m_paragraphs.size(), m_laidCount + (m_overflow ? 1 : 0));
    for (size_t pi = 0; pi < count; ++pi) {
        const Paragraph &p = m_paragraphs[pi];
        if (!p.lines.empty() && p.lines.front().container > ci)
            break;
        for (const Line &line : p.lines) {
            if (line.container != ci)
                continue;
            used = any ? used.united(line.usedRect) : line.usedRect;
            any = true;
        }
    }
    // computeExtraLine lays out the entire text, so it is called only when that has already
    // happened. Asking about an early container stays cheap.
    if (m_laidCount >= m_paragraphs.size()) {
        computeExtraLine();
        if (m_extraContainer == ci)
            used = any ? used.united(m_extraUsedRect) : m_extraUsedRect;
    }
    return used;
}

// Gives the rectangles that cover a range, line by line. Characters are measured one at a time,
// because in text of mixed direction a continuous range can fall into several separate pieces on a
// line.
QList<QRectF> LayoutManager::rectsForRange(Range range, size_t container, bool extendToEdge)
{
    QList<QRectF> rects;
    if (range.length <= 0)
        return rects;
    layOutUpToCharacter(range.end() - 1);
    forEachLineInRange(range, [&](const Paragraph &p, const Line &line) {
        if (container != AnyContainer && line.container != container)
            return;
        const ParagraphLayout &pl = *p.layout;
        const Range lineRange(p.start + line.start, line.length);
        const Range piece = lineRange.intersection(range);
        // Visual segments of the piece, merged where they touch.
        std::vector<std::pair<double, double>> spans;
        // Separators are left out here, since they have no visible extent.
        const qsizetype visibleEnd = std::min(piece.end(), p.start + pl.textLength());
        for (qsizetype i = piece.location; i < visibleEnd; ++i) {
            const Edges e = characterEdges(pl, line.textLine, i - p.start);
            spans.emplace_back(e.left, e.right);
        }
        // Only the separator is in the range, so a piece of zero width at the end of the line's
        // text stands for it.
        if (spans.empty()) {
            const Edges e = characterEdges(pl, line.textLine, pl.textLength());
            spans.emplace_back(e.left, e.right);
        }
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<double, double>> merged;
        for (const auto &s : spans) {
            // Pieces that touch are joined, with a small tolerance for rounding: (0, 5), (5, 9)
            // and (20, 30) become (0, 9) and (20, 30). The sort before it makes a comparison with
            // the last piece enough.
            if (!merged.empty() && s.first <= merged.back().second + 0.01)
                merged.back().second = std::max(merged.back().second, s.second);
            else
                merged.push_back(s);
        }
        // When the range goes on past this line, its last piece is drawn out to the container's
        // edge, which is the left edge for right-to-left paragraphs. merged has at least one piece
        // because spans was never left empty.
        if (extendToEdge && range.end() > lineRange.end()) {
            if (pl.isRightToLeft())
                merged.front().first = line.rect.left();
            else
                merged.back().second = line.rect.right();
        }
        for (const auto &m : merged)
            rects.append(QRectF(m.first, line.rect.top(), m.second - m.first, line.usedRect.height()));
    });
    return rects;
}

QRectF LayoutManager::boundingRectForGlyphRangeInTextContainer(Range glyphRange, TextContainer *container)
{
    const size_t ci = containerIndex(container);
    if (ci == AnyContainer)
        return QRectF();
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(glyphRange, nullptr);
    // An empty range has no pieces to unite, so the caret's position and height are used with a
    // width of zero.
    if (range.length == 0) {
        const QRectF caret = insertionPointRectForCharacterIndexInTextContainer(range.location, container);
        return QRectF(caret.x(), caret.y(), 0, caret.height());
    }
    QRectF bounds;
    bool any = false;
    for (const QRectF &r : rectsForRange(range, ci, false)) {
        bounds = any ? bounds.united(r) : r;
        any = true;
    }
    return bounds;
}

QList<QRectF> LayoutManager::rectArrayForGlyphRangeWithinSelectedGlyphRangeInTextContainer(Range glyphRange,
                                                                                          Range selectedGlyphRange,
                                                                                          TextContainer *container)
{
    const size_t ci = containerIndex(container);
    if (ci == AnyContainer)
        return {};
    // A given selection replaces glyphRange altogether and also turns on the extension to the
    // edge. Without one, the rectangles hug the text.
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(
        selectedGlyphRange.isNotFound() ? glyphRange : selectedGlyphRange, nullptr);
    if (range.length == 0) {
        const QRectF caret = insertionPointRectForCharacterIndexInTextContainer(range.location, container);
        // An empty range still gives one rectangle, a null one if the caret is not in this
        // container.
        return {caret.isNull() ? QRectF() : caret};
    }
    return rectsForRange(range, ci, !selectedGlyphRange.isNotFound());
}

Range LayoutManager::glyphRangeForBoundingRectInTextContainer(QRectF bounds, TextContainer *container)
{
    const size_t ci = containerIndex(container);
    if (ci == AnyContainer)
        return Range(0, 0);
    ensureLayoutForTextContainer(container);
    qsizetype start = -1, end = -1;
    const size_t count = std::min(m_paragraphs.size(), m_laidCount + (m_overflow ? 1 : 0));
    for (size_t pi = 0; pi < count; ++pi) {
        const Paragraph &p = m_paragraphs[pi];
        for (const Line &line : p.lines) {
            // Only the vertical extent counts, and a line that merely touches the bounds is
            // included. The result therefore consists of whole lines, from the first one hit to
            // the last.
            if (line.container != ci || line.rect.bottom() < bounds.top() || line.rect.top() > bounds.bottom())
                continue;
            if (start < 0)
                start = p.start + line.start;
            end = p.start + line.start + line.length;
        }
    }
    return start < 0 ? Range(0, 0) : Range(start, end - start);
}

QRectF LayoutManager::insertionPointRectForCharacterIndexInTextContainer(qsizetype characterIndex,
                                                                         TextContainer *container)
{
    const qsizetype n = numberOfGlyphs();
    characterIndex = std::clamp<qsizetype>(characterIndex, 0, n);
    // At the end of the text the caret belongs on the extra line if there is one. If that lies in
    // another container, this one has no caret to show.
    if (characterIndex == n) {
        computeExtraLine();
        if (m_extraContainer != AnyContainer) {
            if (m_containers[m_extraContainer].get() != container)
                return QRectF();
            const double pad = m_containers[m_extraContainer]->lineFragmentPadding();
            return QRectF(m_extraRect.x() + pad, m_extraRect.y(), 1, m_extraRect.height());
        }
    }
    // Without an extra line the end shares the last character's line. For an empty text this is
    // -1, which lineForCharacter turns into null.
    const qsizetype at = characterIndex == n ? n - 1 : characterIndex;
    const Paragraph *p = nullptr;
    const Line *line = lineForCharacter(at, &p);
    if (!line || m_containers[line->container].get() != container)
        return QRectF();
    const qsizetype rel = characterIndex - p->start;
    double x;
    // A line without a QTextLine cannot be asked for an x; its used rect starts one padding before
    // the text, so that is added back.
    if (line->textLine < 0) {
        x = line->usedRect.x() + m_containers[line->container]->lineFragmentPadding();
    } else if (characterIndex == n || rel >= p->layout->textLength()) {
        // Behind the last visible character, the caret goes to the end of the line's text.
        const Edges e = characterEdges(*p->layout, line->textLine, p->layout->textLength());
        x = e.left;
    } else {
        const QTextLine ql = p->layout->textLayout().lineAt(line->textLine);
        x = ql.cursorToX(int(rel));
    }
    return QRectF(x, line->rect.top(), 1, line->usedRect.height());
}

qsizetype LayoutManager::glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(QPointF point,
                                                                                        TextContainer *container,
                                                                                        double *fraction)
{
    if (fraction)
        *fraction = 0;
    const size_t ci = containerIndex(container);
    const qsizetype n = numberOfGlyphs();
    if (ci == AnyContainer)
        return n;
    ensureLayoutForTextContainer(container);
    const Paragraph *hitParagraph = nullptr;
    const Line *hitLine = nullptr;
    const size_t count = std::min(m_paragraphs.size(), m_laidCount + (m_overflow ? 1 : 0));
    // Takes the first line whose bottom lies below the point. A point above the text thus gets the
    // container's first line, and one below it the last.
    for (size_t pi = 0; pi < count && !(hitLine && hitLine->rect.bottom() > point.y()); ++pi) {
        const Paragraph &p = m_paragraphs[pi];
        for (const Line &line : p.lines) {
            if (line.container != ci)
                continue;
            hitParagraph = &p;
            hitLine = &line;
            if (line.rect.bottom() > point.y())
                break;
        }
    }
    if (!hitLine)
        return n;
    const ParagraphLayout &pl = *hitParagraph->layout;
    const qsizetype from = hitLine->start;
    const qsizetype to = std::min(hitLine->start + hitLine->length, pl.textLength());
    // The line holds nothing but its separator, so there are no glyphs to compare and its start is
    // the answer.
    if (to <= from)
        return hitParagraph->start + hitLine->start;
    qsizetype best = from;
    double bestDistance = std::numeric_limits<double>::infinity();
    Edges bestEdges;
    // Looks for the glyph nearest to the point by its place on the line rather than by index
    // order, which also works for mixed directions. A point beside the text gets the closest
    // glyph, and on a tie the lower index wins.
    for (qsizetype rel = from; rel < to; ++rel) {
        const Edges e = characterEdges(pl, hitLine->textLine, rel);
        const double d = point.x() < e.left ? e.left - point.x() : point.x() > e.right ? point.x() - e.right : 0;
        if (d < bestDistance) {
            bestDistance = d;
            best = rel;
            bestEdges = e;
            if (d == 0)
                break;
        }
    }
    if (fraction) {
        const double width = bestEdges.right - bestEdges.left;
        // With edges 10 and 20 a point at 13 is 0.3 of the way through, or 0.7 in right-to-left
        // text, where the glyph begins on the right. A glyph without width gives 0 or 1 depending
        // on the side.
        double f = width > 0 ? (point.x() - bestEdges.left) / width : (point.x() > bestEdges.left ? 1 : 0);
        f = std::clamp(f, 0.0, 1.0);
        *fraction = bestEdges.rightToLeft ? 1 - f : f;
    }
    return hitParagraph->start + best;
}

qsizetype LayoutManager::characterIndexForPointInTextContainerFractionOfDistanceBetweenInsertionPoints(
    QPointF point, TextContainer *container, double *fraction)
{
    double through = 0;
    const qsizetype glyph = glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(point, container, &through);
    qsizetype index = glyph;
    double f = through;
    // Past the middle of a glyph the nearer insertion point is the one after it: 0.7 through glyph
    // 4 gives index 5, while exactly half stays at 4. At the end of the text there is no further
    // position to move to.
    if (glyph < numberOfGlyphs() && through > 0.5) {
        index = glyph + 1;
        f = through - 1;
    }
    if (fraction)
        *fraction = index == glyph ? f : 0;
    return index;
}

qsizetype LayoutManager::numberOfLines()
{
    // Needs the complete layout. Lines that did not fit and the extra line are not counted.
    layOutAll();
    qsizetype count = 0;
    const size_t laid = std::min(m_paragraphs.size(), m_laidCount + (m_overflow ? 1 : 0));
    for (size_t pi = 0; pi < laid; ++pi)
        count += qsizetype(m_paragraphs[pi].lines.size());
    return count;
}

qsizetype LayoutManager::lineIndexForCharacterIndex(qsizetype characterIndex)
{
    const Paragraph *p = nullptr;
    // The end of the text is counted as part of the last character's line.
    const Line *line = lineForCharacter(std::clamp<qsizetype>(characterIndex, 0, std::max<qsizetype>(0, numberOfGlyphs() - 1)), &p);
    if (!line)
        return 0;
    qsizetype count = 0;
    for (const Paragraph &q : m_paragraphs) {
        if (&q == p)
            break;
        count += qsizetype(q.lines.size());
    }
    // Both pointers lie in the paragraph's own vector of lines, so their difference is the line's
    // index there.
    return count + (line - p->lines.data());
}

Range LayoutManager::characterRangeOfLineAtIndex(qsizetype lineIndex)
{
    const qsizetype total = numberOfLines();
    if (total == 0)
        return Range(0, 0);
    lineIndex = std::clamp<qsizetype>(lineIndex, 0, total - 1);
    for (const Paragraph &p : m_paragraphs) {
        if (lineIndex < qsizetype(p.lines.size())) {
            const Line &line = p.lines[size_t(lineIndex)];
            return Range(p.start + line.start, line.length);
        }
        lineIndex -= qsizetype(p.lines.size());
    }
    return Range(0, 0);
}

double LayoutManager::defaultLineHeightForFont(const QFont &font)
{
    // Uses the same font conversion and measuring device as the extra line, but no paragraph
    // style, so multiples and limits do not enter.
    const QFontMetricsF fm(ParagraphLayout::layoutFont(font), ParagraphLayout::pointDevice());
    return fm.ascent() + fm.descent() + std::max(0.0, fm.leading());
}

double LayoutManager::pointScaleForDevice(const QPaintDevice *device)
{
    // There are 72 points to an inch, so a device with 96 dots per inch gives about 1.33.
    return device ? device->logicalDpiY() / 72.0 : 1.0;
}

// Temporary attributes

AttributeDictionary LayoutManager::temporaryAttributesAtCharacterIndexEffectiveRange(qsizetype characterIndex,
                                                                                     Range *effectiveRange) const
{
    // Outside the text the answer is an empty dictionary with an empty range, instead of a lookup
    // past the end.
    if (characterIndex < 0 || characterIndex >= m_temporaryAttributes.length()) {
        if (effectiveRange)
            *effectiveRange = Range(characterIndex, 0);
        return {};
    }
    return m_temporaryAttributes.attributesAtIndex(characterIndex, effectiveRange);
}

void LayoutManager::setTemporaryAttributesForCharacterRange(const AttributeDictionary &attributes, Range characterRange)
{
    // The range is cut to the text and dropped if nothing is left. Changing temporary attributes
    // here does not discard any layout, so they have no effect on where text is placed.
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(characterRange, nullptr);
    if (range.length > 0)
        m_temporaryAttributes.setAttributesRange(attributes, range);
}

void LayoutManager::addTemporaryAttributesForCharacterRange(const AttributeDictionary &attributes, Range characterRange)
{
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(characterRange, nullptr);
    if (range.length > 0)
        m_temporaryAttributes.addAttributesRange(attributes, range);
}

void LayoutManager::addTemporaryAttributeValueForCharacterRange(const QString &name, const QVariant &value,
                                                                Range characterRange)
{
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(characterRange, nullptr);
    if (range.length > 0)
        m_temporaryAttributes.addAttributeValueRange(name, value, range);
}

void LayoutManager::removeTemporaryAttributeForCharacterRange(const QString &name, Range characterRange)
{
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(characterRange, nullptr);
    if (range.length > 0)
        m_temporaryAttributes.removeAttributeRange(name, range);
}

// Attachment cells

QRectF LayoutManager::attachmentFrameForCharacter(qsizetype index)
{
    const QRectF fragment = lineFragmentRectForGlyphAtIndexEffectiveRange(index, nullptr);
    const QPointF location = locationForGlyphAtIndex(index);
    const QSizeF size = attachmentSizeForGlyphAtIndex(index);
    if (size.width() < 0)
        return QRectF();
    // The location is the cell's lower left corner relative to the fragment, so the height is
    // taken off to get the top: a fragment at y 100, location 16 and height 12 give 104.
    return QRectF(fragment.x() + location.x(), fragment.y() + location.y() - size.height(), size.width(),
                  size.height());
}

void LayoutManager::notifyCellsOfLayoutInRectGlyphRangeView(QRectF frame, Range glyphRange, QObject *view)
{
    if (!m_storage)
        return;
    const Range range = glyphRangeForCharacterRangeActualCharacterRange(glyphRange, nullptr);
    // Works on a copy, so m_laidCells stays whole while the cells are being called. The first next
    // entries are the cells met so far in text order, and the ones behind them are left from the
    // previous layout.
    std::vector<LaidCell> list = m_laidCells;
    size_t next = 0;
    const QString &s = m_storage->string();
    for (qsizetype i = range.location; i < range.end(); ++i) {
        if (s.at(i) != QChar(AttachmentCharacter))
            continue;
        const Ref<TextAttachment> attachment = m_storage->attributedString().attachmentAtIndex(i);
        TextAttachmentCell *cell = attachment ? attachment->attachmentCell() : nullptr;
        if (!cell)
            continue;
        // Frames are in container coordinates, and the frame's corner moves them into the view's.
        const QRectF rect = attachmentFrameForCharacter(i).translated(frame.topLeft());
        cell->layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(
            this, rect, view, textContainerForGlyphAtIndexEffectiveRange(i, nullptr), i);
        // Searches only the entries not yet taken, so a cell met twice gets two entries. With A,
        // B, C from before and now C, A in the text, the swaps end in C, A, B with next at 2,
        // leaving B to be told that it is gone.
        auto found = std::find_if(list.begin() + qsizetype(next), list.end(),
                                  [cell](const LaidCell &c) { return c.cell == cell; });
        if (found == list.end())
            list.insert(list.begin() + qsizetype(next), LaidCell{Ref<RefCounted>(attachment.get()), cell});
        else if (found != list.begin() + qsizetype(next))
            std::iter_swap(found, list.begin() + qsizetype(next));
        ++next;
    }
    m_laidCells = std::move(list);
    // Cells not met in the range are no longer displayed. Each is removed before it is told, with
    // a copy holding the attachment, and the member is checked again every time in case the call
    // changed it.
    while (m_laidCells.size() > next) {
        const LaidCell gone = m_laidCells[next];
        m_laidCells.erase(m_laidCells.begin() + qsizetype(next));
        gone.cell->layoutManagerWillStopDisplayingCell(this);
    }
}

void LayoutManager::notifyCellsOfLayoutInRectView(QRectF frame, QObject *view)
{
    notifyCellsOfLayoutInRectGlyphRangeView(frame, Range(0, numberOfGlyphs()), view);
}

void LayoutManager::notifyCellsOfRemoval()
{
    // Moved out first, so a cell that asks during the call finds an empty list.
    std::vector<LaidCell> list = std::move(m_laidCells);
    m_laidCells.clear();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        it->cell->layoutManagerWillStopDisplayingCell(this);
}

bool LayoutManager::wantsToNotifyCellsOfLayout() const
{
    // Remains true after the last attachment is deleted until the cells displayed before have been
    // told.
    return !m_laidCells.empty() || (m_storage && m_storage->containsAttachments());
}

std::vector<TextAttachmentCell *> LayoutManager::laidAttachmentCells() const
{
    std::vector<TextAttachmentCell *> cells;
    for (const LaidCell &c : m_laidCells)
        cells.push_back(c.cell);
    return cells;
}

} // namespace platform
