#include "CVDocumentTestSupport.h"

#include "Application/CVPrintPreviewPages.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "Model/CVOutline.h"
#include "Model/CVEditorState.h"
#include "Model/CVLengthFormatter.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVMeasureViewTarget.h"
#include "Interface/Ruler/CVMeasureMarkerType.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Editing/CVStepperTextField.h"
#include "Editing/CVTextView.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Model/CVVariable.h"
#include "Model/CVVariableDomain.h"
#include "Model/CVVariableIdentifiers.h"

#include "Platform/Foundation/UserDefaults.h"

#include "Interface/Printing/CVDocumentPageLayoutAccessoryView.h"
#include "Interface/Printing/CVDocumentPrintPanelAccessoryView.h"
#include "Interface/Printing/CVDocumentPrintPreviewView.h"
#include "Interface/Printing/CVPrintingOutlineView.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVPageAdornment.h"

#include <functional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QSpinBox>
#include <QTabWidget>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QPrintPreviewWidget>
#include <QGraphicsView>
#include <map>
#include <numeric>
#include <QPrinter>

#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QDialogButtonBox>
#include <QPushButton>

using namespace doctest;

namespace {

QString pdfText(const QString &pdf, int page = 0)
{
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << pdf << QStringLiteral("-");
    QProcess text;
    text.start(QStringLiteral("pdftotext"), arguments);
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

int pdfPageCount(const QString &pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(30000);
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype at = out.indexOf(QStringLiteral("Pages:"));
    return at < 0 ? -1 : out.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
}

// One page of a printing view as it is drawn on paper.
QImage pagePicture(CVPrintingOutlineView *view, int page)
{
    QImage image(view->paperSize().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->drawPage(&painter, page);
    return image;
}

// The Page Setup dialog as the runner gets it, shown at a size that holds its preview.
CVDocumentPageLayoutAccessoryView *showPageSetUp(QDialog *dialog)
{
    auto *accessory = dialog->findChild<CVDocumentPageLayoutAccessoryView *>();
    dialog->resize(1000, 700);
    dialog->show();
    QApplication::processEvents();
    return accessory;
}

// Every word of one page with its box, in PDF points from the top-left corner.
QList<QPair<QString, QRectF>> pdfWordBoxes(const QString &pdf, int page)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                             QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    text.waitForFinished(30000);
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    QList<QPair<QString, QRectF>> words;
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// Every word of one page with its left edge, in PDF points.
QList<QPair<QString, double>> pdfWords(const QString &pdf, int page)
{
    QList<QPair<QString, double>> words;
    for (const auto &[word, box] : pdfWordBoxes(pdf, page))
        words.append({word, box.left()});
    return words;
}

// The media box of every page of a PDF, "0.00 0.00 612.00 792.00" and so on.
QStringList pdfMediaBoxes(const QString &pdf, int pages)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                           QString::number(pages), QStringLiteral("-box"), pdf});
    info.waitForFinished(30000);
    QStringList boxes;
    static const QRegularExpression box(QStringLiteral("Page +\\d+ MediaBox: +([0-9. ]+)"));
    for (auto it = box.globalMatch(QString::fromUtf8(info.readAllStandardOutput())); it.hasNext();)
        boxes << it.next().captured(1).simplified();
    return boxes;
}

// "Page <page number> of <page count>" in the outline's base style.
Ref<CVTextStorage> pageOfPages(CVDocument *doc)
{
    VSStyle *base = doc->outline()->baseStyle();
    Ref<CVTextStorage> text =
        CVVariableTextAttachment::createTextStorageWithVariableIdentifierDocument(CVPageNumberVariableIdentifier, doc, base);
    Ref<CVTextStorage> count =
        CVVariableTextAttachment::createTextStorageWithVariableIdentifierDocument(CVPageCountVariableIdentifier, doc, base);
    text->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Page "));
    text->replaceCharactersInRangeWithString({text->length(), 0}, QStringLiteral(" of "));
    text->replaceCharactersInRangeWithAttributedString({text->length(), 0}, count->attributedString());
    return text;
}

struct PrintingDocument : DocumentFixture {
// The page shown is laid out before a change returns, however slow the
// build: what is on it is what these tests compare.
void SetUp() override
{
    DocumentFixture::SetUp();
    CVDocumentPrintPreviewView::setAnswerBudgetSeconds(-1);
}
void TearDown() override
{
    CVDocumentPrintPreviewView::setAnswerBudgetSeconds(0.06);
    DocumentFixture::TearDown();
}
static Ref<CVDocument> longDocument(int rows, std::initializer_list<int> checked = {})
{
    QStringList names;
    for (int i = 1; i <= rows; ++i)
        names << QStringLiteral("Row %1").arg(i);
    Ref<CVDocument> doc = newDocument(names);
    for (int index : checked)
        doc->outline()->rootItem()->children()[index]->setStateInColumn(2, doc->outline()->statusColumn());
    CVPageAdornment adornment = doc->outline()->pageAdornment();
    adornment.setValueOfTypeAtLocationPageIdentifier(pageOfPages(doc.get()).get(), CVPageAdornment::FootersIdentifier,
                                                     CVPageAdornment::CenterHeaderFooterName,
                                                     CVPageAdornment::MasterPagePageIdentifier);
    adornment.createdValueOfTypeAtLocationPageIdentifier(CVPageAdornment::HeadersIdentifier, CVPageAdornment::LeftHeaderFooterName,
                                                         CVPageAdornment::MasterPagePageIdentifier)
        ->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Holiday plans"));
    doc->outline()->setPageAdornment(adornment);
    return doc;
}
static Ref<CVDocument> longLetterDocument(int rows)
{
    Ref<CVDocument> doc = longDocument(rows);
    platform::PrintInfo info = doc->printInfo();
    info.setPaperSize(QSizeF(612, 792));
    doc->setPrintInfo(info);
    return doc;
}

// Page Setup over a document, shown as the user gets it; `body` runs in the
// dialog, which is then cancelled.
using PageSetUpBody = std::function<void(CVDocumentPageLayoutAccessoryView *, CVDocumentPrintPreviewView *)>;
static void inPageSetUp(CVDocument *doc, const PageSetUpBody &body)
{
    bool ran = false;
    CVDocument::setPageLayoutRunner([&](QDialog *dialog) {
        ran = true;
        CVDocumentPageLayoutAccessoryView *accessory = showPageSetUp(dialog);
        ASSERT_NE(accessory, nullptr);
        body(accessory, accessory->previewPrintView());
        dialog->reject();
    });
    doc->runPageLayout(nullptr);
    CVDocument::setPageLayoutRunner(nullptr);
    EXPECT_TRUE(ran);
}
// Page Setup over a long outline on Letter paper, showing a page deep down.
using DeepPageBody = std::function<void(CVDocument *, CVDocumentPageLayoutAccessoryView *, CVDocumentPrintPreviewView *)>;
static void inPageSetUpAtPage(int deep, const DeepPageBody &body)
{
    Ref<CVDocument> doc = longLetterDocument(3000);
    inPageSetUp(doc.get(), [&](CVDocumentPageLayoutAccessoryView *accessory, CVDocumentPrintPreviewView *preview) {
        preview->pageNumberStepper()->setValue(deep);
        ASSERT_EQ(preview->currentPage(), deep);
        body(doc.get(), accessory, preview);
    });
    doc->close();
}
// Every page of the panel's options laid out at once, as printing does; `count` takes their number.
static std::unique_ptr<CVPrintingOutlineView> wholePagination(CVDocument *doc, CVDocumentPageLayoutAccessoryView *accessory,
                                                              int *count)
{
    std::unique_ptr<CVPrintingOutlineView> whole =
        doc->createPrintingOutlineView(&accessory->printInfo(), &accessory->pageAdornment());
    int first = 1;
    *count = 0;
    if (whole)
        whole->knowsPageRange(&first, count);
    return whole;
}
// The page shown (deep in the outline) and the last page of the preview's
// printing view are those a whole pagination prints; `count` takes the number of pages.
static void expectPagesAsPrinted(CVDocument *doc, CVDocumentPageLayoutAccessoryView *accessory,
                                 CVDocumentPrintPreviewView *preview, CVPrintingOutlineView *shown, int deep, int *count)
{
    *count = 0;
    std::unique_ptr<CVPrintingOutlineView> whole = wholePagination(doc, accessory, count);
    ASSERT_NE(whole, nullptr);
    ASSERT_GT(*count, deep + 1);
    EXPECT_EQ(shown->rectForPage(deep), whole->rectForPage(deep));
    EXPECT_EQ(pagePicture(shown, deep), pagePicture(whole.get(), deep)) << "the shown page is the page that prints";
    EXPECT_EQ(preview->pageCount(), *count);
    EXPECT_EQ(pagePicture(shown, *count), pagePicture(whole.get(), *count)) << "down to the last page";
}
};

TEST_F(DocumentFixture, ColumnHeadersPrintByTheEditorsDisplayMode)
{
    Ref<CVDocument> doc = newDocument();
    CVOutline *outline = doc->outline();
    auto second = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
    outline->insertColumnAtIndex(second.get(), outline->columns().size());
    struct Case {
        int mode;
        bool secondPrints;
        int behavior;
    };
    for (const Case &c : {Case{0, true, 0}, Case{2, false, 0}, Case{2, true, 1}, Case{1, false, 1}, Case{1, true, 1}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " second prints " << c.secondPrints);
        outline->editorState()->setColumnHeaderDisplayMode(c.mode);
        outline->outlineColumn()->setPrints(true);
        second->setPrints(c.secondPrints);
        platform::PrintInfo info;
        doc->writePrintInfo(info);
        EXPECT_EQ(ext::columnHeaderPrintBehavior(info), c.behavior);
        EXPECT_EQ(ext::printingColumns(info).size(), c.secondPrints ? 2 : 1);
        ext::setPrintingColumns(info, {});
    }
}

TEST_F(DocumentFixture, SetPrintInfoSetsColumnsUndoablyAndKeepsNoColumnsInTheInfo)
{
    Ref<CVDocument> doc = newDocument();
    CVColumn *topic = doc->outline()->outlineColumn();
    ASSERT_TRUE(topic->prints()) << "creating the document changed no column";
    const int width = topic->plainTextExportWidth();
    platform::UndoManager::endTopLevelGroupings();
    doc->undoManager()->removeAllActions();

    platform::PrintInfo info = doc->printInfo();
    ext::setPrintingColumns(info, {});
    ext::setTextExportWidthForColumn(info, float(width + 13), topic);
    doc->setPrintInfo(info);
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_FALSE(topic->prints());
    EXPECT_EQ(topic->plainTextExportWidth(), width + 13);
    EXPECT_TRUE(ext::printingColumns(doc->printInfo()).isEmpty());
    ASSERT_EQ(doc->undoManager()->undoCount(), 1) << "one step";
    doc->undoManager()->undo();
    EXPECT_TRUE(topic->prints());
    EXPECT_EQ(topic->plainTextExportWidth(), width);
}

TEST_F(DocumentFixture, PrintingToPDFShowsTheRowsInOrderAndAnEditedDocumentTakesThePrintTime)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        FAIL() << "pdftotext is not installed";
    Ref<CVDocument> doc = newDocument({QStringLiteral("First row"), QStringLiteral("Second row"), QStringLiteral("Third row")});
    Ref<CVItem> child = doc->outline()->newItem();
    doc->outline()->rootItem()->firstChild()->addChildItem(child.get());
    // Rows print as the document shows them: open, so its child prints.
    doc->outline()->rootItem()->firstChild()->setIsExpanded(true);
    child->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Nested row"))), doc->outline()->outlineColumn());
    ASSERT_TRUE(save(doc.get(), path(QStringLiteral("print.cv3"))));
    doc->updateChangeCount(platform::Document::ChangeDone);

    const QString pdf = path(QStringLiteral("out.pdf"));
    ASSERT_TRUE(doc->printShowingPrintPanel(false, pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    const QStringList expected{"First row", "Nested row", "Second row", "Third row"};
    qsizetype at = 0;
    for (const QString &row : expected) {
        const qsizetype found = printed.indexOf(row, at);
        ASSERT_GE(found, 0) << row.toStdString() << " in " << printed.toStdString();
        at = found + row.size();
    }
    CVVariableDomain *domain = doc->variableDomain();
    EXPECT_EQ(domain->valueForIdentifier(CVDocumentTimestampVariableIdentifier),
              domain->valueForIdentifier(CVPrintJobTimestampVariableIdentifier))
        << "an edited document was last modified when it printed";

    // Not edited: the file's own time.
    doc->updateChangeCount(platform::Document::ChangeCleared);
    ASSERT_TRUE(doc->printShowingPrintPanel(false, pdf));
    EXPECT_EQ(domain->valueForIdentifier(CVDocumentTimestampVariableIdentifier).toDateTime(),
              QFileInfo(path(QStringLiteral("print.cv3"))).lastModified());
}

TEST_F(DocumentFixture, WithoutAHoistedRowTheSectionTitleIsTheDocumentTitle)
{
    Ref<CVDocument> doc = newDocument();
    doc->outline()->setOutlineTitle(QStringLiteral("Big Plans"));
    doc->_resetDocumentVariables();
    CVVariableDomain *domain = doc->variableDomain();
    const QVariant title = domain->valueForIdentifier(CVDocumentTitleVariableIdentifier);
    const QVariant section = domain->valueForIdentifier(CVSectionTitleVariableIdentifier);
    ASSERT_TRUE(title.canConvert<CVObjectValue>());
    ASSERT_NE(title.value<CVObjectValue>().textStorage(), nullptr);
    EXPECT_EQ(title.value<CVObjectValue>().textStorage()->string(), QStringLiteral("Big Plans"));
    EXPECT_EQ(section.value<CVObjectValue>().textStorage(), title.value<CVObjectValue>().textStorage());
    // As a header shows it.
    const auto shown = domain->variableForIdentifier(CVDocumentTitleVariableIdentifier)->attributedStringForObjectAttributes(title, nullptr);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->string(), QStringLiteral("Big Plans"));
}

// Both times show the user's short date and time formats as they stood when
// the document was made; a later change of the formats leaves them alike.
TEST_F(DocumentFixture, TimeVariablesShareTheFormatsOfTheirDay)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setStringForKey(QStringLiteral("%Y-%m-%d"), QStringLiteral("NSShortDateFormatString"));
    defaults.setStringForKey(QStringLiteral("%H.%M"), QStringLiteral("NSTimeFormatString"));
    Ref<CVDocument> doc = newDocument();
    CVVariableDomain *domain = doc->variableDomain();
    defaults.setStringForKey(QStringLiteral("%d/%m/%Y"), QStringLiteral("NSShortDateFormatString"));
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    for (const QString *identifier : {&CVPrintJobTimestampVariableIdentifier, &CVDocumentTimestampVariableIdentifier}) {
        CVVariable *variable = domain->variableForIdentifier(*identifier);
        ASSERT_NE(variable, nullptr);
        const auto shown = variable->attributedStringForObjectAttributes(when, nullptr);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->string(), QStringLiteral("2026-03-04 05.06"));
    }
    EXPECT_EQ(domain->variableForIdentifier(CVPageNumberVariableIdentifier)->formatter(), nullptr);
    defaults.removeObjectForKey(QStringLiteral("NSShortDateFormatString"));
    defaults.removeObjectForKey(QStringLiteral("NSTimeFormatString"));
}

TEST_F(PrintingDocument, EveryPrintedPageHasItsHeaderAndItsOwnPageNumber)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        FAIL() << "poppler-utils is not installed";
    Ref<CVDocument> doc = longDocument(90);
    const QString pdf = path(QStringLiteral("pages.pdf"));
    ASSERT_TRUE(doc->printShowingPrintPanel(false, pdf));
    const int pages = pdfPageCount(pdf);
    ASSERT_GE(pages, 2) << pdfText(pdf).toStdString();
    int nextRow = 1;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const QString text = pdfText(pdf, page);
        EXPECT_TRUE(text.contains(QStringLiteral("Holiday plans"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages))) << text.toStdString();
        // The rows go on from page to page, none lost and none twice.
        while (nextRow <= 90 && text.contains(QRegularExpression(QStringLiteral("\\bRow %1\\b").arg(nextRow))))
            ++nextRow;
        if (page < pages)
            EXPECT_GT(nextRow, 1);
    }
    EXPECT_EQ(nextRow, 91) << "every row printed, in order";
}

TEST_F(PrintingDocument, PrintOptionsLeaveOutCheckedRowsAndTheSelectionPrintsAlone)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        FAIL() << "pdftotext is not installed";
    Ref<CVDocument> doc = longDocument(6, {1, 3});
    platform::PrintInfo info = doc->printInfo();
    ext::setStatusFilterMask(info, 4);
    ext::setPageHeaderPrintBehavior(info, 1);
    doc->writePrintInfo(info);
    ext::setPageHeaderPrintBehavior(info, 1);
    std::unique_ptr<CVPrintingOutlineView> view = doc->createPrintingOutlineView(&info);
    ASSERT_NE(view, nullptr);
    int location = 0, length = 0;
    view->knowsPageRange(&location, &length);
    QStringList printed;
    for (CVOutlineRow *row = view->firstRow(); row; row = row->nextVisibleRow())
        printed << static_cast<CVItem *>(row->item())->stringValueForOutlineColumn();
    EXPECT_EQ(printed, (QStringList{"Row 1", "Row 3", "Row 5", "Row 6"}));

    // The selection alone, still without its checked rows.
    QList<CVItem *> selection{doc->outline()->rootItem()->children()[2].get(), doc->outline()->rootItem()->children()[3].get()};
    CVOutlineView::ItemList items(selection.begin(), selection.end());
    view->documentOutlineView()->setSelectedItems(items);
    ext::setPrintScope(info, 1);
    view = doc->createPrintingOutlineView(&info);
    view->knowsPageRange(&location, &length);
    printed.clear();
    for (CVOutlineRow *row = view->firstRow(); row; row = row->nextVisibleRow())
        printed << static_cast<CVItem *>(row->item())->stringValueForOutlineColumn();
    EXPECT_EQ(printed, (QStringList{"Row 3"}));
    ext::setPrintingColumns(info, {});
    view.reset();
    doc->close();
}

TEST_F(PrintingDocument, ThePreviewShowsThePrintOptionsAndFollowsThem)
{
    Ref<CVDocument> doc = longDocument(90, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44,
                                             46, 48, 50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80, 82, 84, 86, 88});
    int before = -1, after = -1;
    bool headersEnabled = false;
    CVDocument::setPrintPreviewRunner([&](QDialog *dialog) {
        auto *accessory = dialog->findChild<CVDocumentPrintPanelAccessoryView *>();
        auto *preview = dialog->findChild<QPrintPreviewWidget *>();
        ASSERT_NE(accessory, nullptr);
        ASSERT_NE(preview, nullptr);
        headersEnabled = accessory->printPageHeadersAndFootersCheckBox()->isEnabled();
        preview->updatePreview();
        before = preview->pageCount();
        accessory->rowFilteringCheckBox()->click();
        EXPECT_EQ(ext::statusFilterMask(accessory->printInfo()), 4u);
        EXPECT_TRUE(accessory->rowFilterExcludeCheckedCell()->isChecked());
        after = preview->pageCount();
        dialog->reject();
    });
    EXPECT_FALSE(doc->printShowingPrintPanel(true));
    CVDocument::setPrintPreviewRunner(nullptr);
    EXPECT_TRUE(headersEnabled) << "the document has headers to print";
    EXPECT_GE(before, 2);
    EXPECT_LT(after, before) << "half the rows are checked and left out";
}

// A long outline's print panel comes up with the first pages laid out and
// drawn, not after every page; the rest are laid out while it waits.
TEST_F(PrintingDocument, ThePrintPanelShowsBeforeEveryPageIsLaidOut)
{
    Ref<CVDocument> doc = longDocument(600);
    // The pages at first, then once `expected` are there or the events run dry.
    int redrawsAtRest = 0;
    const auto pagesAtFirst = [&](double budget, int expected) {
        CVDocumentPrintPreviewView::setAnswerBudgetSeconds(budget);
        int first = -1, last = -1;
        CVDocument::setPrintPreviewRunner([&](QDialog *dialog) {
            auto *preview = dialog->findChild<QPrintPreviewWidget *>();
            ASSERT_NE(preview, nullptr);
            QObject::connect(preview, &QPrintPreviewWidget::paintRequested, preview, [&] { ++redrawsAtRest; });
            preview->updatePreview();
            first = preview->pageCount();
            for (int i = 0; i < 100000 && preview->pageCount() < expected; ++i)
                QApplication::processEvents();
            last = preview->pageCount();
            // At the last page, with every page laid out, the preview goes quiet.
            preview->setCurrentPage(last);
            for (int i = 0; i < 50; ++i)
                QApplication::processEvents();
            redrawsAtRest = 0;
            for (int i = 0; i < 200; ++i)
                QApplication::processEvents();
            dialog->reject();
        });
        EXPECT_FALSE(doc->printShowingPrintPanel(true));
        CVDocument::setPrintPreviewRunner(nullptr);
        return std::pair{first, last};
    };
    const auto [all, allLater] = pagesAtFirst(-1, 0);
    ASSERT_GT(all, 8);
    EXPECT_EQ(allLater, all);
    const auto [first, later] = pagesAtFirst(0, all);
    EXPECT_LT(first, all / 2) << "every page was laid out before the panel showed";
    EXPECT_GE(first, 1);
    EXPECT_EQ(later, all) << "the rest are laid out while the panel waits";
    EXPECT_EQ(redrawsAtRest, 0) << "the preview kept drawing its pages again at rest";
    doc->close();
}

// Scrolling the print preview through a long outline and back, then zooming:
// each page is drawn when it first comes into sight at a size and kept, and
// the pages are not recorded again. They used to be, for every page scrolled
// to, and the pages out of sight were then left blank.
TEST_F(PrintingDocument, ThePreviewDrawsEachPageOnceAsItComesIntoSight)
{
    Ref<CVDocument> doc = longDocument(300);
    std::map<int, int> drawn, scrolled;
    CVSetPrintPreviewPageObserver([&](int page) { ++drawn[page]; });
    int pages = 0, recordings = 0, zoomedDrawings = 0;
    QList<int> blank;
    CVDocument::setPrintPreviewRunner([&](QDialog *dialog) {
        auto *preview = dialog->findChild<QPrintPreviewWidget *>();
        ASSERT_NE(preview, nullptr);
        auto *view = preview->findChild<QGraphicsView *>();
        ASSERT_NE(view, nullptr);
        dialog->show();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        pages = preview->pageCount();
        QObject::connect(preview, &QPrintPreviewWidget::paintRequested, preview, [&] { ++recordings; });
        // Ink in sight: the rows of the page shown.
        const auto inkShown = [view] {
            const QImage seen = view->viewport()->grab().toImage();
            int dark = 0;
            for (int y = 0; y < seen.height(); ++y)
                for (int x = 0; x < seen.width(); ++x)
                    dark += qGray(seen.pixel(x, y)) < 100;
            return dark;
        };
        QList<int> order;
        for (int page = 1; page <= pages; ++page)
            order << page;
        for (int page = pages; page >= 1; --page)
            order << page;
        for (int page : order) {
            preview->setCurrentPage(page);
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            if (inkShown() < 50)
                blank << page;
        }
        scrolled = drawn;
        const int before = std::accumulate(drawn.begin(), drawn.end(), 0, [](int sum, auto &each) { return sum + each.second; });
        preview->zoomIn();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        zoomedDrawings = std::accumulate(drawn.begin(), drawn.end(), 0, [](int sum, auto &each) { return sum + each.second; }) - before;
        dialog->reject();
    });
    EXPECT_FALSE(doc->printShowingPrintPanel(true));
    CVDocument::setPrintPreviewRunner(nullptr);
    CVSetPrintPreviewPageObserver(nullptr);
    ASSERT_GT(pages, 8);
    EXPECT_EQ(recordings, 0) << "scrolling recorded the preview's pages again";
    QStringList blankNames;
    for (int page : blank)
        blankNames << QString::number(page);
    EXPECT_TRUE(blank.isEmpty()) << "pages in sight showed blank: " << blankNames.join(QLatin1Char(' ')).toStdString();
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(scrolled[page], 1) << "page " << page << " drawn " << scrolled[page] << " times at one size";
    EXPECT_GE(zoomedDrawings, 1) << "a new size draws the pages in sight again";
    EXPECT_LE(zoomedDrawings, 3) << "a new size drew pages out of sight";
    doc->close();
}

// The page count beside the preview's page field, as a person reads it.
static QString previewPageCount(QDialog *dialog)
{
    for (QToolBar *bar : dialog->findChildren<QToolBar *>())
        if (QLabel *label = bar->findChild<QLabel *>())
            return label->text();
    return QString();
}

// The print preview of a long outline lays out, while it waits, only the
// pages some way past those in sight: laying out every row kept the process
// busy long after the preview showed. Going on past them lays out more, and
// the last page is the real last page. The count shown beside the page field
// is the document's or says there are more: it showed the pages laid out so
// far as if they were all.
TEST_F(PrintingDocument, ThePreviewLaysOutAtRestOnlyPagesNearThoseInSight)
{
    Ref<CVDocument> doc = longLetterDocument(4000);
    platform::PrintInfo info = doc->printInfo();
    std::unique_ptr<CVPrintingOutlineView> whole = doc->createPrintingOutlineView(&info);
    ASSERT_NE(whole, nullptr);
    int location = 0, all = 0;
    whole->knowsPageRange(&location, &all);
    whole.reset();
    ext::setPrintingColumns(info, {});
    ASSERT_GT(all, 80);
    // Only the pages in sight at once: the rest is the idle slices' to lay out.
    CVDocumentPrintPreviewView::setAnswerBudgetSeconds(0);
    int atRest = 0, pastThem = 0, lastPage = 0, countAtLast = 0;
    bool lastPageAction = false, fieldSaysLast = false;
    QStringList countsShown;
    QString countAtLastShown;
    CVDocument::setPrintPreviewRunner([&](QDialog *dialog) {
        auto *preview = dialog->findChild<QPrintPreviewWidget *>();
        ASSERT_NE(preview, nullptr);
        dialog->show();
        for (int i = 0; i < 300; ++i)
            QApplication::processEvents();
        atRest = preview->pageCount();
        countsShown << previewPageCount(dialog);
        preview->setCurrentPage(atRest);
        for (int i = 0; i < 300; ++i)
            QApplication::processEvents();
        pastThem = preview->pageCount();
        countsShown << previewPageCount(dialog);
        for (QAction *action : dialog->findChildren<QAction *>()) {
            if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", "Last page")) {
                lastPageAction = true;
                action->trigger();
            }
        }
        for (int i = 0; i < 100000 && preview->currentPage() != all; ++i)
            QApplication::processEvents();
        lastPage = preview->currentPage();
        countAtLast = preview->pageCount();
        countAtLastShown = previewPageCount(dialog);
        for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
            fieldSaysLast = fieldSaysLast || field->text() == QString::number(all);
        dialog->reject();
    });
    EXPECT_FALSE(doc->printShowingPrintPanel(true));
    CVDocument::setPrintPreviewRunner(nullptr);
    EXPECT_GE(atRest, 2);
    EXPECT_LT(atRest, all) << "every page was laid out while the preview waited";
    EXPECT_GT(pastThem, atRest) << "the pages past the last laid out were not laid out when it was shown";
    ASSERT_TRUE(lastPageAction);
    EXPECT_EQ(lastPage, all);
    EXPECT_EQ(countAtLast, all);
    EXPECT_TRUE(fieldSaysLast) << "the page field does not show the last page";
    ASSERT_EQ(countsShown.size(), 2);
    static const QRegularExpression bare(QStringLiteral("^/ (\\d+)$"));
    for (const QString &shown : countsShown) {
        const QRegularExpressionMatch number = bare.match(shown);
        if (number.hasMatch())
            EXPECT_EQ(number.captured(1).toInt(), all) << "the count shown looks final but is not the document's";
        else
            EXPECT_TRUE(shown.contains(QStringLiteral("more than %1").arg(atRest))
                        || shown.contains(QStringLiteral("more than %1").arg(pastThem)))
                << shown.toStdString();
    }
    EXPECT_EQ(countAtLastShown, QStringLiteral("/ %1").arg(all));
    doc->close();
}

TEST_F(PrintingDocument, PageSetUpShowsTheDocumentsPanelAndKeepsWhatItSets)
{
    Ref<CVDocument> doc = longDocument(4, {});
    const bool alternate = ext::printAlternateRowColors(doc->printInfo());
    bool found = false;
    CVDocument::setPageLayoutRunner([&](QDialog *dialog) {
        auto *accessory = dialog->findChild<CVDocumentPageLayoutAccessoryView *>();
        ASSERT_NE(accessory, nullptr);
        found = accessory->isVisibleTo(dialog);
        accessory->printAlternateRowColorsCheckBox()->click();
        accessory->togglePageHeaderCustomization(CVDocumentPageLayoutAccessoryView::ToggleFirstPageTag);
        dialog->accept();
    });
    doc->runPageLayout(nullptr);
    CVDocument::setPageLayoutRunner(nullptr);
    EXPECT_TRUE(found);
    EXPECT_EQ(ext::printAlternateRowColors(doc->printInfo()), !alternate);
    EXPECT_TRUE(doc->outline()->pageAdornment().customHeadersAndFootersAreActiveForPage(CVPageAdornment::FirstPagePageIdentifier));
    doc->close();
}

// The print dialog hands over a page range, the current page, copies and
// collation on its printer; what reaches the paper is what was asked for.
TEST_F(PrintingDocument, ThePrintDialogsPagesCopiesAndCollationAreWhatPrints)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        FAIL() << "poppler-utils is not installed";
    Ref<CVDocument> doc = longDocument(420);
    int total = 0;
    {
        std::unique_ptr<CVPrintingOutlineView> view = doc->createPrintingOutlineView();
        ASSERT_NE(view, nullptr);
        int location = 0;
        view->knowsPageRange(&location, &total);
        view.reset();
    }
    ASSERT_GE(total, 6) << "a long outline";
    struct Case {
        const char *name;
        QPrinter::PrintRange range;
        int from, to;
        int copies;
        bool collate;
        int previewPage;
        QList<int> pages;
    };
    const Case cases[] = {
        {"pages 2-3", QPrinter::PageRange, 2, 3, 1, true, 1, {2, 3}},
        {"two collated copies", QPrinter::PageRange, 2, 3, 2, true, 1, {2, 3, 2, 3}},
        {"two copies, not collated", QPrinter::PageRange, 2, 3, 2, false, 1, {2, 2, 3, 3}},
        {"the page shown", QPrinter::CurrentPage, 0, 0, 1, true, 4, {4}},
        {"a range past the end", QPrinter::PageRange, total - 1, total + 5, 1, true, 1, {total - 1, total}},
        {"a range wholly past the end", QPrinter::PageRange, total + 1, total + 4, 1, true, 1, {}},
    };
    for (const Case &c : cases) {
        ScriptedUser user;
        SCOPED_TRACE(c.name);
        const QString pdf = path(QStringLiteral("range.pdf"));
        QFile::remove(pdf);
        CVDocument::setPrintPreviewRunner([&](QDialog *shown) {
            auto *dialog = qobject_cast<QPrintPreviewDialog *>(shown);
            ASSERT_NE(dialog, nullptr);
            auto *preview = dialog->findChild<QPrintPreviewWidget *>();
            ASSERT_NE(preview, nullptr);
            preview->updatePreview();
            preview->setCurrentPage(c.previewPage);
            // What the print dialog leaves on the printer once the user confirms.
            QPrinter *printer = dialog->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            printer->setPrintRange(c.range);
            if (c.range == QPrinter::PageRange)
                printer->setFromTo(c.from, c.to);
            printer->setCopyCount(c.copies);
            printer->setCollateCopies(c.collate);
            preview->print();
            dialog->accept();
        });
        const bool printed = doc->printShowingPrintPanel(true);
        CVDocument::setPrintPreviewRunner(nullptr);
        if (c.pages.isEmpty()) {
            // No sheet at all, and the user is told why.
            EXPECT_FALSE(printed);
            EXPECT_FALSE(QFile::exists(pdf)) << pdfPageCount(pdf) << " pages: " << pdfText(pdf).toStdString();
            ASSERT_EQ(user.alertMessages.size(), 1);
            EXPECT_TRUE(user.alertMessages.front().contains(QStringLiteral("past the end")))
                << user.alertMessages.front().toStdString();
            EXPECT_TRUE(user.alertMessages.front().contains(QString::number(total)));
            continue;
        }
        EXPECT_TRUE(printed);
        EXPECT_TRUE(user.alertMessages.isEmpty());
        ASSERT_EQ(pdfPageCount(pdf), int(c.pages.size())) << pdfText(pdf).toStdString();
        for (int sheet = 1; sheet <= c.pages.size(); ++sheet) {
            const QString text = pdfText(pdf, sheet);
            EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(c.pages[sheet - 1]).arg(total)))
                << "sheet " << sheet << ": " << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Holiday plans")));
        }
    }
    doc->close();
}

// A print from the print dialog draws its pages under a panel that counts
// them, and Escape there (as Cancel) stops it between pages: nothing is
// printed, the PDF it was to replace is as it was, and no failure is told.
TEST_F(PrintingDocument, EscapeInThePrintsPanelStopsItBetweenPagesAndKeepsTheFile)
{
    Ref<CVDocument> doc = longDocument(420);
    const QString pdf = path(QStringLiteral("report.pdf"));
    const QByteArray before("%PDF-1.4\n% last week's report, whole\n%%EOF\n");
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    ScriptedUser user;
    QString title, label;
    int total = 0, drawnAtEscape = 0;
    CVDocument::setPrintPreviewRunner([&](QDialog *shown) {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(shown);
        ASSERT_NE(dialog, nullptr);
        auto *preview = dialog->findChild<QPrintPreviewWidget *>();
        ASSERT_NE(preview, nullptr);
        QPrinter *printer = dialog->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        // The user presses Escape once the panel shows two pages drawn.
        QTimer watching;
        watching.setInterval(0);
        QObject::connect(&watching, &QTimer::timeout, &watching, [&] {
            auto *panel = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (!panel || panel->objectName() != QLatin1String("PrintProgressPanel") || !panel->isVisible()
                || panel->value() < 2)
                return;
            watching.stop();
            title = panel->windowTitle();
            label = panel->labelText();
            total = panel->maximum();
            drawnAtEscape = panel->value();
            QTest::keyClick(panel, Qt::Key_Escape);
        });
        watching.start();
        preview->print();
        dialog->accept();
    });
    const bool printed = doc->printShowingPrintPanel(true);
    CVDocument::setPrintPreviewRunner(nullptr);
    EXPECT_EQ(title, QStringLiteral("Printing \u201c%1\u201d").arg(doc->displayNameSansFilenameExtension()));
    ASSERT_GE(total, 6) << "a long outline, shown as it is drawn: " << label.toStdString();
    EXPECT_EQ(label, QStringLiteral("Printing page 3 of %1").arg(total));
    EXPECT_EQ(drawnAtEscape, 2);
    EXPECT_FALSE(printed);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_TRUE(user.alertMessages.isEmpty()) << user.alertMessages.join(u'\n').toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
    auto *panel = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
    EXPECT_TRUE(!panel || panel->objectName() != QLatin1String("PrintProgressPanel")) << "the panel goes with the print";
    doc->close();
}

// A cover page, then odd and even pages with headers of their own and
// margins that change sides, as the PDF shows them.
TEST_F(PrintingDocument, ACoverPageThenOddAndEvenPagesWithMirroredMargins)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        FAIL() << "poppler-utils is not installed";
    Ref<CVDocument> doc = longDocument(200);
    CVPageAdornment adornment = doc->outline()->pageAdornment();
    adornment.setCustomHeadersAndFootersAreActiveForPage(true, CVPageAdornment::FirstPagePageIdentifier);
    adornment.setCustomHeadersAndFootersAreActiveForPage(true, CVPageAdornment::OddPagesPageIdentifier);
    const std::pair<const QString *, const char *> headers[] = {
        {&CVPageAdornment::FirstPagePageIdentifier, "Cover"},
        {&CVPageAdornment::OddPagesPageIdentifier, "Recto"},
        {&CVPageAdornment::EvenPagesPageIdentifier, "Verso"},
    };
    for (const auto &[page, title] : headers)
        adornment.createdValueOfTypeAtLocationPageIdentifier(CVPageAdornment::HeadersIdentifier,
                                                             CVPageAdornment::CenterHeaderFooterName, *page)
            ->replaceCharactersInRangeWithString({0, 0}, QString::fromLatin1(title));
    adornment.setShouldMirrorMargins(true);
    doc->outline()->setPageAdornment(adornment);
    platform::PrintInfo info = doc->printInfo();
    info.setLeftMargin(90);
    info.setRightMargin(36);
    info.setPaperSize(QSizeF(612, 792));
    doc->setPrintInfo(info);

    const QString pdf = path(QStringLiteral("kinds.pdf"));
    ASSERT_TRUE(doc->printShowingPrintPanel(false, pdf));
    const int pages = pdfPageCount(pdf);
    ASSERT_GE(pages, 4);
    double oddLeft = 0;
    QProcess boxInfo;
    boxInfo.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                           QString::number(pages), QStringLiteral("-box"), pdf});
    boxInfo.waitForFinished(30000);
    const QString boxes = QString::fromUtf8(boxInfo.readAllStandardOutput());
    EXPECT_EQ(boxes.count(QRegularExpression(QStringLiteral("Page +\\d+ MediaBox: +0\\.00 +0\\.00 +612\\.00 +792\\.00"))), pages)
        << "every page is the paper: " << boxes.toStdString();
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const QString text = pdfText(pdf, page);
        const QString expected = QString::fromLatin1(page == 1 ? "Cover" : page % 2 ? "Recto" : "Verso");
        for (const auto &header : headers) {
            const QString title = QString::fromLatin1(header.second);
            EXPECT_EQ(text.contains(title), title == expected) << title.toStdString() << ": " << text.toStdString();
        }
        // The rows start at the page's inner margin: the spine is on the left of odd pages, the right of even ones.
        double rowsLeft = 1e9;
        for (const auto &[word, x] : pdfWords(pdf, page))
            if (word == QLatin1String("Row"))
                rowsLeft = std::min(rowsLeft, x);
        ASSERT_LT(rowsLeft, 612);
        if (page == 1)
            oddLeft = rowsLeft;
        else
            EXPECT_NEAR(rowsLeft, page % 2 ? oddLeft : oddLeft - (90 - 36), 0.5);
    }
    doc->close();
}

// The page set-up's preview draws the page as it will print: rows, headers,
// and the footer with its variables resolved, inside the sheet at the usual
// 36-point margins; editing even pages shows the first even page.
TEST_F(PrintingDocument, ThePageSetUpPreviewIsThePrintedPage)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        FAIL() << "pdftotext is not installed";
    Ref<CVDocument> doc = longDocument(200);
    platform::PrintInfo info = doc->printInfo();
    for (auto set : {&platform::PrintInfo::setLeftMargin, &platform::PrintInfo::setRightMargin,
                     &platform::PrintInfo::setTopMargin, &platform::PrintInfo::setBottomMargin})
        (info.*set)(36);
    info.setPaperSize(QSizeF(612, 792));
    doc->setPrintInfo(info);
    // The preview as it stands on screen, drawn into a PDF one point per pixel.
    const auto shownText = [&](CVDocumentPrintPreviewView *preview, QRectF *footer) {
        const QString pdf = path(QStringLiteral("preview.pdf"));
        {
            QPdfWriter writer(pdf);
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QSizeF(preview->size()), QPageSize::Point));
            writer.setPageMargins(QMarginsF());
            QPainter painter(&writer);
            preview->render(&painter);
        }
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        text.waitForFinished(30000);
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        static const QRegularExpression word(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
        QStringList words;
        for (auto it = word.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            words << m.captured(5);
            // The footer's words: "Page n of N" below the sheet's middle.
            const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
            // (the first one: the page label under the sheet says "Page" too)
            if (footer && footer->isNull() && m.captured(5) == QLatin1String("Page")
                && box.top() > preview->paperRect().center().y())
                *footer = box;
        }
        return words.join(u' ');
    };
    bool ran = false;
    CVDocument::setPageLayoutRunner([&](QDialog *dialog) {
        ran = true;
        CVDocumentPageLayoutAccessoryView *accessory = showPageSetUp(dialog);
        ASSERT_NE(accessory, nullptr);
        CVDocumentPrintPreviewView *preview = accessory->previewPrintView();
        ASSERT_NE(preview->printingOutlineView(), nullptr) << "the preview draws through a printing view";
        const int pages = preview->pageCount();
        ASSERT_GE(pages, 3);
        EXPECT_EQ(preview->pageNumberTextField()->text(), QStringLiteral("Page 1 of %1").arg(pages));
        QRectF footer;
        const QString first = shownText(preview, &footer);
        EXPECT_TRUE(first.contains(QStringLiteral("Holiday plans"))) << first.toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("Row 1 "))) << "real rows: " << first.toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("Page 1 of %1").arg(pages))) << first.toStdString();
        EXPECT_FALSE(first.contains(QChar(0xFFFC))) << "variables are resolved";
        const QRectF sheet = preview->paperRect();
        ASSERT_FALSE(footer.isNull());
        EXPECT_TRUE(sheet.contains(footer)) << "the footer is on the sheet: " << footer.bottom() << " in " << sheet.bottom();

        // Editing the even pages shows the first even page.
        accessory->togglePageHeaderCustomization(CVDocumentPageLayoutAccessoryView::ToggleOddAndEvenPagesTag);
        accessory->selectPageHeaderPage(CVDocumentPageLayoutAccessoryView::EvenPagesTag);
        accessory->tabView()->setCurrentIndex(1);
        accessory->tabView()->setCurrentIndex(0);
        QApplication::processEvents();
        EXPECT_EQ(preview->currentPage(), 2);
        // The footer's count once the pages after the one shown are laid out, while idle.
        for (int i = 0; i < 2000 && !preview->isPageCountKnown(); ++i)
            QApplication::processEvents();
        EXPECT_TRUE(shownText(preview, nullptr).contains(QStringLiteral("Page 2 of %1").arg(pages)));

        // The print scale reaches the page.
        accessory->scaleField()->setValue(50);
        QApplication::processEvents();
        EXPECT_FLOAT_EQ(ext::scale(accessory->printInfo()), 0.5f);
        EXPECT_DOUBLE_EQ(preview->printingOutlineView()->effectiveScale(), 0.5);
        EXPECT_LT(preview->pageCount(), pages) << "half the size, fewer pages";
        dialog->reject();
    });
    doc->runPageLayout(nullptr);
    CVDocument::setPageLayoutRunner(nullptr);
    EXPECT_TRUE(ran);
    doc->close();
}

// A five-column outline wider than the paper prints on pages of its own,
// shrunk to the paper's width, until the user asks for strips; Page Setup
// says so.
TEST_F(PrintingDocument, AnOutlineWiderThanThePaperIsFittedToItsWidthUnlessTheUserChose)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        FAIL() << "poppler-utils is not installed";
    Ref<CVDocument> doc = longDocument(40);
    CVOutline *outline = doc->outline();
    const QStringList titles{QStringLiteral("Owner"), QStringLiteral("Budget"), QStringLiteral("Venue"),
                             QStringLiteral("Deadline")};
    QList<CVColumn *> added;
    for (const QString &title : titles) {
        auto column = platform::make<CVColumn>(CVRichTextColumnType, outline, QString());
        column->setTitle(title);
        outline->insertColumnAtIndex(column.get(), outline->columns().size());
        column->setWidth(220);
        added << column.get();
    }
    outline->outlineColumn()->setWidth(260);
    const auto &rows = outline->rootItem()->children();
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setStringForColumn(QStringLiteral("Far%1").arg(i + 1), added.back());
    platform::PrintInfo info = doc->printInfo();
    doc->writePrintInfo(info); // every column prints
    info.setPaperSize(QSizeF(612, 792));
    doc->setPrintInfo(info);
    ASSERT_FALSE(ext::hasScaleDocumentToFitPageWidth(doc->printInfo())) << "nobody chose yet";

    const QString pdf = path(QStringLiteral("wide.pdf"));
    ASSERT_TRUE(doc->printShowingPrintPanel(false, pdf));
    const int pages = pdfPageCount(pdf);
    ASSERT_GE(pages, 1);
    const QString first = pdfText(pdf, 1);
    EXPECT_TRUE(first.contains(QStringLiteral("Row 1 "))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Far1"))) << "the last column on the first page: " << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Deadline"))) << first.toStdString();
    // Every word on the paper, none beyond the right margin.
    for (const auto &[word, x] : pdfWords(pdf, 1))
        EXPECT_LT(x, 612 - 36) << word.toStdString();
    int fittedPages = pages;

    // Page Setup shows the box ticked and the preview says it fits.
    CVDocument::setPageLayoutRunner([&](QDialog *dialog) {
        auto *accessory = dialog->findChild<CVDocumentPageLayoutAccessoryView *>();
        ASSERT_NE(accessory, nullptr);
        CVDocumentPrintPreviewView *preview = accessory->previewPrintView();
        ASSERT_NE(preview->printingOutlineView(), nullptr);
        EXPECT_TRUE(accessory->scaleDocumentToFitPageWidthCheckBox()->isChecked());
        EXPECT_FALSE(accessory->scaleField()->isEnabled());
        EXPECT_TRUE(preview->scaleTextField()->text().startsWith(QStringLiteral("Fit to width")))
            << preview->scaleTextField()->text().toStdString();
        EXPECT_EQ(preview->pageCount(), fittedPages);
        // The user asks for strips: the outline is cut across pages.
        accessory->scaleDocumentToFitPageWidthCheckBox()->click();
        EXPECT_TRUE(preview->scaleTextField()->text().contains(QStringLiteral("pages across")))
            << preview->scaleTextField()->text().toStdString();
        dialog->accept();
    });
    doc->runPageLayout(nullptr);
    CVDocument::setPageLayoutRunner(nullptr);
    ASSERT_TRUE(ext::hasScaleDocumentToFitPageWidth(doc->printInfo()));
    EXPECT_FALSE(ext::scaleDocumentToFitPageWidth(doc->printInfo()));
    ASSERT_TRUE(doc->printShowingPrintPanel(false, pdf));
    EXPECT_GE(pdfPageCount(pdf), 2 * fittedPages) << "strips side by side";
    EXPECT_FALSE(pdfText(pdf, 1).contains(QStringLiteral("Far1"))) << "the last column is on a later strip";
    doc->close();
}

// Variables chosen one after the other from Page Setup's Insert pop-up go
// into the header being typed, and print resolved.
TEST_F(PrintingDocument, PageSetUpInsertsOneVariableAfterAnotherIntoAHeader)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        FAIL() << "pdftotext is not installed";
    Ref<CVDocument> doc = longDocument(120);
    bool ran = false;
    CVDocument::setPageLayoutRunner([&](QDialog *dialog) {
        ran = true;
        auto *accessory = dialog->findChild<CVDocumentPageLayoutAccessoryView *>();
        ASSERT_NE(accessory, nullptr);
        dialog->show();
        dialog->activateWindow();
        accessory->tabView()->setCurrentIndex(1);
        CVTextView *header = accessory->pageHeaderTextView();
        header->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        QComboBox *insert = accessory->pageHeaderFooterInsertVariablePopUp();
        const int number = insert->findText(QStringLiteral("Page Number"));
        const int count = insert->findText(QStringLiteral("Page Count"));
        ASSERT_GT(number, 0);
        ASSERT_GT(count, 0);
        header->insertText(QStringLiteral("Sheet "));
        for (int index : {number, count}) {
            insert->setCurrentIndex(index);
            emit insert->activated(index);
            QApplication::processEvents();
            if (index == number)
                header->insertText(QStringLiteral(" of "));
            QApplication::processEvents();
        }
        EXPECT_EQ(header->textStorage()->length(), 12);
        dialog->accept();
    });
    doc->runPageLayout(nullptr);
    CVDocument::setPageLayoutRunner(nullptr);
    ASSERT_TRUE(ran);
    QApplication::processEvents();

    const QString pdf = path(QStringLiteral("variables.pdf"));
    ASSERT_TRUE(doc->printShowingPrintPanel(false, pdf));
    const int pages = pdfPageCount(pdf);
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page)
        EXPECT_TRUE(pdfText(pdf, page).contains(QStringLiteral("Sheet %1 of %2").arg(page).arg(pages)))
            << page << ": " << pdfText(pdf, page).toStdString();
    doc->close();
}

// Page Setup is modal, as the user gets it: its headers and footers have a
// ruler of their own, and a click on that ruler sets a tab in the header
// being typed.
TEST_F(PrintingDocument, TheModalPageSetUpsHeaderTakesATabFromARulerClick)
{
    Ref<CVDocument> doc = longDocument(4);
    doc->makeWindowControllers();
    CVWindowController *controller = nullptr;
    for (const auto &each : doc->windowControllers())
        if (auto *ours = dynamic_cast<CVWindowController *>(each.get()))
            controller = ours;
    ASSERT_NE(controller, nullptr);
    controller->window()->resize(800, 500);
    controller->window()->show();
    controller->toggleRulerView(nullptr);
    QApplication::processEvents();
    bool ran = false;
    QString failure;
    // Runs inside the dialog's own modal loop.
    QTimer::singleShot(0, [&] {
        ran = true;
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *accessory = dialog ? dialog->findChild<CVDocumentPageLayoutAccessoryView *>() : nullptr;
        if (!accessory) {
            failure = QStringLiteral("no modal Page Setup");
            if (dialog)
                dialog->reject();
            return;
        }
        accessory->tabView()->setCurrentIndex(1);
        QApplication::processEvents();
        CVTextView *header = accessory->pageHeaderTextView();
        QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::keyClicks(header, QStringLiteral("Holiday"));
        QApplication::processEvents();
        auto *ruler = dialog->findChild<CVMeasureView *>();
        if (!ruler || !ruler->isVisible() || ruler->window() != dialog) {
            failure = QStringLiteral("no ruler in the dialog");
            dialog->reject();
            return;
        }
        if (ruler->targetObject() != header)
            failure = QStringLiteral("the dialog's ruler is not the header's");
        const CVMeasureMarkerType *tab = CVMeasureMarkerType::leftTabMarkerType();
        ruler->markerRects(); // the band's geometry, with the header's span, is in place
        const QPointF at(ruler->convertMarkerLocationToMarkerImageLocation(72, tab) + tab->imageOrigin().x(),
                         ruler->bandRect().center().y());
        QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, (at * ruler->pointScale()).toPoint());
        QApplication::processEvents();
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (buttons && buttons->button(QDialogButtonBox::Ok))
            buttons->button(QDialogButtonBox::Ok)->click();
        else
            dialog->accept();
    });
    doc->runPageLayout(nullptr);
    ASSERT_TRUE(ran);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const CVPageAdornment stored = doc->outline()->pageAdornment();
    CVTextStorage *header = stored.valueOfTypeAtLocationPageIdentifier(
        CVPageAdornment::HeadersIdentifier, CVPageAdornment::CenterHeaderFooterName, CVPageAdornment::MasterPagePageIdentifier);
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->string(), QStringLiteral("Holiday"));
    const QVariant style = header->attributeAtIndex(platform::ParagraphStyleAttributeName, 0);
    ASSERT_TRUE(style.canConvert<platform::ParagraphStyle>());
    bool found = false;
    const platform::ParagraphStyle paragraph = style.value<platform::ParagraphStyle>();
    for (const platform::TextTab &stop : paragraph.tabStops())
        found = found || (stop.tabStopType() == platform::LeftTabStopType && std::abs(stop.location() - 72) < 3);
    EXPECT_TRUE(found) << "the header's paragraph has the tab set with the ruler";
    controller->window()->hide();
    doc->close();
}

// The paper's width and height, greyed for a named paper, read in the
// user's unit like the margins beside them, and no other unit shows in the
// dialog (it has no centimetres of its own).
TEST_F(DocumentFixture, PageSetUpShowsEveryLengthInTheUsersUnit)
{
    CVLengthFormatter *formatter = CVLengthFormatter::sharedLengthFormatter();
    const QString before = formatter->displayUnit();
    struct Case {
        const QString *unit;
        const char *suffix;
    };
    const Case cases[] = {{&CVInchesUnitName, "in"}, {&CVPointsUnitName, "pt"}, {&CVCentimetersUnitName, "cm"},
                          {&CVMillimetersUnitName, "mm"}};
    Ref<CVDocument> doc = newDocument();
    platform::PrintInfo info = doc->printInfo();
    info.setPaperSize(QSizeF(612, 792));
    info.setLeftMargin(36);
    doc->setPrintInfo(info);
    const QStringList units{QStringLiteral("in"), QStringLiteral("pt"), QStringLiteral("cm"), QStringLiteral("mm"),
                            QStringLiteral("P\u0338"), QStringLiteral("DD"), QStringLiteral("CC")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.suffix);
        formatter->setDisplayUnit(*c.unit);
        bool ran = false;
        CVDocument::setPageLayoutRunner([&](QDialog *dialog) {
            ran = true;
            dialog->show();
            QApplication::processEvents();
            auto *width = dialog->findChild<QLineEdit *>(QStringLiteral("pageWidthField"));
            auto *height = dialog->findChild<QLineEdit *>(QStringLiteral("pageHeightField"));
            ASSERT_NE(width, nullptr);
            ASSERT_NE(height, nullptr);
            EXPECT_TRUE(width->isVisible());
            EXPECT_EQ(width->text(), formatter->stringForPoints(612));
            EXPECT_EQ(height->text(), formatter->stringForPoints(792));
            // Every length shown says the one unit; no choice of another.
            QStringList shown;
            for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
                if (field->isVisible())
                    shown << field->text();
            for (QAbstractSpinBox *box : dialog->findChildren<QAbstractSpinBox *>())
                if (box->isVisible())
                    shown << box->text();
            for (QComboBox *combo : dialog->findChildren<QComboBox *>())
                if (combo->isVisible())
                    shown << combo->currentText();
            EXPECT_TRUE(shown.contains(formatter->stringForPoints(36))) << "the left margin";
            for (const QString &text : shown)
                for (const QString &unit : units)
                    if (unit != QLatin1String(c.suffix))
                        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[0-9)( ]%1\\b|\\(%1\\)").arg(unit))))
                            << text.toStdString();
            dialog->accept();
        });
        doc->runPageLayout(nullptr);
        CVDocument::setPageLayoutRunner(nullptr);
        EXPECT_TRUE(ran);
        EXPECT_EQ(doc->printInfo().paperSize(), QSizeF(612, 792)) << "the paper itself is unchanged";
    }
    formatter->setDisplayUnit(before);
    doc->close();
}

// New documents take the paper of the user's locale; a document keeps the
// paper it was saved with wherever it is opened.
TEST_F(DocumentFixture, NewDocumentsTakeTheLocalesPaperAndAStoredPaperWins)
{
    const platform::PrintInfo before = platform::PrintInfo::sharedPrintInfo();
    platform::PrintInfo letter = before;
    ext::setPaperForLocale(letter, QLocale(QStringLiteral("en_US")));
    platform::PrintInfo::setSharedPrintInfo(letter);
    Ref<CVDocument> american = newDocument();
    EXPECT_EQ(american->printInfo().paperSize(), QSizeF(612, 792));
    ASSERT_TRUE(save(american.get(), path(QStringLiteral("letter.cv3"))));
    american->close();

    platform::PrintInfo a4 = before;
    ext::setPaperForLocale(a4, QLocale(QStringLiteral("de_DE")));
    platform::PrintInfo::setSharedPrintInfo(a4);
    EXPECT_EQ(newDocument()->printInfo().paperSize(), QSizeF(595, 842));
    Ref<CVDocument> reopened = open(path(QStringLiteral("letter.cv3")));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->printInfo().paperSize(), QSizeF(612, 792)) << "the stored paper wins";
    reopened->close();
    platform::PrintInfo::setSharedPrintInfo(before);
}

// A scale typed in Page Setup is what prints, even where it makes the
// outline wider than the paper: the typed scale turns the fit off, on paper
// and in the window's page-width guides.
TEST_F(PrintingDocument, AScaleTypedInPageSetUpIsTheOneOnPaper)
{
    Ref<CVDocument> doc = longDocument(30);
    doc->outline()->outlineColumn()->setWidth(300); // fits at 100%, twice the paper's room at 200%
    platform::PrintInfo info = doc->printInfo();
    for (auto set : {&platform::PrintInfo::setLeftMargin, &platform::PrintInfo::setRightMargin,
                     &platform::PrintInfo::setTopMargin, &platform::PrintInfo::setBottomMargin})
        (info.*set)(36);
    info.setPaperSize(QSizeF(612, 792));
    doc->setPrintInfo(info);
    // The window's page-width guides ask what printing does: none while an
    // outline wider than the paper prints fitted to it, nobody having chosen.
    doc->makeWindowControllers();
    CVWindowController *controller = nullptr;
    for (const auto &each : doc->windowControllers())
        if (auto *ours = dynamic_cast<CVWindowController *>(each.get()))
            controller = ours;
    ASSERT_NE(controller, nullptr);
    doc->outline()->outlineColumn()->setWidth(700);
    EXPECT_FLOAT_EQ(controller->outlineViewPageWidth(controller->outlineView()), 0);
    doc->outline()->outlineColumn()->setWidth(300);
    EXPECT_FLOAT_EQ(controller->outlineViewPageWidth(controller->outlineView()), 540);
    const auto firstRow = [](const QString &pdf) {
        for (const auto &[word, box] : pdfWordBoxes(pdf, 1))
            if (word == QLatin1String("Row"))
                return box;
        return QRectF();
    };
    const QString plain = path(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(doc->printShowingPrintPanel(false, plain));
    const QRectF at100 = firstRow(plain);
    ASSERT_FALSE(at100.isNull()) << pdfText(plain, 1).toStdString();

    bool ran = false;
    CVDocument::setPageLayoutRunner([&](QDialog *dialog) {
        ran = true;
        auto *accessory = dialog->findChild<CVDocumentPageLayoutAccessoryView *>();
        ASSERT_NE(accessory, nullptr);
        dialog->show();
        dialog->activateWindow();
        QApplication::processEvents();
        QSpinBox *scale = accessory->scaleField();
        ASSERT_TRUE(scale->isEnabled());
        ASSERT_FALSE(accessory->scaleDocumentToFitPageWidthCheckBox()->isChecked());
        scale->setFocus(Qt::OtherFocusReason);
        scale->selectAll();
        QTest::keyClicks(scale, QStringLiteral("200"));
        QTest::keyClick(scale, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_FALSE(accessory->scaleDocumentToFitPageWidthCheckBox()->isChecked());
        EXPECT_DOUBLE_EQ(accessory->previewPrintView()->printingOutlineView()->effectiveScale(), 2.0)
            << "the preview shows the typed scale";
        dialog->accept();
    });
    doc->runPageLayout(nullptr);
    CVDocument::setPageLayoutRunner(nullptr);
    ASSERT_TRUE(ran);
    EXPECT_FLOAT_EQ(ext::scale(doc->printInfo()), 2.0f);
    EXPECT_TRUE(ext::hasScaleDocumentToFitPageWidth(doc->printInfo()));
    EXPECT_FALSE(ext::scaleDocumentToFitPageWidth(doc->printInfo()));

    const QString scaled = path(QStringLiteral("scaled.pdf"));
    ASSERT_TRUE(doc->printShowingPrintPanel(false, scaled));
    const int pages = pdfPageCount(scaled);
    ASSERT_GE(pages, 2);
    EXPECT_EQ(pdfMediaBoxes(scaled, pages), QStringList(pages, QStringLiteral("0.00 0.00 612.00 792.00")))
        << "the paper stays the paper";
    const QRectF at200 = firstRow(scaled);
    ASSERT_FALSE(at200.isNull()) << pdfText(scaled, 1).toStdString();
    EXPECT_NEAR(at200.height(), 2 * at100.height(), 1) << "the rows are twice as large";
    EXPECT_NEAR(at200.left() - 36, 2 * (at100.left() - 36), 1.5) << "and twice as far from the margin";

    // The window's page-width guides: the printable width at 200%.
    EXPECT_FLOAT_EQ(controller->outlineViewPageWidth(controller->outlineView()), 270);
    doc->close();
}

// A PDF holds only what its pages show: every row's words lie within the
// band of rows drawn on their page, none hidden above or below it where a
// reader's search or copy would find text nobody can see (a parent's title
// over its children on the next page, the last rows of the page before).
TEST_F(PrintingDocument, EveryWordOfARowInThePDFIsInsideItsPagesRows)
{
    Ref<CVDocument> doc = longDocument(0); // headers and footers, so the page above the rows has room
    CVOutline *outline = doc->outline();
    for (int parent = 1; parent <= 24; ++parent) {
        CVItem *item = addRow(doc.get(), QStringLiteral("Invoice summary hotel schedule %1").arg(parent));
        for (int child = 1; child <= 6; ++child) {
            Ref<CVItem> sub = outline->newItem();
            item->addChildItem(sub.get());
            sub->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Booking %1.%2").arg(parent).arg(child))),
                                   outline->outlineColumn());
        }
    }
    platform::PrintInfo info = doc->printInfo();
    for (auto set : {&platform::PrintInfo::setLeftMargin, &platform::PrintInfo::setRightMargin,
                     &platform::PrintInfo::setTopMargin, &platform::PrintInfo::setBottomMargin})
        (info.*set)(36);
    info.setPaperSize(QSizeF(612, 792));
    ext::setItemExpansion(info, 1);
    doc->setPrintInfo(info);

    // Where each page's rows go on the paper, from the view that paginates them.
    std::vector<std::pair<double, double>> bands;
    {
        std::unique_ptr<CVPrintingOutlineView> view = doc->createPrintingOutlineView();
        ASSERT_NE(view, nullptr);
        int location = 1, count = 0;
        view->knowsPageRange(&location, &count);
        for (int page = 1; page <= count; ++page) {
            view->setCurrentPage(page);
            const QRectF rect = view->rectForPage(page);
            const double top = view->locationOfPrintRect(rect).y();
            bands.emplace_back(top, top + rect.height() * view->effectiveScale());
        }
    }
    ASSERT_GE(bands.size(), 3u) << "a long outline";

    const QString pdf = path(QStringLiteral("rows.pdf"));
    ASSERT_TRUE(doc->printShowingPrintPanel(false, pdf));
    ASSERT_EQ(pdfPageCount(pdf), int(bands.size()));
    for (int page = 1; page <= int(bands.size()); ++page) {
        SCOPED_TRACE(page);
        const auto [top, bottom] = bands[size_t(page - 1)];
        int rowWords = 0;
        for (const auto &[word, box] : pdfWordBoxes(pdf, page)) {
            if (word != QLatin1String("Invoice") && word != QLatin1String("Booking"))
                continue;
            ++rowWords;
            EXPECT_GE(box.top(), top - 1) << word.toStdString() << " above the rows at " << box.top();
            EXPECT_LE(box.bottom(), bottom + 1) << word.toStdString() << " below the rows at " << box.bottom();
        }
        EXPECT_GT(rowWords, 0);
    }
    doc->close();
}

// Page Setup's preview shows the paper and orientation as they are chosen
// in the dialog, before OK, and stays on the page it shows whatever changes.
TEST_F(PrintingDocument, ThePageSetUpPreviewFollowsThePaperChosenAndKeepsItsPage)
{
    Ref<CVDocument> doc = longLetterDocument(200);
    bool ran = false;
    CVDocument::setPageLayoutRunner([&](QDialog *dialog) {
        ran = true;
        auto *accessory = dialog->findChild<CVDocumentPageLayoutAccessoryView *>();
        ASSERT_NE(accessory, nullptr);
        dialog->show();
        QApplication::processEvents();
        CVDocumentPrintPreviewView *preview = accessory->previewPrintView();
        ASSERT_GE(preview->pageCount(), 4);
        preview->pageNumberStepper()->setValue(3);
        ASSERT_EQ(preview->currentPage(), 3);
        auto *landscape = dialog->findChild<QRadioButton *>(QStringLiteral("landscape"));
        auto *papers = dialog->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
        ASSERT_NE(landscape, nullptr);
        ASSERT_NE(papers, nullptr);

        landscape->click();
        QApplication::processEvents();
        ASSERT_NE(preview->printingOutlineView(), nullptr);
        EXPECT_EQ(preview->printingOutlineView()->paperSize(), QSizeF(792, 612)) << "letter, turned";
        EXPECT_GT(preview->paperRect().width(), preview->paperRect().height());
        EXPECT_EQ(preview->currentPage(), 3);

        const int a4 = papers->findText(QStringLiteral("A4"), Qt::MatchStartsWith);
        ASSERT_GE(a4, 0);
        papers->setCurrentIndex(a4);
        QApplication::processEvents();
        const QSizeF paper = preview->printingOutlineView()->paperSize();
        EXPECT_NEAR(paper.width(), 842, 1);
        EXPECT_NEAR(paper.height(), 595, 1);
        EXPECT_EQ(preview->currentPage(), 3);

        // An option of the panel's own keeps the page shown too; row
        // colours draw the same pages again without paginating anew.
        const CVPrintingOutlineView *pages = preview->printingOutlineView();
        const bool alternate = pages->shouldDrawAlternateRowColors();
        accessory->printAlternateRowColorsCheckBox()->click();
        QApplication::processEvents();
        EXPECT_EQ(preview->printingOutlineView(), pages);
        EXPECT_NE(preview->printingOutlineView()->shouldDrawAlternateRowColors(), alternate);
        EXPECT_EQ(preview->currentPage(), 3);
        accessory->flattenIndentationButton()->click();
        QApplication::processEvents();
        EXPECT_NE(preview->printingOutlineView(), pages) << "a new pagination";
        EXPECT_EQ(preview->currentPage(), 3);
        EXPECT_TRUE(preview->pageNumberTextField()->text().startsWith(QStringLiteral("Page 3 of ")))
            << preview->pageNumberTextField()->text().toStdString();
        dialog->reject();
    });
    doc->runPageLayout(nullptr);
    CVDocument::setPageLayoutRunner(nullptr);
    ASSERT_TRUE(ran);
    EXPECT_EQ(doc->printInfo().paperSize(), QSizeF(612, 792)) << "cancelled: the paper is the document's still";
    doc->close();
}

// A margin changed while Page Setup shows a page deep in a long outline:
// the page shown at once is the page a whole pagination gives, and the
// count says it is not known yet until the rest is laid out while idle.
TEST_F(PrintingDocument, APageSetUpChangeShowsTheDeepPageAtOnceAndTheCountFollows)
{
    const int deep = 40;
    inPageSetUpAtPage(deep, [&](CVDocument *doc, CVDocumentPageLayoutAccessoryView *accessory,
                                CVDocumentPrintPreviewView *preview) {
        CVStepperTextField *left = accessory->marginField(CVDocumentPageLayoutAccessoryView::PageLeft);
        left->setDoubleValue(150);
        emit left->editingFinished();
        // No event has run yet: what the dialog shows right after the change.
        EXPECT_EQ(preview->currentPage(), deep);
        EXPECT_EQ(preview->pageNumberTextField()->text(), QStringLiteral("Page %1 of \u2026").arg(deep))
            << "the count is not known yet: " << preview->pageNumberTextField()->text().toStdString();

        CVPrintingOutlineView *shown = preview->printingOutlineView();
        ASSERT_NE(shown, nullptr);
        int count = 0;
        std::unique_ptr<CVPrintingOutlineView> whole = wholePagination(doc, accessory, &count);
        ASSERT_NE(whole, nullptr);
        ASSERT_GT(count, deep + 5);
        EXPECT_EQ(shown->rectForPage(deep), whole->rectForPage(deep));
        EXPECT_EQ(pagePicture(shown, deep), pagePicture(whole.get(), deep)) << "the shown page is the page that prints";
        EXPECT_EQ(shown->effectiveScale(), whole->effectiveScale());
        const QRect sheet = preview->paperRect().toRect();
        const QImage before = preview->grab(sheet).toImage();

        // The rest is laid out while the dialog waits for the user.
        for (int i = 0; i < 2000 && preview->knownPageCount() != count; ++i)
            QApplication::processEvents();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        EXPECT_EQ(preview->knownPageCount(), count);
        EXPECT_EQ(preview->pageNumberTextField()->text(), QStringLiteral("Page %1 of %2").arg(deep).arg(count));
        EXPECT_EQ(preview->currentPage(), deep);
        EXPECT_EQ(preview->printingOutlineView(), shown) << "the same pages, finished";
        EXPECT_EQ(preview->grab(sheet).toImage(), before) << "the page shown stays as it was";
        EXPECT_EQ(pagePicture(shown, count), pagePicture(whole.get(), count)) << "down to the last page";
    });
}

// A change that measures every row again (notes on) while Page Setup shows a
// page deep in a long outline answers before the rows down to that page are
// measured: the page number stays, the count and the page come while idle,
// and the page then is the page a whole pagination gives.
TEST_F(PrintingDocument, APageSetUpChangeThatMeasuresEveryRowAnswersFirstAndShowsTheDeepPageWhenItIsLaidOut)
{
    const int deep = 40;
    inPageSetUpAtPage(deep, [&](CVDocument *doc, CVDocumentPageLayoutAccessoryView *accessory,
                                CVDocumentPrintPreviewView *preview) {
        const QRect sheet = preview->paperRect().toRect();
        QImage blank(sheet.size(), QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);

        // A row of the view the change replaces: dropping the old rows costs
        // about half of measuring them, so that too waits until idle.
        CVPrintingOutlineView *old = preview->printingOutlineView();
        ASSERT_NE(old, nullptr);
        const Ref<CVOutlineRow> oldRow = old->rowAtPoint(old->rectForPage(deep).center());
        ASSERT_NE(oldRow, nullptr);
        ASSERT_EQ(oldRow->outlineView(), old);

        // No time for rows before the change returns: only the first page.
        CVDocumentPrintPreviewView::setAnswerBudgetSeconds(0);
        accessory->printNotesCheckBox()->click();
        CVPrintingOutlineView *shown = preview->printingOutlineView();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(oldRow->outlineView(), old) << "the old rows are not dropped before the change answers";
        EXPECT_TRUE(preview->isWaitingForPage());
        EXPECT_LT(preview->knownPageCount(), deep) << "the rows down to the page are not measured yet";
        EXPECT_EQ(preview->currentPage(), deep);
        EXPECT_EQ(preview->pageNumberTextField()->text(), QStringLiteral("Page %1 of \u2026").arg(deep));
        EXPECT_EQ(preview->grab(sheet).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), blank)
            << "no page drawn that is not the page asked for";

        for (int i = 0; i < 4000 && preview->isWaitingForPage(); ++i)
            QApplication::processEvents();
        ASSERT_FALSE(preview->isWaitingForPage());
        EXPECT_EQ(oldRow->outlineView(), nullptr) << "the old rows went while idle";
        EXPECT_EQ(preview->currentPage(), deep);
        int count = 0;
        std::unique_ptr<CVPrintingOutlineView> whole = wholePagination(doc, accessory, &count);
        ASSERT_NE(whole, nullptr);
        ASSERT_GT(count, deep + 1);
        EXPECT_EQ(preview->printingOutlineView(), shown);
        EXPECT_EQ(shown->rectForPage(deep), whole->rectForPage(deep));
        EXPECT_EQ(pagePicture(shown, deep), pagePicture(whole.get(), deep)) << "the page shown is the page that prints";
        EXPECT_NE(preview->grab(sheet).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), blank);
        EXPECT_EQ(preview->pageCount(), count);
        EXPECT_EQ(preview->pageNumberTextField()->text(), QStringLiteral("Page %1 of %2").arg(deep).arg(count));

        // A page asked for beyond those laid out is waited for too, and a
        // count that turns out smaller takes the last page.
        preview->changePage(count + 50);
        EXPECT_EQ(preview->currentPage(), count) << "every page is laid out now";
    });
}

// Page Setup over an outline of long and short rows, some cut by a page's
// end, one starting a page by its style, showing a page deep down: after a
// change of paper, orientation, margins or scale the preview keeps its rows
// and measures again only those a page's end cuts, and after a change of a
// column's width, of a row's font or of the notes it measures them all; in
// every case the page shown is the page a whole pagination prints, and its
// footer's "of N" says the count is not known until it is.
TEST_F(PrintingDocument, APageSetUpChangeKeepsRowHeightsOnlyWhenTheRowsAreAsBefore)
{
    QStringList names;
    for (int i = 1; i <= 1500; ++i)
        names << (i % 7 == 0 ? QStringLiteral("Row %1 goes on about the hotel, the train times, the museums that "
                                              "open late, the restaurants near the river and the walk back to "
                                              "the station, long enough to wrap over many lines on any paper; "
                                              "and then again, the hotel, the train and the river walk.")
                                   .arg(i)
                             : QStringLiteral("Row %1").arg(i));
    Ref<CVDocument> doc = newDocument(names);
    CVOutline *outline = doc->outline();
    outline->rootItem()->children()[600]->style()->setValueForAttribute(true, CVItemForcePageBreakStyleAttribute);
    outline->outlineColumn()->setWidth(180);
    // Closed rows under some rows, for printing every row expanded.
    for (int parent = 40; parent < 1500; parent += 45) {
        CVItem *item = outline->rootItem()->children()[parent].get();
        for (int child = 1; child <= 4; ++child) {
            Ref<CVItem> sub = outline->newItem();
            item->addChildItem(sub.get());
            sub->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Detail %1.%2").arg(parent).arg(child))),
                                   outline->outlineColumn());
        }
    }
    CVPageAdornment adornment = outline->pageAdornment();
    adornment.setValueOfTypeAtLocationPageIdentifier(pageOfPages(doc.get()).get(), CVPageAdornment::FootersIdentifier,
                                                     CVPageAdornment::CenterHeaderFooterName,
                                                     CVPageAdornment::MasterPagePageIdentifier);
    outline->setPageAdornment(adornment);
    platform::PrintInfo info = doc->printInfo();
    info.setPaperSize(QSizeF(612, 792));
    doc->setPrintInfo(info);
    // The edits above are one finished step, as a user's are before Page Setup opens.
    QApplication::processEvents();
    // The footer of a page as it is drawn, read back from a PDF of it.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) << "poppler-utils";
    const QString footerPdf = path(QStringLiteral("footer.pdf"));
    const auto footerOf = [&](CVPrintingOutlineView *view, int page) {
        {
            QPdfWriter writer(footerPdf);
            writer.setResolution(72);
            writer.setPageSize(QPageSize(view->paperSize(), QPageSize::Point));
            writer.setPageMargins(QMarginsF());
            QPainter painter(&writer);
            view->drawPage(&painter, page);
        }
        static const QRegularExpression footer(QStringLiteral("Page \\d+ of \\S+"));
        return footer.match(pdfText(footerPdf)).captured(0);
    };
    bool ran = false;
    CVDocument::setPageLayoutRunner([&](QDialog *dialog) {
        ran = true;
        CVDocumentPageLayoutAccessoryView *accessory = showPageSetUp(dialog);
        ASSERT_NE(accessory, nullptr);
        CVDocumentPrintPreviewView *preview = accessory->previewPrintView();
        const int deep = 30;
        preview->pageNumberStepper()->setValue(deep);
        ASSERT_EQ(preview->currentPage(), deep);
        auto *landscape = dialog->findChild<QRadioButton *>(QStringLiteral("landscape"));
        ASSERT_NE(landscape, nullptr);
        const auto margin = [&](CVDocumentPageLayoutAccessoryView::MarginField which, double value) {
            return [=] {
                CVStepperTextField *field = accessory->marginField(which);
                field->setDoubleValue(value);
                emit field->editingFinished();
            };
        };
        struct Change {
            const char *what;
            std::function<void()> make;
            bool keepsRows;
        };
        const Change changes[] = {
            {"top margin", margin(CVDocumentPageLayoutAccessoryView::PageTop, 90), true},
            {"footer top margin", margin(CVDocumentPageLayoutAccessoryView::FooterTop, 20), true},
            {"left margin", margin(CVDocumentPageLayoutAccessoryView::PageLeft, 100), true},
            {"landscape", [&] { landscape->click(); }, true},
            {"scale", [&] { accessory->scaleField()->setValue(80); }, true},
            {"column width",
             [&] {
                 outline->outlineColumn()->setWidth(240);
                 QApplication::processEvents();
                 margin(CVDocumentPageLayoutAccessoryView::PageBottom, 60)();
             },
             false},
            {"font of a row",
             [&] {
                 outline->rootItem()->children()[300]->style()->setValueForAttribute(30.0, VSFontSizeStyleAttribute);
                 QApplication::processEvents();
                 margin(CVDocumentPageLayoutAccessoryView::PageBottom, 40)();
             },
             false},
            {"notes", [&] { accessory->printNotesCheckBox()->click(); }, false},
            {"all rows expanded", [&] { accessory->printRowsExpandedCheckBox()->click(); }, false},
            {"flat rows", [&] { accessory->flattenIndentationButton()->click(); }, false},
            {"bottom margin after new rows", margin(CVDocumentPageLayoutAccessoryView::PageBottom, 70), true},
        };
        const QRect sheet = preview->paperRect().toRect();
        QImage blank(sheet.size(), QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);
        for (const Change &change : changes) {
            SCOPED_TRACE(change.what);
            CVPrintingOutlineView *before = preview->printingOutlineView();
            ASSERT_NE(before, nullptr);
            const qint64 measuredBefore = before->measuredRowCount();
            // Rows measured afresh answer at once and the page follows while
            // idle, as a user meets it; other paper over the same rows answers
            // with the page.
            if (!change.keepsRows)
                CVDocumentPrintPreviewView::setAnswerBudgetSeconds(0);
            change.make();
            CVDocumentPrintPreviewView::setAnswerBudgetSeconds(-1);
            CVPrintingOutlineView *shown = preview->printingOutlineView();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(preview->currentPage(), deep);
            EXPECT_EQ(preview->isWaitingForPage(), !change.keepsRows);
            if (!change.keepsRows) {
                EXPECT_EQ(preview->grab(sheet).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), blank)
                    << "no other page stands in for the one laid out";
                for (int i = 0; i < 4000 && preview->isWaitingForPage(); ++i)
                    QApplication::processEvents();
                ASSERT_FALSE(preview->isWaitingForPage());
                EXPECT_EQ(preview->currentPage(), deep);
                EXPECT_EQ(preview->printingOutlineView(), shown);
            }
            ASSERT_FALSE(preview->isPageCountKnown());
            // No old count in the footer while the pages below are laid out.
            EXPECT_EQ(footerOf(shown, deep).toStdString(), QStringLiteral("Page %1 of \u2026").arg(deep).toStdString());
            if (change.keepsRows) {
                EXPECT_EQ(shown, before) << "the same rows on other paper";
                // Rows a band's end cut, then or now, and no more: a few on each page down to the one shown.
                EXPECT_LT(shown->measuredRowCount() - measuredBefore, 6 * (deep + 2));
            } else {
                EXPECT_NE(shown, before) << "rows measured afresh";
            }
            int count = 0;
            expectPagesAsPrinted(doc.get(), accessory, preview, shown, deep, &count);
            ASSERT_GT(count, deep + 1);
            EXPECT_EQ(footerOf(shown, deep).toStdString(), QStringLiteral("Page %1 of %2").arg(deep).arg(count).toStdString());
        }
        dialog->reject();
    });
    doc->runPageLayout(nullptr);
    CVDocument::setPageLayoutRunner(nullptr);
    EXPECT_TRUE(ran);
    doc->close();
}

// A change that measures every row again (notes, with every row printed
// expanded and alternate row colours) on a page deep in the outline makes the
// new printing view's rows only as its layout walks down to them: before the
// change answers, no row exists under a row not laid out yet. Once idle slices
// reach the page, it and the last page are those a whole pagination prints,
// row colours included (they count the rows above).
TEST_F(PrintingDocument, AChangeThatMeasuresEveryRowMakesRowsOnlyAsTheLayoutReachesThem)
{
    QStringList names;
    for (int i = 1; i <= 900; ++i)
        names << QStringLiteral("Row %1").arg(i);
    Ref<CVDocument> doc = newDocument(names);
    CVOutline *outline = doc->outline();
    int rows = 900;
    for (int parent = 0; parent < 900; parent += 3) {
        CVItem *item = outline->rootItem()->children()[parent].get();
        if (parent % 9 == 0)
            item->setStringForColumn(QStringLiteral("A note for row %1\nover two lines").arg(parent + 1), outline->noteColumn());
        for (int child = 1; child <= 3; ++child, ++rows) {
            Ref<CVItem> sub = outline->newItem();
            item->addChildItem(sub.get());
            sub->setValueForColumn(
                CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Detail %1.%2").arg(parent + 1).arg(child))),
                outline->outlineColumn());
            if (child == 2) {
                Ref<CVItem> leaf = outline->newItem();
                sub->addChildItem(leaf.get());
                leaf->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Leaf %1").arg(parent + 1))),
                                        outline->outlineColumn());
                ++rows;
            }
        }
    }
    platform::PrintInfo info = doc->printInfo();
    info.setPaperSize(QSizeF(612, 792));
    doc->setPrintInfo(info);
    QApplication::processEvents();
    // Every row the view has made, the root aside.
    const auto madeRows = [](CVPrintingOutlineView *view) {
        std::vector<CVOutlineRow *> made;
        std::function<void(CVOutlineRow *)> walk = [&](CVOutlineRow *row) {
            for (const auto &child : row->loadedChildren()) {
                made.push_back(child.get());
                walk(child.get());
            }
        };
        if (view->rootRow())
            walk(view->rootRow());
        return made;
    };
    inPageSetUp(doc.get(), [&](CVDocumentPageLayoutAccessoryView *accessory, CVDocumentPrintPreviewView *preview) {
        accessory->printAlternateRowColorsCheckBox()->click();
        accessory->printRowsExpandedCheckBox()->click();
        const int deep = 25;
        preview->pageNumberStepper()->setValue(deep);
        ASSERT_EQ(preview->currentPage(), deep);
        ASSERT_FALSE(preview->isWaitingForPage());

        CVDocumentPrintPreviewView::setAnswerBudgetSeconds(0);
        accessory->printNotesCheckBox()->click();
        CVDocumentPrintPreviewView::setAnswerBudgetSeconds(-1);
        CVPrintingOutlineView *shown = preview->printingOutlineView();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(preview->isWaitingForPage());
        const std::vector<CVOutlineRow *> made = madeRows(shown);
        EXPECT_LT(made.size(), size_t(rows) / 2) << "of " << rows << " rows";
        for (CVOutlineRow *row : made)
            if (!row->parent()->isRootRow())
                ASSERT_TRUE(row->parent()->isMeasured())
                    << "a row made under " << row->parent()->outlineCellString().toStdString() << ", not laid out yet";

        for (int i = 0; i < 4000 && preview->isWaitingForPage(); ++i)
            QApplication::processEvents();
        ASSERT_FALSE(preview->isWaitingForPage());
        EXPECT_EQ(preview->currentPage(), deep);
        EXPECT_EQ(preview->printingOutlineView(), shown);
        int count = 0;
        expectPagesAsPrinted(doc.get(), accessory, preview, shown, deep, &count);
        EXPECT_EQ(madeRows(shown).size(), size_t(rows)) << "every row, once every page is laid out";
    });
    doc->close();
}

// Checkboxes and handles go to paper as drawings, not as pictures made for
// one resolution: a print preview shrinks a picture for the printer's
// resolution to the screen's and loses its thin lines (a box without its
// edges at 50%), while a drawing is sharp at every zoom.
TEST_F(PrintingDocument, CheckboxesGoToPaperAsDrawings)
{
    Ref<CVDocument> doc = longDocument(12, {0, 2, 4});
    const QString pdf = path(QStringLiteral("boxes.pdf"));
    QString failure;
    ASSERT_TRUE(doc->printShowingPrintPanel(false, pdf, QString(), &failure)) << failure.toStdString();
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    ASSERT_TRUE(images.waitForFinished(30000));
    ASSERT_EQ(images.exitCode(), 0) << "pdfimages (poppler-utils) reads the PDF";
    const QStringList lines = QString::fromUtf8(images.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The header and its rule, then one line per picture.
    EXPECT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Row 12")));
    doc->close();
}

} // namespace
