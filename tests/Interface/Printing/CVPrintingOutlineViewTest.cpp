/*
 * Lays out and draws an outline for paper and checks the page geometry, the headers and footers,
 * the filtering of rows and the attachments. The usual path is to adjust the document, build a
 * print info and an adornment, and hand both to the fixture's print helper, which configures a
 * printing view from the window's controller and asks for its page range, and so makes the pages.
 * Tests then read page rectangles and margins, or draw pages into a white image or a PDF. Document
 * changes belong before that helper runs, because the page rectangles are kept until the document
 * ends.
 */
#include "Interface/OutlineWindowFixture.h"
#include "Interface/Outline/ReferenceImage.h"

#include "Attachments/AttachmentKindFixtures.h"
#include "Attachments/CVAttachmentsSetUp.h"
#include "Attachments/CVImageTextAttachment.h"
#include "Attachments/CVMovieStillAttachmentCell.h"
#include "Attachments/CVMovieTextAttachment.h"
#include "Attachments/CVProxyAttachmentCell.h"
#include "Interface/CVFilterDataSource.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Interface/Printing/CVPageAdornmentRenderer.h"
#include "Interface/Printing/CVPrintingOutlineView.h"
#include "Model/CVPageAdornment.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Model/CVTextStorage.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

using outlinewindow::OutlineWindowFixture;
using platform::PrintInfo;
using A = CVPageAdornment;

namespace {

// Adds paper, adornment and view helpers to the window fixture. The margins are members that the
// paper helper reads when called, so a test that wants others assigns them first.
class PrintingViewTest : public OutlineWindowFixture {
protected:
    // Letter paper, 36-point margins, the outline's own columns printing.
    PrintInfo paper(QSizeF size = QSizeF(612, 792)) const
    {
        PrintInfo info;
        info.setPaperSize(size);
        info.setLeftMargin(left);
        info.setRightMargin(right);
        info.setTopMargin(top);
        info.setBottomMargin(bottom);
        // Behavior 0 prints the page headers and the column titles; tests pass 1 to turn either
        // off.
        ext::setPageHeaderPrintBehavior(info, 0);
        ext::setColumnHeaderPrintBehavior(info, 0);
        return info;
    }
    // Builds a view the way a print job needs it. Columns, document properties and inline notes
    // are all set before the page range is asked for, since that call lays out the pages and later
    // settings would miss them.
    std::unique_ptr<CVPrintingOutlineView> print(const PrintInfo &info, const CVPageAdornment &adornment)
    {
        auto view = std::make_unique<CVPrintingOutlineView>(QRectF(), controller->outlineView(), info, adornment);
        QList<CVColumn *> columns = document->outline()->columns();
        // Notes are drawn inline under their rows, so the note column must not take up width of
        // its own.
        columns.removeAll(document->outline()->noteColumn());
        controller->configureViewWithColumns(view.get(), columns);
        controller->configureViewWithDocumentProperties(view.get());
        view->setShouldDrawNotesInline(true);
        int location = 0, length = 0;
        EXPECT_TRUE(view->knowsPageRange(&location, &length));
        // Page numbers start at 1, while the page rectangles are indexed from 0.
        EXPECT_EQ(location, 1);
        return view;
    }
    CVPageAdornment adornment() const { return CVPageAdornment(document->outline()); }
    // Changes the document's own columns, so it has to run before a view is configured from them.
    void setWidths(double outlineWidth, double other)
    {
        for (CVColumn *column : document->outline()->columns())
            column->setWidth(float(column->isOutlineColumn() ? outlineWidth : other));
    }
    void addRows(int count)
    {
        for (int i = 0; i < count; ++i)
            addRow(document->outline()->rootItem(), QStringLiteral("Row %1").arg(i + 1));
    }
    float left = 36, right = 36, top = 36, bottom = 36;
};

} // namespace

TEST_F(PrintingViewTest, ScaledToFitTheColumnsMakeOneStripAndPagesStackDown)
{
    setWidths(598, 200); // 1 + 599 + 201 + 201 = 1002 with the separators
    addRows(150);
    PrintInfo info = paper();
    ext::setScaleDocumentToFitPageWidth(info, true);
    auto view = print(info, adornment());
    ASSERT_GT(view->totalColumnWidth(), 0);
    // The paper leaves 612 - 36 - 36 = 540 points between its margins; a total width of 1002 gives
    // a scale of about 0.539.
    EXPECT_NEAR(view->effectiveScale(), 540.0 / view->totalColumnWidth(), 1e-9);
    ASSERT_EQ(view->widthRanges().size(), 1u);
    ASSERT_GT(view->pageCount(), 1);
    // The index is zero-based, so this compares each page from the second on with the one before.
    // Exact equality means that no sliver of a row is lost or printed twice between pages.
    for (int page = 1; page < view->pageCount(); ++page)
        EXPECT_EQ(view->pageRects()[size_t(page)].top(), view->pageRects()[size_t(page - 1)].bottom());
    // The last band ends at the bottom of the layout.
    EXPECT_EQ(view->pageRects().back().bottom(), view->bounds().bottom());
}

TEST_F(PrintingViewTest, WideColumnsPrintAcrossTheStripsFirstThenDown)
{
    // At full size these columns need roughly 1000 points against the 540 available, so they must
    // be split into strips.
    setWidths(400, 300);
    addRows(60);
    PrintInfo info = paper();
    ext::setScaleDocumentToFitPageWidth(info, false); // left alone, a wide outline is fitted instead
    auto view = print(info, adornment());
    EXPECT_EQ(view->effectiveScale(), 1);
    const size_t strips = view->widthRanges().size();
    ASSERT_GT(strips, 1u);
    // The checks below index the first page of the second band, which exists only if there are two
    // full bands.
    ASSERT_GE(view->pageRects().size(), 2 * strips);
    // Every band has a page for each strip, so the page count is a multiple of the strip count.
    EXPECT_EQ(view->pageCount() % int(strips), 0);
    const auto &rects = view->pageRects();
    EXPECT_EQ(rects[0].top(), rects[1].top()) << "page 2 is the first band's second strip";
    // Strips follow each other, sharing at most the one-point grid line.
    EXPECT_GE(rects[1].left(), rects[0].right() - 1);
    EXPECT_LE(rects[1].left(), rects[0].right());
    EXPECT_EQ(rects[strips].left(), rects[0].left()) << "the next band starts at the left again";
    EXPECT_EQ(rects[strips].top(), rects[0].bottom());
    for (const QRectF &rect : rects)
        EXPECT_LE(rect.width(), 540);

    // Pages stay until the document ends, then are made again.
    int location = 0, length = 0;
    // A real copy is needed: rects refers to the view's own list, which ending the document
    // empties.
    const std::vector<QRectF> before = rects;
    view->knowsPageRange(&location, &length);
    EXPECT_EQ(view->pageRects(), before);
    view->endDocument();
    EXPECT_EQ(view->pageCount(), 0);
    view->knowsPageRange(&location, &length);
    EXPECT_EQ(length, int(before.size()));
}

// The preview lays pages out only as they are asked for, in any order of
// pages and slices; what it then shows must be the printed pages: the same
// breaks and the same drawing as one layout of every row at once.
TEST_F(PrintingViewTest, PagesLaidOutAsAskedForAreThePagesOfOneWholeLayout)
{
    // Nesting eight deep, notes, and rows that wrap over several lines.
    CVOutline *o = document->outline();
    // Each row becomes the parent of the next until a multiple of nine resets to the root: row 9
    // lies eight levels below row 1, and row 10 is at the top again.
    CVItem *parent = o->rootItem();
    for (int i = 1; i <= 320; ++i) {
        QString text = QStringLiteral("Row %1").arg(i);
        // Every seventh row gets one to three copies of the long text: 7 % 3 is 1, so row 7 gets
        // two, row 14 three and row 21 one. Uneven row heights make the page breaks fall at
        // irregular places.
        if (i % 7 == 0)
            text += QStringLiteral(" that goes on long enough to wrap over lines of the narrow outline column").repeated(1 + i % 3);
        CVItem *row = addRow(parent, text);
        if (i % 5 == 0)
            row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("A note of row %1, wrapping onto a second line or more.").arg(i)).get()),
                                   o->noteColumn());
        parent = i % 9 == 0 ? o->rootItem() : row;
    }
    CVPageAdornment adorned = adornment();
    adorned.createdValueOfTypeAtLocationPageIdentifier(A::HeadersIdentifier, A::LeftHeaderFooterName, A::MasterPagePageIdentifier)
        ->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Holiday"));
    struct Case {
        const char *name;
        bool acrossStrips;
        int pageStep; // pages asked for in turn; 0: tiny slices of time instead
    };
    for (const Case &c : {Case{"one page at a time", false, 1}, Case{"pages far apart", false, 7},
                          Case{"slices while idle", false, 0}, Case{"strips, one page at a time", true, 1},
                          Case{"strips, slices", true, 0}}) {
        SCOPED_TRACE(c.name);
        setWidths(c.acrossStrips ? 400 : 200, c.acrossStrips ? 300 : 60);
        PrintInfo info = paper();
        ext::setScaleDocumentToFitPageWidth(info, false);
        // Mode 1 forces all rows and notes open, so the nested rows and wrapped notes really take
        // part in the layout.
        ext::setItemExpansion(info, 1);
        ext::setNoteExpansion(info, 1);
        auto whole = print(info, adorned);
        ASSERT_GT(whole->pageCount(), 6);
        // Makes sure that the widths chosen for this case do give one strip or several, as its
        // name says.
        ASSERT_EQ(whole->widthRanges().size() > 1, c.acrossStrips);

        // Repeats the steps of the print helper, which cannot be used here because it asks for the
        // page range before lazy pagination could be switched on.
        auto lazy = std::make_unique<CVPrintingOutlineView>(QRectF(), controller->outlineView(), info, adorned);
        QList<CVColumn *> columns = o->columns();
        columns.removeAll(o->noteColumn());
        controller->configureViewWithColumns(lazy.get(), columns);
        controller->configureViewWithDocumentProperties(lazy.get());
        lazy->setShouldDrawNotesInline(true);
        lazy->setPaginatesLazily(true);
        int location = 0, length = 0;
        lazy->knowsPageRange(&location, &length);
        // Without this the comparison could pass trivially, with a view that had laid out
        // everything at the start.
        ASSERT_FALSE(lazy->isPaginationComplete()) << "every row was laid out for the first page";
        int asked = 1;
        for (int step = 0; !lazy->isPaginationComplete(); ++step) {
            // A bound on the steps turns a pagination that makes no progress into a failure
            // instead of an endless loop.
            ASSERT_LT(step, 100000);
            // With a step of 7 the pages asked for are 8, 15, 22 and so on. Step 0 asks for page 0
            // with a time budget of a nanosecond, so progress comes in the smallest slices the
            // view allows.
            if (c.pageStep)
                lazy->paginateThroughPage(asked += c.pageStep);
            else
                lazy->paginateThroughPage(0, 1e-9);
            // Pages so far are final: each is the whole layout's page.
            const auto &so = lazy->pageRects();
            // Guards the indexing below: a surplus page would otherwise read past the end of the
            // whole layout's list.
            ASSERT_LE(so.size(), whole->pageRects().size());
            for (size_t i = 0; i < so.size(); ++i)
                ASSERT_EQ(so[i], whole->pageRects()[i]) << "page " << i + 1 << " after step " << step;
        }
        ASSERT_EQ(lazy->pageRects(), whole->pageRects());
        // One pixel stands for one point of Letter paper, and the white fill gives both views the
        // same background, so equal pages give equal images.
        const auto drawn = [](CVPrintingOutlineView *view, int page) {
            QImage image(612, 792, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            view->drawPage(&painter, page);
            return image;
        };
        // Rectangles can agree while rows inside them are shifted or styled differently, so the
        // drawings are compared pixel by pixel too.
        for (int page = 1; page <= whole->pageCount(); ++page)
            EXPECT_TRUE(drawn(lazy.get(), page) == drawn(whole.get(), page)) << "page " << page << " looks otherwise";
    }
}

TEST_F(PrintingViewTest, HeadersPushTheContentDownByTheirScaledHeightAndMargins)
{
    CVPageAdornment withHeader = adornment();
    withHeader.createdValueOfTypeAtLocationPageIdentifier(A::HeadersIdentifier, A::LeftHeaderFooterName, A::MasterPagePageIdentifier)
        ->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Holiday plans"));
    PrintInfo info = paper();
    // A scale other than 1 shows which distances shrink with the content and which stay in paper
    // points.
    info.setScalingFactor(0.5);
    auto view = print(info, withHeader);
    const double header = view->unscaledHeaderHeight(1);
    ASSERT_GT(header, 0);
    // The paper's top margin keeps its 36 points, while the header and the 36 points that go with
    // it are halved. A header 20 points high would give 36 + 0.5 * 56 = 64.
    EXPECT_DOUBLE_EQ(view->contentFrameOffsetForPage(1), 36 + 0.5 * (header + 36));
    // No footer: the page's bottom is the paper's margin.
    EXPECT_EQ(view->unscaledFooterHeight(1), 0);
    // Offset, titles and bottom margin are taken off in paper points, and the rest is divided by
    // the scale to get layout points: 600 points left on paper hold 1200 points of rows.
    EXPECT_DOUBLE_EQ(view->maximumHeightForPage(1),
                     (792 - view->contentFrameOffsetForPage(1) - view->columnTitlesHeight() - 36) / 0.5);
    EXPECT_DOUBLE_EQ(view->columnTitlesHeight(), view->printHeaderView()->headerHeight() * 0.5);

    // Page headers off: the print info's top margin, whatever the adorned hold.
    ext::setPageHeaderPrintBehavior(info, 1);
    ext::setColumnHeaderPrintBehavior(info, 1);
    // A second view is made because the changed print info has to be laid out anew.
    auto plain = print(info, withHeader);
    EXPECT_EQ(plain->contentFrameOffsetForPage(1), 36);
    EXPECT_EQ(plain->columnTitlesHeight(), 0);
}

TEST_F(PrintingViewTest, SlotsArePlacedBetweenThePagesMarginsAndMirroredOnEvenPages)
{
    // Unequal side margins are needed here, since mirroring equal ones would change nothing.
    left = 72;
    CVPageAdornment adorned = adornment();
    adorned.setShouldMirrorMargins(true);
    for (const QString *location : {&A::LeftHeaderFooterName, &A::CenterHeaderFooterName, &A::RightHeaderFooterName})
        adorned.createdValueOfTypeAtLocationPageIdentifier(A::FootersIdentifier, *location, A::MasterPagePageIdentifier)
            ->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Foot"));
    auto view = print(paper(), adorned);
    EXPECT_EQ(view->leftMarginForPage(1), 72);
    EXPECT_EQ(view->rightMarginForPage(1), 36);
    EXPECT_EQ(view->leftMarginForPage(2), 36);
    EXPECT_EQ(view->rightMarginForPage(2), 72);
    view->setCurrentPage(2);
    // The print location takes no page argument and depends on the current page, so page 2 has to
    // be set first.
    EXPECT_EQ(view->locationOfPrintRect(QRectF()).x(), 36);

    view->unscaledFooterHeight(1);
    for (const auto &renderer : view->footerRenderers()) {
        // The values are the left margin, the right margin, the paper width and the scale, as the
        // expected positions below use them. They are passed in directly, so the placement does
        // not depend on the view.
        const CVPageAdornmentRenderer::PageInfo page{72, 36, 612, 1};
        // With a null painter the call still returns the rectangle the text would take. A centered
        // text 24 points wide starts at 72 + (504 - 24) / 2 = 312.
        const QRectF drawn = renderer->drawAtYOffsetPageInfoAlignmentInView(nullptr, 700, page, 1, nullptr);
        ASSERT_GT(drawn.width(), 0);
        if (renderer->location() == A::LeftHeaderFooterName)
            EXPECT_EQ(drawn.left(), 72);
        else if (renderer->location() == A::CenterHeaderFooterName)
            EXPECT_DOUBLE_EQ(drawn.left(), 72 + (612 - 72 - 36 - drawn.width()) * 0.5);
        else
            EXPECT_DOUBLE_EQ(drawn.right(), 612 - 36);
        EXPECT_EQ(drawn.top(), 700) << "at scale 1 a footer stands on its offset";
        // At half scale a footer 20 points high is drawn 10 high from 710, so its bottom stays at
        // 720, where the full-size one ends.
        const CVPageAdornmentRenderer::PageInfo half{72, 36, 612, 0.5};
        const QRectF smaller = renderer->drawAtYOffsetPageInfoAlignmentInView(nullptr, 700, half, 1, nullptr);
        EXPECT_DOUBLE_EQ(smaller.top(), 700 + drawn.height() * 0.5) << "half as tall, half its height lower";
    }
}

TEST_F(PrintingViewTest, HiddenHandlesFlatRowsAndFilteredRowsFollowThePrintInfo)
{
    // State 2 matches mask 4 (1 << 2), so this first row and its children are filtered out. It has
    // to be set before the view is made and laid out.
    document->outline()->rootItem()->firstChild()->setStateInColumn(2, document->outline()->statusColumn());
    PrintInfo info = paper();
    ext::setHideHandles(info, true);
    ext::setFlattenRowIndentation(info, true);
    ext::setStatusFilterMask(info, 4);
    auto view = print(info, adornment());
    ASSERT_NE(view->filterDataSource(), nullptr);
    EXPECT_EQ(view->filterDataSource()->statusFilterMask(), 4u);
    // With the first top-level row gone, the next one becomes the view's first row and also its
    // last visible one.
    CVOutlineRow *relax = view->firstRow();
    ASSERT_NE(relax, nullptr);
    EXPECT_EQ(relax->nextVisibleRow(), nullptr) << "the checked Plan went with its rows";
    EXPECT_EQ(view->handleDrawingModeForRow(relax), 1);
    EXPECT_EQ(view->childIndentationForRow(relax), 0);
}

TEST_F(PrintingViewTest, APrintedPageLooksAsItDid)
{
    CVPageAdornment adorned = adornment();
    adorned.createdValueOfTypeAtLocationPageIdentifier(A::HeadersIdentifier, A::CenterHeaderFooterName, A::MasterPagePageIdentifier)
        ->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Holiday"));
    adorned.createdValueOfTypeAtLocationPageIdentifier(A::FootersIdentifier, A::RightHeaderFooterName, A::MasterPagePageIdentifier)
        ->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Draft"));
    // The three columns need 1 + 201 + 61 + 61 = 324 points and fit between the margins of the
    // 400-point paper, which leave 328, so a single strip is enough.
    setWidths(200, 60);
    auto view = print(paper(QSizeF(400, 300)), adorned);
    ASSERT_EQ(view->pageCount(), 1);
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->drawPage(&painter, 1);
    painter.end();
    // An empty string means that the image matches the stored reference; otherwise the text shows
    // up in the failure message.
    EXPECT_EQ(compareWithReference(image, QStringLiteral("../../Printing/references/printed-page")).toStdString(), "");
}

TEST_F(PrintingViewTest, AnOutlineWithNothingToPrintStillHasAPageForItsHeaders)
{
    PrintInfo info = paper();
    // The mask has the bits of all four checkbox states, so no row of the fixture's outline is
    // left.
    ext::setStatusFilterMask(info, 1 | 2 | 4 | 8);
    // Column titles are turned off because their ink would spoil the check for an empty area
    // between header and footer.
    ext::setColumnHeaderPrintBehavior(info, 1);
    CVPageAdornment adorned = adornment();
    adorned.createdValueOfTypeAtLocationPageIdentifier(A::HeadersIdentifier, A::LeftHeaderFooterName, A::MasterPagePageIdentifier)
        ->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Holiday"));
    adorned.createdValueOfTypeAtLocationPageIdentifier(A::FootersIdentifier, A::RightHeaderFooterName, A::MasterPagePageIdentifier)
        ->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Draft"));
    auto view = print(info, adorned);
    EXPECT_EQ(view->firstRow(), nullptr);
    ASSERT_EQ(view->pageCount(), 1);
    QImage image(612, 792, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->drawPage(&painter, 1);
    // Taken between the two calls, as a deep copy, so that later painting into the image cannot
    // change it.
    const QImage once = image.copy();
    view->drawPage(&painter, 2); // out of range: nothing
    painter.end();
    EXPECT_EQ(image, once) << "a page out of range draws nothing";
    // Counts the pixels darker than gray 160, so that faint edges of smoothed text do not count.
    // The loops include the last row and column because QRect's bottom and right lie inside the
    // rectangle.
    const auto inked = [&](const QRect &area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += qGray(image.pixel(x, y)) < 160;
        return count;
    };
    // Rounded up here, and down for the footer, so that a partly covered pixel row falls to the
    // header or footer. The check between them starts one row below this and ends at footerTop -
    // 2.
    const int headerBottom = int(std::ceil(36 + view->unscaledHeaderHeight(1)));
    const int footerTop = int(792 - 36 - view->unscaledFooterHeight(1));
    EXPECT_GT(inked(QRect(36, 36, 200, headerBottom - 36)), 0) << "the header, at the left margin";
    EXPECT_GT(inked(QRect(612 - 36 - 200, footerTop, 200, 792 - 36 - footerTop)), 0) << "the footer, at the right margin";
    EXPECT_EQ(inked(QRect(0, headerBottom + 1, 612, footerTop - headerBottom - 2)), 0) << "no rows between them";
    EXPECT_EQ(inked(QRect(0, 0, 612, 35)), 0) << "nothing above the header margin";
}

TEST_F(PrintingViewTest, MoviesInRowsAndPageHeadersPrintAsStills)
{
    // Must come before the attachments are created, since the casts below rely on movie and
    // picture files getting their own attachment classes.
    CVAttachmentsSetUp::install();
    const auto movie = [&](const QString &name) {
        auto wrapper = platform::FileWrapper::createRegularFileWithContents(fixtures::quickTimeMovie(120, 60));
        wrapper->setPreferredFilename(name);
        return CVTextAttachment::createWithFileWrapperDocument(wrapper, document.get());
    };
    platform::Ref<CVTextAttachment> inRow = movie(QStringLiteral("Row.mov"));
    platform::Ref<CVTextAttachment> inHeader = movie(QStringLiteral("Header.mov"));
    ASSERT_TRUE(dynamic_cast<CVMovieTextAttachment *>(inRow.get()));
    // Appends the attachment with the attributes of the first character, so the text must not be
    // empty; that is why "Clip " and "Reel " are put in first.
    const auto withAttachment = [](CVTextStorage *text, CVTextAttachment *attachment) {
        text->replaceCharactersInRangeWithAttributedString(
            {text->length(), 0}, CVTextAttachment::attributedStringWithAttachmentAttributes(
                                     platform::Ref<platform::TextAttachment>(attachment), text->attributesAtIndex(0)));
    };
    {
        // Keeps this setup edit off the document's undo stack; registration resumes when the block
        // ends.
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        auto text = platform::make<CVTextStorage>(QStringLiteral("Clip "));
        withAttachment(text.get(), inRow.get());
        plan->setValueForColumn(CVObjectValue(text.get()), document->outline()->outlineColumn());
    }
    CVPageAdornment adorned = adornment();
    CVTextStorage *header = adorned.createdValueOfTypeAtLocationPageIdentifier(A::HeadersIdentifier, A::LeftHeaderFooterName,
                                                                               A::MasterPagePageIdentifier);
    header->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Reel "));
    withAttachment(header, inHeader.get());

    auto view = print(paper(), adorned);
    QImage image(612, 792, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->drawPage(&painter, 1);
    painter.end();
    // The cells are looked at only after the page has been drawn, once for a movie in a row and
    // once for one in the page header, as the two are drawn by different paths.
    for (CVTextAttachment *attachment : {inRow.get(), inHeader.get()}) {
        SCOPED_TRACE(attachment->name().toStdString());
        auto *proxy = dynamic_cast<CVProxyAttachmentCell *>(attachment->attachmentCell());
        ASSERT_TRUE(proxy);
        EXPECT_TRUE(proxy->anyAttachmentCellOfClass<CVMovieStillAttachmentCell>()) << "paper shows a still";
    }
    // The window's own view keeps the movie's own cell.
    EXPECT_EQ(view->attachmentCellClassForAttachment(inRow.get()), QStringLiteral("CVMovieStillAttachmentCell"));
    // An empty class name means no replacement, so printing must not change how the window shows
    // the same attachment.
    EXPECT_EQ(controller->outlineView()->attachmentCellClassForAttachment(inRow.get()), QString());
}

TEST_F(PrintingViewTest, PDFPicturesPrintAtThePrintersResolution)
{
    CVAttachmentsSetUp::install();
    // The picture is 60 by 30 points; the 2:1 shape is what identifies it in the list of images
    // further down.
    auto wrapper = platform::FileWrapper::createRegularFileWithContents(fixtures::pdf(60, 30));
    wrapper->setPreferredFilename(QStringLiteral("Plan.pdf"));
    platform::Ref<CVTextAttachment> picture = CVTextAttachment::createWithFileWrapperDocument(wrapper, document.get());
    ASSERT_TRUE(dynamic_cast<CVImageTextAttachment *>(picture.get()));
    picture->setIsExpanded(true); // shown whether or not the document shows tags
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        auto text = platform::make<CVTextStorage>(QStringLiteral("Plan "));
        text->replaceCharactersInRangeWithAttributedString(
            {text->length(), 0}, CVTextAttachment::attributedStringWithAttachmentAttributes(
                                     platform::Ref<platform::TextAttachment>(picture.get()), text->attributesAtIndex(0)));
        plan->setValueForColumn(CVObjectValue(text.get()), document->outline()->outlineColumn());
    }
    auto view = print(paper(), adornment());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    {
        // The block ends the writer's life before the file is read, so that the PDF is completely
        // written by then.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
        // The writer adds no margins because the view already places its content inside the print
        // info's margins.
        writer.setPageMargins(QMarginsF());
        writer.setResolution(300);
        ASSERT_TRUE(view->printToDevice(&writer));
    }
    // The picture reaches the paper as pixels made for the writer's 300 dpi, whatever the view's scale.
    QProcess list;
    // Needs the pdfimages tool from Poppler on the path; if it cannot be started, the wait returns
    // false and the test fails.
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    ASSERT_TRUE(list.waitForFinished(30000));
    bool found = false;
    for (const QString &line : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n')) {
        const QStringList fields = line.simplified().split(u' ');
        // Splits one line of the listing into columns: type at 2, width and height at 3 and 4,
        // horizontal ppi at 12. The dashed line has too few fields, and the heading and soft masks
        // are not of type "image".
        if (fields.size() < 14 || fields.at(2) != QLatin1String("image"))
            continue;
        const int width = fields.at(3).toInt(), height = fields.at(4).toInt();
        const int ppi = fields.at(12).toInt();
        // At full size 60 by 30 points at 300 dpi make 250 by 125 pixels. Testing the ratio and
        // the ppi instead of the size keeps this valid at other view scales, and the tolerances
        // absorb rounding to whole pixels.
        if (height > 0 && std::abs(width - 2 * height) <= 2 && std::abs(ppi - 300) <= 3)
            found = true;
    }
    EXPECT_TRUE(found) << "no 2:1 picture at 300 ppi in the printed PDF";
}
