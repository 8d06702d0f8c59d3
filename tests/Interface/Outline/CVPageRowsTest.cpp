/*
 * Checks how an outline is cut into bands, one for each printed page, and where rows, text and
 * notes go at a cut. The first tests use cells with lines of 14 points, so the cuts can be worked
 * out by hand. Later ones use real text cells and look at their text containers, and the last
 * prints a PDF and reads the words back. Cells, texts and styles are set before open is called;
 * rows and bands are read after it.
 */
#include "RealOutline.h"

#include "Editing/CVLayoutManager.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVOutlineCell.h"
#include "Interface/Outline/CVPageRow.h"
#include "Platform/Text/TextContainer.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The printing view's stand-in: not drawing to the screen, pages 700.8 points high.
class PrintingView : public RecordingOutlineView {
public:
    using RecordingOutlineView::RecordingOutlineView;
    bool isDrawingToScreen() const override { return false; }
    // The tests expect full bands of 700, so the fraction is dropped when a band is sized.
    double maximumHeightForPage(int) const override { return 700.8; }
};

// Lines of 14 points: a break falls on a line boundary, or at the top when
// the cell cannot be cut. Remembers what it was asked.
class LinedCell : public FixedCell {
public:
    explicit LinedCell(double height = 14, bool cuttable = true) : FixedCell(height), cuttable(cuttable) {}
    LinedCell(const LinedCell &other) : FixedCell(other), cuttable(other.cuttable) {}
    // Has to give a LinedCell again, or the copy would lose the page break answers below.
    platform::Ref<platform::Cell> copy() const override { return platform::Ref<platform::Cell>::adopt(new LinedCell(*this)); }
    // Says where to cut a cell lying in frame when the page ends at y. Returning y means the whole
    // cell fits; returning the frame's top means none of it stays. For a frame from 682 to 738 and
    // y 700, 18 points are left, one line fits and the cut is at 696. An uncuttable cell answers
    // 682.
    double adjustPageBreakPositionInRectSkipTail(double y, QRectF frame, bool skipTail) override
    {
        asked.push_back({frame.height(), skipTail});
        const int lines = int(frame.height() / 14);
        if (!cuttable)
            return frame.bottom() <= y ? y : frame.top();
        // With skipTail even a cell that fits is cut, because its last line has to go on with what
        // follows.
        if (frame.bottom() <= y && !skipTail)
            return y;
        int fit = int(std::floor((y - frame.top()) / 14));
        // Holds back at least the last line: a frame from 662 to 690 has two lines, so with y 700
        // fit drops from 2 to 1 and the cut is at 676.
        if (skipTail)
            fit = std::min(fit, lines - 1);
        // fit is negative when y lies above the frame, or when a cell without a full line skips
        // its tail; the cut then stays at the top.
        return frame.top() + 14 * std::max(fit, 0);
    }
    bool cuttable;
    struct Ask {
        double height;
        bool skipTail;
    };
    // Static, so copies of a cell write to the same list. It outlives each test, which is why
    // Printed empties it.
    static inline std::vector<Ask> asked;
};

struct Printed : RealOutline {
    explicit Printed(const QString &layout, bool cuttable = true) : RealOutline(layout, new PrintingView(QRectF(0, 0, 400, 300)))
    {
        column->setDataCellPrototype(platform::make<LinedCell>(14, cuttable).get());
        LinedCell::asked.clear();
    }
    // A missing band gives -1, so a check fails on a number instead of following a null pointer.
    double band(int index) { return view.pageRowAtIndex(index) ? view.pageRowAtIndex(index)->height() : -1; }
};

} // namespace

TEST(PageRowsTest, RowsBreakOnLinesOrMoveWhole)
{
    struct Case {
        const char *name;
        bool cuttable;
        double firstBand;
    };
    // A: pre gap 1 + 680; B starts at 681, its data (4 lines) at 682 and would end at 738.
    const std::vector<Case> cases = {
        {"cut at the last line that fits", true, 696},
        {"uncuttable: the row and its pre gap move on", false, 681},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Printed f(QStringLiteral("Ah=680 Bh=56 C"), c.cuttable);
        f.open();
        EXPECT_EQ(f.band(0), c.firstBand);
        EXPECT_EQ(f.view.pageRowAtIndex(1)->yPosition(), c.firstBand);
        CVOutlineRow *b = f.row(QStringLiteral("Bh=56"));
        EXPECT_EQ(b->yPosition(), 681) << "rows keep their places; bands end on their lines";
        // Every band but the last is whole points; on from there 700 each.
        EXPECT_EQ(f.band(1), 700);
    }
}

TEST(PageRowsTest, BandsAreSevenHundredPointsAndEveryRowIsMeasuredWhenPrinting)
{
    QString layout;
    for (int i = 0; i < 120; ++i)
        layout += QStringLiteral("R%1h=28 ").arg(i);
    Printed f(layout);
    f.open();
    // Bands are built from row heights, so rows far below the visible area must be measured too by
    // the time open returns.
    for (CVOutlineRow *row = f.view.firstRow(); row; row = row->nextVisibleRow())
        EXPECT_TRUE(row->isDataAndNoteHeightValid());
    // Rows of 29 points: 24 fit (696); the 25th would keep no line on the page, so it moves on whole.
    EXPECT_EQ(f.band(0), 696);
    // A band that another one follows must be a multiple of 29. The last is compared with itself,
    // since an outline may end anywhere on its page.
    for (size_t i = 0; i < f.view.pageRows().size(); ++i) {
        EXPECT_LE(f.band(int(i)), 700);
        EXPECT_EQ(std::fmod(f.band(int(i)), 29.0), i + 1 < f.view.pageRows().size() ? 0.0 : std::fmod(f.band(int(i)), 29.0))
            << "each page ends between rows";
    }
    // 120 rows at 24 to a band make exactly five.
    EXPECT_EQ(f.view.pageRows().size(), 5u);
}

TEST(PageRowsTest, TheTallestCellSkipsItsTailOnlyBeforeANote)
{
    // A's 660 points and two pre gaps of 1 put B's data at 662, so both its lines would fit above
    // 700 and only the note does not.
    Printed f(QStringLiteral("Ah=660 Bh=28"));
    auto second = platform::make<CVTableColumn>(&f.view);
    second->setIdentifier(f.outline->columns().value(f.outline->columnCount() - 1));
    second->setDataCellPrototype(platform::make<LinedCell>(14).get());
    second->setWidth(100);
    f.view.insertColumnAtIndexLoadData(second.get(), 1, false);
    // The note cell refuses to be cut, so the note moves on whole and takes the topic's last line
    // with it.
    f.note->setDataCellPrototype(platform::make<LinedCell>(0, false).get());
    CVItem *b = f.rows.value(QStringLiteral("Bh=28"));
    b->setValueForColumn(platform::make<CVTextStorage>(QStringLiteral("note h=30")), f.outline->noteColumn());
    b->setNoteExpanded(true);
    f.view.setShouldDrawNotesInline(true);
    f.open();
    // B: data 662-690 (the topic is the tallest, 2 lines), its note 690-720 cannot be cut.
    bool tallestSkipped = false, otherSkipped = false;
    // Cells are told apart by height: 28 is B's topic, 14 a cell of the second column. Only the
    // tallest cell reaches down to the note, so only its last line has to move.
    for (const auto &ask : LinedCell::asked) {
        if (ask.height == 28 && ask.skipTail)
            tallestSkipped = true;
        if (ask.height == 14 && ask.skipTail)
            otherSkipped = true;
    }
    EXPECT_TRUE(tallestSkipped);
    EXPECT_FALSE(otherSkipped);
    EXPECT_EQ(f.band(0), 676) << "the topic's last line goes on with the note";
}

TEST(PageRowsTest, ForcedBreaksOnlyWhenPrinting)
{
    // The two views differ only in isDrawingToScreen and the page height, so these alone decide
    // whether the forced break counts.
    for (bool printing : {true, false}) {
        SCOPED_TRACE(printing);
        auto *view = printing ? new PrintingView(QRectF(0, 0, 400, 300)) : new RecordingOutlineView(QRectF(0, 0, 400, 300));
        RealOutline f(QStringLiteral("A B C"), view);
        f.rows.value(QStringLiteral("B"))->style()->setValueForAttribute(true, CVItemForcePageBreakStyleAttribute);
        f.open();
        if (printing) {
            EXPECT_EQ(f.view.pageRowAtIndex(0)->height(), f.row(QStringLiteral("B"))->yPosition());
            EXPECT_EQ(f.view.pageRowAtIndex(1)->yPosition(), f.row(QStringLiteral("B"))->yPosition());
        } else {
            EXPECT_EQ(f.view.pageRows().size(), 1u);
            EXPECT_EQ(f.view.pageRowAtIndex(0)->height(), 1e8);
        }
    }
}

// Real text cells: text cut by a band goes on at the next band's top; a
// forced break starts its row's band.
TEST(PageRowsTest, TextContinuesInTheNextBand)
{
    QString words;
    for (int i = 0; i < 400; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    Printed f(QStringLiteral("Ah=650 B Huge"));
    f.column->setDataCellPrototype(platform::make<CVOutlineCell>().get());
    // Replacing the text does not change the name: rows are still looked up by the name in the
    // layout.
    rowtree::setText(f.rows.value(QStringLiteral("Ah=650")), QStringLiteral("short"));
    // The 600 points below A leave B less than 100 of the first band, so its long text has to run
    // past the end.
    f.rows.value(QStringLiteral("Ah=650"))->style()->setValueForAttribute(600.0, CVPostItemSpaceStyleAttribute);
    rowtree::setText(f.rows.value(QStringLiteral("B")), words);
    f.rows.value(QStringLiteral("Huge"))->style()->setValueForAttribute(true, CVItemForcePageBreakStyleAttribute);
    f.open();
    CVOutlineRow *b = f.row(QStringLiteral("B"));
    auto *topic = dynamic_cast<CVOutlineCell *>(f.view.cellAtRowColumn(b, f.column.get()));
    ASSERT_TRUE(topic && topic->layoutManager());
    const auto &containers = topic->layoutManager()->textContainers();
    ASSERT_GE(containers.size(), 2u) << "the text goes on in the next band";
    const double top = b->yPositionForComponent(CVOutlineRow::CVOutlineRowDataComponentIndex);
    // The first container must end exactly at the cut: the data's top plus the container's height
    // is where the second band starts. A difference would leave a gap or push text over the page's
    // edge.
    EXPECT_EQ(top + containers[0]->containerSize().height(), f.view.pageRowAtIndex(1)->yPosition())
        << "the second container starts at the band's top";
    EXPECT_LE(f.view.pageRowAtIndex(0)->height(), 700);

    CVOutlineRow *huge = f.row(QStringLiteral("Huge"));
    // Looked up by position, because the number of bands B fills depends on the font.
    EXPECT_EQ(f.view.pageRowContainingYPosition(huge->yPosition())->yPosition(), huge->yPosition())
        << "the forced break puts the row first on its page";
}


// A single line of real text taller than a whole band: the row goes to the
// next band whole and the line stays in one container there, uncut and not
// continued. (Our layout manager sets a line too tall for any container at
// the top of its container instead of leaving the container empty, so the
// million-point container the empty-container rule would add is never needed.)
TEST(PageRowsTest, ALineTallerThanABandIsNeitherCutNorContinued)
{
    Printed f(QStringLiteral("A Giant C"));
    f.column->setDataCellPrototype(platform::make<CVOutlineCell>().get());
    // Wide enough for both letters to stay on one line at font size 700.
    f.column->setWidth(1000);
    rowtree::setText(f.rows.value(QStringLiteral("A")), QStringLiteral("short"));
    rowtree::setText(f.rows.value(QStringLiteral("Giant")), QStringLiteral("il")); // narrow glyphs: one line
    rowtree::setText(f.rows.value(QStringLiteral("C")), QStringLiteral("after"));
    f.setStyle(QStringLiteral("Giant"), VSFontSizeStyleAttribute, 700.0);
    f.open();
    CVOutlineRow *giant = f.row(QStringLiteral("Giant"));
    auto *topic = dynamic_cast<CVOutlineCell *>(f.view.cellAtRowColumn(giant, f.column.get()));
    ASSERT_TRUE(topic && topic->layoutManager());
    const auto &containers = topic->layoutManager()->textContainers();
    ASSERT_EQ(containers.size(), 1u) << "no container is added for the rest of the line";
    EXPECT_EQ(topic->layoutManager()->glyphRangeForTextContainer(containers.front().get()).length, 2u)
        << "the whole line sits in it";
    EXPECT_EQ(f.view.pageRowAtIndex(0)->height(), giant->yPosition()) << "the first band ends before the row";
    EXPECT_EQ(f.view.pageRowAtIndex(1)->yPosition(), giant->yPosition()) << "the row opens the next band";
    const double line = giant->heightFromComponentToComponent(1, 1);
    // The test only means something if the line really is taller than a band, and the font size
    // alone does not settle that.
    EXPECT_GT(line, 700);
    EXPECT_GE(f.row(QStringLiteral("C"))->yPosition(), giant->yPositionForComponent(1) + line)
        << "the row below is placed after the whole line";
}

// A long inline note of real text behind a note gap: the part cut by the
// band's end resumes exactly at the next band's top.
TEST(PageRowsTest, ANoteResumesAtTheNextBandsTop)
{
    QString words;
    for (int i = 0; i < 500; ++i)
        words += QStringLiteral("note%1 ").arg(i);
    Printed f(QStringLiteral("Ah=600 B C"));
    f.column->setDataCellPrototype(platform::make<CVOutlineCell>().get());
    f.note->setDataCellPrototype(platform::make<CVLiveTextFieldCell>().get());
    rowtree::setText(f.rows.value(QStringLiteral("B")), QStringLiteral("topic"));
    rowtree::setText(f.rows.value(QStringLiteral("C")), QStringLiteral("next"));
    CVItem *b = f.rows.value(QStringLiteral("B"));
    // The note's text, its expanded state and the view's setting are in place before open; the
    // assertion after it confirms that they lead to an inline note.
    b->setValueForColumn(platform::make<CVTextStorage>(words), f.outline->noteColumn());
    b->setNoteExpanded(true);
    // These 9 points return as the note's pre gap, and the cut is then measured from the note's
    // top below that gap.
    f.setStyle(QStringLiteral("B"), CVItemToNoteSpaceStyleAttribute, 9.0);
    f.view.setShouldDrawNotesInline(true);
    f.open();
    CVOutlineRow *row = f.row(QStringLiteral("B"));
    ASSERT_TRUE(row->shouldDrawInlineNote());
    auto *note = dynamic_cast<CVLiveTextFieldCell *>(row->noteCell());
    ASSERT_TRUE(note && note->layoutManager());
    const auto &containers = note->layoutManager()->textContainers();
    ASSERT_GE(containers.size(), 2u) << "the note goes on in the next band";
    const double top = row->yPositionForComponent(CVOutlineRow::CVOutlineRowNoteComponentIndex);
    EXPECT_EQ(top - row->yPositionForComponent(CVOutlineRow::CVOutlineRowNotePreGapComponentIndex), 9) << "the gap counts";
    EXPECT_EQ(top + containers[0]->containerSize().height(), f.view.pageRowAtIndex(1)->yPosition())
        << "the second container starts at the band's top";
    EXPECT_LE(f.view.pageRowAtIndex(0)->height(), 700);
    // A second container is not enough by itself: it could be empty and the rest of the note lost.
    EXPECT_GT(note->layoutManager()->glyphRangeForTextContainer(containers[1].get()).length, 0u)
        << "text resumes in it";
    EXPECT_GT(f.row(QStringLiteral("C"))->yPosition(), f.view.pageRowAtIndex(1)->yPosition());
}


// Printed band by band, each band one PDF page: every word is read once, in
// order, no line is split across pages, and the forced row opens its page.
TEST(PageRowsTest, PrintedBandByBandNoLineIsSplitAcrossPages)
{
    // An outside program reads the result back; without it the test fails instead of passing
    // unchecked.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        FAIL() << "pdftotext is not installed";
    QString words;
    // The words run from w000 to w599. No word of the other two rows starts with w, and the
    // reading loop below relies on that.
    for (int i = 0; i < 600; ++i)
        words += QStringLiteral("w%1 ").arg(i, 3, 10, QLatin1Char('0'));
    Printed f(QStringLiteral("A B Huge"));
    f.column->setDataCellPrototype(platform::make<CVOutlineCell>().get());
    rowtree::setText(f.rows.value(QStringLiteral("A")), QStringLiteral("First row"));
    rowtree::setText(f.rows.value(QStringLiteral("B")), words);
    rowtree::setText(f.rows.value(QStringLiteral("Huge")), QStringLiteral("Forced row"));
    f.rows.value(QStringLiteral("Huge"))->style()->setValueForAttribute(true, CVItemForcePageBreakStyleAttribute);
    f.open();
    ASSERT_GE(f.view.pageRows().size(), 3u);

    QTemporaryDir dir;
    // CORVEL_KEEP_PDF names a copy of the PDF to look at (pdftoppm).
    const QString kept = qEnvironmentVariable("CORVEL_KEEP_PDF");
    const QString pdf = kept.isEmpty() ? dir.filePath(QStringLiteral("bands.pdf")) : kept;
    {
        // The inner block destroys the painter and then the printer, so the PDF is finished before
        // pdftotext opens it.
        QPrinter writer(QPrinter::ScreenResolution);
        writer.setOutputFormat(QPrinter::PdfFormat);
        writer.setOutputFileName(pdf);
        writer.setPageSize(QPageSize(QSizeF(420, 760), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setFullPage(true);
        // At 72 dots per inch a unit is one point, so a band of up to 700 fits the 760 point page
        // unscaled.
        writer.setResolution(72);
        QPainter painter(&writer);
        for (size_t i = 0; i < f.view.pageRows().size(); ++i) {
            CVPageRow *band = f.view.pageRowAtIndex(int(i));
            // The printer already starts on a first page; a call there would put an empty one in
            // front.
            if (i > 0)
                writer.newPage();
            painter.save();
            // Moves the band's top to the top of the page while drawing stays in the view's
            // coordinates. The page has at least 60 points to spare, and the clip keeps lines of
            // the next band out of them.
            painter.translate(0, -band->yPosition());
            const QRectF rect(0, band->yPosition(), 410, band->height());
            painter.setClipRect(rect);
            f.view.drawRect(&painter, rect);
            painter.restore();
        }
    }
    QProcess run;
    run.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(run.waitForFinished(30000));
    // pdftotext ends each page with a form feed, so the split leaves an empty piece at the end:
    // three pages give four pieces, and the last page is index 2, the size minus 2.
    const QStringList pages = QString::fromUtf8(run.readAllStandardOutput()).split(u'\f');
    ASSERT_GE(pages.size(), 3);
    QStringList read;
    int forcedPage = -1;
    for (int p = 0; p < pages.size(); ++p) {
        const QStringList lines = pages[p].split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines)
            for (const QString &word : line.split(u' ', Qt::SkipEmptyParts))
                if (word.startsWith(u'w'))
                    read << word;
        if (pages[p].contains(QStringLiteral("Forced row"))) {
            forcedPage = p;
            EXPECT_TRUE(lines.value(0).trimmed().startsWith(QStringLiteral("Forced row"))) << lines.value(0).toStdString();
        }
    }
    const QStringList expected = words.split(u' ', Qt::SkipEmptyParts);
    qsizetype differs = 0;
    // Counts the words that agree from the start. A line lost, doubled or cut at a page's edge
    // stops the count early, and the message shows the words found there.
    while (differs < std::min(read.size(), expected.size()) && read[differs] == expected[differs])
        ++differs;
    EXPECT_EQ(differs, expected.size()) << "every word once, in order (no line cut in two); read " << read.size()
                                        << " words, first difference at " << differs << ": "
                                        << read.mid(differs, 3).join(u' ').toStdString();
    EXPECT_EQ(forcedPage, pages.size() - 2) << "the forced row opens the last page";
}
