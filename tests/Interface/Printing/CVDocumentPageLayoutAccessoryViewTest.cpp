/*
 * Exercises the page layout panel over a real document window: the page kinds it offers, how
 * header texts are copied and merged, what its options write, and when a variable can be inserted.
 * Tests call open() with an adornment, act through the panel's controls or methods, and read the
 * result from the panel's own print info and adornment. The outline receives the headers only when
 * writePrintInfo() is called. Alerts are answered by a driver from the fixture's answer field,
 * which has to be set before the action that raises the alert. Calls to processEvents() let
 * pending work finish before the expectations that depend on it.
 */
#include "Interface/OutlineWindowFixture.h"

#include "Editing/CVStepperTextField.h"
#include "Editing/CVTextView.h"
#include "Interface/Printing/CVDocumentPageLayoutAccessoryView.h"
#include "Interface/Printing/CVDocumentPrintPreviewView.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVPageAdornment.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Model/CVVariable.h"
#include "Model/CVVariableDomain.h"
#include "Model/CVVariableManager.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Text/AttributeNames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using outlinewindow::OutlineWindowFixture;
using Accessory = CVDocumentPageLayoutAccessoryView;
using platform::PrintInfo;

namespace {

// These are references because a copy made here could run before CVPageAdornment's own constants
// are initialised.
const QString &Master = CVPageAdornment::MasterPagePageIdentifier;
const QString &First = CVPageAdornment::FirstPagePageIdentifier;
const QString &Odd = CVPageAdornment::OddPagesPageIdentifier;
const QString &Even = CVPageAdornment::EvenPagesPageIdentifier;
const QString &Headers = CVPageAdornment::HeadersIdentifier;
const QString &Center = CVPageAdornment::CenterHeaderFooterName;

// The window's document with variables to insert.
class VariableDocument : public outlinewindow::WindowFixtureDocument {
public:
    // One variable in one domain gives the Insert pop-up two entries: its title at index 0 and
    // Page Number at index 1.
    VariableDocument() : manager(platform::make<CVVariableManager>()), domain(platform::make<CVVariableDomain>())
    {
        domain->registerVariableWithIdentifierDisplayName(QStringLiteral("pageNumber"), QStringLiteral("Page Number"));
        manager->addVariableDomain(domain.get());
    }
    CVVariableManager *variableManager() const override { return manager.get(); }
    platform::Ref<CVVariableManager> manager;
    platform::Ref<CVVariableDomain> domain;
};

// The panel is created by open() and not in SetUp(), so a test picks the adornment first and may
// open a second panel in place of the first.
class PageLayoutTest : public OutlineWindowFixture {
protected:
    void SetUp() override
    {
        OutlineWindowFixture::SetUp();
        // The driver captures this fixture, so TearDown() has to put the previous driver back
        // before the fixture goes away. It reads answer when the alert is raised, not when the
        // driver is installed.
        previousDriver = platform::Alert::setDriver([this](const platform::Alert &alert) -> std::optional<int> {
            alerts.append(alert.message());
            return answer;
        });
    }
    void TearDown() override
    {
        platform::Alert::setDriver(previousDriver);
        // The panel works on the document, so it is destroyed while the window and the document
        // still exist.
        accessory.reset();
        OutlineWindowFixture::TearDown();
    }
    // The doc argument only decides which document the panel is attached to. The adornment is
    // stored on the fixture's own outline, and the printing columns come from there too, even when
    // doc is another document.
    void open(const CVPageAdornment &adornment, CVDocumentInterface *doc = nullptr)
    {
        document->outline()->setPageAdornment(adornment);
        accessory = std::make_unique<Accessory>();
        accessory->setDocument(doc ? doc : document.get());
        PrintInfo info;
        info.setLeftMargin(36);
        info.setTopMargin(36);
        info.setBottomMargin(36);
        info.setRightMargin(36);
        accessory->setPageLayoutPrintInfo(info);
        // As the document writes its own: every column but the note prints.
        CVOutline *outline = document->outline();
        accessory->setDocumentPrintInfoWriter([outline](PrintInfo &target) {
            QList<CVColumn *> columns = outline->columns();
            columns.removeAll(outline->noteColumn());
            ext::setPrintingColumns(target, columns);
        });
        // Reading comes last, once the document, the print info and the writer are all in place.
        accessory->readPrintInfo();
    }
    QStringList popUpTitles() const
    {
        // An entry without text, like the one between the page kinds and the Customize commands,
        // stays in the list as an empty string, so positions match those in the pop-up.
        QStringList titles;
        for (int i = 0; i < accessory->pageHeaderPageIdentifierPopUp()->count(); ++i)
            titles << accessory->pageHeaderPageIdentifierPopUp()->itemText(i);
        return titles;
    }
    void setText(CVPageAdornment &adornment, const QString &page, const QString &text)
    {
        // Master holds the texts shared by pages without their own, so it is not flagged as
        // custom; the other page kinds are switched on here.
        adornment.setCustomHeadersAndFootersAreActiveForPage(page != Master, page);
        // The range {0, 0} replaces nothing and inserts at the front, so in a new adornment the
        // text becomes the whole centre header.
        adornment.createdValueOfTypeAtLocationPageIdentifier(Headers, Center, page)->replaceCharactersInRangeWithString({0, 0}, text);
    }
    // Reads the panel's working adornment, so edits not yet written to the outline show up here. A
    // page with no text storage and one with an empty text both give an empty string.
    QString centerHeader(const QString &page) const
    {
        CVTextStorage *text = accessory->pageAdornment().valueOfTypeAtLocationPageIdentifier(Headers, Center, page);
        return text ? text->string() : QString();
    }
    std::unique_ptr<Accessory> accessory;
    // Stays in force until a test changes it, so it answers each later alert as well.
    std::optional<int> answer;
    // Messages in the order the alerts came up; the count also reveals an alert that a test did
    // not expect.
    QStringList alerts;
    platform::Alert::Driver previousDriver;
};

} // namespace

TEST_F(PageLayoutTest, PageKindsOfThePopUpFollowWhatIsCustomised)
{
    open(CVPageAdornment(document->outline()));
    EXPECT_EQ(accessory->pageHeadersPageTag(), Accessory::AllPagesTag);
    EXPECT_EQ(popUpTitles(), (QStringList{"All Pages", "", "Customize First Page", "Customize Odd and Even Pages"}));
    EXPECT_EQ(accessory->selectedPageHeaderTag(), Accessory::CenterSlot);

    CVPageAdornment firstOnly(document->outline());
    setText(firstOnly, First, QStringLiteral("Cover"));
    open(firstOnly);
    // Customising the first page splits All Pages into two kinds and turns the first page's
    // command into its opposite, while the odd and even command stays as it was.
    EXPECT_EQ(popUpTitles(), (QStringList{"First Page", "All Except First Page", "", "Don't Customize First Page",
                                          "Customize Odd and Even Pages"}));
    // The selection is still AllPagesTag although First Page is now the top entry, so a page kind
    // is identified by its tag and not by its position.
    EXPECT_EQ(accessory->pageHeadersPageTag(), Accessory::AllPagesTag);

    // The header text view edits the chosen kind's own text.
    accessory->selectPageHeaderPage(Accessory::FirstPageTag);
    EXPECT_EQ(accessory->pageHeaderTextView()->textStorage()->string(), QStringLiteral("Cover"));
    // 7 is no header or footer slot, and such a tag raises an exception instead of being ignored.
    EXPECT_THROW(accessory->selectPageHeaderAndFooterLocationAction(7), platform::Exception);
}

TEST_F(PageLayoutTest, CustomisingAndCombiningPagesCopiesTheRightTexts)
{
    CVPageAdornment adornment(document->outline());
    setText(adornment, Master, QStringLiteral("All"));
    open(adornment);

    // Switching on needs no alert, as no text is lost: the master text "All" is copied to both the
    // odd and the even pages, and the odd pages become the selected kind.
    accessory->togglePageHeaderCustomization(Accessory::ToggleOddAndEvenPagesTag);
    EXPECT_EQ(accessory->pageHeadersPageTag(), Accessory::OddPagesTag);
    EXPECT_EQ(centerHeader(Odd), QStringLiteral("All"));
    EXPECT_EQ(centerHeader(Even), QStringLiteral("All"));

    // The header view edits the odd pages' text in place.
    CVTextStorage *odd = accessory->pageAdornment().valueOfTypeAtLocationPageIdentifier(Headers, Center, Odd);
    // The range is a location and a length, so {0, 3} covers all of "All".
    odd->replaceCharactersInRangeWithString({0, 3}, QStringLiteral("Odd"));
    // This compares pointers: the text view must hold the adornment's own storage, because with a
    // copy the edits typed there would not reach the adornment.
    EXPECT_EQ(accessory->pageHeaderTextView()->textStorage(), odd);
    accessory->selectPageHeaderPage(Accessory::EvenPagesTag);
    accessory->pageHeaderTextView()->textStorage()->replaceCharactersInRangeWithString({0, 3}, QStringLiteral("Even"));

    // With odd and even customised, the first page starts from the odd pages.
    accessory->togglePageHeaderCustomization(Accessory::ToggleFirstPageTag);
    EXPECT_EQ(accessory->pageHeadersPageTag(), Accessory::FirstPageTag);
    EXPECT_EQ(centerHeader(First), QStringLiteral("Odd"));

    // Cancel changes nothing; "Keep Even Headers" makes the even texts everyone's.
    answer = platform::Alert::AlternateReturn;
    // Switching off would drop texts, so the panel asks first. AlternateReturn is Cancel here: the
    // odd pages stay customised and the first page stays selected.
    accessory->togglePageHeaderCustomization(Accessory::ToggleOddAndEvenPagesTag);
    QApplication::processEvents();
    EXPECT_TRUE(accessory->pageAdornment().customHeadersAndFootersAreActiveForPage(Odd));
    EXPECT_EQ(accessory->pageHeadersPageTag(), Accessory::FirstPageTag);
    answer = platform::Alert::OtherReturn;
    accessory->togglePageHeaderCustomization(Accessory::ToggleOddAndEvenPagesTag);
    QApplication::processEvents();
    EXPECT_FALSE(accessory->pageAdornment().customHeadersAndFootersAreActiveForPage(Odd));
    EXPECT_FALSE(accessory->pageAdornment().customHeadersAndFootersAreActiveForPage(Even));
    EXPECT_EQ(centerHeader(Master), QStringLiteral("Even"));
    // The merge moves the selection from the first page to AllPagesTag. The first page is still
    // customised, so the entry at index 1 reads All Except First Page and not All Pages.
    EXPECT_EQ(accessory->pageHeadersPageTag(), Accessory::AllPagesTag);
    EXPECT_EQ(popUpTitles().value(1), QStringLiteral("All Except First Page"));

    answer = platform::Alert::DefaultReturn;
    accessory->togglePageHeaderCustomization(Accessory::ToggleFirstPageTag);
    QApplication::processEvents();
    EXPECT_FALSE(accessory->pageAdornment().customHeadersAndFootersAreActiveForAnyPages());
    // The three are the cancelled merge, the accepted merge and the removal of the first page's
    // headers; the two toggles that switched customising on raised none.
    EXPECT_EQ(alerts.size(), 3);
    EXPECT_EQ(alerts.last(), QStringLiteral("This will remove the custom headers and footers for the first page."));
    EXPECT_EQ(popUpTitles().first(), QStringLiteral("All Pages"));

    // The outline keeps none of it until the panel writes back.
    EXPECT_FALSE(document->outline()->pageAdornment().customHeadersAndFootersAreActiveForPage(Odd));
    accessory->writePrintInfo();
    EXPECT_EQ(document->outline()->pageAdornment().valueOfTypeAtLocationPageIdentifier(Headers, Center, Master)->string(),
              QStringLiteral("Even"));
}

TEST_F(PageLayoutTest, OptionsAndMarginsGoToThePrintInfoAndTheAdornment)
{
    open(CVPageAdornment(document->outline()));
    // The starting value is read and not assumed, so the test holds whichever default the print
    // info has: the click has to flip it.
    const bool alternate = ext::printAlternateRowColors(accessory->printInfo());
    EXPECT_EQ(accessory->printAlternateRowColorsCheckBox()->isChecked(), alternate);
    accessory->printAlternateRowColorsCheckBox()->click();
    accessory->scaleDocumentToFitPageWidthCheckBox()->click();
    accessory->printRowsExpandedCheckBox()->click();
    EXPECT_EQ(ext::printAlternateRowColors(accessory->printInfo()), !alternate);
    EXPECT_TRUE(ext::scaleDocumentToFitPageWidth(accessory->printInfo()));
    EXPECT_EQ(ext::itemExpansion(accessory->printInfo()), 1u);

    // Notes off: 2 and the choices greyed; on again: the last choice that was on.
    accessory->notePrintBehaviorMatrix()->button(1)->click();
    // The choice of 1 is made before notes go off, so that its return afterwards can be told apart
    // from a fall back to button 0.
    EXPECT_EQ(ext::noteExpansion(accessory->printInfo()), 1u);
    accessory->printNotesCheckBox()->click();
    EXPECT_EQ(ext::noteExpansion(accessory->printInfo()), 2u);
    EXPECT_FALSE(accessory->notePrintBehaviorMatrix()->button(0)->isEnabled());
    accessory->printNotesCheckBox()->click();
    EXPECT_EQ(ext::noteExpansion(accessory->printInfo()), 1u);

    CVStepperTextField *headerBottom = accessory->marginField(Accessory::HeaderBottom);
    headerBottom->setDoubleValue(50);
    // Setting the field in code is followed by an explicit hand-over to the panel, which stores
    // the value. A header margin goes to the adornment for all four page identifiers, although no
    // page is customised here.
    accessory->takeValueFromControl(headerBottom);
    for (const QString &page : {Master, First, Odd, Even})
        EXPECT_NEAR(accessory->pageAdornment().headerBottomMarginForPageIdentifier(page), 50, 0.1) << page.toStdString();
    CVStepperTextField *left = accessory->marginField(Accessory::PageLeft);
    left->setDoubleValue(72);
    accessory->takeValueFromControl(left);
    // Page margins take the other route, into the print info, and not into the adornment.
    EXPECT_NEAR(accessory->printInfo().leftMargin(), 72, 0.1);

    EXPECT_EQ(left->label(), QStringLiteral("Left margin:"));
    // Mirroring relabels the existing fields and does not replace them, so the left pointer taken
    // earlier still refers to the field that now reads Spine margin.
    accessory->pageMarginsMirroringCheckbox()->click();
    EXPECT_EQ(left->label(), QStringLiteral("Spine margin:"));
    EXPECT_EQ(accessory->marginField(Accessory::PageRight)->label(), QStringLiteral("Edge margin:"));

    // Back on the general tab, the preview shows what changed.
    const int before = accessory->previewPrintView()->updateCount();
    // The detour over tab 1 matters: selecting tab 0 while it is already current would change
    // nothing.
    accessory->tabView()->setCurrentIndex(1);
    accessory->tabView()->setCurrentIndex(0);
    EXPECT_GT(accessory->previewPrintView()->updateCount(), before);
}

TEST_F(PageLayoutTest, TheLastPrintingColumnCannotBeUncheckedAndWidthsAreAtLeastOne)
{
    open(CVPageAdornment(document->outline()));
    QTableWidget *table = accessory->columnTableView();
    ASSERT_EQ(table->rowCount(), 3); // the outline column, Done and Cost; never the note column
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("Done"));
    // Rows 2 and 1 are unchecked and row 0 is left, so the outline column becomes the only one
    // that prints.
    for (int row = table->rowCount() - 1; row >= 1; --row)
        table->item(row, 0)->setCheckState(Qt::Unchecked);
    QApplication::processEvents();
    EXPECT_EQ(accessory->printingColumns().size(), 1);
    // Disabling the item is what protects the last column, as a disabled item's check box cannot
    // be clicked. Checking another column enables it again.
    EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsEnabled) << "the sole printing column";
    table->item(2, 0)->setCheckState(Qt::Checked);
    QApplication::processEvents();
    EXPECT_TRUE(table->item(0, 0)->flags() & Qt::ItemIsEnabled);

    // Table column 2 holds the export width, and an entry of 0 is raised to 1. Table row 1 and
    // printableColumns()[1] are the same column, Done.
    table->item(1, 2)->setText(QStringLiteral("0"));
    EXPECT_EQ(ext::textExportWidthForColumn(accessory->printInfo(), accessory->printableColumns()[1]), 1.f);
    table->item(2, 2)->setText(QStringLiteral("12"));
    const unsigned first = unsigned(ext::textExportWidthForColumn(accessory->printInfo(), accessory->printableColumns()[0]));
    // The total covers unchecked columns too: Done is still unchecked here, yet its 1 is counted.
    // If the outline column had a width of 20, the field would read 33.
    EXPECT_EQ(accessory->totalPlainTextExportWidthField()->text(), QString::number(first + 1 + 12));
}

TEST_F(PageLayoutTest, VariablesGoOnlyIntoTheHeaderOrFooterBeingEdited)
{
    auto variables = platform::make<VariableDocument>();
    open(CVPageAdornment(variables->outline()), variables.get());
    QComboBox *insert = accessory->pageHeaderFooterInsertVariablePopUp();
    ASSERT_EQ(insert->count(), 2);
    EXPECT_EQ(insert->itemText(1), QStringLiteral("Page Number"));

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The layout makes the panel a child of the window, which must be shown with the headers tab
    // in front before a text view in it can take the focus.
    layout->addWidget(accessory.get());
    window.show();
    accessory->tabView()->setCurrentIndex(1);
    QApplication::processEvents();

    // Without a focused header or footer the call does nothing; it neither fails nor picks a text
    // view by itself.
    accessory->insertVariableAtIndex(1);
    EXPECT_EQ(accessory->pageHeaderTextView()->textStorage()->length(), 0) << "no text view is being edited";
    EXPECT_FALSE(accessory->isInsertVariableEnabled());

    accessory->pageHeaderTextView()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(accessory->isInsertVariableEnabled());
    accessory->insertVariableAtIndex(1);
    platform::TextStorage *text = accessory->pageHeaderTextView()->textStorage();
    // A variable takes up a single character that carries the attachment, so the length is 1 and
    // not the 11 characters of "Page Number".
    ASSERT_EQ(text->length(), 1);
    auto attachment = text->attributeAtIndex(platform::AttachmentAttributeName, 0).value<platform::Ref<platform::TextAttachment>>();
    auto *variable = dynamic_cast<CVVariableTextAttachment *>(attachment.get());
    ASSERT_TRUE(variable);

    // The pop-up's own list opens while the header is being edited.
    insert->showPopup();
    QApplication::processEvents();
    EXPECT_TRUE(insert->isEnabled());
    EXPECT_TRUE(insert->view()->isVisible()) << "the Insert list stays open";
    insert->hidePopup();
    QApplication::processEvents();
    EXPECT_TRUE(insert->isEnabled()) << "the header still has the focus";
    // A second variable from the pop-up goes in beside the first.
    emit insert->activated(1);
    QApplication::processEvents();
    EXPECT_EQ(text->length(), 2);
    // Going back to index 0 lets the title show again after each choice.
    EXPECT_EQ(insert->currentIndex(), 0) << "the pop-up reads Insert... again";
    // Focus elsewhere in the panel: nothing to insert into.
    accessory->marginField(Accessory::PageTop)->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(insert->isEnabled());
    // What a tab shows: "&&" is an ampersand, a lone "&" marks the next character as the mnemonic.
    const QString title = accessory->tabView()->tabText(1);
    QString shown;
    for (qsizetype i = 0; i < title.size(); ++i) {
        // Skips the first of a pair and appends what follows: "A && B" becomes "A & B", and
        // "&File" becomes "File". An ampersand at the very end has nothing after it and is kept.
        if (title.at(i) == u'&' && i + 1 < title.size())
            ++i;
        shown += title.at(i);
    }
    EXPECT_EQ(shown, QStringLiteral("Headers & Footers"));
    // The window would delete the panel as its child while the unique_ptr owns it too. Leaving the
    // layout does not change the parent, so setParent(nullptr) is needed as well before the window
    // goes out of scope.
    layout->removeWidget(accessory.get());
    accessory->setParent(nullptr);
    accessory.reset(); // before its document
}

TEST_F(PageLayoutTest, AReadOnlyOutlineTakesTheHeadersWithoutAnUndoStep)
{
    CVPageAdornment adornment(document->outline());
    open(adornment);
    accessory->togglePageHeaderCustomization(Accessory::ToggleFirstPageTag);
    // Clears whatever the setup and the toggle left behind, so canUndo() below tells only about
    // the write.
    document->undoManager()->removeAllActions();
    document->outline()->setIsEditable(false);
    // The write must reach the outline although it is not editable, and must leave nothing to
    // undo.
    accessory->writePrintInfo();
    EXPECT_TRUE(document->outline()->pageAdornment().customHeadersAndFootersAreActiveForPage(First));
    EXPECT_FALSE(document->undoManager()->canUndo());
    document->outline()->setIsEditable(true);
}
