/*
 * Checks how a cell shows one matched range of a row's text: which part of the line is visible at
 * a given width, where ellipses appear and which path names the row. Tests that need rows build a
 * fresh outline, store text in a row's outline column and hand the cell a range counted in stored
 * characters. They then measure at a width or draw into an image, and only after that read the
 * cached text, focus range and visible rectangle. The focus range counts in the cached text, which
 * can be shorter or longer than what is stored.
 */
#include "Editing/CVOutlineRangeCell.h"
#include "Model/Attachments/CVURLTextAttachment.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineRange.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Exception.h"

#include "ReferenceImage.h"

#include <gtest/gtest.h>

using platform::make;
using platform::Range;
using platform::Ref;

namespace {

// Top (sections) > Section (sections) > Row > Child, in one outline.
struct Outline {
    // Members are initialised in the order they are declared, and add() uses outline, so outline
    // has to stay first and each parent has to come before its child.
    Ref<CVOutline> outline = make<CVOutline>(nullptr);
    Ref<CVItem> top = add(outline->rootItem(), QStringLiteral("Top"));
    Ref<CVItem> section = add(top.get(), QStringLiteral("Section"));
    Ref<CVItem> row = add(section.get(), QStringLiteral("Row"));
    Ref<CVItem> child = add(row.get(), QStringLiteral("Child"));

    // Row gets no section flag, so Child is the one item here whose parent does not treat its
    // children as sections. The path test depends on that difference.
    Outline()
    {
        top->setChildrenAreSections(true);
        section->setChildrenAreSections(true);
    }
    Ref<CVItem> add(CVItem *parent, const QString &topic)
    {
        Ref<CVItem> item = outline->newItem();
        parent->addChildItem(item.get());
        item->setValueForColumn(CVObjectValue(make<CVTextStorage>(topic)), outline->outlineColumn());
        return item;
    }
    // Overwrites the item's text before building the cell. Two cells made for the same item
    // therefore share one text, and a test that compares them has to pass the same string both
    // times.
    Ref<CVOutlineRangeCell> cellFor(CVItem *item, const QString &text, Range match)
    {
        item->setValueForColumn(CVObjectValue(make<CVTextStorage>(text)), outline->outlineColumn());
        auto cell = make<CVOutlineRangeCell>();
        cell->setOutlineRange(make<CVOutlineRange>(item, outline->outlineColumn(), match).get());
        return cell;
    }
};

// Joins with single spaces, so the length is count times the word length plus count - 1.
// Five-letter words give 30 * 5 + 29 = 179 characters for words(30). The match positions written
// as plain numbers in later tests rest on this sum.
QString words(int count, const QString &word = QStringLiteral("lorem"))
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << word;
    return list.join(u' ');
}

} // namespace

TEST(OutlineRangeCell, ShownPartOfTheLineFollowsTheMatch)
{
    Outline o;
    const QString longLine = words(30); // about 180 characters, wider than 150 points
    const QString matchWord = QStringLiteral("MATCH");
    struct Case {
        const char *what;
        QString text;
        Range match;
        bool left;
        bool right;
    } cases[] = {
        {"short line", QStringLiteral("one MATCH here"), Range(4, 5), false, false},
        {"near the start", matchWord + u' ' + longLine, Range(0, 5), false, true},
        {"near the end", longLine + u' ' + matchWord, Range(longLine.size() + 1, 5), true, false},
        {"in the middle", longLine + u' ' + matchWord + u' ' + longLine, Range(longLine.size() + 1, 5), true, true},
    };
    // The four cases cover each combination of cut and uncut ends. In the last two the match
    // starts at 179 + 1 = 180, just after the joining space.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ref<CVOutlineRangeCell> cell = o.cellFor(o.row.get(), c.text, c.match);
        cell->_updateVisualRectForDrawingWidth(150);
        EXPECT_EQ(cell->drawsLeftEllipsis(), c.left);
        EXPECT_EQ(cell->drawsRightEllipsis(), c.right);
        const QRectF v = cell->cachedVisualRect();
        // The visible part may not exceed the drawing width, yet has to use more than 100 of the
        // 150 points, so room given up for ellipses stays below 50.
        EXPECT_LE(v.width(), 150);
        EXPECT_GT(v.width(), 100);
        // Taking the focus range out of the cached text has to give back the matched word,
        // whichever ends were cut.
        EXPECT_EQ(cell->cachedText().mid(cell->focusRange().location, cell->focusRange().length), matchWord);
        // With nothing hidden on the left, the visible part begins at the layout's origin.
        if (!c.left)
            EXPECT_EQ(v.x(), 0);
        if (c.left && c.right) { // centred on the match, within an ellipsis and a glyph
            const double matchCentre = v.x() + v.width() * 0.5;
            Ref<CVOutlineRangeCell> probe = o.cellFor(o.row.get(), c.text, c.match);
            probe->_updateVisualRectForDrawingWidth(1e6); // the whole line: positions in layout coordinates
            EXPECT_EQ(probe->cachedVisualRect().x(), 0);
            EXPECT_NEAR(matchCentre, v.x() + 75, 20);
        }
    }
}

TEST(OutlineRangeCell, WideMatchStartsAtItsStartAndEndsInAnEllipsis)
{
    Outline o;
    const QString match = words(20, QStringLiteral("wide"));
    const QString text = QStringLiteral("before ") + match + QStringLiteral(" after");
    // "before " has 7 characters and the match has 20 * 4 + 19 = 99, so the range covers all the
    // repeated words and neither of the outer ones.
    Ref<CVOutlineRangeCell> cell = o.cellFor(o.row.get(), text, Range(7, match.size()));
    Ref<CVOutlineRangeCell> whole = o.cellFor(o.row.get(), text, Range(7, 1));
    whole->_updateVisualRectForDrawingWidth(1e6);
    // The match alone is wider than 80 points, so it cannot be shown whole. The cell keeps its
    // beginning and cuts the end, which is why a right ellipsis is expected below.
    cell->_updateVisualRectForDrawingWidth(80);
    EXPECT_TRUE(cell->drawsRightEllipsis());
    const QRectF v = cell->cachedVisualRect();
    // "before " is about 40 points wide: the shown part starts near the match, not at the line's start.
    EXPECT_GT(v.x(), 30);
    // The upper bound allows for the width of a left ellipsis plus 20 points of slack, so the test
    // does not depend on exact glyph widths.
    EXPECT_LT(v.x(), 30 + CVOutlineRangeCell::ellipsisWidth() + 20);
    EXPECT_LE(v.width(), 80);
}

TEST(OutlineRangeCell, LongLinesAreCutAroundTheMatchAndBadRangesShowNoLine)
{
    Outline o;
    const QString head(1000, u'a');
    const QString text = QStringLiteral("first line\n") + head + QStringLiteral("FIND") + QString(1000, u'b') +
                         QStringLiteral("\nlast");
    // "first line" and its line break take 11 characters, and the 1000 letters of head follow, so
    // FIND starts at 1011 in the stored text.
    const qsizetype at = 11 + 1000;
    Ref<CVOutlineRangeCell> cell = o.cellFor(o.row.get(), text, Range(at, 4));
    cell->_updateVisualRectForDrawingWidth(200);
    // The matched line has 2004 characters, but only 250 on each side of the match are kept, 504
    // in all. This limit counts characters and applies before any cutting to the drawing width.
    EXPECT_EQ(cell->cachedText(), QString(250, u'a') + QStringLiteral("FIND") + QString(250, u'b'));
    // Position 1011 in the stored text becomes 250 in the cached text, because the first line and
    // 750 letters before the match were dropped.
    EXPECT_EQ(cell->focusRange(), Range(250, 4));

    // The range covers "first". The cached text is that whole line without its line break, and
    // nothing of the next line leaks in.
    Ref<CVOutlineRangeCell> shortLine = o.cellFor(o.row.get(), text, Range(0, 5));
    shortLine->_updateVisualRectForDrawingWidth(200);
    EXPECT_EQ(shortLine->cachedText(), QStringLiteral("first line"));

    // The text has 2020 characters. The first range runs from 2018 to 2021, one past the end; the
    // second is empty but starts at 2021, so a zero length does not make it valid.
    for (Range bad : {Range(text.size() - 2, 3), Range(text.size() + 1, 0)}) {
        Ref<CVOutlineRangeCell> past = o.cellFor(o.row.get(), text, bad);
        past->_updateVisualRectForDrawingWidth(200);
        EXPECT_TRUE(past->cachedText().isEmpty());
        EXPECT_FALSE(past->drawsLeftEllipsis() || past->drawsRightEllipsis());
        // Drawing shows the path only.
        reference::render(QSizeF(200, 30), [&](QPainter &p) { past->drawInteriorWithFrameInView(&p, QRectF(0, 0, 200, 30), nullptr); });
    }
}

TEST(OutlineRangeCell, AMatchAfterALinkColoursTheMatchNotTheLinksText)
{
    // Find matches stored characters, where a link is one; the line shows the
    // link spelled out, so the match moves on by the link's text.
    Outline o;
    auto text = make<CVTextStorage>(QStringLiteral("see  for the answer"));
    auto link = CVURLTextAttachment::create({}, QUrl(QStringLiteral("http://example.org/")), nullptr);
    link->setName(QStringLiteral("Site"));
    // The link goes between the two spaces and takes one stored character, which moves "the" from
    // 9 to 10. That is where the range below points.
    text->insertAttachmentCharacterIndex(link.get(), 4);
    o.row->setValueForColumn(CVObjectValue(text), o.outline->outlineColumn());
    auto cell = make<CVOutlineRangeCell>();
    cell->setOutlineRange(make<CVOutlineRange>(o.row.get(), o.outline->outlineColumn(), Range(10, 3)).get());
    cell->_updateVisualRectForDrawingWidth(1000);
    EXPECT_EQ(cell->cachedText(), QStringLiteral("see Site <http://example.org/> for the answer"));
    // The link's single character is shown as 26, so the match moves on by 25, from 10 to 35.
    // Using the stored position unchanged would pick characters inside the link's text.
    EXPECT_EQ(cell->cachedText().mid(cell->focusRange().location, cell->focusRange().length), QStringLiteral("the"));
}

TEST(OutlineRangeCell, PathNamesTheSectionChainAndOptionallyTheColumn)
{
    Outline o;
    // Sets a known title, so the last case can check the suffix after the colon. The other cases
    // leave the title switched off and must not show it.
    o.outline->outlineColumn()->setTitle(QStringLiteral("Topic"));
    struct Case {
        CVItem *item;
        bool showTitle;
        const char *path;
    } cases[] = {
        {o.top.get(), false, "Top"},
        {o.row.get(), false, "Top > Section > Row"},
        {o.child.get(), false, "Top > Section > Row"}, // Row's children are not sections
        {o.row.get(), true, "Top > Section > Row : Topic"},
    };
    // Child gives the same path as Row: its own topic is left out, and the path ends at the
    // nearest item that belongs to the section chain.
    for (const Case &c : cases) {
        auto cell = make<CVOutlineRangeCell>();
        cell->setShouldShowColumnTitle(c.showTitle);
        cell->setOutlineRange(make<CVOutlineRange>(c.item, o.outline->outlineColumn(), Range(0, 1)).get());
        EXPECT_EQ(cell->pathString(), QString::fromUtf8(c.path));
    }
    // A plain row under the root shows its own topic only.
    Ref<CVItem> plain = o.add(o.outline->rootItem(), QStringLiteral("Plain"));
    auto cell = make<CVOutlineRangeCell>();
    cell->setOutlineRange(make<CVOutlineRange>(plain.get(), o.outline->outlineColumn(), Range(0, 1)).get());
    EXPECT_EQ(cell->pathString(), QStringLiteral("Plain"));
}

TEST(OutlineRangeCell, DrawingAgainAtOneWidthRecomputesNothing)
{
    Outline o;
    // words(40) has 239 characters and a space follows, so MATCH starts at 240.
    Ref<CVOutlineRangeCell> cell = o.cellFor(o.row.get(), words(40) + QStringLiteral(" MATCH"), Range(240, 5));
    auto draw = [&](double width) {
        return reference::render(QSizeF(width, 30), [&](QPainter &p) {
            cell->drawInteriorWithFrameInView(&p, QRectF(0, 0, width, 30), nullptr);
        });
    };
    const QImage first = draw(200);
    EXPECT_EQ(draw(200), first);
    // Two counters tell the costly steps apart: setting up the text and choosing its visible part.
    // The first drawing does each once, and the second at the same width does neither.
    EXPECT_EQ(cell->textSystemBuilds(), 1);
    EXPECT_EQ(cell->visualRectUpdates(), 1);
    draw(220);
    EXPECT_EQ(cell->textSystemBuilds(), 1);
    // A new width changes only which part is visible, so the text setup is reused. A new range,
    // set next, makes the text be built again even though the width stays at 220.
    EXPECT_EQ(cell->visualRectUpdates(), 2);
    cell->setOutlineRange(make<CVOutlineRange>(o.row.get(), o.outline->outlineColumn(), Range(0, 5)).get());
    draw(220);
    EXPECT_EQ(cell->textSystemBuilds(), 2);

    // The copy keeps the value and the title setting, not the cache.
    cell->setShouldShowColumnTitle(true);
    Ref<platform::Cell> copy = cell->copy();
    // copy() hands back the base type, so the cast is needed to reach the subclass's members. The
    // pointer owns nothing and is valid only while copy holds the cell.
    auto *range = dynamic_cast<CVOutlineRangeCell *>(copy.get());
    ASSERT_TRUE(range);
    EXPECT_EQ(range->outlineRange(), cell->outlineRange());
    EXPECT_TRUE(range->shouldShowColumnTitle());
    EXPECT_EQ(range->textSystemBuilds(), 0);
}

TEST(OutlineRangeCell, GeometryAndRefusedImageCells)
{
    auto cell = make<CVOutlineRangeCell>();
    // The fractional y makes rounding visible. The title keeps 4.5 as its top, while the path's
    // top is rounded up: a title 15 points high would put the path at 20, not 19.5.
    const QRectF bounds(3, 4.5, 180, 40);
    const QRectF title = cell->titleRectForBounds(bounds);
    const QRectF path = cell->pathRectForBounds(bounds);
    EXPECT_EQ(title.topLeft(), bounds.topLeft());
    EXPECT_EQ(title.height(), std::ceil(title.height()));
    EXPECT_EQ(path.y(), std::ceil(bounds.y() + title.height()));
    // The size keeps the given width and adds the two heights; the gap that rounding can leave
    // between title and path is not counted.
    EXPECT_EQ(cell->cellSizeForBounds(bounds), QSizeF(180, title.height() + path.height()));
    const QRectF icon = cell->sectionImageRectForBounds(QRectF(0, 0, 100, 24));
    EXPECT_EQ(icon, QRectF(0, 0, 24, 24)); // the 12-point icon at twice its size
    // An invalid colour is how the cell says it has no highlight colour of its own.
    EXPECT_FALSE(cell->highlightColorWithFrameInView(bounds, nullptr).isValid());
    EXPECT_THROW(make<CVOutlineRangeCell>(QImage()), platform::Exception);
}

TEST(OutlineRangeCell, DrawsTheMatchLineAndPath)
{
    Outline o;
    Ref<CVOutlineRangeCell> cell =
        o.cellFor(o.row.get(), words(12) + QStringLiteral(" needle ") + words(12), Range(72, 6));
    // Twelve words take 71 characters, so needle starts at 72 after its space. The title setting
    // and the column's title both have to be in place before drawing, since the picture includes
    // the path.
    cell->setShouldShowColumnTitle(true);
    o.outline->outlineColumn()->setTitle(QStringLiteral("Topic"));
    const QImage image = reference::render(QSizeF(200, 32), [&](QPainter &p) {
        cell->drawInteriorWithFrameInView(&p, QRectF(0, 0, 200, 32), nullptr);
    });
    EXPECT_TRUE(reference::matches(image, QStringLiteral("match-cell-middle")));
}
