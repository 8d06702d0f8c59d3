// What opening a large list another program wrote costs before its rows
// are made, over a tab-indented list of about 8 MB in UTF-8
// (tests/support/ForeignFixture.h; small enough that the heap reuses its
// pages: at 50 MB each text is fresh pages, whose faults hide the rest): its decoding as an open decodes it
// (CVDecodeTextData, strict, with the form it was written in) against Qt's
// own UTF-8 conversion of the same bytes (decoding a character at a time
// was forty times that); and the digest of its bytes the open keeps (so a
// save into it can tell that program's later version; a save digests the
// file on disk and what it writes again) against the same conversion.
// SHA-1 is there for the record: the digest it was, ten times it.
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
        out.reserve(8 * 1024 * 1024 + made.size());
        while (out.size() < 8 * 1024 * 1024)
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

void BM_ListBytes_QtUTF8(benchmark::State &state)
{
    const QByteArray &bytes = listBytes();
    for (auto _ : state) {
        QString text = QString::fromUtf8(bytes);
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

BENCHMARK(BM_ListBytes_Decode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ListBytes_QtUTF8)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ListBytes_Digest)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ListBytes_SHA1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(
        &argc, argv,
        {{"a large list's decoding / Qt's UTF-8 conversion", "BM_ListBytes_Decode", "BM_ListBytes_QtUTF8", 8},
         {"its digest / Qt's UTF-8 conversion", "BM_ListBytes_Digest", "BM_ListBytes_QtUTF8", 2},
         {"SHA-1 of it / Qt's UTF-8 conversion (the digest it was)", "BM_ListBytes_SHA1", "BM_ListBytes_QtUTF8"}});
}
