// What Save's look at the document's file costs when it compares every byte:
// a flat outline of 50 and 500 MB, its bytes read and digested again to tell
// another program's change under the same time and size, against reading the
// file into memory once (the least opening it takes). The look reads through
// a fixed buffer: the heap it takes is recorded, whatever the file's size.
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/FileWrapper.h"

#include <QFile>
#include <QTemporaryDir>

#include "BenchUtil.h"
#include "HeapCounter.h"
#include "QuietApplication.h"

namespace {

// Reads nothing itself: only the document's note of its file is measured.
class NoteOnlyDocument : public platform::Document {
public:
    bool loadFileWrapperRepresentation(platform::FileWrapper *, const QString &) override { return true; }
};

const QString &sampleOf(qint64 megabytes)
{
    static QTemporaryDir dir;
    static std::map<qint64, QString> files;
    QString &file = files[megabytes];
    if (file.isEmpty()) {
        file = dir.filePath(QStringLiteral("outline-%1.cv3").arg(megabytes));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write the sample");
        QByteArray row;
        for (int i = 0; row.size() < 1024 * 1024; ++i)
            row += QByteArrayLiteral("<item><values><text>Row ") + QByteArray::number(i) + QByteArrayLiteral(" of the plan</text></values></item>\n");
        row.truncate(1024 * 1024);
        for (qint64 i = 0; i < megabytes; ++i)
            out.write(row);
    }
    return file;
}

void BM_ReadIntoMemory(benchmark::State &state)
{
    const QString &file = sampleOf(state.range(0));
    for (auto _ : state) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read the sample");
        benchmark::DoNotOptimize(in.readAll());
    }
}
BENCHMARK(BM_ReadIntoMemory)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveLooksAtTheFile(benchmark::State &state)
{
    const QString &file = sampleOf(state.range(0));
    auto document = platform::make<NoteOnlyDocument>();
    if (!document->readFromFile(file, QString()))
        state.SkipWithError("cannot open the sample");
    document->setFileName(file);
    bench::heap::resetPeak();
    const long long before = bench::heap::inUse();
    for (auto _ : state) {
        if (document->fileOnDisk() != platform::Document::FileOnDisk::AsLastReadOrWritten)
            state.SkipWithError("the file looks changed");
    }
    if (bench::heap::available())
        bench::recordMeasure("heap KiB taken by the look at " + std::to_string(state.range(0)) + " MB",
                             double(bench::heap::peak() - before) / 1024, 1024);
}
BENCHMARK(BM_SaveLooksAtTheFile)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    // Reading the bytes again and digesting them costs about what reading them once does.
    return bench::runWithRatios(&argc, argv,
                                {{"look at 50 MB / read into memory", "BM_SaveLooksAtTheFile/50", "BM_ReadIntoMemory/50", 2.0},
                                 {"look at 500 MB / read into memory", "BM_SaveLooksAtTheFile/500", "BM_ReadIntoMemory/500", 2.0}},
                                true);
}
