#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class CVItem;
class CVOutline;
class CVXSLPlugin;

namespace platform {
class FileWrapper;
}

// Turns an outline, or some of its rows, into native XML through an XSLT
// plug-in and packs it: a flat file or a package for a save (optionally
// gzip-compressed), or serialised file-wrapper data for the row pasteboard.
// One exporter serves one save or one copy.
class CVXMLExporter {
public:
    enum SaveOperation { SaveOperationPlain = 0, SaveAsOperation = 1, SaveToOperation = 2 };

    CVXMLExporter(CVOutline *outline, quint32 stringEncoding, int saveOperation, CVXSLPlugin *xslPlugin);
    // The default export plug-in.
    CVXMLExporter(CVOutline *outline, quint32 stringEncoding, int saveOperation);
    // UTF-8 and the default export plug-in.
    CVXMLExporter(CVOutline *outline, int saveOperation);
    ~CVXMLExporter();
    CVXMLExporter(const CVXMLExporter &) = delete;
    CVXMLExporter &operator=(const CVXMLExporter &) = delete;

    CVOutline *outline() const { return m_outline.get(); }
    bool compressesXML() const { return m_compressXML; }
    void setCompressesXML(bool flag) { m_compressXML = flag; }
    quint32 stringEncoding() const { return m_stringEncoding; }
    int saveOperation() const { return m_saveOperation; }
    platform::FileWrapper *mainFileWrapper() const { return m_mainFileWrapper.get(); }
    CVXSLPlugin *exportPlugin() const { return m_xslPlugin.get(); }
    int dateFormat() const;
    bool writeSummaryValues() const;
    bool writeFormattedNumbers() const;
    QString additionalColorSpaceName() const;

    // What the document knows and the outline does not.
    void setPrintInfo(const std::optional<QVariantMap> &printInfo) { m_printInfo = printInfo; }
    const std::optional<QVariantMap> &printInfo() const { return m_printInfo; }
    void setIsAutosaving(bool flag) { m_isAutosaving = flag; }
    bool isAutosaving() const { return m_isAutosaving; }
    void setShouldWriteAsWrapper(bool flag) { m_shouldWriteAsWrapper = flag; }
    // Makes the save identifiers (a new UUID each by default).
    void setSaveIdentifierGenerator(std::function<QString()> generator) { m_saveIdentifierGenerator = std::move(generator); }
    QString createSaveIdentifier() const;
    // Told what the writer is doing when a step takes long (compressing).
    void setLongOperationTitleHandler(std::function<void(const QString &)> handler)
    {
        m_longOperationTitleHandler = std::move(handler);
    }
    // Called while rows are written, at most once per tick interval of the
    // clock (milliseconds; a monotonic clock unless tests give one), so the
    // long-operation indicator keeps moving during a long write.
    static constexpr qint64 ProgressTickInterval = 25;
    void setProgressTickHandler(std::function<void()> handler, std::function<qint64()> clock = {});
    // A row is about to be written: ticks when the interval has passed.
    void rowWillBeWritten() const
    {
        if (m_progressTickHandler && ++m_rowsSinceClockCheck >= RowsPerClockCheck)
            _progressTickIfDue();
    }

    // The whole document's XML after the plug-in; nothing after a
    // transformation error.
    std::optional<QByteArray> xmlRepresentation();
    // Rows given: row pasteboard XML of those rows.
    std::optional<QByteArray> xmlRepresentationForItems(const QList<CVItem *> &items);
    // The whole document: a regular file, or the package holding the index
    // file. Null after a transformation error.
    platform::Ref<platform::FileWrapper> writeToFileWrapper();
    // Where the wrapper above is going to be written. A flat file is then
    // written beside it while it is made (FileWrapper::
    // createRegularFileWrittenBeside), and moved there by that write.
    void setDestinationPath(const QString &path) { m_destinationPath = path; }
    // Serialised file-wrapper data of the rows; nothing after a transformation error.
    std::optional<QByteArray> pasteboardDataForItems(const QList<CVItem *> &items);
    // Why the last of the calls above made nothing, when it was not the
    // plug-in: XML too large to read back. Empty otherwise.
    const QString &failureReason() const { return m_failureReason; }

private:
    // The package file that holds the XML ("contents.xml" unless the plug-in names another).
    QString indexFileName() const;
    std::optional<QByteArray> xmlRepresentationForItemsOrDocument(const QList<CVItem *> *items);
    // The package's files first (the XML names them), then the XML.
    void gatherFilesForItems(const QList<CVItem *> *items);
    std::optional<QByteArray> xmlOfGatheredItems(const QList<CVItem *> *items);
    bool writesPackage() const;
    platform::Ref<platform::FileWrapper> writeFlatFileAsMade();
    static QString tooLargeReason(qint64 bytes);

    platform::Ref<CVOutline> m_outline;
    platform::Ref<platform::FileWrapper> m_mainFileWrapper;
    platform::Ref<CVXSLPlugin> m_xslPlugin;
    quint32 m_stringEncoding;
    int m_saveOperation;
    bool m_compressXML = false;
    std::function<void(const QString &)> m_longOperationTitleHandler;
    void _progressTickIfDue() const;
    static constexpr int RowsPerClockCheck = 64;
    std::function<void()> m_progressTickHandler;
    std::function<qint64()> m_progressClock;
    mutable qint64 m_lastProgressTick = 0;
    mutable int m_rowsSinceClockCheck = 0;
    bool m_isAutosaving = false;
    bool m_shouldWriteAsWrapper = false;
    std::optional<QVariantMap> m_printInfo;
    std::function<QString()> m_saveIdentifierGenerator;
    QString m_failureReason;
    QString m_destinationPath;
};
