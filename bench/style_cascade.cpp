// Reading an effective style value through a five-deep cascade (the value
// defined only at the top, so the whole chain is walked), against a lookup of
// the same key in one flat hash of values.
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QVariant>

#include <chrono>
#include <vector>

using namespace platform;

namespace {

constexpr int Lookups = 1000000;
// Counts the styles in the chain, the top one included: a depth of 5 gives chain[0] at the top,
// chain[4] as the leaf and four links between them.
constexpr int Depth = 5;

// Both lookups run one after the other within each iteration, so the ratio compares times taken
// under the same conditions. Everything up to the loop is untimed setup.
void BM_CascadeLookupVersusFlatHash(benchmark::State &state)
{
    // The context is handed a bare pointer to the undo manager. Declared first, the manager is
    // released last when the function ends.
    auto undo = make<UndoManager>();
    auto context = make<VSStyleContext>(undo.get(), nullptr, QStringLiteral("namedStyles"), nullptr);
    std::vector<Ref<VSStyle>> chain{make<VSStyle>(context.get())};
    for (int i = 1; i < Depth; ++i)
        chain.push_back(make<VSStyle>(context.get(), VSStyle::StyleList{chain.back()}));
    // The size is set on the top style alone, so the leaf can only answer 17 by way of the whole
    // chain. Setting it on a lower style as well would shorten the walk being measured.
    chain.front()->setValueForAttribute(17, VSFontSizeStyleAttribute);
    // Some values along the way, so each level is a style with content.
    for (int i = 1; i < Depth; ++i)
        chain[size_t(i)]->setValueForAttribute(i % 2 == 0, VSFontItalicStyleAttribute);
    const VSStyle *leaf = chain.back().get();
    const VSStyleAttribute *size = VSFontSizeStyleAttribute;

    QHash<QString, QVariant> flat;
    for (const auto &attribute : {QStringLiteral("font-family"), QStringLiteral("font-size"),
                                  QStringLiteral("font-weight"), QStringLiteral("font-italic"),
                                  QStringLiteral("font-fill"), QStringLiteral("background-color")})
        flat.insert(attribute, 12.0);
    // Replaces the 12.0 the loop put under this key, so the hash and the cascade both answer 17
    // and their sums can be checked together.
    flat.insert(QStringLiteral("font-size"), 17.0);
    const QString key = QStringLiteral("font-size");

    double cascadeSeconds = 0, hashSeconds = 0;
    for (auto _ : state) {
        double sum = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < Lookups; ++i)
            sum += flat.value(key).toDouble();
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < Lookups; ++i)
            sum += leaf->valueForAttribute(size).toDouble();
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sum);
        // The exact comparison of doubles holds because every partial sum is a whole number: 2 ×
        // 17 × 1,000,000 = 34,000,000, far below the limit at which a double stops holding
        // integers exactly.
        if (sum != 2.0 * 17.0 * Lookups)
            state.SkipWithError("cascade and hash disagree");
        hashSeconds += std::chrono::duration<double>(t1 - t0).count();
        cascadeSeconds += std::chrono::duration<double>(t2 - t1).count();
        // Only the cascade's time is reported as the benchmark's own; the hash's shows up in the
        // counters alone.
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double lookups = double(Lookups) * double(state.iterations());
    state.counters["cascade_ns_per_lookup"] = cascadeSeconds / lookups * 1e9;
    state.counters["hash_ns_per_lookup"] = hashSeconds / lookups * 1e9;
    state.counters["ratio"] = cascadeSeconds / hashSeconds;
    // Runs after the last lookup, while the chain still holds its styles.
    context->invalidate();
}

BENCHMARK(BM_CascadeLookupVersusFlatHash)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
