#include "StyleTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <gtest/gtest.h>

#include <random>

using platform::make;
using platform::Ref;

namespace {

class VSStyleRandomizedTest : public ::testing::Test, public StyleFixture {};

// The plain meaning of the resolution order, computed afresh each time: the
// style, its inherited styles (last first), its cascade styles, each with all
// it takes; a style reached more than once counts at its last place.
void fullSequence(const VSStyle *style, std::vector<const VSStyle *> &out)
{
    out.push_back(style);
    const auto &inherited = style->inheritedStyles();
    for (auto it = inherited.crbegin(); it != inherited.crend(); ++it)
        fullSequence(it->get(), out);
    for (const auto &cascade : style->cascadeStyles())
        fullSequence(cascade.get(), out);
}

QVariant referenceValue(const VSStyle *style, const VSStyleAttribute *attribute)
{
    std::vector<const VSStyle *> sequence;
    fullSequence(style, sequence);
    std::vector<const VSStyle *> order;
    for (size_t i = 0; i < sequence.size(); ++i) {
        bool later = false;
        for (size_t j = i + 1; j < sequence.size() && !later; ++j)
            later = sequence[j] == sequence[i];
        if (!later)
            order.push_back(sequence[i]);
    }
    for (const VSStyle *s : order) {
        const QVariant local = s->localValueForAttribute(attribute);
        if (local.isValid())
            return local;
    }
    return attribute->defaultValue();
}

// Random edits of values, cascades and inheritance over a small web of
// styles: every read agrees with the plain meaning. Then, with the cascades
// fixed (their undo belongs to the structure they follow), undoing a run of
// value and inheritance edits restores every local value.
TEST_F(VSStyleRandomizedTest, CachedResolutionAgreesWithThePlainMeaningAndUndoRestores)
{
    const unsigned seed = 20261212;
    std::printf("VSStyleRandomizedTest seed %u\n", seed);
    std::mt19937 rng(seed);
    const std::vector<const VSStyleAttribute *> attributes = {VSFontSizeStyleAttribute, VSFontWeightStyleAttribute,
                                                              VSKerningStyleAttribute};
    std::vector<Ref<VSStyle>> styles;
    for (int i = 0; i < 12; ++i) {
        styles.push_back(style());
        styles.back()->enableUndo();
    }
    auto snapshot = [&] {
        std::vector<QVariant> values;
        for (const auto &s : styles)
            for (const auto *a : attributes)
                values.push_back(s->localValueForAttribute(a));
        return values;
    };
    std::vector<QVariant> initial;
    for (int step = 0; step < 600; ++step) {
        const bool secondPhase = step >= 300;
        if (step == 300) {
            undoManager->removeAllActions();
            initial = snapshot();
            undoManager->beginUndoGrouping();
        }
        VSStyle *s = styles[rng() % styles.size()].get();
        VSStyle *other = styles[rng() % styles.size()].get();
        unsigned op = rng() % 5;
        if (secondPhase && op == 2)
            op = 0;
        switch (op) {
        case 0:
        case 1: {
            const auto *a = attributes[rng() % attributes.size()];
            s->setValueForAttribute(rng() % 3 == 0 ? QVariant() : QVariant(double(rng() % 10)), a);
            break;
        }
        case 2: { // cascade: refused when it would loop
            VSStyle::StyleList cascade;
            if (rng() % 4)
                cascade.append(Ref<VSStyle>(other));
            if (rng() % 3 == 0)
                cascade.append(styles[rng() % styles.size()]);
            try {
                s->setCascadeStyles(cascade);
            } catch (const platform::Exception &) {
            }
            break;
        }
        case 3: {
            try {
                s->setInheritedStyles(rng() % 3 ? VSStyle::StyleList{Ref<VSStyle>(other)} : VSStyle::StyleList{});
            } catch (const platform::Exception &) {
            }
            break;
        }
        case 4:
            s->removeRedundantValues();
            break;
        }
        for (const auto &checked : styles)
            for (const auto *a : attributes)
                ASSERT_TRUE(a->valuesEqual(checked->valueForAttribute(a), referenceValue(checked.get(), a)))
                    << "step " << step << " attribute " << a->key().toStdString();
    }
    undoManager->endUndoGrouping();
    undoManager->undo();
    EXPECT_EQ(snapshot(), initial);
    for (auto &s : styles)
        s->setCascadeStyles({});
}

} // namespace
