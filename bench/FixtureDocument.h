#pragma once

// Shared by the benchmarks that open the generated outline as a document:
// its file in a temporary folder and the document read from it.

#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "support/OutlineFixture.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <QTemporaryDir>

namespace bench {

inline QTemporaryDir &directory()
{
    static QTemporaryDir dir;
    return dir;
}

// The fixture of `rows` rows on disk; one size at a time (a million rows' file is 250 MB).
inline QString fixtureFile(qsizetype rows)
{
    static qsizetype written = 0;
    const QString path = directory().filePath(QStringLiteral("fixture.cv3"));
    if (written != rows) {
        QFile file(path);
        const QByteArray data = corvel::fixture::outlineXML(rows);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
            qFatal("cannot write the fixture");
        written = rows;
    }
    return path;
}

inline platform::Ref<CVDocument> readDocument(const QString &file)
{
    auto document = platform::make<CVDocument>();
    document->setFileName(file);
    document->setFileType(CVXMLDocumentType);
    if (!document->readFromFile(file, CVXMLDocumentType))
        qFatal("the fixture was refused");
    return document;
}

// Reading the fixture of state.range(0) rows through a document: the
// baseline the benchmarks of an open document compare against.
inline void readFixture(benchmark::State &state)
{
    const QString file = fixtureFile(state.range(0));
    for (auto _ : state) {
        platform::Ref<CVDocument> document = readDocument(file);
        state.PauseTiming();
        document->close();
        document = nullptr;
        state.ResumeTiming();
    }
}

} // namespace bench
