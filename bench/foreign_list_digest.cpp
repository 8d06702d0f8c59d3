// What noting a large list's bytes costs beside decoding them: opening a
// text file another program wrote keeps a digest of its bytes (so a save
// into it can tell that program's later version), and a save reads the file
// again for it and digests what it writes. Measured over a tab-indented list
// of about 50 MB (tests/support/ForeignFixture.h), against decoding the same
// bytes as an open does (CVDecodeTextData), in the same run. SHA-1 is there
// for the record: the digest it was.
#include "Application/CVTextDecoding.h"
#include "support/ForeignFixture.h"

#include <QCryptographicHash>

#include "BenchUtil.h"

namespace {

namespace ff = corvel::foreignfixture;

const QByteArray &listBytes()
{
    static const QByteArray bytes = [] {
        QByteArray made = ff::tabbedText(ff::rows(100'000)).toUtf8();
        QByteArray out;
        out.reserve(50 * 1024 * 1024 + made.size());
        while (out.size() < 50 * 1024 * 1024)
            out += made;
        return out;
    }();
    return bytes;
}

void BM_ListBytes_Decode(benchmark::State &state)
{
    const QByteArray &bytes = listBytes();
    for (auto _ : state) {
        CVTextFileForm form;
        std::optional<QString> text = CVDecodeTextData(bytes, QVariant(), &form);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ListBytes_Digest(benchmark::State &state)
{
    const QByteArray &bytes = listBytes();
    for (auto _ : state) {
        QByteArray digest = CVTextBytesDigest::of(bytes);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ListBytes_SHA1(benchmark::State &state)
{
    const QByteArray &bytes = listBytes();
    for (auto _ : state) {
        QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK(BM_ListBytes_Decode)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ListBytes_Digest)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ListBytes_SHA1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(&argc, argv,
                                {{"a large list's digest / its decoding", "BM_ListBytes_Digest", "BM_ListBytes_Decode", 0.1},
                                 {"SHA-1 of it / its decoding (the digest it was)", "BM_ListBytes_SHA1", "BM_ListBytes_Decode"}});
}
