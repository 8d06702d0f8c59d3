/*
 * Renders outline views into off-screen images and checks the result, mostly against stored
 * reference images and otherwise by sampling pixels, comparing two renders or asking the view
 * which rows fall in a rectangle. Drawn holds the outline, its view and its data source, and fixes
 * palette, focus, row height and column width so that renders are repeatable. Model styles and
 * view options go in first, open() then attaches the source and lays out the cells, and selections
 * or extra columns follow before render().
 */
#include "Model/CVColumn.h"
#include "RealOutline.h"
#include "ReferenceImage.h"
#include "Extensions/Views/ViewExtensions.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A fixed-height cell that paints its text, so rows can be told apart in images.
class PaintingCell : public FixedCell {
public:
    using FixedCell::FixedCell;
    platform::Ref<platform::Cell> copy() const override
    {
        // Copying as PaintingCell keeps the text drawing; a copy made by the base class would not
        // be certain to have this override.
        return platform::Ref<platform::Cell>::adopt(new PaintingCell(*this));
    }
    void drawWithFrameInViewRowColumn(QPainter *painter, QRectF frame, QWidget *, CVOutlineRowCellHost *,
                                      CVTableColumn *) override
    {
        // The size is in pixels, not points, so it does not change with the resolution of the
        // paint device. If this family is not installed, Qt substitutes another one and the
        // rendered text can differ from the references.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        painter->save();
        painter->setFont(font);
        painter->setPen(Qt::black);
        painter->drawText(frame, Qt::AlignLeft | Qt::AlignVCenter, representedValue().stringValue());
        painter->restore();
    }
};

// Answers only the items no other given item contains, as the document does.
class TopItemsSource : public TestOutlineDataSource {
public:
    using TestOutlineDataSource::TestOutlineDataSource;
    // An item is dropped when one of its ancestors is also in the list. The path loop stops before
    // the last entry, which is the item itself, or each item would count as its own ancestor.
    // Given B and B1, the path of B1 holds B ahead of its end, so only B is returned. An item
    // without a path is kept.
    ItemList outlineViewTopItemsFromArray(CVOutlineView *view, const ItemList &items) override
    {
        ItemList top;
        for (Item *item : items) {
            bool inner = false;
            const auto path = outlineViewPathToItem(view, item);
            if (path)
                for (qsizetype i = 0; i + 1 < path->size(); ++i)
                    inner = inner || items.contains(path->at(i));
            if (!inner)
                top.append(item);
        }
        return top;
    }
};

// The printing view draws the paper look.
class PrintingView : public RecordingOutlineView {
public:
    using RecordingOutlineView::RecordingOutlineView;
    // Answers false even though render() paints into a QImage, so the print look can be compared
    // as an image too.
    bool isDrawingToScreen() const override { return false; }
};

// A fixed colour keeps selection pixels independent of the desktop theme.
const QColor Highlight(56, 117, 215);

struct Drawn {
    explicit Drawn(const QString &layout, RecordingOutlineView *view = nullptr) : f(layout, view)
    {
        f.column->setDataCellPrototype(platform::make<PaintingCell>(16).get());
        f.column->setWidth(160);
        QPalette palette = f.view.palette();
        palette.setColor(QPalette::Highlight, Highlight);
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::Base, Qt::white);
        f.view.setPalette(palette);
        // 1 forces the focused look without real keyboard focus; the unfocused fixture sets 0
        // afterwards.
        f.view._setForcedFirstResponder(1);
        for (CVItem *item : std::as_const(f.rows))
            item->setIsExpanded(true);
    }
    // Kept apart from the constructor so that a fixture can change styles and view options before
    // the first layout.
    void open()
    {
        f.view.setDataSource(&source);
        f.view.layoutCells();
    }
    CVTableColumn *addColumn(double width)
    {
        auto model = platform::make<CVColumn>(CVRichTextColumnType, f.outline.get(), QString());
        f.outline->addColumn(model.get());
        auto column = platform::make<CVTableColumn>(&f.view);
        column->setIdentifier(model.get());
        column->setDataCellPrototype(platform::make<PaintingCell>(16).get());
        column->setWidth(float(width));
        // The current column count serves as the index, so the new column goes to the end.
        f.view.insertColumnAtIndexLoadData(column.get(), int(f.view.tableColumns().size()), true);
        f.view.layoutCells();
        f.view.repositionColumns();
        // This reference keeps the returned raw pointer valid for as long as the Drawn lives.
        extra.push_back(column);
        return column.get();
    }
    CVOutlineRow *row(const QString &name) { return f.row(name); }
    QImage render(QSize size = QSize(240, 120))
    {
        QImage image(size, QImage::Format_ARGB32);
        // Magenta makes areas the view leaves unpainted stand out, and a new QImage has undefined
        // pixels until it is filled.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        f.view.drawRect(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        return image;
    }
    // Must be declared before source, whose initialiser reads f.outline.
    RealOutline f;
    TopItemsSource source{f.outline.get()};
    std::vector<platform::Ref<CVTableColumn>> extra;
    // Members are destroyed in reverse order, so source goes before f; the view has to let go of
    // it here, while both still exist.
    ~Drawn() { f.view.setDataSource(nullptr); }
};

// One reference image test. The name is also the reference's name, and parentheses in the layout
// nest children, so "A B(B1 B2) C" gives B two children. A null function skips its step.
struct Fixture {
    const char *name;
    const char *layout;
    std::function<void(Drawn &)> before; // before the data source is set
    std::function<void(Drawn &)> after;
    bool printing = false;
};

TEST(OutlineViewDrawingTest, RendersLikeItsReferences)
{
    // Captured by reference in the gutter fixture, so it must outlive the loop below.
    const QColor gutter(230, 120, 40);
    const std::vector<Fixture> fixtures = {
        {"draw-grids-alternate", "A B C(C1 C2) D",
         [](Drawn &d) {
             d.f.view.setAlternateColor(QColor(225, 235, 250));
             d.f.view.setShouldDrawAlternateRowColors(true);
             d.f.view.setHorizontalGridColor(QColor(150, 150, 150));
             d.f.view.setVerticalGridColor(QColor(90, 160, 90));
         },
         [](Drawn &d) { d.addColumn(50); }},
        {"draw-selected-parent-with-children", "A B(B1 B2) C", nullptr,
         [](Drawn &d) {
             d.f.view.selectRows({d.row("B"), d.row("B1"), d.row("B2")});
         }},
        {"draw-gradient-focused", "A B C", [](Drawn &d) { d.f.view.setDrawsGradientSelection(true); },
         [](Drawn &d) { d.f.view.selectRow(d.row("B")); }},
        {"draw-gradient-unfocused", "A B C", [](Drawn &d) { d.f.view.setDrawsGradientSelection(true); },
         [](Drawn &d) {
             d.f.view.selectRow(d.row("B"));
             d.f.view._setForcedFirstResponder(0);
         }},
        {"draw-gradient-right-clicked", "A B C", [](Drawn &d) { d.f.view.setDrawsGradientSelection(true); },
         [](Drawn &d) {
             d.f.view.selectRow(d.row("A"));
             d.f.view._setRightClickedRow(d.row("C"));
         }},
        {"draw-gutter", "A B(B1 B2) C",
         [&](Drawn &d) {
             d.f.view.setShouldDrawOtherBackgroundColors(true);
             d.f.setStyle(QStringLiteral("B"), CVItemGutterColorStyleAttribute, QVariant::fromValue(gutter));
         },
         nullptr},
        {"draw-summary-tint", "A B(B1) C", [](Drawn &) {}, [](Drawn &d) { d.addColumn(60); }},
        {"draw-forced-page-break-screen", "A B C",
         [](Drawn &d) { d.f.setStyle(QStringLiteral("B"), CVItemForcePageBreakStyleAttribute, true); }, nullptr},
        {"draw-forced-page-break-print", "A B C",
         [](Drawn &d) { d.f.setStyle(QStringLiteral("B"), CVItemForcePageBreakStyleAttribute, true); }, nullptr, true},
        {"draw-selected-columns", "A B C", nullptr,
         [](Drawn &d) {
             CVTableColumn *second = d.addColumn(60);
             d.f.view.selectColumns({second});
         }},
        {"draw-style-drag-onto-column", "A B C", nullptr,
         [](Drawn &d) {
             CVTableColumn *second = d.addColumn(60);
             d.f.view.selectRow(d.row("A"));
             // The target has a column identifier but no item, so it means the column and not the
             // selected row A.
             d.f.view._setStyleDragDestination(CVSelection(nullptr, second->identifier(), 0));
         }},
        {"draw-row-styles-shelf", "A B(B1) C", nullptr,
         [](Drawn &d) {
             d.addColumn(60);
             d.f.view.setShouldShowRowStyles(true);
         }},
        {"draw-column-drag-hole", "A B C", nullptr,
         [](Drawn &d) {
             d.addColumn(30);
             CVTableColumn *moved = d.addColumn(40);
             d.f.view.prepareToDragColumn(moved);
         }},
        {"draw-page-boundary-during-resize", "A B C", nullptr,
         [](Drawn &d) {
             d.source.pageWidth = 100;
             d.f.column->setPrintLocation(0);
             // With a page width of 100, offset 99 is the last one below the page edge and 100
             // lies on it, so both sides of the limit are exercised.
             d.f.column->addPageBreakAfterOffset(99);
             d.f.column->addPageBreakAfterOffset(100);
             d.f.view._setHeaderIsResizingColumn(true);
         }},
    };
    for (const Fixture &fixture : fixtures) {
        // Names the fixture in failure messages, since they all fail at the same line.
        SCOPED_TRACE(fixture.name);
        // A new outline and view for each fixture, so no selection or style carries over.
        Drawn d(QString::fromLatin1(fixture.layout), fixture.printing ? new PrintingView(QRectF(0, 0, 400, 300)) : nullptr);
        if (fixture.before)
            fixture.before(d);
        d.open();
        if (fixture.after)
            fixture.after(d);
        // An empty string means a match; anything else is printed as the failure. EXPECT lets the
        // remaining fixtures run.
        EXPECT_EQ(compareWithReference(d.render(), QString::fromLatin1(fixture.name)), QString());
    }
}

TEST(OutlineViewDrawingTest, WithoutColumnsOnlyTheBackgroundIsPainted)
{
    CVOutlineView view(QRectF(0, 0, 50, 40));
    view.setBackgroundColor(QColor(200, 220, 240));
    QImage image(50, 40, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    view.drawRect(&painter, QRectF(0, 0, 50, 40));
    painter.end();
    // The steps land on the far edges: y takes 0, 13, 26 and 39, and x runs from 0 to 49, so the
    // last row and column are sampled too.
    for (int y = 0; y < 40; y += 13)
        for (int x = 0; x < 50; x += 7)
            EXPECT_EQ(image.pixelColor(x, y), QColor(200, 220, 240)) << x << "," << y;
}

TEST(OutlineViewDrawingTest, PageBoundaryMarksNeedAPageWidth)
{
    Drawn d(QStringLiteral("A B"));
    d.open();
    d.f.column->setPrintLocation(0);
    d.f.column->addPageBreakAfterOffset(99);
    d.f.column->addPageBreakAfterOffset(100);
    d.f.view._setHeaderIsResizingColumn(true);
    const QImage without = d.render();
    d.f.view._setHeaderIsResizingColumn(false);
    EXPECT_EQ(without, d.render()) << "page width 0: no marks even while resizing";
    // No new layout is requested after this change, so the following calls have to pick up the
    // width themselves.
    d.source.pageWidth = 100;
    d.f.view._setHeaderIsResizingColumn(true);
    // The first image equals the one without resizing, as checked above, so a difference here
    // comes from setting the page width.
    EXPECT_NE(without, d.render());
}

TEST(OutlineViewDrawingTest, PdfOutputIsNotTheScreen)
{
    QTemporaryDir dir;
    QPdfWriter writer(dir.filePath(QStringLiteral("out.pdf")));
    QPainter painter(&writer);
    EXPECT_FALSE(ext::isDrawingToScreen(&painter));
    Drawn d(QStringLiteral("A B C"));
    d.f.setStyle(QStringLiteral("B"), CVItemForcePageBreakStyleAttribute, true);
    d.open();
    d.f.view.drawRect(&painter, QRectF(0, 0, 240, 120));
    // Finishes the document, so that the file is written before its size is read.
    painter.end();
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("out.pdf"))).size(), 0);
}

TEST(OutlineViewDrawingTest, RowsDrawingInRectArePrunedByWholeSubtrees)
{
    Drawn d(QStringLiteral("A B(B1 B2 B3) C"));
    d.open();
    CVOutlineRow *b = d.row(QStringLiteral("B")), *b2 = d.row(QStringLiteral("B2"));
    // A strip 2 high, starting 1 below the top of B2, stays inside that 16-high row and misses B1
    // and B3.
    const auto rows = d.f.view.rowsDrawingInRect(QRectF(0, b2->yPosition() + 1, 100, 2));
    // The parent's frame spans its children, so it takes part from below its own band.
    EXPECT_EQ(rows, (std::vector<CVOutlineRow *>{b, b2}));
    const auto all = d.f.view.rowsDrawingInRect(d.f.view.bounds());
    // A, B, B1, B2, B3 and C.
    EXPECT_EQ(all.size(), 6u);
    // Relies on rows coming back from top to bottom, so that the last one marks the lower end of
    // the content.
    EXPECT_TRUE(d.f.view.rowsDrawingInRect(QRectF(0, all.back()->maxYPosition() + 5, 100, 10)).empty());
}

TEST(OutlineViewDrawingTest, DragImageIsTheRowAloneHalfTransparent)
{
    Drawn d(QStringLiteral("A Bee C"));
    d.open();
    QRectF frame;
    const QImage image = d.f.view.dragImageForRowRowFrame(d.row(QStringLiteral("Bee")), &frame);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.height(), int(std::ceil(frame.height())));
    EXPECT_DOUBLE_EQ(frame.y(), d.row(QStringLiteral("Bee"))->yPositionForComponent(1));
    int inked = 0, maxAlpha = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            // Adds 1 for each pixel that is not fully transparent, including the faint edges of
            // antialiased glyphs.
            inked += alpha > 0;
            maxAlpha = std::max(maxAlpha, alpha);
        }
    EXPECT_GT(inked, 10) << "the text is drawn";
    // Half of 255 is 127.5, so 129 leaves a little room for rounding, while opaque text would
    // reach 255.
    EXPECT_LE(maxAlpha, 129) << "and dimmed to half";
}

} // namespace
