#pragma once

#include "Platform/Foundation/HeapReservation.h"
#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CVColumn;
class CVItem;
class CVOutline;
class VFXMLDocument;
class VFXMLStreamParser;
class VSStyledTextStorageAttachments;

namespace platform {
class FileWrapper;
class Pasteboard;
}

// Reads native XML into an outline: a document being opened (the outline is
// its own destination) or pasted rows (a temporary outline that shares the
// destination's style context; the rows read at the top level are handed
// back and cell values go to the destination's columns through a mapping).
//
// A file that is not ours (root, namespace, DTD identifiers, pre-formatted
// numbers, unparsable or hostile data) is refused before anything in the
// outline changes: the reason is logged and kept in failureReason(). What
// the loading itself refuses (a named style without an identifier, say)
// raises to the caller as before, and before anything changes too.
class CVXMLImporter {
public:
    // Asked whether to open a file written by another version of the format.
    using VersionPrompt = std::function<bool(const QString &fileName, const QString &fileVersion, const QString &appVersion)>;

    // A null destination outline means the outline itself.
    CVXMLImporter(CVOutline *outline, CVOutline *destinationOutline, bool mergeStyleContext, bool discardStyles);
    ~CVXMLImporter();
    CVXMLImporter(const CVXMLImporter &) = delete;
    CVXMLImporter &operator=(const CVXMLImporter &) = delete;

    // The prompt every importer without one of its own asks; none answers no.
    static void setDefaultVersionPrompt(VersionPrompt prompt);
    void setVersionPrompt(VersionPrompt prompt) { m_versionPrompt = std::move(prompt); }
    // The name the version prompt shows (the file wrapper's otherwise).
    void setFileName(const QString &name) { m_fileName = name; }

    // Parses native XML up to its rows on whatever thread calls it (the
    // launch's file read), keeping the parse for the importer that is then
    // handed the very same bytes. Anything the parse refuses is left to that
    // importer, which parses again and raises as always.
    static void prepareRead(const QByteArray &bytes);
    // Frees the prepared parses nobody took.
    static void discardPreparedReads();
    // Whether a prepared parse of these very bytes waits to be taken.
    static bool hasPreparedRead(const QByteArray &bytes);

    // A file named at launch may show before all its rows are made: with a
    // count, its read (a prepared one of a document, nothing that needs every
    // row first) stops once the rows read show that many lines and the rest
    // waits for readRemainingRows. Everything before the rows, and the check
    // of the whole file, is done by then. A file saved scrolled down pauses
    // only given the smallest height of a line (in points, as the scroll
    // position): the lines above its scroll position are read first too.
    void setPauseAfterShownRows(int rows, double pointsPerLine = 0)
    {
        m_pauseAfterShownRows = rows;
        m_pointsPerLine = pointsPerLine;
    }
    bool hasRemainingRows() const;
    // A read made whole for a window keeps its heap room past its end, for
    // the window's rows made next: taken by whoever shows them, who lets it go
    // once they are made. Nothing to take when the read paused (its rest holds
    // the room) or had none.
    void setKeepsHeapRoomAfterWholeRead(bool flag) { m_keepsHeapRoomAfterWholeRead = flag; }
    std::unique_ptr<platform::HeapReservation::Prolonged> takeHeapRoomAfterWholeRead()
    {
        return std::move(m_heapRoomAfterWholeRead);
    }
    // Makes the rest of the rows and finishes the read; raises as a read does.
    void readRemainingRows();

    // A regular file is the XML; a directory's "contents.xml" is.
    bool loadXMLDocumentFromFileWrapper(platform::FileWrapper *fileWrapper);
    bool loadXMLRepresentation(const QByteArray &data);
    // False when the pasteboard holds no row data.
    bool loadFromPasteboard(platform::Pasteboard *pasteboard);

    CVOutline *outline() const { return m_outline.get(); }
    CVOutline *destinationOutline() const { return m_destinationOutline; }
    const QList<CVItem *> &topLevelItems() const { return m_topLevelItemPointers; }
    const std::optional<QHash<QString, QString>> &columnMapping() const { return m_columnMapping; }
    void setColumnMapping(const std::optional<QHash<QString, QString>> &mapping)
    {
        m_columnMapping = mapping;
        m_valueColumnsKnown = false;
    }
    platform::FileWrapper *mainFileWrapper() const { return m_mainFileWrapper.get(); }
    // The attachments list read from the file; null before it.
    VSStyledTextStorageAttachments *attachments() const { return m_attachments.get(); }
    bool mergeStyleContext() const { return m_mergeStyleContext; }
    bool discardStyles() const { return m_discardStyles; }
    int dateFormat() const { return m_dateFormat; }
    const QString &importPluginSourceFormat() const { return m_importPluginSourceFormat; }
    // Why the last load was refused; empty after a success.
    const QString &failureReason() const { return m_failureReason; }
    // The print info the file held, for the document to take.
    const std::optional<QVariantMap> &printInfo() const { return m_printInfo; }
    void setPrintInfo(const std::optional<QVariantMap> &printInfo) { m_printInfo = printInfo; }

    void _addTopLevelItem(platform::Ref<CVItem> item);
    // Inside a row being read, on its "children": true when the read passes
    // them to make them later (a collapsed row before a pause).
    bool _passesChildrenOf(CVItem *row);
    // The destination's column each archived column's values go to (null
    // where none), through the column mapping; worked out once per list.
    const QList<CVColumn *> &_valueColumnsForArchivedColumns(const QList<CVColumn *> &archivedColumns);

private:
    struct RowsToRead;
    struct RowsToReadDeleter {
        void operator()(RowsToRead *rows) const;
    };
    // False when the read paused inside the root.
    // The bytes by value: the read may give back what it has passed where it alone holds them.
    bool _loadXMLRepresentation(QByteArray input);
    bool _readOutline();
    bool _readRootChildren();
    // Also at a pause, on the rows read so far: it does again once whole what it did then.
    void _finishRoot(VFXMLDocument *document, bool whole);
    // Lines the rows read first must show before the read pauses; 0 where it may not pause.
    int _linesBeforePause() const;
    // Makes the children passed before the pause: one row's, or all still to make in file order.
    void _readPassedChildrenOf(CVItem *row);
    void _readPassedChildren();
    void _readPassed(size_t index);

    void _loadXML(VFXMLDocument *document, bool inputWasCompressed);
    void _handleProcessingInstructions(VFXMLDocument *document);
    void _loadOutlineElement(VFXMLDocument *document);
    void _refuseWhatLoadingWouldRefuse(const QByteArray &data, bool inputWasCompressed);

    platform::Ref<CVOutline> m_outline;
    CVOutline *m_destinationOutline = nullptr; // not retained
    std::vector<platform::Ref<CVItem>> m_topLevelItems;
    QList<CVItem *> m_topLevelItemPointers;
    std::optional<QHash<QString, QString>> m_columnMapping;
    platform::Ref<platform::FileWrapper> m_mainFileWrapper;
    platform::Ref<VSStyledTextStorageAttachments> m_attachments;
    VersionPrompt m_versionPrompt;
    QString m_fileName;
    QString m_importPluginSourceFormat;
    QString m_failureReason;
    std::optional<QVariantMap> m_printInfo;
    int m_dateFormat = 0;
    bool m_mergeStyleContext;
    bool m_discardStyles;
    bool m_performStyleMerging = false;
    VFXMLStreamParser *m_streamParser = nullptr; // while a native file is read row by row
    QList<CVColumn *> m_valueColumnsArchived;
    QList<CVColumn *> m_valueColumns;
    bool m_valueColumnsKnown = false;
    int m_pauseAfterShownRows = 0;
    double m_pointsPerLine = 0;
    bool m_keepsHeapRoomAfterWholeRead = false;
    std::unique_ptr<platform::HeapReservation::Prolonged> m_heapRoomAfterWholeRead;
    std::unique_ptr<RowsToRead, RowsToReadDeleter> m_rows; // the walk of the outline element
};
