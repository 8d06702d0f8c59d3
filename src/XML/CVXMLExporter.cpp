/*
 * Builds the XML of a whole outline or of chosen rows and packs it as a flat file, a package or
 * pasteboard data. An export first fills the main folder wrapper with extra files and attachments,
 * then buildXML writes the document, which refers to that folder, and the plug-in processes the
 * bytes. A null row list stands for the whole document throughout. A save to a known path that
 * needs no package and no transformation streams the XML to disk instead of holding it in memory.
 * Both routes refuse XML above the same size limit and leave the reason in m_failureReason.
 */
#include "XML/CVXMLExporter.h"

#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVItemSorter.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyledTextStorageAttachments.h"
#include "XML/CVColumnXML.h"
#include "XML/CVDocumentSettingsXML.h"
#include "XML/CVItemXML.h"
#include "XML/CVOutlineDocumentXML.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXSLPlugin.h"
#include "XML/CVXMLAttachmentGathering.h"
#include "XML/CVXMLStyledText.h"
#include "Model/CVTextStorage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace CVOutlineXML {

namespace {
// Zero means no override, so the limit is worked out from the reader's own bounds.
qsizetype s_maximumDocumentBytes = 0;
} // namespace

qsizetype maximumDocumentBytes()
{
    if (s_maximumDocumentBytes > 0)
        return s_maximumDocumentBytes;
    // A compressed file inflates only so far: flat files keep to the same bound.
    return qsizetype(std::min<qint64>(VFXMLDocument::Limits().maximumInputBytes, platform::decompressedSizeLimit()));
}

void setMaximumDocumentBytes(qsizetype bytes)
{
    // A negative value becomes 0 and so brings back the computed limit, just as passing 0 does.
    s_maximumDocumentBytes = std::max<qsizetype>(0, bytes);
}

namespace {

// Serves both the in-memory and the streaming callers. With an empty sink the XML is the return
// value and sinkFailed is not touched, so it may be null; with a sink, sinkFailed must point to a
// bool.
QByteArray buildXML(CVOutline *outline, const QList<CVItem *> *items, CVXMLExporter *exporter, VFXMLByteSink sink,
                    bool *sinkFailed)
{
    const bool whole = items == nullptr;
    const bool compress = exporter && exporter->compressesXML();
    auto document = platform::make<VFXMLDocument>(CVXMLOutlineRootElementName, dtdSystemID(), dtdPublicID(),
                                                  compress ? compressedWhitespaceBehavior() : whitespaceBehavior(),
                                                  exporter ? exporter->stringEncoding() : VFXMLDocument::UTF8StringEncoding);
    document->setAttributeString(QStringLiteral("xmlns"), CVXMLOutlineNamespaceIdentifier);
    // Rows go out as they are made: the document never stands whole beside the outline.
    const bool intoSink = bool(sink);
    // The sink is moved away here, which is why intoSink was taken from it beforehand: a
    // moved-from std::function can no longer be tested reliably.
    document->beginWritingAsBuilt(std::move(sink));

    // The calendar format has no name, so it writes no instruction; a reader that finds none gets
    // the calendar format back from CVXMLExporterDateFormatFromString.
    const QString dateFormat = CVXMLExporterDateFormatToString(exporter ? exporter->dateFormat() : 0);
    if (!dateFormat.isEmpty())
        document->addProcessingInstructionNamedValue(CVXMLDateFormatInstruction, dateFormat);
    if (exporter && exporter->writeFormattedNumbers())
        document->addProcessingInstructionNamedValue(CVXMLFormattedNumbersInstruction, QString());
    // Sorting postponed by the user takes precedence: rows left unsorted are then marked
    // "postpone", not "immediately".
    if (outline->userPostponedSorting())
        document->addProcessingInstructionNamedValue(CVXMLItemsNeedSortingInstruction, QStringLiteral("postpone"));
    else if (CVItemSorter::rowsLeftUnsorted(outline))
        document->addProcessingInstructionNamedValue(CVXMLItemsNeedSortingInstruction, QStringLiteral("immediately"));
    // The name travels with the document as a user object, so code that is handed only the
    // document can look it up.
    if (exporter && !exporter->additionalColorSpaceName().isEmpty())
        document->setUserObjectForKey(exporter->additionalColorSpaceName(), QStringLiteral("VAColorXMLAdditionalColorSpace"));
    // What the plug-in wants of attachments reaches every styled text written below.
    if (exporter && exporter->exportPlugin())
        CVXMLStyledText::setAttachmentWishes(document.get(), exporter->exportPlugin()->writeDirectoryContainingAttachments(),
                                             exporter->exportPlugin()->writeAttachmentInformation());

    outline->styleContext()->appendXML(document.get());
    VSStyledTextStorageAttachments::appendXMLForFileWrapper(document.get(), exporter ? exporter->mainFileWrapper() : nullptr);
    // Print settings go out only for a whole document whose exporter was given some. The pointer
    // refers to the exporter's own optional, which outlives this call.
    CVOutlineSettingsXML::appendXML(outline, document.get(), exporter,
                                    whole && exporter && exporter->printInfo() ? &*exporter->printInfo() : nullptr);
    CVEditorStateXML::appendXML(*outline->editorState(), document.get());
    if (whole && !outline->hasDefaultOutlineTitle()) {
        document->pushElement(QStringLiteral("outline-title"));
        CVXMLStyledText::appendXML(document.get(), outline->outlineTitle());
        document->popElement();
    }
    CVColumnXML::appendXMLForColumns(outline, document.get());

    // Worked out once and shared by the rows written below.
    const QList<CVColumn *> columns = CVItemXML::columnsForXMLArchive(outline);
    // Only from here on: the parts above may still take back what they appended.
    document->markTopElementHoldsElementsOnly();
    document->pushElement(QStringLiteral("root"));
    document->markTopElementHoldsElementsOnly();
    // The root row is not written as a row itself: its styles, its children and its conduit
    // settings go straight into the "root" element. Given rows are written one by one in list
    // order, without these extras.
    if (whole) {
        CVItemXML::appendXMLForStyles(outline->rootItem(), document.get());
        for (const auto &child : outline->rootItem()->children())
            CVItemXML::appendXML(child.get(), document.get(), columns, false, exporter);
        CVItemXML::appendXMLForConduitSettings(outline->rootItem(), document.get(), exporter);
    } else {
        for (CVItem *item : *items)
            CVItemXML::appendXML(item, document.get(), columns, true, exporter);
    }
    document->popElement();

    // An autosave or a row export writes no identifier and leaves the outline's previous one as it
    // was, so only a full save moves it on.
    if (whole && !(exporter && exporter->isAutosaving())) {
        if (outline->saveIdentifierEnabled()) {
            // Without an exporter the UUID stays in lower case; createSaveIdentifier() gives upper
            // case unless a generator is set.
            const QString identifier = exporter ? exporter->createSaveIdentifier() : QUuid::createUuid().toString(QUuid::WithoutBraces);
            document->appendElementContainingString(QStringLiteral("save-id"), identifier);
            outline->setPreviousSaveIdentifier(identifier);
        } else {
            // With identifiers switched off, a full save also clears the one remembered from an
            // earlier save.
            outline->setPreviousSaveIdentifier(QString());
        }
    }
    // The sink's outcome is asked for after this call, once the document has been finished.
    QByteArray data = document->takeXMLData();
    if (intoSink)
        *sinkFailed = document->sinkFailed();
    return data;
}

} // namespace

QByteArray xmlRepresentationForItems(CVOutline *outline, const QList<CVItem *> *items, CVXMLExporter *exporter)
{
    return buildXML(outline, items, exporter, nullptr, nullptr);
}

bool writeXMLForItems(CVOutline *outline, const QList<CVItem *> *items, CVXMLExporter *exporter,
                      std::function<bool(const char *, qsizetype)> sink)
{
    // Starts as failed, so an empty sink, for which buildXML leaves the flag alone, also gives
    // false.
    bool failed = true;
    buildXML(outline, items, exporter, std::move(sink), &failed);
    return !failed;
}

} // namespace CVOutlineXML

// The other constructors end up here. A null plug-in is replaced by the default one, so the
// methods below use m_xslPlugin without testing it. The main wrapper starts as an empty folder and
// is filled by the export.
CVXMLExporter::CVXMLExporter(CVOutline *outline, quint32 stringEncoding, int saveOperation, CVXSLPlugin *xslPlugin)
    : m_outline(outline),
      m_mainFileWrapper(platform::FileWrapper::createDirectoryWithFileWrappers()),
      m_xslPlugin(xslPlugin ? xslPlugin : CVXSLPlugin::defaultExportPlugin()),
      m_stringEncoding(stringEncoding),
      m_saveOperation(saveOperation)
{
}

CVXMLExporter::CVXMLExporter(CVOutline *outline, quint32 stringEncoding, int saveOperation)
    : CVXMLExporter(outline, stringEncoding, saveOperation, CVXSLPlugin::defaultExportPlugin())
{
}

CVXMLExporter::CVXMLExporter(CVOutline *outline, int saveOperation)
    : CVXMLExporter(outline, VFXMLDocument::UTF8StringEncoding, saveOperation)
{
}

// Defined here because the header only forward declares the classes that the Ref members hold.
CVXMLExporter::~CVXMLExporter() = default;

// This and the next three getters pass on the plug-in's choices, which buildXML and the row
// writers read through the exporter.
int CVXMLExporter::dateFormat() const
{
    return m_xslPlugin->dateFormat();
}

bool CVXMLExporter::writeSummaryValues() const
{
    return m_xslPlugin->writeSummaryValues();
}

bool CVXMLExporter::writeFormattedNumbers() const
{
    return m_xslPlugin->writeFormattedNumbers();
}

QString CVXMLExporter::additionalColorSpaceName() const
{
    return m_xslPlugin->additionalColorSpaceName();
}

void CVXMLExporter::setProgressTickHandler(std::function<void()> handler, std::function<qint64()> clock)
{
    m_progressTickHandler = std::move(handler);
    // The default clock counts milliseconds from this moment; the lambda shares ownership of the
    // timer, so it lives as long as a copy of the clock does.
    if (!clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock = [timer] { return timer->elapsed(); };
    }
    m_progressClock = std::move(clock);
    // Counting starts now, so the first tick comes after a full interval and not with the first
    // row. The clock has to be stored before it is read here.
    m_lastProgressTick = m_progressClock();
    m_rowsSinceClockCheck = 0;
}

// Reached once in 64 rows, so that reading the clock stays cheap. If the last tick was at 100 ms,
// a check at 120 does nothing and waits for another 64 rows; a check at 130 ticks and makes 130
// the new start. Rows that are slow to write can therefore space ticks wider than the interval.
void CVXMLExporter::_progressTickIfDue() const
{
    m_rowsSinceClockCheck = 0;
    const qint64 now = m_progressClock();
    if (now - m_lastProgressTick < ProgressTickInterval)
        return;
    m_lastProgressTick = now;
    m_progressTickHandler();
}

QString CVXMLExporter::createSaveIdentifier() const
{
    if (m_saveIdentifierGenerator)
        return m_saveIdentifierGenerator();
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString CVXMLExporter::indexFileName() const
{
    const QString name = m_xslPlugin->directoryIndexFileName();
    return name.isEmpty() ? QStringLiteral("contents.xml") : name;
}

// Fills the main folder before any XML is made. It adds to the folder without emptying it first,
// so a second export with the same exporter would find the files of the first.
void CVXMLExporter::gatherFilesForItems(const QList<CVItem *> *items)
{
    // The index file's name is held while the package fills, so no extra
    // file or attachment takes it: the XML names every file as it is written.
    platform::Ref<platform::FileWrapper> reserved = platform::FileWrapper::createRegularFileWithContents(QByteArray());
    reserved->setPreferredFilename(indexFileName());
    m_mainFileWrapper->addFileWrapper(reserved.get());
    // Takes the placeholder out again even if gathering throws. Declared after the Ref it points
    // to, it is destroyed first, while that pointer is still valid.
    struct Release {
        platform::FileWrapper *folder;
        platform::FileWrapper *placeholder;
        ~Release() { folder->removeFileWrapper(placeholder); }
    } release{m_mainFileWrapper.get(), reserved.get()};
    const QStringList extras = m_xslPlugin->pluginRelativeExtraAttachmentPaths();
    // Extra files are added from the last path to the first. One that cannot be opened is passed
    // over and the export goes on without it.
    for (auto it = extras.crbegin(); it != extras.crend(); ++it) {
        QString error;
        platform::Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createWithPath(*it, &error);
        if (!wrapper)
            continue;
        wrapper->setIcon(QImage());
        m_mainFileWrapper->addFileWrapper(wrapper.get());
    }
    // The export calls all pass through here, so the reason never carries over from an earlier
    // call.
    m_failureReason.clear();
    // Without this the attachments' files would be left out and their
    // references dropped: the package must hold them before the XML names them.
    if (!m_xslPlugin->directoryIndexFileName().isEmpty())
        CVXMLAttachmentGathering::gatherAttachmentsForItemsIntoFileWrapper(m_outline.get(), items, m_mainFileWrapper.get());
    // The name must be free again before writeToFileWrapper() or pasteboardDataForItems() adds the
    // real index file.
    m_mainFileWrapper->removeFileWrapper(reserved.get());
}

// Meaningful only after gatherFilesForItems(), since one gathered file is enough to ask for a
// package. The plug-in has the last word: if it wants no directory, the result is flat even when
// setShouldWriteAsWrapper(true) was called.
bool CVXMLExporter::writesPackage() const
{
    return (m_shouldWriteAsWrapper || !m_mainFileWrapper->fileWrappers().isEmpty())
        && m_xslPlugin->writeDirectoryContainingAttachments();
}

QString CVXMLExporter::tooLargeReason(qint64 bytes)
{
    return QStringLiteral("The outline is too large to save: its XML (%1 bytes) is larger than the limit of %2 bytes that can be read back")
        .arg(QString::number(bytes), QString::number(CVOutlineXML::maximumDocumentBytes()));
}

std::optional<QByteArray> CVXMLExporter::xmlRepresentationForItemsOrDocument(const QList<CVItem *> *items)
{
    gatherFilesForItems(items);
    return xmlOfGatheredItems(items);
}

// Expects the folder to be filled already. The limit applies to the XML before the plug-in changes
// it and before compression.
std::optional<QByteArray> CVXMLExporter::xmlOfGatheredItems(const QList<CVItem *> *items)
{
    const QByteArray xml = CVOutlineXML::xmlRepresentationForItems(m_outline.get(), items, this);
    // Empty XML gives nothing and leaves m_failureReason empty; only the size limit sets a reason
    // here.
    if (xml.isEmpty())
        return std::nullopt;
    // What could not be read back is not written: the caller keeps the old file.
    if (xml.size() > CVOutlineXML::maximumDocumentBytes()) {
        m_failureReason = tooLargeReason(xml.size());
        platform::log(m_failureReason);
        return std::nullopt;
    }
    return m_xslPlugin->processXML(xml);
}

std::optional<QByteArray> CVXMLExporter::xmlRepresentation()
{
    return xmlRepresentationForItemsOrDocument(nullptr);
}

std::optional<QByteArray> CVXMLExporter::xmlRepresentationForItems(const QList<CVItem *> &items)
{
    // The address of an empty list is still not null, so no rows means an empty "root" element,
    // not the whole document.
    return xmlRepresentationForItemsOrDocument(&items);
}

// Gathering comes first because the choice between flat file and package depends on what was
// found. A null result means that nothing was made, and m_failureReason tells whether size was the
// cause.
platform::Ref<platform::FileWrapper> CVXMLExporter::writeToFileWrapper()
{
    gatherFilesForItems(nullptr);
    // A flat file of XML as made goes to disk as it is made: the bytes of a
    // large outline never stand whole in memory, where their fresh pages
    // cost more than making them.
    if (!m_destinationPath.isEmpty() && !writesPackage() && m_xslPlugin->passesXMLThrough())
        return writeFlatFileAsMade();
    std::optional<QByteArray> data = xmlOfGatheredItems(nullptr);
    if (!data)
        return nullptr;
    // Compression comes after the plug-in, so a transformation sees plain XML. In a package only
    // the index file is compressed here.
    if (m_compressXML) {
        if (m_longOperationTitleHandler)
            m_longOperationTitleHandler(QCoreApplication::translate("CVXMLExporter", "Compressing"));
        data = platform::compressedDataWithGzipHeaderCompressionLevel(*data, true, -1);
    }
    // The package returned is the exporter's own folder wrapper, not a copy, with the index file
    // now added to it.
    if (writesPackage()) {
        platform::Ref<platform::FileWrapper> index = platform::FileWrapper::createRegularFileWithContents(*data);
        index->setPreferredFilename(indexFileName());
        m_mainFileWrapper->addFileWrapper(index.get());
        return m_mainFileWrapper;
    }
    return platform::FileWrapper::createRegularFileWithContents(*data);
}

// Only for XML the plug-in passes through, as processXML() is not called on this route. The
// producer reports failure by returning false, and the wrapper is made from what it sends to out.
platform::Ref<platform::FileWrapper> CVXMLExporter::writeFlatFileAsMade()
{
    const qint64 limit = CVOutlineXML::maximumDocumentBytes();
    auto produce = [this, limit](const platform::FileWrapper::ByteSink &out) {
        std::unique_ptr<platform::CompressingByteStream> deflater;
        if (m_compressXML) {
            if (m_longOperationTitleHandler)
                m_longOperationTitleHandler(QCoreApplication::translate("CVXMLExporter", "Compressing"));
            deflater = std::make_unique<platform::CompressingByteStream>(out, true, -1);
        }
        // What could not be read back is not written; the rest is counted
        // only, for the message.
        qint64 total = 0;
        const bool written = CVOutlineXML::writeXMLForItems(
            m_outline.get(), nullptr, this, [&](const char *bytes, qsizetype size) {
                // Past the limit, bytes are dropped but success is still reported, so the writer
                // runs on and the full size is known. With a limit of 100 and pieces of 60, 60 and
                // 30, the first is written, the others are only counted, and the message says 150.
                total += size;
                if (total > limit)
                    return true;
                return deflater ? deflater->write(bytes, size) : out(bytes, size);
            });
        // A failed write is told apart from an oversized document: it returns before a reason is
        // set.
        if (!written)
            return false;
        if (total > limit) {
            m_failureReason = tooLargeReason(total);
            platform::log(m_failureReason);
            return false;
        }
        // The compressed stream is complete only after finish(), so its failure fails the file as
        // well.
        return !deflater || deflater->finish();
    };
    return platform::FileWrapper::createRegularFileWrittenBeside(m_destinationPath, produce);
}

std::optional<QByteArray> CVXMLExporter::pasteboardDataForItems(const QList<CVItem *> &items)
{
    // The rows' XML is packed without gzip here, even when compression is set.
    const std::optional<QByteArray> data = xmlRepresentationForItems(items);
    if (!data)
        return std::nullopt;
    platform::Ref<platform::FileWrapper> file = platform::FileWrapper::createRegularFileWithContents(*data);
    file->setPreferredFilename(indexFileName());
    // With attachments or extra files the whole folder is serialised, index included; otherwise
    // the XML file alone. The plug-in's wish about directories is not consulted here, unlike in
    // writesPackage().
    if (!m_mainFileWrapper->fileWrappers().isEmpty()) {
        m_mainFileWrapper->addFileWrapper(file.get());
        return m_mainFileWrapper->serializedRepresentation();
    }
    return file->serializedRepresentation();
}
