/*
 * Checks the options view of the print panel: which boxes are enabled for a given adornment and
 * selection, and what value each choice writes to the print info. Tests call configure(), click
 * the real controls and read the print info back after the clicks, so the order of clicks matters:
 * later values build on earlier ones. A change handler counts how often the view reports a change.
 */
#include "Interface/OutlineWindowFixture.h"

#include "Interface/Printing/CVDocumentPrintPanelAccessoryView.h"
#include "Model/CVPageAdornment.h"
#include "Model/CVPrintInfoExtensions.h"

#include <QCheckBox>
#include <QRadioButton>

using outlinewindow::OutlineWindowFixture;
using platform::PrintInfo;

namespace {

class AccessoryTest : public OutlineWindowFixture {
protected:
    void configure(const CVPageAdornment &adornment)
    {
        // Starts from a new PrintInfo on each call, so a second configure() in the same test does
        // not inherit options set before it.
        accessory.configureWithPrintInfoPageAdornmentOriginalOutlineView(PrintInfo(), adornment, controller->outlineView());
        accessory.setChangeHandler([this] { ++changes; });
    }
    CVDocumentPrintPanelAccessoryView accessory;
    int changes = 0;
};

} // namespace

TEST_F(AccessoryTest, TheHeadersBoxNeedsSomethingToPrintAndSelectionOnlyNeedsASelection)
{
    configure(CVPageAdornment(document->outline()));
    EXPECT_FALSE(accessory.printPageHeadersAndFootersCheckBox()->isEnabled());
    EXPECT_FALSE(accessory.printPageHeadersAndFootersCheckBox()->isChecked()) << "nothing to print, whatever the behaviour";
    EXPECT_FALSE(accessory.printSelectionOnlyCheckBox()->isEnabled());

    CVPageAdornment withText(document->outline());
    withText
        .createdValueOfTypeAtLocationPageIdentifier(CVPageAdornment::HeadersIdentifier, CVPageAdornment::LeftHeaderFooterName,
                                                    CVPageAdornment::MasterPagePageIdentifier)
        ->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Plans"));
    // The selection is made before configure(), which is handed the outline view and after which
    // the selection box is expected to be enabled.
    controller->outlineView()->setSelectedItems({plan});
    configure(withText);
    EXPECT_TRUE(accessory.printPageHeadersAndFootersCheckBox()->isEnabled());
    EXPECT_TRUE(accessory.printPageHeadersAndFootersCheckBox()->isChecked());
    EXPECT_TRUE(accessory.printSelectionOnlyCheckBox()->isEnabled());
    accessory.printPageHeadersAndFootersCheckBox()->click();
    // The box starts checked, so this click switches headers off, and off is stored as 1.
    EXPECT_EQ(ext::pageHeaderPrintBehavior(accessory.printInfo()), 1);
    accessory.printSelectionOnlyCheckBox()->click();
    EXPECT_EQ(ext::printScope(accessory.printInfo()), 1u);
    // The two clicks account for the whole count. The handler from the first configure() was in
    // place during the second, so configuring itself reports no change.
    EXPECT_EQ(changes, 2) << "every change is told, so the preview follows";
}

TEST_F(AccessoryTest, RowFilteringAndNotesWriteTheirOptionsAndTheirChoices)
{
    configure(CVPageAdornment(document->outline()));
    EXPECT_FALSE(accessory.rowFilterExcludeCheckedCell()->isEnabled());
    // Switching filtering on also picks a choice, excluding checked rows, stored as 4. The other
    // choice replaces it with 1 and does not combine to 5; switching off stores 0 and leaves
    // neither choice selected.
    accessory.rowFilteringCheckBox()->click();
    EXPECT_EQ(ext::statusFilterMask(accessory.printInfo()), 4u);
    EXPECT_TRUE(accessory.rowFilterExcludeCheckedCell()->isChecked());
    accessory.rowFilterExcludeUncheckedCell()->click();
    EXPECT_EQ(ext::statusFilterMask(accessory.printInfo()), 1u);
    accessory.rowFilteringCheckBox()->click();
    EXPECT_EQ(ext::statusFilterMask(accessory.printInfo()), 0u);
    EXPECT_FALSE(accessory.rowFilterExcludeCheckedCell()->isChecked());
    EXPECT_FALSE(accessory.rowFilterExcludeUncheckedCell()->isChecked());

    EXPECT_TRUE(accessory.printNotesCheckBox()->isChecked());
    EXPECT_TRUE(accessory.notePrintAsShownCell()->isChecked());
    accessory.printNotesCheckBox()->click();
    EXPECT_EQ(ext::noteExpansion(accessory.printInfo()), 2u);
    EXPECT_FALSE(accessory.notePrintAsShownCell()->isEnabled());
    // The value goes from 0, as shown, to 2 when off and back to 0, so the earlier choice returns
    // with the box.
    accessory.printNotesCheckBox()->click();
    EXPECT_EQ(ext::noteExpansion(accessory.printInfo()), 0u);
    EXPECT_TRUE(accessory.notePrintAsShownCell()->isChecked());
    accessory.notePrintExpandedCell()->click();
    EXPECT_EQ(ext::noteExpansion(accessory.printInfo()), 1u);

    accessory.printRowsExpandedCheckBox()->click();
    EXPECT_EQ(ext::itemExpansion(accessory.printInfo()), 1u);
    // The control says print but the option says hide, so switching the button off stores true.
    accessory.printHandlesButton()->click();
    EXPECT_TRUE(ext::hideHandles(accessory.printInfo()));
    accessory.printColumnHeadersCheckBox()->click();
    EXPECT_EQ(ext::columnHeaderPrintBehavior(accessory.printInfo()), 1);
}
