// What the native writer and reader cost over the XML stream classes under
// them: a 100,000-row, five-column outline written by the exporter against
// QXmlStreamWriter writing the same bytes' tree, and read by the importer
// against a bare QXmlStreamReader pass over the same bytes, with both ratios.
#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "XML/CVOutlineDocumentXML.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXMLImporter.h"

#include <QGuiApplication>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "BenchUtil.h"
#include "XMLBaselines.h"

namespace {

constexpr int kRows = 100000;

struct Sample {
    platform::Ref<CVOutline> outline;
    QByteArray data;
    platform::Ref<VFXMLDocument> tree;
    Sample()
    {
        outline = platform::make<CVOutline>(nullptr);
        CVOutline *o = outline.get();
        auto add = [o](int type) {
            auto column = platform::make<CVColumn>(type, o, QString());
            o->addColumn(column.get());
            return column.get();
        };
        CVColumn *check = add(CVCheckboxColumnType);
        CVColumn *date = add(CVDateColumnType);
        CVColumn *number = add(CVNumberColumnType);
        CVColumn *popup = add(CVPopUpListColumnType);
        popup->enumeration()->addMembersWithNamesFromArray({QStringLiteral("Open"), QStringLiteral("Closed")});
        const auto base = platform::CalendarDate::dateWithYearMonthDayHourMinuteSecondTimeZone(2026, 1, 1, 9, 0, 0, QTimeZone::utc());
        // Deterministic: 1,000 parents of 99 rows each, the same every run.
        CVItem *parent = nullptr;
        for (int i = 0; i < kRows; ++i) {
            platform::Ref<CVItem> row = o->newItem();
            if (i % 100 == 0) {
                o->rootItem()->addChildItem(row.get());
                parent = row.get();
            } else {
                parent->addChildItem(row.get());
            }
            row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("Row %1 & <text>").arg(i))), o->outlineColumn());
            row->setValueForColumn(CVObjectValue::checkbox(i % 3 == 0 ? 2 : 0), check);
            row->setValueForColumn(CVObjectValue(base.dateByAddingTimeInterval(i * 3600.0)), date);
            row->setValueForColumn(CVObjectValue(platform::DecimalNumber::fromString(QString::number(i * 7) + QStringLiteral(".25"))), number);
            row->setValueForColumn(CVObjectValue(popup->enumeration()->memberAtIndex(i % 2)), popup);
        }
        o->cancelQueuedNotifications();
        data = CVOutlineXML::xmlRepresentation(o);
        tree = platform::make<VFXMLDocument>(data, CVOutlineXML::whitespaceBehavior());
    }
};

const Sample &sample()
{
    static const Sample s;
    return s;
}

void BM_StreamReaderPass(benchmark::State &state)
{
    const QByteArray &data = sample().data;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::streamReaderPass(data));
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_StreamReaderPass)->Unit(benchmark::kMillisecond);

void BM_NativeRead(benchmark::State &state)
{
    const QByteArray &data = sample().data;
    for (auto _ : state) {
        platform::Ref<CVOutline> outline = platform::make<CVOutline>(nullptr);
        CVXMLImporter importer(outline.get(), nullptr, false, false);
        if (!importer.loadXMLRepresentation(data))
            state.SkipWithError("the sample was refused");
        outline->cancelQueuedNotifications();
        benchmark::DoNotOptimize(outline->rootItem());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_NativeRead)->Unit(benchmark::kMillisecond);

void BM_StreamWriterPass(benchmark::State &state)
{
    const Sample &s = sample();
    for (auto _ : state) {
        QByteArray out;
        QXmlStreamWriter writer(&out);
        writer.setAutoFormatting(true);
        writer.writeStartDocument();
        writer.writeDTD(QStringLiteral("<!DOCTYPE outline PUBLIC \"%1\" \"%2\">").arg(CVOutlineXML::dtdPublicID(), CVOutlineXML::dtdSystemID().toString()));
        bench::writeElement(writer, s.tree->rootElement());
        writer.writeEndDocument();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * s.data.size());
}
BENCHMARK(BM_StreamWriterPass)->Unit(benchmark::kMillisecond);

void BM_NativeWrite(benchmark::State &state)
{
    const Sample &s = sample();
    for (auto _ : state) {
        const QByteArray out = CVOutlineXML::xmlRepresentation(s.outline.get());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * s.data.size());
}
BENCHMARK(BM_NativeWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    return bench::runWithRatios(&argc, argv, {
        {"read / stream reader (100,000 rows, 5 columns)", "BM_NativeRead", "BM_StreamReaderPass"},
        {"write / stream writer (100,000 rows, 5 columns)", "BM_NativeWrite", "BM_StreamWriterPass"},
    });
}
