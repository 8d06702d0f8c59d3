// Saving an OPML file another program wrote, opened and left unedited, at
// 100,000 rows (tests/support/ForeignFixture.h), against saving the same
// file laid out as a save lays it out. White space no layout makes (a blank
// line, end tags with spaces inside) has the save take the white space
// between its tokens from the file's text; what that costs is the ratio.
#include "Application/CVDocument.h"
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentTypes.h"
#include "Platform/AppKit/DocumentController.h"
#include "support/ForeignFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <map>

#include "BenchUtil.h"
#include "HeadlessDocuments.h"
#include "QuietApplication.h"

namespace {

namespace ff = corvel::foreignfixture;

constexpr qsizetype Rows = 100'000;

QTemporaryDir &directory()
{
    static QTemporaryDir dir;
    return dir;
}

QByteArray fileOf(const std::string &form)
{
    static const QByteArray laidOut = ff::opml(ff::rows(Rows));
    QByteArray bytes = laidOut;
    if (form == "BlankLine")
        bytes.replace("  <body>\n", "  <body>\n\n");
    else if (form == "SpacedEndTags")
        bytes.replace("</outline>", "</outline >");
    return bytes;
}

// The document opened from the form's file, once per form.
CVDocument *documentOf(const std::string &form)
{
    static std::map<std::string, platform::Ref<CVDocument>> opened;
    platform::Ref<CVDocument> &document = opened[form];
    if (document)
        return document.get();
    const QString file = directory().filePath(QString::fromStdString(form) + QStringLiteral(".opml"));
    QFile out(file);
    const QByteArray bytes = fileOf(form);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        qFatal("cannot write the %s file", form.c_str());
    out.close();
    document = platform::make<CVDocument>();
    document->setFileName(file);
    document->setFileType(CVOPMLDocumentType);
    if (!document->readFromFile(file, CVOPMLDocumentType))
        qFatal("the %s file was refused", form.c_str());
    return document.get();
}

bool saveCopy(CVDocument *document, const QString &copy)
{
    bool ok = false;
    document->saveToFile(copy, platform::Document::SaveToOperation, [&](platform::Document *, bool success) { ok = success; });
    return ok;
}

void BM_SaveOPML(benchmark::State &state, std::string form)
{
    CVDocument *document = documentOf(form);
    const QString copy = directory().filePath(QString::fromStdString(form) + QStringLiteral("-saved.opml"));
    // One untimed save first: it must give the file back as it was read.
    QFile saved(copy);
    if (!saveCopy(document, copy) || !saved.open(QIODevice::ReadOnly) || saved.readAll() != fileOf(form)) {
        state.SkipWithError("the save is not the file as it was read");
        return;
    }
    saved.close();
    for (auto _ : state)
        if (!saveCopy(document, copy)) {
            state.SkipWithError("the save failed");
            break;
        }
}

std::vector<bench::Ratio> registerAll()
{
    for (const char *form : {"LaidOut", "BlankLine", "SpacedEndTags"})
        benchmark::RegisterBenchmark((std::string("BM_SaveOPML") + form).c_str(), BM_SaveOPML, std::string(form))
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    // The file's white space is taken once the whole text is made, so such a
    // save holds the text and the file's at once (most of what is left the
    // kernel handing out their pages); the result leaves in reused pieces, as a
    // save laid out as the file was does. It was 5.5x while the text grew step
    // by step, 2.7-3.3x while the result stood whole.
    return {{"OPML save of 100,000 rows, a blank line kept / laid out", "BM_SaveOPMLBlankLine", "BM_SaveOPMLLaidOut", 4},
            {"OPML save of 100,000 rows, end tags with spaces kept / laid out", "BM_SaveOPMLSpacedEndTags",
             "BM_SaveOPMLLaidOut", 4}};
}

} // namespace

int main(int argc, char **argv)
{
    const auto app = bench::quietApplication(argc, argv);
    bench::shareHeadlessDocumentController(false);
    return bench::runWithRatios(&argc, argv, registerAll());
}
