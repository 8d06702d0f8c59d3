// What Save's look at the document's file costs when it compares every byte:
// a flat outline of 50 and 500 MB, its bytes read and digested again to tell
// another program's change under the same time and size, against reading the
// file into memory once (the least opening it takes); a package of 50 MB (its
// index and an attachment) the same. The look reads through a fixed buffer:
// the heap it takes is recorded, whatever the file's size.
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QTemporaryDir &samples()
{
    static QTemporaryDir dir;
    return dir;
}

void writeMegabytes(const QString &file, qint64 megabytes)
{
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

const QString &sampleOf(qint64 megabytes)
{
    static std::map<qint64, QString> files;
    QString &file = files[megabytes];
    if (file.isEmpty()) {
        file = samples().filePath(QStringLiteral("outline-%1.cv3").arg(megabytes));
        writeMegabytes(file, megabytes);
    }
    return file;
}

// A package folder of that many megabytes: a 1 MB index, the rest one attachment.
const QString &packageOf(qint64 megabytes)
{
    static std::map<qint64, QString> folders;
    QString &folder = folders[megabytes];
    if (folder.isEmpty()) {
        folder = samples().filePath(QStringLiteral("package-%1.cv3").arg(megabytes));
        if (!QDir().mkpath(folder))
            qFatal("cannot make the package");
        writeMegabytes(folder + QStringLiteral("/contents.xml"), 1);
        writeMegabytes(folder + QStringLiteral("/big.bin"), megabytes - 1);
    }
    return folder;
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

void looksAt(benchmark::State &state, const QString &file)
{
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
        bench::recordMeasure("heap KiB taken by the look at " + std::string(QFileInfo(file).isDir() ? "a package of " : "") + std::to_string(state.range(0)) + " MB",
                             double(bench::heap::peak() - before) / 1024, 1024);
}

void BM_SaveLooksAtTheFile(benchmark::State &state)
{
    looksAt(state, sampleOf(state.range(0)));
}
BENCHMARK(BM_SaveLooksAtTheFile)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveLooksAtThePackage(benchmark::State &state)
{
    looksAt(state, packageOf(state.range(0)));
}
BENCHMARK(BM_SaveLooksAtThePackage)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    // Reading the bytes again and digesting them costs about what reading them once does.
    return bench::runWithRatios(&argc, argv,
                                {{"look at 50 MB / read into memory", "BM_SaveLooksAtTheFile/50", "BM_ReadIntoMemory/50", 2.0},
                                 {"look at 500 MB / read into memory", "BM_SaveLooksAtTheFile/500", "BM_ReadIntoMemory/500", 2.0},
                                 {"look at a package of 50 MB / read into memory", "BM_SaveLooksAtThePackage/50",
                                  "BM_ReadIntoMemory/50", 2.0}},
                                true);
}
