// Page Setup over the shared generated outline (tests/support/OutlineFixture.h)
// of 10,000 and 100,000 rows, what a user waits for once the dialog is up,
// until the preview shows the page again: a change of an option that only
// draws (alternate row colours, ticked and unticked in turn) and those that
// move every page break (the left margin, 36 and 40 points in turn; the
// paper, Letter and A4; the orientation; the scale, 80% and 90%; the notes,
// which change the rows' heights, also with every row printed expanded), on the
// first, a middle or the last page of the outline, against reading the
// file through the same document and against the redraw. The slowest change
// of each kind is also printed as a figure whose goal is a tenth of a second:
// the dialog answers within that whatever the size. The pages after the one
// shown are laid out while the dialog is idle, outside these figures.
#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Editing/CVStepperTextField.h"
#include "Interface/CVWindowController.h"
#include "Interface/Printing/CVDocumentPageLayoutAccessoryView.h"
#include "Interface/Printing/CVDocumentPrintPreviewView.h"
#include "support/OutlineFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <utility>

#include "BenchUtil.h"
#include "FixtureDocument.h"
#include "FlatWindow.h"
#include "QuietApplication.h"

namespace {

using bench::fixtureFile;
using bench::readDocument;

// The preview as the dialog shows it, drawn into an image of its size.
void paintPreview(CVDocumentPrintPreviewView *preview)
{
    QImage image(preview->size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    preview->render(&painter);
}

// One change made by `change` (given the iteration's number) in an open Page Setup.
enum class Page { First, Middle, Last };

template <typename Change>
void pageSetupChange(benchmark::State &state, const char *what, Change change, Page page = Page::First,
                     double goal = 0.1, bool everyRowExpanded = false)
{
    const qsizetype rows = state.range(0);
    platform::Ref<CVDocument> document = readDocument(fixtureFile(rows));
    bench::shownOffscreenWindow(document.get(), {1000, 700});
    double slowest = 0;
    CVDocument::setPageLayoutRunner([&](QDialog *dialog) {
        auto *accessory = dialog->findChild<CVDocumentPageLayoutAccessoryView *>();
        if (!accessory) {
            state.SkipWithError("no page set-up panel");
            return;
        }
        dialog->setAttribute(Qt::WA_DontShowOnScreen);
        dialog->show();
        QCoreApplication::processEvents();
        CVDocumentPrintPreviewView *preview = accessory->previewPrintView();
        if (everyRowExpanded)
            accessory->printRowsExpandedCheckBox()->click();
        if (page == Page::Middle)
            preview->changePage(preview->pageCount() / 2);
        else if (page == Page::Last)
            preview->changePage(preview->pageCount());
        int n = 0;
        for (auto _ : state) {
            QElapsedTimer timer;
            timer.start();
            change(dialog, accessory, n++);
            paintPreview(preview);
            slowest = std::max(slowest, double(timer.nsecsElapsed()) / 1e9);
            // What follows while idle (the page waited for, the old rows
            // dropped) stays out of the figure, and out of the next change.
            state.PauseTiming();
            while (preview->isWaitingForPage() || preview->hasRowsToRelease())
                QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        dialog->reject();
    });
    document->runPageLayout(nullptr);
    CVDocument::setPageLayoutRunner(nullptr);
    bench::recordMeasure(std::string(what) + " seconds (" + std::to_string(rows) + " rows)", slowest, goal);
    document->close();
}

void BM_PageSetupDrawingOption(benchmark::State &state)
{
    pageSetupChange(state, "page set-up, alternate row colours",
                    [](QDialog *, CVDocumentPageLayoutAccessoryView *accessory, int) {
                        accessory->printAlternateRowColorsCheckBox()->click();
                    });
}

void changeLeftMargin(QDialog *, CVDocumentPageLayoutAccessoryView *accessory, int n)
{
    CVStepperTextField *field = accessory->marginField(CVDocumentPageLayoutAccessoryView::PageLeft);
    field->setDoubleValue(n % 2 ? 36 : 40);
    emit field->editingFinished();
}

// Letter and A4 in turn, chosen in Qt's part of the dialog.
void changePaper(QDialog *dialog, CVDocumentPageLayoutAccessoryView *, int n)
{
    auto *papers = dialog->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
    const int index = papers ? papers->findText(QLatin1String(n % 2 ? "Letter" : "A4"), Qt::MatchStartsWith) : -1;
    if (index >= 0)
        papers->setCurrentIndex(index);
}

void changeOrientation(QDialog *dialog, CVDocumentPageLayoutAccessoryView *, int n)
{
    if (auto *button = dialog->findChild<QRadioButton *>(QLatin1String(n % 2 ? "portrait" : "landscape")))
        button->click();
}

void changeScale(QDialog *, CVDocumentPageLayoutAccessoryView *accessory, int n)
{
    accessory->scaleField()->setValue(n % 2 ? 90 : 80);
}

// Notes on and off: rows change height, so every row above the page is measured again.
void changeNotes(QDialog *, CVDocumentPageLayoutAccessoryView *accessory, int)
{
    accessory->printNotesCheckBox()->click();
}

void BM_PageSetupMargin(benchmark::State &state)
{
    pageSetupChange(state, "page set-up, left margin", changeLeftMargin);
}

void BM_PageSetupMarginMiddlePage(benchmark::State &state)
{
    pageSetupChange(state, "page set-up, left margin on the middle page", changeLeftMargin, Page::Middle);
}

void BM_PageSetupMarginLastPage(benchmark::State &state)
{
    pageSetupChange(state, "page set-up, left margin on the last page", changeLeftMargin, Page::Last);
}

void BM_PageSetupPaperMiddlePage(benchmark::State &state)
{
    pageSetupChange(state, "page set-up, paper on the middle page", changePaper, Page::Middle);
}

void BM_PageSetupOrientationMiddlePage(benchmark::State &state)
{
    pageSetupChange(state, "page set-up, orientation on the middle page", changeOrientation, Page::Middle);
}

void BM_PageSetupScaleMiddlePage(benchmark::State &state)
{
    pageSetupChange(state, "page set-up, scale on the middle page", changeScale, Page::Middle);
}

void BM_PageSetupNotesMiddlePage(benchmark::State &state)
{
    // Rows change height: the change answers within its budget and the page follows while idle.
    pageSetupChange(state, "page set-up, notes on the middle page", changeNotes, Page::Middle);
}

// Every row printed expanded: the middle page lies below half of the rows,
// all measured afresh after the change.
void BM_PageSetupNotesMiddlePageExpanded(benchmark::State &state)
{
    pageSetupChange(state, "page set-up, notes on the middle page, every row expanded", changeNotes, Page::Middle, 0.1,
                    true);
}

void registerAll()
{
    for (const qsizetype rows : {10000, 100000}) {
        benchmark::RegisterBenchmark("BM_Read", bench::readFixture)->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(2);
        benchmark::RegisterBenchmark("BM_PageSetupDrawingOption", BM_PageSetupDrawingOption)
            ->Arg(rows)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(4);
        benchmark::RegisterBenchmark("BM_PageSetupMargin", BM_PageSetupMargin)->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(4);
        using Function = void (*)(benchmark::State &);
        const std::pair<const char *, Function> deep[] = {
            {"BM_PageSetupMarginMiddlePage", BM_PageSetupMarginMiddlePage},
            {"BM_PageSetupMarginLastPage", BM_PageSetupMarginLastPage},
            {"BM_PageSetupPaperMiddlePage", BM_PageSetupPaperMiddlePage},
            {"BM_PageSetupOrientationMiddlePage", BM_PageSetupOrientationMiddlePage},
            {"BM_PageSetupScaleMiddlePage", BM_PageSetupScaleMiddlePage},
            {"BM_PageSetupNotesMiddlePage", BM_PageSetupNotesMiddlePage},
            {"BM_PageSetupNotesMiddlePageExpanded", BM_PageSetupNotesMiddlePageExpanded}};
        for (const auto &[name, function] : deep)
            benchmark::RegisterBenchmark(name, function)->Arg(rows)->Unit(benchmark::kMillisecond)->Iterations(4);
    }
}

std::vector<bench::Ratio> ratios()
{
    std::vector<bench::Ratio> all;
    for (const std::string rows : {"10000", "100000"}) {
        const std::string read = "BM_Read/" + rows, redraw = "BM_PageSetupDrawingOption/" + rows;
        all.push_back({"page set-up, alternate row colours / read (" + rows + " rows)", redraw, read});
        all.push_back({"page set-up, left margin / read (" + rows + " rows)", "BM_PageSetupMargin/" + rows, read});
        all.push_back({"page set-up, left margin / alternate row colours (" + rows + " rows)", "BM_PageSetupMargin/" + rows, redraw});
        const std::pair<const char *, const char *> deep[] = {
            {"left margin on the middle page", "BM_PageSetupMarginMiddlePage"},
            {"left margin on the last page", "BM_PageSetupMarginLastPage"},
            {"paper on the middle page", "BM_PageSetupPaperMiddlePage"},
            {"orientation on the middle page", "BM_PageSetupOrientationMiddlePage"},
            {"scale on the middle page", "BM_PageSetupScaleMiddlePage"},
            {"notes on the middle page", "BM_PageSetupNotesMiddlePage"},
            {"notes on the middle page, every row expanded", "BM_PageSetupNotesMiddlePageExpanded"}};
        for (const auto &[what, name] : deep)
            all.push_back({std::string("page set-up, ") + what + " / alternate row colours (" + rows + " rows)",
                           std::string(name) + "/" + rows, redraw});
    }
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    registerAll();
    return bench::runWithRatios(&argc, argv, ratios(), true);
}
