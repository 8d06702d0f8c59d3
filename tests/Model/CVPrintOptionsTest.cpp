/*
 * Checks the defaults and stored values of the print options, the list of columns to print, and
 * the headers and footers of a page adornment. The options live in a print info and are read
 * through free functions that supply a default for a missing key. A page adornment sorts page
 * numbers into first, odd, even or master pages and keeps texts and margins by that kind of page.
 * Its text slots are made on demand, then edited in place through the returned storage, so the
 * tests also check that copies have texts of their own.
 */
#include "Model/CVColumn.h"
#include "Model/CVOutline.h"
#include "Model/CVPageAdornment.h"
#include "Model/CVPrintInfoExtensions.h"
#include "Model/CVTextStorage.h"
#include "TestDocument.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <gtest/gtest.h>

using platform::PrintInfo;
using platform::Ref;

TEST(CVPrintOptions, AnEmptyPrintInfoReadsTheDefaultsAndSettersKeepTheirValues)
{
    // Built from an empty map, so the getters find no stored value and the results are their own
    // defaults. Both colour options default to on, the other switches to off.
    PrintInfo info(QVariantMap{});
    EXPECT_TRUE(ext::printAlternateRowColors(info));
    EXPECT_TRUE(ext::printOtherBackgroundColors(info));
    EXPECT_EQ(ext::printScope(info), 0u);
    EXPECT_FALSE(ext::printFolded(info));
    EXPECT_FALSE(ext::scaleDocumentToFitPageWidth(info));
    EXPECT_EQ(ext::statusFilterMask(info), 0u);
    EXPECT_EQ(ext::itemExpansion(info), 0u);
    EXPECT_EQ(ext::noteExpansion(info), 0u);
    EXPECT_FALSE(ext::hideHandles(info));
    EXPECT_FALSE(ext::flattenRowIndentation(info));
    EXPECT_EQ(ext::scale(info), 1.0f);

    // The values set here differ from the defaults checked above, so a setter that stored nothing
    // would be noticed when its value is read back.
    ext::setPrintAlternateRowColors(info, false);
    ext::setPrintOtherBackgroundColors(info, false);
    ext::setPrintScope(info, 1);
    ext::setPrintFolded(info, true);
    ext::setScaleDocumentToFitPageWidth(info, true);
    ext::setStatusFilterMask(info, 5);
    ext::setItemExpansion(info, 2);
    ext::setNoteExpansion(info, 1);
    ext::setHideHandles(info, true);
    ext::setFlattenRowIndentation(info, true);
    EXPECT_FALSE(ext::printAlternateRowColors(info));
    EXPECT_FALSE(ext::printOtherBackgroundColors(info));
    EXPECT_EQ(ext::printScope(info), 1u);
    EXPECT_TRUE(ext::printFolded(info));
    EXPECT_TRUE(ext::scaleDocumentToFitPageWidth(info));
    EXPECT_EQ(ext::statusFilterMask(info), 5u);
    EXPECT_EQ(ext::itemExpansion(info), 2u);
    EXPECT_EQ(ext::noteExpansion(info), 1u);
    EXPECT_TRUE(ext::hideHandles(info));
    EXPECT_TRUE(ext::flattenRowIndentation(info));
    // Stored as the native file's print-info element can write them.
    EXPECT_EQ(info.valueForKey(ext::CVStatusFilterMaskKey).typeId(), QMetaType::Int);
    EXPECT_EQ(info.valueForKey(ext::CVHideHandlesKey).typeId(), QMetaType::Bool);

    // A scale that could not scale anything reads as 1.
    info.setValueForKey(0.0f, PrintInfo::ScalingFactorKey);
    EXPECT_EQ(ext::scale(info), 1.0f);
    info.setValueForKey(0.5f, PrintInfo::ScalingFactorKey);
    EXPECT_EQ(ext::scale(info), 0.5f);
}

TEST(CVPrintOptions, PrintingColumnsAreAddedAndRemovedByIdentity)
{
    TestDocument document;
    Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    CVColumn *topic = outline->outlineColumn();
    CVColumn *note = outline->noteColumn();
    PrintInfo info;
    // Removing from a print info that has no list must not leave an empty list behind as a new
    // entry.
    ext::removeFromPrintingColumns(info, topic);
    EXPECT_FALSE(info.dictionary().contains(ext::CVPrintingColumnsKey)) << "nothing to remove from";
    ext::addToPrintingColumns(info, topic);
    ext::addToPrintingColumns(info, note);
    // Adding does not look for duplicates: topic is now listed twice, before and after note.
    ext::addToPrintingColumns(info, topic);
    EXPECT_EQ(ext::printingColumns(info), (QList<CVColumn *>{topic, note, topic}));
    // One call drops both entries of topic, so note alone remains.
    ext::removeFromPrintingColumns(info, topic);
    EXPECT_EQ(ext::printingColumns(info), (QList<CVColumn *>{note}));
    ext::setPrintingColumns(info, {});
}

namespace {
// Members are initialised in the order declared, and each is built from the one before it: the
// outline takes the document, the adornment takes the outline. Another order would pass on
// something not yet built.
struct AdornmentFixture : testing::Test {
    TestDocument document;
    Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    CVPageAdornment adornment{outline.get()};
    using A = CVPageAdornment;
};
} // namespace

TEST_F(AdornmentFixture, PageKindsFollowTheCustomisedPages)
{
    struct Case {
        const char *name;
        QStringList active;
        QStringList kinds; // pages 1, 2, 3
    };
    // Naming the odd pages alone already gives page 2 the even kind. The first page takes
    // precedence over odd: in the last case page 1 is first, while page 3 is odd.
    const std::vector<Case> cases = {
        {"nothing customised", {}, {A::MasterPagePageIdentifier, A::MasterPagePageIdentifier, A::MasterPagePageIdentifier}},
        {"odd and even", {A::OddPagesPageIdentifier}, {A::OddPagesPageIdentifier, A::EvenPagesPageIdentifier, A::OddPagesPageIdentifier}},
        {"first only", {A::FirstPagePageIdentifier}, {A::FirstPagePageIdentifier, A::MasterPagePageIdentifier, A::MasterPagePageIdentifier}},
        {"first, odd and even", {A::FirstPagePageIdentifier, A::EvenPagesPageIdentifier},
         {A::FirstPagePageIdentifier, A::EvenPagesPageIdentifier, A::OddPagesPageIdentifier}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh adornment for each case, since pages switched on for an earlier one would change
        // the kinds found.
        CVPageAdornment each(outline.get());
        for (const QString &page : c.active)
            each.setCustomHeadersAndFootersAreActiveForPage(true, page);
        for (int page = 1; page <= 3; ++page)
            EXPECT_EQ(each.pageIdentifierForPageNumber(page), c.kinds[page - 1]) << "page " << page;
    }
    // Odd and even pages are switched as a pair. Turning on even turns on odd, and turning off odd
    // leaves no page customised.
    adornment.setCustomHeadersAndFootersAreActiveForPage(true, A::EvenPagesPageIdentifier);
    EXPECT_TRUE(adornment.customHeadersAndFootersAreActiveForPage(A::OddPagesPageIdentifier));
    adornment.setCustomHeadersAndFootersAreActiveForPage(false, A::OddPagesPageIdentifier);
    EXPECT_FALSE(adornment.customHeadersAndFootersAreActiveForAnyPages());
}

TEST_F(AdornmentFixture, AnythingToPrintNeedsACustomisedPageOrMasterText)
{
    EXPECT_FALSE(adornment.headersOrFootersAreActiveForAnyPages());
    // An empty slot made on demand prints nothing.
    adornment.createdValueOfTypeAtLocationPageIdentifier(A::FootersIdentifier, A::RightHeaderFooterName, A::MasterPagePageIdentifier);
    EXPECT_FALSE(adornment.headersOrFootersAreActiveForAnyPages());
    // The call returns the storage held by the adornment, so inserting at the start of the empty
    // slot is enough; nothing has to be handed back.
    adornment.createdValueOfTypeAtLocationPageIdentifier(A::FootersIdentifier, A::LeftHeaderFooterName, A::MasterPagePageIdentifier)
        ->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Draft"));
    EXPECT_TRUE(adornment.headersOrFootersAreActiveForAnyPages());

    CVPageAdornment first(outline.get());
    // A customised first page counts even with no text in it, unlike the master page, which needs
    // some text.
    first.setCustomHeadersAndFootersAreActiveForPage(true, A::FirstPagePageIdentifier);
    EXPECT_TRUE(first.headersOrFootersAreActiveForAnyPages());
}

TEST_F(AdornmentFixture, SlotsAreMadeOnDemandAlignedLikeTheirSlot)
{
    // No page is customised, so page 2 resolves to the master page and the slot is created there.
    CVTextStorage *center = adornment.createdValueOfTypeAtLocationPageNumber(A::HeadersIdentifier, A::CenterHeaderFooterName, 2);
    ASSERT_NE(center, nullptr);
    EXPECT_TRUE(center->string().isEmpty());
    EXPECT_EQ(adornment.valueOfTypeAtLocationPageIdentifier(A::HeadersIdentifier, A::CenterHeaderFooterName, A::MasterPagePageIdentifier),
              center)
        << "stored for the master page";
    // A second request finds the slot already made and returns the same storage; a new one would
    // lose text entered in the first.
    EXPECT_EQ(adornment.createdValueOfTypeAtLocationPageNumber(A::HeadersIdentifier, A::CenterHeaderFooterName, 2), center);
    VSEnumStyleAttribute *alignment = VSParagraphAlignmentStyleAttribute;
    ASSERT_NE(center->baseStyle(), nullptr);
    // The alignment comes from the slot's place and is carried by the base style, so it is present
    // before there is any text.
    EXPECT_EQ(alignment->enumValueForValue(center->baseStyle()->valueForAttribute(alignment)),
              int(CVTextAlignment::Center));

    // Removing a slot of a page without settings adds no page.
    adornment.setValueOfTypeAtLocationPageIdentifier(nullptr, A::HeadersIdentifier, A::LeftHeaderFooterName, A::EvenPagesPageIdentifier);
    EXPECT_EQ(adornment.pageIdentifiers(), QStringList{A::MasterPagePageIdentifier});
}

TEST_F(AdornmentFixture, MarginsByPageNumberAndCopiesOfPagesStandAlone)
{
    adornment.setCustomHeadersAndFootersAreActiveForPage(true, A::OddPagesPageIdentifier);
    adornment.setHeaderBottomMarginForPageIdentifier(30, QString());
    adornment.setFooterTopMarginForPageIdentifier(20, A::EvenPagesPageIdentifier);
    // Page 1 is an odd page, yet it reads the 30 that was set without naming a page.
    EXPECT_EQ(adornment.headerBottomMarginForPageNumber(1), 30);
    // The 20 was set for even pages only. Page 1 therefore still has 36 and page 2 has 20: margins
    // are not shared by the odd and even pair.
    EXPECT_EQ(adornment.footerTopMarginForPageNumber(1), 36);
    EXPECT_EQ(adornment.footerTopMarginForPageNumber(2), 20);

    CVTextStorage *master =
        adornment.createdValueOfTypeAtLocationPageIdentifier(A::HeadersIdentifier, A::LeftHeaderFooterName, A::MasterPagePageIdentifier);
    master->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Plans"));
    adornment.copyHeadersAndFootersForPageToPage(A::MasterPagePageIdentifier, A::FirstPagePageIdentifier);
    CVTextStorage *first =
        adornment.valueOfTypeAtLocationPageIdentifier(A::HeadersIdentifier, A::LeftHeaderFooterName, A::FirstPagePageIdentifier);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, master);
    // Inserting at the start turns the first page's text into First Plans. If the copy had merely
    // taken over the master's storage, the master's text would change with it.
    first->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("First "));
    EXPECT_EQ(master->string(), QStringLiteral("Plans")) << "the copy shares no text";

    // Copying the whole adornment must duplicate its texts as well: the insertion gives the copy
    // Big Plans and leaves the original at Plans.
    CVPageAdornment copy = adornment;
    copy.createdValueOfTypeAtLocationPageIdentifier(A::HeadersIdentifier, A::LeftHeaderFooterName, A::MasterPagePageIdentifier)
        ->replaceCharactersInRangeWithString({0, 0}, QStringLiteral("Big "));
    EXPECT_EQ(master->string(), QStringLiteral("Plans"));

    // A page without settings copied over another leaves it without.
    adornment.copyHeadersAndFootersForPageToPage(A::EvenPagesPageIdentifier, A::FirstPagePageIdentifier);
    // Looked up again instead of using the earlier pointer, because the copying replaced what the
    // first page held.
    EXPECT_EQ(adornment.valueOfTypeAtLocationPageIdentifier(A::HeadersIdentifier, A::LeftHeaderFooterName, A::FirstPagePageIdentifier),
              nullptr);
}
