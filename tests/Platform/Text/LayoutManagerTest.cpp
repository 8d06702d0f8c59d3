#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

using namespace platform;

namespace {

AttributeDictionary font(double size = 12)
{
    return AttributeDictionary{{FontFamilyAttributeName, QStringLiteral("DejaVu Sans")},
                               {FontSizeAttributeName, size}};
}

// The storage comes first so that it is released after the layout manager, which holds it by a
// bare pointer in setTextStorage(). The containers stay referenced here even after a test removes
// one from the layout manager.
struct Laid {
    Ref<TextStorage> storage;
    Ref<LayoutManager> layout;
    std::vector<Ref<TextContainer>> containers;
    TextContainer *c(size_t i = 0) const { return containers[i].get(); }
};

Laid layOut(const QString &text, std::vector<QSizeF> sizes, const AttributeDictionary &attributes = font())
{
    Laid l;
    l.storage = make<TextStorage>(text, attributes);
    l.layout = make<LayoutManager>();
    l.layout->setTextStorage(l.storage.get());
    // Containers are added in the order given, so c(i) is the i-th one the text flows into.
    for (QSizeF size : sizes) {
        l.containers.push_back(make<TextContainer>(size));
        l.layout->addTextContainer(l.containers.back());
    }
    return l;
}

// The expected height comes from the layout manager's own figure for the same font, so the tests
// compare whole multiples of it instead of fixed numbers.
double lineHeight12() { return LayoutManager::defaultLineHeightForFont(QFont(QStringLiteral("DejaVu Sans"), 12)); }

// Gives back whatever frame the test set, and records what it is told. The log is borrowed, not
// owned, so it has to outlive the cell; without one the cell stays silent but still notes its last
// rectangle.
class Cell : public TextAttachmentCell {
public:
    QRectF frame;
    std::vector<QString> *log = nullptr;
    QString name;
    QRectF lastRect;
    QRectF cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(TextContainer *, QRectF, QPointF,
                                                                                   qsizetype) override
    {
        return frame;
    }
    void layoutManagerDidLayoutCellInRectOfViewTextContainerCharacterIndex(LayoutManager *, QRectF rect, QObject *,
                                                                           TextContainer *, qsizetype index) override
    {
        lastRect = rect;
        if (log)
            log->push_back(QStringLiteral("laid %1 at %2").arg(name, QString::number(index)));
    }
    void layoutManagerWillStopDisplayingCell(LayoutManager *) override
    {
        if (log)
            log->push_back(QStringLiteral("stop %1").arg(name));
    }
};

class CellAttachment : public TextAttachment {
public:
    // The log defaults to null, so tests that look just at geometry need pass only a frame.
    explicit CellAttachment(QRectF frame, QString name = {}, std::vector<QString> *log = nullptr)
    {
        cell.frame = frame;
        cell.name = name;
        cell.log = log;
    }
    Cell cell;
    // The cast lets the const accessor hand out the embedded cell, which lives exactly as long as
    // this attachment.
    TextAttachmentCell *attachmentCell() const override { return const_cast<Cell *>(&cell); }
};

// An attachment is an attribute on one placeholder character, so it takes up a single index in the
// text and can be inserted or deleted like a letter.
AttributedString attachmentString(const Ref<TextAttachment> &attachment)
{
    return AttributedString(QString(QChar(AttachmentCharacter)),
                            font().withValue(AttachmentAttributeName, attachmentAttributeValue(attachment)));
}

} // namespace

TEST(LayoutManagerTest, LinesAreLaidOutInPointsWithTheFontsLineHeight)
{
    Laid l = layOut(QStringLiteral("Hello"), {QSizeF(300, 1e7)});
    const QRectF line = l.layout->lineFragmentRectForGlyphAtIndexEffectiveRange(0, nullptr);
    EXPECT_DOUBLE_EQ(line.height(), lineHeight12());
    // DejaVu Sans at 12 points is about 14 points high (ascent + descent), in points, not pixels.
    EXPECT_NEAR(lineHeight12(), 14, 1);
    const QRectF used = l.layout->usedRectForTextContainer(l.c());
    EXPECT_DOUBLE_EQ(used.height(), lineHeight12());
    // That is 10 + 36 = 46, give or take 12, so a width between 34 and 58 passes.
    EXPECT_NEAR(used.width(), 10 + 12 * 5 * 0.6, 12 * 5 * 0.2); // padding plus five glyphs of about 0.6 em
}

TEST(LayoutManagerTest, TextOverflowsFromAThreeLineContainerIntoTheNext)
{
    const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi "
                                         "omicron pi rho sigma tau upsilon phi chi psi omega");
    // The spare point keeps rounding from pushing out the third line, while a fourth still has no
    // room.
    Laid l = layOut(words, {QSizeF(120, 3 * lineHeight12() + 1), QSizeF(120, 1e7)});
    const Range first = l.layout->glyphRangeForTextContainer(l.c(0));
    const Range second = l.layout->glyphRangeForTextContainer(l.c(1));
    EXPECT_EQ(first.location, 0);
    EXPECT_GT(first.length, 0);
    // The second container must start exactly where the first stops: no glyph lost or laid out
    // twice.
    EXPECT_EQ(second.location, first.end());
    // The text is plain ASCII words with a glyph per character, so the last glyph's end can be
    // compared with the string's length.
    EXPECT_EQ(second.end(), words.size());
    EXPECT_DOUBLE_EQ(l.layout->usedRectForTextContainer(l.c(0)).height(), 3 * lineHeight12());
    EXPECT_EQ(l.layout->textContainerForGlyphAtIndexEffectiveRange(second.location, nullptr), l.c(1));
    // Line positions count from the top of their own container, so y starts again at 0 here.
    EXPECT_DOUBLE_EQ(l.layout->lineFragmentRectForGlyphAtIndexEffectiveRange(second.location, nullptr).y(), 0);

    // Without the second container the rest has no place.
    l.layout->removeTextContainerAtIndex(1);
    EXPECT_EQ(l.layout->textContainerForGlyphAtIndexEffectiveRange(second.location, nullptr), nullptr);
    // The first character left over is the one that used to open the second container; glyph and
    // character indexes agree for this text.
    EXPECT_EQ(l.layout->firstUnlaidCharacterIndex(), second.location);
}

TEST(LayoutManagerTest, ALineTallerThanABandGetsItsOwnContainer)
{
    Laid l = layOut(QStringLiteral("small\nBIG\nsmall"), {QSizeF(300, 30), QSizeF(300, 30), QSizeF(300, 30)});
    // "small" and its line feed take indexes 0 to 5, so this covers "BIG" and its line feed. At 48
    // points the line is far higher than the 30-point containers.
    l.storage->addAttributeValueRange(FontSizeAttributeName, 48.0, Range(6, 4));
    EXPECT_EQ(l.layout->textContainerForGlyphAtIndexEffectiveRange(0, nullptr), l.c(0));
    // The tall line does not fit under the first one, so it moves on. It fits no container at all,
    // yet is placed at the top of an empty one; otherwise the text after it would never get a
    // place.
    EXPECT_EQ(l.layout->textContainerForGlyphAtIndexEffectiveRange(6, nullptr), l.c(1));
    const QRectF big = l.layout->lineFragmentRectForGlyphAtIndexEffectiveRange(6, nullptr);
    EXPECT_DOUBLE_EQ(big.y(), 0);
    EXPECT_GT(big.height(), 30);
    EXPECT_EQ(l.layout->textContainerForGlyphAtIndexEffectiveRange(10, nullptr), l.c(2));
}

TEST(LayoutManagerTest, TwoLayoutManagersOnOneStorageStayIndependentAndFollowEdits)
{
    Laid narrow = layOut(QStringLiteral("one two three four five six"), {QSizeF(60, 1e7)});
    auto wide = make<LayoutManager>();
    // Both layout managers watch the same storage, but each has its own container and therefore
    // its own line breaks.
    wide->setTextStorage(narrow.storage.get());
    auto wideContainer = make<TextContainer>(QSizeF(1000, 1e7));
    wide->addTextContainer(wideContainer);
    EXPECT_GT(narrow.layout->numberOfLines(), 2);
    EXPECT_EQ(wide->numberOfLines(), 1);

    // Three characters become seven, with the line feed at index 3. The wide layout thus gets a
    // second line starting at 4, and the narrow one a first line of four characters, line feed
    // included.
    narrow.storage->replaceCharactersInRangeWithString(Range(0, 3), QStringLiteral("ONE\nONE"));
    EXPECT_EQ(wide->numberOfLines(), 2);
    EXPECT_EQ(wide->characterRangeOfLineAtIndex(1).location, 4);
    EXPECT_EQ(narrow.layout->characterRangeOfLineAtIndex(0), Range(0, 4));
    EXPECT_EQ(narrow.layout->numberOfGlyphs(), narrow.storage->length());
    const double wideUsed = wide->usedRectForTextContainer(wideContainer.get()).width();
    // The wide line is still broader than the narrow container, which shows that neither layout
    // took over the other's width.
    EXPECT_GT(wideUsed, 60);
    EXPECT_LE(narrow.layout->usedRectForTextContainer(narrow.c()).width(), 60);
}

TEST(LayoutManagerTest, EditsRelayOnlyTheTouchedParagraphsAndMoveTheRest)
{
    Laid l = layOut(QStringLiteral("first\nsecond\nthird"), {QSizeF(300, 1e7)});
    // "first" and "second" with their line feeds take 6 + 7 characters, so "third" starts at 13.
    // The five characters inserted next move it to 18 and one line down.
    const QRectF third = l.layout->lineFragmentRectForGlyphAtIndexEffectiveRange(13, nullptr);
    l.storage->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("zero\n"));
    const QRectF moved = l.layout->lineFragmentRectForGlyphAtIndexEffectiveRange(18, nullptr);
    EXPECT_DOUBLE_EQ(moved.y(), third.y() + lineHeight12());
    l.storage->deleteCharactersInRange(Range(4, 1)); // joins "zero" and "first"
    EXPECT_EQ(l.layout->numberOfLines(), 3);
    // "zerofirst" has nine characters, and the line feed that ends the line makes ten.
    EXPECT_EQ(l.layout->characterRangeOfLineAtIndex(0), Range(0, 10));
    l.storage->deleteCharactersInRange(Range(0, l.storage->length()));
    EXPECT_EQ(l.layout->numberOfLines(), 0);
    // Empty text has no lines, but the extra fragment still has the height of one, which gives a
    // caret somewhere to stand.
    EXPECT_DOUBLE_EQ(l.layout->extraLineFragmentRect().height(), lineHeight12());
}

TEST(LayoutManagerTest, PointToCharacterToPointRoundTripsWithTheFraction)
{
    Laid l = layOut(QStringLiteral("Round trip text"), {QSizeF(300, 1e7)});
    for (qsizetype i = 0; i < 15; ++i) {
        const QRectF box = l.layout->boundingRectForGlyphRangeInTextContainer(Range(i, 1), l.c());
        // One point lies in each half of the glyph. The glyph index must be the same for both: it
        // names the glyph that was hit, not the nearest gap between two.
        for (double f : {0.25, 0.75}) {
            // No valid fraction is negative, so a call that left this untouched would show up.
            double fraction = -1;
            const QPointF point(box.left() + f * box.width(), box.center().y());
            const qsizetype glyph =
                l.layout->glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(point, l.c(), &fraction);
            EXPECT_EQ(glyph, i);
            EXPECT_NEAR(fraction, f, 1e-6);
            const QRectF back = l.layout->boundingRectForGlyphRangeInTextContainer(Range(glyph, 1), l.c());
            EXPECT_NEAR(back.left() + fraction * back.width(), point.x(), 1e-6);
        }
    }
    double fraction = 0;
    // This lookup works with insertion points, so a point far to the right gives 15, the place
    // after the last of the characters 0 to 14.
    EXPECT_EQ(l.layout->characterIndexForPointInTextContainerFractionOfDistanceBetweenInsertionPoints(QPointF(1000, 5),
                                                                                                     l.c(), &fraction),
              15);
}

TEST(LayoutManagerTest, CaretAndSelectionRectsAcrossWrapsTabsRightToLeftAndAttachments)
{
    // Wrapped line: the caret at the start of the second line is at its left, one line down.
    Laid wrapped = layOut(QStringLiteral("aaaa bbbb cccc"), {QSizeF(60, 1e7)});
    const Range line1 = wrapped.layout->characterRangeOfLineAtIndex(1);
    // Without a wrap there is no second line, and the checks below would compare the first line
    // with itself.
    ASSERT_GT(line1.location, 0);
    const QRectF caret = wrapped.layout->insertionPointRectForCharacterIndexInTextContainer(line1.location, wrapped.c());
    EXPECT_DOUBLE_EQ(caret.y(), lineHeight12());
    // 5 is the padding at the container's left edge, half of the 10 points that a line loses to
    // padding.
    EXPECT_NEAR(caret.x(), 5, 0.01);
    // A selection across the wrap: one rectangle per line, the first reaching the fragment's end.
    const auto rects = wrapped.layout->rectArrayForGlyphRangeWithinSelectedGlyphRangeInTextContainer(
        Range(2, line1.location), Range(2, line1.location), wrapped.c());
    // The range starts at 2 and is as long as the first line, so it ends two characters into the
    // second. If that line starts at 5, the range covers 2 to 6. The size is asserted because both
    // entries are read next.
    ASSERT_EQ(rects.size(), 2);
    EXPECT_DOUBLE_EQ(rects[0].right(), 60);
    EXPECT_DOUBLE_EQ(rects[1].y(), lineHeight12());

    // Tab: a left tab stop at 100 puts the next glyph at padding + 100.
    ParagraphStyle style;
    style.setTabStops({TextTab(LeftTabStopType, 100)});
    Laid tab = layOut(QStringLiteral("a\tb"), {QSizeF(300, 1e7)},
                      font().withValue(ParagraphStyleAttributeName, QVariant::fromValue(style)));
    // Index 2 is the caret before "b": 5 points of padding plus the stop at 100. The tab's own
    // box, checked next, stretches up to the same place.
    EXPECT_NEAR(tab.layout->insertionPointRectForCharacterIndexInTextContainer(2, tab.c()).x(), 105, 0.01);
    const QRectF tabBox = tab.layout->boundingRectForGlyphRangeInTextContainer(Range(1, 1), tab.c());
    EXPECT_NEAR(tabBox.right(), 105, 0.01);

    // Right-to-left: the first character is at the right, the caret after the last at the left.
    Laid rtl = layOut(QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd"), {QSizeF(300, 1e7)});
    const QRectF firstGlyph = rtl.layout->boundingRectForGlyphRangeInTextContainer(Range(0, 1), rtl.c());
    const QRectF lastGlyph = rtl.layout->boundingRectForGlyphRangeInTextContainer(Range(3, 1), rtl.c());
    EXPECT_GT(firstGlyph.left(), lastGlyph.left());
    // With no alignment set, right-to-left text starts at the right edge: 300 minus 5 points of
    // padding.
    EXPECT_NEAR(firstGlyph.right(), 295, 0.01);
    EXPECT_NEAR(rtl.layout->insertionPointRectForCharacterIndexInTextContainer(4, rtl.c()).x(), lastGlyph.left(), 0.01);
    double fraction = 0;
    // The point is a quarter of the glyph's width in from its right edge. The fraction runs in
    // reading direction, so it is 0.25 here; counted from the left it would be 0.75.
    const QPointF nearRightEdge(firstGlyph.right() - firstGlyph.width() / 4, 5);
    EXPECT_EQ(rtl.layout->glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(nearRightEdge, rtl.c(), &fraction), 0);
    EXPECT_NEAR(fraction, 0.25, 1e-6);

    // Attachment: the caret after it is its width further on.
    auto attachment = make<CellAttachment>(QRectF(0, -4, 20, 30));
    Laid att = layOut(QStringLiteral("ab"), {QSizeF(300, 1e7)});
    // The text is now "a", the attachment, "b", so carets 1 and 2 stand on either side of the
    // attachment and glyph 2 is "b".
    att.storage->insertAttributedStringAtIndex(attachmentString(attachment), 1);
    const double before = att.layout->insertionPointRectForCharacterIndexInTextContainer(1, att.c()).x();
    const double after = att.layout->insertionPointRectForCharacterIndexInTextContainer(2, att.c()).x();
    EXPECT_NEAR(after - before, 20, 0.2);
    // After the last glyph: at the right edge of the last glyph.
    const QRectF end = att.layout->insertionPointRectForCharacterIndexInTextContainer(3, att.c());
    EXPECT_NEAR(end.x(), att.layout->boundingRectForGlyphRangeInTextContainer(Range(2, 1), att.c()).right(), 0.01);
}

TEST(LayoutManagerTest, AnAttachmentIsReservedAndPlacedRelativeToTheBaseline)
{
    auto attachment = make<CellAttachment>(QRectF(0, -4, 20, 30));
    Laid l = layOut(QStringLiteral("x"), {QSizeF(300, 1e7)});
    l.storage->insertAttributedStringAtIndex(attachmentString(attachment), 1);
    const QSizeF size = l.layout->attachmentSizeForGlyphAtIndex(1);
    EXPECT_EQ(size, QSizeF(20, 30));
    // An ordinary glyph answers with (-1, -1), which cannot be mistaken for a cell of zero size.
    EXPECT_EQ(l.layout->attachmentSizeForGlyphAtIndex(0), QSizeF(-1, -1));
    const QRectF line = l.layout->lineFragmentRectForGlyphAtIndexEffectiveRange(1, nullptr);
    const QPointF glyph = l.layout->locationForGlyphAtIndex(1);
    const QPointF text = l.layout->locationForGlyphAtIndex(0);
    // The cell's bottom hangs 4 points below the text's baseline; its top is 26 above.
    EXPECT_DOUBLE_EQ(glyph.y() - text.y(), 4);
    // The frame starts at -4 and is 30 high, so 30 - 4 = 26 points lie above the baseline, and
    // that sets how far down the line the baseline sits.
    EXPECT_DOUBLE_EQ(text.y(), 26); // the cell is the tallest thing above the baseline
    EXPECT_GE(line.height(), 30);
    const QRectF box = l.layout->boundingRectForGlyphRangeInTextContainer(Range(1, 1), l.c());
    EXPECT_NEAR(box.width(), 20, 0.2);
    EXPECT_NEAR(glyph.x(), box.x(), 0.01);
}

TEST(LayoutManagerTest, CellsAreToldWhenLaidOutAndWhenTheyStopBeingShown)
{
    // Declared before the attachments, so it is destroyed after them and the cells' pointer to it
    // stays good.
    std::vector<QString> log;
    auto a = make<CellAttachment>(QRectF(0, 0, 10, 10), QStringLiteral("a"), &log);
    auto b = make<CellAttachment>(QRectF(0, 0, 10, 10), QStringLiteral("b"), &log);
    Laid l = layOut(QStringLiteral("x"), {QSizeF(300, 1e7)});
    // A second layout manager on the same storage shows that each one keeps its own record of the
    // cells it has announced.
    auto other = make<LayoutManager>();
    other->setTextStorage(l.storage.get());
    other->addTextContainer(make<TextContainer>(QSizeF(100, 1e7)));
    EXPECT_FALSE(l.layout->wantsToNotifyCellsOfLayout());
    l.storage->appendAttributedString(attachmentString(a));
    l.storage->appendAttributedString(attachmentString(b));
    EXPECT_TRUE(l.layout->wantsToNotifyCellsOfLayout());
    // The rectangle's origin, (100, 50), is the container's place in the view, and is added to the
    // cells' positions.
    l.layout->notifyCellsOfLayoutInRectView(QRectF(100, 50, 300, 100), nullptr);
    EXPECT_EQ(log, (std::vector<QString>{"laid a at 1", "laid b at 2"}));
    // The glyph's location is the cell's bottom, so its height of 10 is taken off to get the top.
    EXPECT_EQ(a->cell.lastRect.topLeft(), QPointF(100, 50) + QPointF(l.layout->boundingRectForGlyphRangeInTextContainer(Range(1, 1), l.c()).x(), 
              l.layout->locationForGlyphAtIndex(1).y() - 10));
    log.clear();
    l.storage->deleteCharactersInRange(Range(1, 1));
    l.layout->notifyCellsOfLayoutInRectView(QRectF(), nullptr);
    // Deleting "a" sends nothing by itself. The next round first reports the cells still laid out,
    // with "b" now at 1, and then the one that has gone.
    EXPECT_EQ(log, (std::vector<QString>{"laid b at 1", "stop a"}));
    EXPECT_EQ(l.layout->laidAttachmentCells(), std::vector<TextAttachmentCell *>{&b->cell});
    log.clear();
    other->notifyCellsOfLayoutInRectView(QRectF(), nullptr);
    other = Ref<LayoutManager>();
    // This layout manager first notifies after "a" was deleted, so it never mentions it. Dropping
    // the last reference destroys it, and that also tells its remaining cell to stop.
    EXPECT_EQ(log, (std::vector<QString>{"laid b at 1", "stop b"}));
}

TEST(LayoutManagerTest, TemporaryAttributesFollowEdits)
{
    Laid l = layOut(QStringLiteral("abcdef"), {QSizeF(300, 1e7)});
    l.layout->addTemporaryAttributeValueForCharacterRange(SpellingStateAttributeName, 1, Range(2, 2));
    // One character becomes three, so the mark on "cd" at 2 moves to 4 and keeps its length of 2.
    l.storage->replaceCharactersInRangeWithString(Range(0, 1), QStringLiteral("XYZ"));
    Range effective;
    EXPECT_EQ(l.layout->temporaryAttributesAtCharacterIndexEffectiveRange(4, &effective).value(SpellingStateAttributeName), 1);
    EXPECT_EQ(effective, Range(4, 2));
    // The replacement text takes on no temporary attribute.
    EXPECT_TRUE(l.layout->temporaryAttributesAtCharacterIndexEffectiveRange(0, nullptr).isEmpty());
}
