#include "CVDocumentTestSupport.h"

#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVVariable.h"
#include "Model/CVVariableDomain.h"
#include "Model/CVVariableIdentifiers.h"

#include "Platform/Foundation/UserDefaults.h"

#include "Interface/Printing/CVDocumentPageLayoutAccessoryView.h"
#include "Interface/Printing/CVDocumentPrintPanelAccessoryView.h"
#include "Interface/Printing/CVPrintingOutlineView.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVPageAdornment.h"

#include <QCheckBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>

#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>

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
        GTEST_SKIP() << "pdftotext is not installed";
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
        GTEST_SKIP() << "poppler-utils is not installed";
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
        GTEST_SKIP() << "pdftotext is not installed";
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

} // namespace
