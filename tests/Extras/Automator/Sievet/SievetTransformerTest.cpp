/*
 * Checks the transformer that says whether an argument field is hidden for a comparison number:
 * first its entry in the registry of named transformers, then its answers for numbers, text and
 * null.
 */
#include "Extras/Automator/Sievet/com_varngroup_CorvelPro_Sievet_ComparisionArgumentHiddenValueTransformer.h"

#include <gtest/gtest.h>

using Transformer = com_varngroup_CorvelPro_Sievet_ComparisionArgumentHiddenValueTransformer;

TEST(SievetTransformer, LoadingRegistersOneInstanceUnderTheClassName)
{
    EXPECT_EQ(Transformer::registeredName(),
              QStringLiteral("com_varngroup_CorvelPro_Sievet_ComparisionArgumentHiddenValueTransformer"));
    Transformer::load();
    platform::ValueTransformer *registered = platform::ValueTransformer::valueTransformerForName(Transformer::registeredName());
    ASSERT_NE(registered, nullptr);
    EXPECT_NE(dynamic_cast<Transformer *>(registered), nullptr);
    // Setting null removes the name, so the shared registry does not keep the instance for later
    // tests.
    platform::ValueTransformer::setValueTransformerForName(nullptr, Transformer::registeredName());
    EXPECT_EQ(platform::ValueTransformer::valueTransformerForName(Transformer::registeredName()), nullptr);
}

TEST(SievetTransformer, OnlyTheComparisonsWithoutArgumentShowNoField)
{
    const Transformer transformer;
    // 5 and 8 border the hidden pair 6 and 7. The number's type does not matter, so 6.0 and "6"
    // hide the field too, and a missing or null value also counts as hidden.
    const struct {
        QVariant value;
        bool hidden;
    } cases[] = {
        {QVariant(6), true},          {QVariant(7), true},       {QVariant(0), false},
        {QVariant(5), false},         {QVariant(8), false},      {QVariant(qulonglong(7)), true},
        {QVariant(6.0), true},        {QVariant(QStringLiteral("6")), true},
        {QVariant(), true},           {QVariant::fromValue(nullptr), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(transformer.transformedValue(c.value), QVariant(c.hidden)) << c.value.typeName();
}
