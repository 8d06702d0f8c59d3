// A style keeps what few styles use (inherited styles, listeners beside an
// owner, long cascades, names, unusual container keys) apart, and looks values
// up through lists shared between styles. None of that may show: these check
// the answers against their plain meaning across every change of that state.
#include "StyleTestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Varn/Style/VSNewStyleListener.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using platform::make;
using platform::Ref;

namespace {

class VSStyleSparseStateTest : public ::testing::Test, public StyleFixture {};

void fullSequence(const VSStyle *style, std::vector<VSStyle *> &out)
{
    out.push_back(const_cast<VSStyle *>(style));
    const auto &inherited = style->inheritedStyles();
    for (auto it = inherited.crbegin(); it != inherited.crend(); ++it)
        fullSequence(it->get(), out);
    for (const auto &cascade : style->cascadeStyles())
        fullSequence(cascade.get(), out);
}

// Every style reachable, each at its last place.
std::vector<VSStyle *> referenceOrder(const VSStyle *style)
{
    std::vector<VSStyle *> sequence;
    fullSequence(style, sequence);
    std::vector<VSStyle *> order;
    for (size_t i = 0; i < sequence.size(); ++i) {
        if (std::find(sequence.begin() + qsizetype(i) + 1, sequence.end(), sequence[i]) == sequence.end())
            order.push_back(sequence[i]);
    }
    return order;
}

const VSStyle *referenceDefiner(const VSStyle *style, const VSStyleAttribute *attribute)
{
    for (const VSStyle *s : referenceOrder(style)) {
        if (s->definesAttributeLocally(attribute))
            return s;
    }
    return nullptr;
}

QVariant referenceValue(const VSStyle *style, const VSStyleAttribute *attribute)
{
    const VSStyle *definer = referenceDefiner(style, attribute);
    return definer ? definer->localValueForAttribute(attribute) : attribute->defaultValue();
}

// Random edits over a web of styles with cascades of up to four styles (the
// first two are kept apart from the rest), inherited styles, whole-style
// replacement and merging, copies and flattening: every answer about values
// and order agrees with the plain meaning, and a copy reads like its original.
TEST_F(VSStyleSparseStateTest, AnswersFollowThePlainMeaningThroughEveryKindOfEdit)
{
    const unsigned seed = 20261213;
    std::printf("VSStyleSparseStateTest seed %u\n", seed);
    std::mt19937 rng(seed);
    const std::vector<const VSStyleAttribute *> attributes = {VSFontSizeStyleAttribute, VSFontWeightStyleAttribute,
                                                              VSKerningStyleAttribute, VSFontItalicStyleAttribute};
    std::vector<Ref<VSStyle>> styles;
    for (int i = 0; i < 14; ++i)
        styles.push_back(style());
    auto pick = [&] { return styles[rng() % styles.size()]; };
    auto randomValue = [&](const VSStyleAttribute *a) -> QVariant {
        if (rng() % 3 == 0)
            return {};
        return a == VSFontItalicStyleAttribute ? QVariant(bool(rng() % 2)) : QVariant(double(rng() % 10));
    };

    for (int step = 0; step < 700; ++step) {
        Ref<VSStyle> s = pick();
        Ref<VSStyle> other = pick();
        switch (rng() % 9) {
        case 0:
        case 1: {
            const auto *a = attributes[rng() % attributes.size()];
            s->setValueForAttribute(randomValue(a), a);
            break;
        }
        case 2: { // cascade of zero to four styles; refused when it would loop
            VSStyle::StyleList cascade;
            const unsigned count = rng() % 5;
            for (unsigned i = 0; i < count; ++i)
                cascade.append(pick());
            try {
                s->setCascadeStyles(cascade);
                ASSERT_TRUE(s->cascadeStyles() == cascade) << "step " << step;
            } catch (const platform::Exception &) {
            }
            break;
        }
        case 3: {
            VSStyle::StyleList inherited;
            for (unsigned i = rng() % 3; i > 0; --i)
                inherited.append(pick());
            try {
                s->setInheritedStyles(inherited);
                ASSERT_EQ(s->inheritedStyles(), inherited) << "step " << step;
            } catch (const platform::Exception &) {
            }
            break;
        }
        case 4:
            s->removeRedundantValues();
            break;
        case 5:
            try {
                s->setStyle(other.get());
            } catch (const platform::Exception &) {
            }
            break;
        case 6:
            try {
                s->mergeStyleOnlyMissingOnlyLocal(other.get(), rng() % 2, rng() % 2);
            } catch (const platform::Exception &) {
            }
            break;
        case 7:
            s->removeLocalValuesWithoutReplacement();
            break;
        case 8: { // a copy replaces a style of the web
            Ref<VSStyle> copy = s->copy();
            for (const auto *a : attributes)
                ASSERT_TRUE(a->valuesEqual(copy->valueForAttribute(a), s->valueForAttribute(a))) << "step " << step;
            ASSERT_TRUE(copy->cascadeStyles() == s->cascadeStyles().toList());
            ASSERT_EQ(copy->inheritedStyles(), s->inheritedStyles());
            bool referenced = false;
            for (const auto &checked : styles)
                referenced = referenced || (checked != s && checked->isInfluencedByStyle(s.get()));
            if (!referenced)
                *std::find(styles.begin(), styles.end(), s) = copy;
            break;
        }
        }
        for (const auto &checked : styles) {
            ASSERT_EQ(checked->resolutionOrder(), referenceOrder(checked.get())) << "step " << step;
            for (const auto *a : attributes) {
                ASSERT_TRUE(a->valuesEqual(checked->valueForAttribute(a), referenceValue(checked.get(), a)))
                    << "step " << step << " attribute " << a->key().toStdString();
                ASSERT_EQ(checked->associatedStyleDefiningAttributeKey(a->key()), referenceDefiner(checked.get(), a))
                    << "step " << step;
            }
        }
        if (step % 50 == 0) {
            for (const auto &checked : styles) {
                Ref<VSStyle> flat = checked->createFlattenedStyle();
                for (const auto *a : attributes) {
                    const QVariant want = referenceDefiner(checked.get(), a) ? referenceValue(checked.get(), a) : QVariant();
                    ASSERT_EQ(flat->localValueForAttribute(a).isValid(), want.isValid()) << "step " << step;
                    if (want.isValid())
                        ASSERT_TRUE(a->valuesEqual(flat->localValueForAttribute(a), want)) << "step " << step;
                }
            }
        }
    }
    for (auto &s : styles) {
        s->setCascadeStyles({});
        s->setInheritedStyles({});
    }
}

// Who is told, and in which order, as an owner and listeners come and go in
// every order: the owner first, then the listeners in the order they came.
TEST_F(VSStyleSparseStateTest, OwnerAndListenersAreToldInOrderWhateverCameFirst)
{
    struct Ordered : VSStyleOwner {
        std::vector<int> *log = nullptr;
        int id = 0;
        void styleWillChangeInstigator(VSStyle *, VSStyle *) override {}
        void styleDidChange(VSStyle *, const VSStyleChange &) override { log->push_back(id); }
    };
    std::vector<int> log;
    Ordered owner, a, b, c;
    int id = 0;
    for (Ordered *o : {&owner, &a, &b, &c}) {
        o->log = &log;
        o->id = id++;
    }
    enum Op { SetOwner, ClearOwner, AddA, AddB, AddC, RemoveA, RemoveB };
    struct Case {
        const char *name;
        std::vector<Op> ops;
        std::vector<int> told;
    };
    const std::vector<Case> cases = {
        {"owner alone", {SetOwner}, {0}},
        {"one listener", {AddA}, {1}},
        {"listener then owner", {AddA, SetOwner}, {0, 1}},
        {"owner then listeners", {SetOwner, AddA, AddB}, {0, 1, 2}},
        {"listeners, owner, listener", {AddB, AddA, SetOwner, AddC}, {0, 2, 1, 3}},
        {"owner leaves", {AddA, SetOwner, AddB, ClearOwner}, {1, 2}},
        {"first listener leaves", {AddA, AddB, AddC, RemoveA}, {2, 3}},
        {"first leaves beside owner", {SetOwner, AddA, AddB, RemoveA}, {0, 2}},
        {"added twice", {AddA, AddA, SetOwner, AddA}, {0, 1}},
        {"all leave", {AddA, SetOwner, AddB, RemoveB, RemoveA, ClearOwner}, {}},
        {"owner back after all left", {AddA, RemoveA, SetOwner, AddB}, {0, 2}},
    };
    for (const Case &test : cases) {
        auto s = style();
        for (Op op : test.ops) {
            switch (op) {
            case SetOwner: s->setOwnerContainerKey(&owner, QStringLiteral("scriptStyle")); break;
            case ClearOwner: s->setOwnerContainerKey(nullptr, QString()); break;
            case AddA: s->addListener(&a); break;
            case AddB: s->addListener(&b); break;
            case AddC: s->addListener(&c); break;
            case RemoveA: s->removeListener(&a); break;
            case RemoveB: s->removeListener(&b); break;
            }
        }
        const bool owned = std::find(test.told.begin(), test.told.end(), 0) != test.told.end();
        EXPECT_EQ(s->owner(), owned ? &owner : nullptr) << test.name;
        EXPECT_EQ(s->containerKey(), owned ? QStringLiteral("scriptStyle") : QString()) << test.name;
        log.clear();
        s->setValueForAttribute(15, VSFontSizeStyleAttribute);
        EXPECT_EQ(log, test.told) << test.name;
        s->setOwnerContainerKey(nullptr, QString());
        for (Ordered *o : {&a, &b, &c})
            s->removeListener(o);
    }
}

// A style as many texts listen to as a column has cells: random adds (twice
// too), removals and owner changes tell exactly who the plain list would, in
// its order.
TEST_F(VSStyleSparseStateTest, ManyListenersComeAndGoInAnyOrder)
{
    struct Ordered : VSStyleOwner {
        std::vector<int> *log = nullptr;
        int id = 0;
        void styleWillChangeInstigator(VSStyle *, VSStyle *) override {}
        void styleDidChange(VSStyle *, const VSStyleChange &) override { log->push_back(id); }
    };
    std::vector<int> log;
    std::vector<Ordered> listeners(300);
    for (size_t i = 0; i < listeners.size(); ++i) {
        listeners[i].log = &log;
        listeners[i].id = int(i) + 1;
    }
    Ordered owner;
    owner.log = &log;
    owner.id = 0;
    std::mt19937 random(22);
    auto s = style();
    std::vector<int> plain; // the owner first (when set), then listeners in the order they came
    bool owned = false;
    double size = 10;
    for (int step = 0; step < 6000; ++step) {
        const unsigned what = random() % 100;
        Ordered &one = listeners[random() % (step < 3000 ? listeners.size() : 40)];
        if (what < 55) {
            const bool absent = std::find(plain.begin(), plain.end(), one.id) == plain.end();
            // One known not to listen yet (a text being made) may skip the search.
            if (absent && random() % 2) {
                const VSNewStyleListener fresh(&one);
                s->addListener(&one);
            } else {
                s->addListener(&one);
            }
            if (absent)
                plain.push_back(one.id);
        } else if (what < 97) {
            s->removeListener(&one);
            plain.erase(std::remove(plain.begin(), plain.end(), one.id), plain.end());
        } else if (what < 99) {
            owned = !owned;
            s->setOwnerContainerKey(owned ? &owner : nullptr, owned ? QStringLiteral("scriptStyle") : QString());
        } else {
            // A burst of removals in random order, as rows go.
            for (int id : std::vector<int>(plain)) {
                if (random() % 2) {
                    s->removeListener(&listeners[size_t(id - 1)]);
                    plain.erase(std::find(plain.begin(), plain.end(), id));
                }
            }
        }
        if (step % 97 == 0 || step > 5900) {
            log.clear();
            size += 1;
            s->setValueForAttribute(size, VSFontSizeStyleAttribute);
            std::vector<int> expected;
            if (owned)
                expected.push_back(0);
            expected.insert(expected.end(), plain.begin(), plain.end());
            ASSERT_EQ(log, expected) << "step " << step;
        }
    }
    s->setOwnerContainerKey(nullptr, QString());
    for (Ordered &one : listeners)
        s->removeListener(&one);
}

// A style with its cascade reached through a column-sized list of
// dependents and more container keys than a byte counts: the keys read back,
// and the cascade is still found after dependents leave in any order.
TEST_F(VSStyleSparseStateTest, ManyKeysAndManyDependentsKeepTheirAnswers)
{
    RecordingListener owner;
    auto column = style();
    column->setValueForAttribute(9, VSFontSizeStyleAttribute);
    std::vector<Ref<VSStyle>> cells;
    for (int i = 0; i < 400; ++i) {
        auto row = style();
        row->setOwnerContainerKey(&owner, QStringLiteral("key %1").arg(i));
        cells.push_back(make<VSStyle>(context.get(), VSStyle::StyleList{column, row}));
        cells.back()->setOwnerContainerKey(&owner, QStringLiteral("cell %1").arg(i));
    }
    std::mt19937 rng(7);
    std::shuffle(cells.begin(), cells.end(), rng);
    while (cells.size() > 10)
        cells.pop_back(); // leave the column's dependents in a random order
    column->setValueForAttribute(11, VSFontSizeStyleAttribute);
    for (const auto &cell : cells) {
        EXPECT_TRUE(cell->containerKey().startsWith(QStringLiteral("cell "))) << cell->containerKey().toStdString();
        EXPECT_EQ(cell->valueForAttribute(VSFontSizeStyleAttribute).toDouble(), 11.0);
        EXPECT_EQ(cell->cascadeStyles()[1]->containerKey().mid(4), cell->containerKey().mid(5));
    }
}

} // namespace
