#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CVColumn;
class CVItem;
class CVOPMLRecord;
class CVOutline;

namespace platform {
class FileWrapper;
class HeapReservation;
}

// Reads an OPML file into an outline: a row per "outline" element of the
// body, its "text" as the topic, "_status" as the status box, "_note" as
// the note and every other attribute into a column of that title (made in
// name order after the existing columns), and the head's expansion state
// as the rows' expansion. What the outline does not hold as the file has
// it (the head, the version, the encoding, comments and instructions around
// the opml element, addresses, empty attributes) is recorded for the OPML
// exporter to write back (CVOPMLRecord), text and elements among the rows
// too where they stand alone, and what a save would lose besides (what
// among the rows it cannot write back so) as the record's losses. Where the head lists the columns (as Corvel's
// exporter writes them), those come first, in that order, with their
// titles (the topic's too) and their checkbox kind.
//
// Outside input: no document type definition, external entity or
// processing instruction is acted on; entity expansion is bounded, an
// attribute or head text holding an entity no one declared is left out,
// and a file past the import bounds (size, depth, rows, columns) does not
// load, with the reason in failureReason().
class CVOPMLImporter {
public:

    explicit CVOPMLImporter(CVOutline *outline);
    ~CVOPMLImporter();

    // False (and the outline unchanged) when the contents are not
    // well-formed XML within the bounds.
    bool importFile(platform::FileWrapper *wrapper);
    bool importData(const QByteArray &data);

    bool usesStatus() const { return m_usesStatus; }
    // The rows of plain files are read from the bytes themselves, the rest
    // by the stream reader (the outcome is the same either way). Off, the
    // stream reader reads everything: tests compare the two.
    void setScansBytes(bool scans) { m_scansBytes = scans; }
    // Whether the last import read its rows from the bytes.
    bool scannedBytes() const { return m_scannedBytes; }
    // Why the last import was refused, when a bound says so; empty otherwise.
    const QString &failureReason() const { return m_failureReason; }

    // An import stops once this many rows would show (rows below collapsed
    // rows do not count), so a window can show them while the rest waits for
    // readRemainingRows; 0 (the default) makes every row at once. Only the
    // rows of a file's one body wait: what follows them is read first. The
    // outline once all rows are made is the same either way.
    void setPauseAfterShownRows(int rows) { m_pauseAfterShownRows = rows; }
    bool hasRemainingRows() const { return m_walk != nullptr; }
    void readRemainingRows();
    // The texts of the rows still to be made, each with its column and depth.
    void forEachRemainingText(const std::function<void(CVColumn *, const QString &, int)> &sink) const;

    // Scans the rows of an OPML file's body on the thread that read the file
    // at launch, while the application starts; the import of these very bytes
    // (the same buffer) takes the scan. Anything the scan does not take on is
    // left to the import. False for a file that is not OPML.
    static bool prepareRead(const QByteArray &bytes);
    static void discardPreparedReads();
    // Whether every text of a topic or text column shows as the file has it
    // (an address shows as a link otherwise), so that what was handed to
    // forEachRemainingText is what the rows hold.
    bool madeTextsAsRead() const { return m_madeTextsAsRead; }

    struct Element;
    struct OutlineRows;
    struct RowWalk;

private:
    bool importBytes(QByteArray data);
    QString checkColumns(const Element &document) const;
    void processOPMLElement(const Element &element);
    // A tag as written, with the line breaks the writer turns into the file's.
    QString withWritersLineBreaks(QString raw) const;
    void processHeadElement(const Element &head);
    void processBodyElement(const Element &body);
    void findPotentialColumns(const Element &element);
    void createExtraColumns();
    void startOutlineRows(OutlineRows &rows, CVItem *parent);
    // False when it stopped at the pause, with rows left.
    bool makeOutlineRows(qsizetype pauseAfterShownRows);
    // The comments and instructions read before the end tags that come
    // before the next row (or the body's end) go into the rows they close.
    void keepMarkupAtEnds();
    void applyExpansionState();
    void finishImport();

    CVOutline *m_outline;
    std::optional<QList<int>> m_expandedItemIndexes;
    bool m_usesStatus = false;
    bool m_madeTextsAsRead = true;
    QSet<QString> m_outlineAttributeNames;
    // The columns the head lists (Corvel's own exports), in order.
    struct ListedColumn {
        QString attribute;
        QString title;
        bool isCheckbox = false;
    };
    QList<ListedColumn> m_listedColumns;
    QHash<QString, CVColumn *> m_columnsByAttribute;
    QString m_failureReason;
    bool m_scansBytes = true;
    bool m_scannedBytes = false;
    // What a save writes back as read (CVOPMLRecord); the outline's once read.
    std::shared_ptr<CVOPMLRecord> m_record;
    // Whether rows keep the namespaces they declare in their tags as written.
    bool m_rowsKeepNamespaces = false;
    // Rows whose status the file gave (or not) and whose box shows their children's.
    std::vector<platform::WeakRef<CVItem>> m_statusParents;
    int m_pauseAfterShownRows = 0;
    const OutlineRows *m_pausableRows = nullptr;
    // While rows are made, and kept for the rest at a pause.
    std::unique_ptr<RowWalk> m_walk;
    std::unique_ptr<Element> m_document;
    std::unique_ptr<platform::HeapReservation> m_reservation;
};
