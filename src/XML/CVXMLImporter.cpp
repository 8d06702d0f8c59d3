#include "XML/CVXMLImporter.h"

#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVItemSorter.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/HeapReservation.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Varn/Foundation/VFVersionNumber.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLLoadError.h"
#include "Varn/Foundation/VFXMLStreamParser.h"
#include "Varn/Style/VSIdentifierRegistry.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyledTextStorageAttachments.h"
#include "XML/CVColumnXML.h"
#include "XML/CVDocumentSettingsXML.h"
#include "XML/CVItemXML.h"
#include "XML/CVOutlineDocumentXML.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXSLPlugin.h"
#include "XML/CVXMLStyledText.h"
#include "Model/CVTextStorage.h"
#include "Model/CVOutlineStyle.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {
CVXMLImporter::VersionPrompt &defaultVersionPrompt()
{
    static CVXMLImporter::VersionPrompt prompt;
    return prompt;
}

// What the readers of styles refuse while loading: an element of these names
// without the attribute, or with it empty.
const QList<std::pair<QString, QString>> &attributesLoadingRequires()
{
    static const QList<std::pair<QString, QString>> required{
        {VSNamedStyleList::NamedStyleElementName, QStringLiteral("id")},
        {VSNamedStyleList::NamedStyleElementName, QStringLiteral("name")},
        {QStringLiteral("inherit"), QStringLiteral("ref")},
        {QStringLiteral("value"), QStringLiteral("key")},
    };
    return required;
}

bool lacksAttributeLoadingRequires(const VFXMLElement *root)
{
    QList<const VFXMLElement *> stack{root};
    while (!stack.isEmpty()) {
        const VFXMLElement *e = stack.takeLast();
        for (const auto &[element, attribute] : attributesLoadingRequires())
            if (e->name() == element && e->attributeNamed(attribute).isEmpty())
                return true;
        for (const VFXMLElement *child : e->childElements())
            stack.append(child);
    }
    return false;
}

// A "date" value anywhere below the element.
bool containsDateValue(const VFXMLElement *root)
{
    QList<const VFXMLElement *> stack{root};
    while (!stack.isEmpty()) {
        const VFXMLElement *e = stack.takeLast();
        if (e->name() == u"values") {
            for (const VFXMLElement *value : e->childElements())
                if (value->name() == u"date" && !CVCharacterDataFromElement(value).isEmpty())
                    return true;
        }
        for (const VFXMLElement *child : e->childElements())
            stack.append(child);
    }
    return false;
}
} // namespace

struct CVXMLImporter::RowsToRead {
    // Held while paused: the prepared read (its whitespace rules and the heap
    // reservation).
    std::shared_ptr<void> held;
    std::unique_ptr<VFXMLStreamParser> stream;
    platform::Ref<VFXMLDocument> document;
    std::unique_ptr<VFXMLCursor> cursor;
    platform::Ref<CVItem> root; // set while the walk is inside the root
    QList<CVColumn *> archived;
    int rootStyles = 0;
    int shownRows = 0;
    bool paused = false;
    // Collapsed rows read before the pause whose children were passed, in file order.
    struct Passed {
        platform::Ref<CVItem> row;
        VFXMLStreamParser::Place place;
    };
    std::vector<Passed> passed;
    size_t passedRead = 0; // those before are made
    bool passes = false;
    bool readingBack = false;
    std::exception_ptr failure; // raised making a row whole for a view
    CVOutline *answersForPassedRows = nullptr; // the outline asks this read for rows to make whole
};

void CVXMLImporter::RowsToReadDeleter::operator()(RowsToRead *rows) const
{
    if (rows->answersForPassedRows)
        rows->answersForPassedRows->setChildrenStillToReadReader(nullptr);
    delete rows;
}

CVXMLImporter::CVXMLImporter(CVOutline *outline, CVOutline *destinationOutline, bool mergeStyleContext, bool discardStyles)
    : m_outline(outline), m_destinationOutline(destinationOutline ? destinationOutline : outline),
      m_mergeStyleContext(mergeStyleContext), m_discardStyles(discardStyles)
{
}

CVXMLImporter::~CVXMLImporter() = default;

void CVXMLImporter::setDefaultVersionPrompt(VersionPrompt prompt)
{
    defaultVersionPrompt() = std::move(prompt);
}

void CVXMLImporter::_addTopLevelItem(platform::Ref<CVItem> item)
{
    m_topLevelItemPointers.append(item.get());
    m_topLevelItems.push_back(std::move(item));
}

const QList<CVColumn *> &CVXMLImporter::_valueColumnsForArchivedColumns(const QList<CVColumn *> &archivedColumns)
{
    if (m_valueColumnsKnown && m_valueColumnsArchived == archivedColumns)
        return m_valueColumns;
    m_valueColumnsArchived = archivedColumns;
    m_valueColumns.clear();
    for (CVColumn *archived : archivedColumns) {
        QString identifier = archived->identifier();
        if (m_columnMapping)
            identifier = m_columnMapping->value(identifier);
        m_valueColumns.append(identifier.isEmpty() ? nullptr : m_destinationOutline->columnForIdentifier(identifier));
    }
    m_valueColumnsKnown = true;
    return m_valueColumns;
}

bool CVXMLImporter::loadXMLDocumentFromFileWrapper(platform::FileWrapper *fileWrapper)
{
    m_mainFileWrapper = fileWrapper;
    platform::FileWrapper *file = nullptr;
    if (fileWrapper && fileWrapper->isRegularFile()) {
        file = fileWrapper;
    } else if (fileWrapper && fileWrapper->isDirectory()) {
        if (platform::FileWrapper *index = fileWrapper->fileWrappers().value(QStringLiteral("contents.xml")).get())
            if (index->isRegularFile())
                file = index;
    }
    if (m_fileName.isEmpty() && fileWrapper)
        m_fileName = fileWrapper->filename().isEmpty() ? fileWrapper->preferredFilename() : fileWrapper->filename();
    // Refused by its size alone, before its bytes are read: a compressed file
    // never holds more XML than its own size allows either.
    if (file && file->regularFileSize() > CVOutlineXML::maximumDocumentBytes()) {
        m_failureReason = QStringLiteral("The XML data (%1 bytes) is larger than the limit of %2 bytes")
                              .arg(QString::number(file->regularFileSize()), QString::number(CVOutlineXML::maximumDocumentBytes()));
        platform::log(QStringLiteral("Exception while loading document: %1").arg(m_failureReason));
        return false;
    }
    // Taken, so that the read may give back the bytes it has passed (a wrapper reading its file lazily lets go of them).
    return _loadXMLRepresentation(file ? file->takeRegularFileContents() : QByteArray());
}

bool CVXMLImporter::loadFromPasteboard(platform::Pasteboard *pasteboard)
{
    if (!pasteboard || !pasteboard->types().contains(CVXMLItemPboardType))
        return false;
    const QByteArray data = pasteboard->dataForType(CVXMLItemPboardType);
    if (data.isEmpty())
        return false;
    QString error;
    platform::Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createWithSerializedRepresentation(data, &error);
    if (!wrapper) {
        m_failureReason = error;
        platform::log(QStringLiteral("Exception while loading document: %1").arg(error));
        return false;
    }
    return loadXMLDocumentFromFileWrapper(wrapper.get());
}

namespace {

VFXMLDocument::Limits nativeLimits()
{
    VFXMLDocument::Limits limits;
    limits.maximumInputBytes = CVOutlineXML::maximumDocumentBytes();
    return limits;
}

// A native file read row by row: the parser past the root's start, the whole
// file read ahead and checked. Nothing for a file read as a whole tree.
struct NativeStream {
    std::unique_ptr<VFXMLStreamParser> parser;
    platform::Ref<VFXMLElement> root;
};

// Rows take somewhat more memory than their XML: the heap grows for them at
// once, before the read ahead, whose pieces the rows then reuse. Made here
// unless the caller holds one already. Only room: the pages are touched as
// the rows are made, where the file's bytes already read are given back.
std::optional<NativeStream> openNativeStream(const QByteArray &data, const VFXMLWhitespaceBehavior *behavior,
                                             bool requireAttributes,
                                             std::unique_ptr<platform::HeapReservation> &reservation,
                                             bool notesRepeatedIdentifiers = false)
{
    NativeStream stream;
    stream.parser = std::make_unique<VFXMLStreamParser>(data, behavior, nativeLimits());
    stream.parser->setStreamedNames({QStringLiteral("root"), QStringLiteral("item"), QStringLiteral("children")});
    if (requireAttributes)
        stream.parser->setRequiredAttributes(attributesLoadingRequires());
    // The first row holding an identifier keeps it: rows may be made out of the
    // file's order only where no two rows hold the same one.
    if (notesRepeatedIdentifiers)
        stream.parser->setDistinctAttribute(QStringLiteral("item"), QStringLiteral("id"));
    stream.root = stream.parser->readPrologue();
    bool formattedDates = false;
    for (const auto &instruction : stream.parser->processingInstructions())
        if (instruction.name == CVXMLDateFormatInstruction)
            formattedDates = CVXMLExporterDateFormatFromString(instruction.value) == CVXMLExporterFormattedDateFormat;
    if (stream.parser->dtdPublicID() != CVOutlineXML::dtdPublicID() || formattedDates)
        return std::nullopt;
    if (!reservation)
        reservation = std::make_unique<platform::HeapReservation>(qint64(data.size()) * 4);
    stream.parser->readAheadToEnd();
    return stream;
}

struct PreparedRead {
    QByteArray data;
    // Its own: a parse on another thread shares no counted object.
    platform::Ref<VFXMLWhitespaceBehavior> behavior;
    std::unique_ptr<platform::HeapReservation> reservation;
    NativeStream stream;
};

std::mutex &preparedLock()
{
    static std::mutex &m = *new std::mutex; // never destroyed: a read may end while the program does
    return m;
}

std::vector<std::unique_ptr<PreparedRead>> &preparedReads()
{
    static auto *reads = new std::vector<std::unique_ptr<PreparedRead>>;
    return *reads;
}

// The prepared parse of these very bytes (the same buffer, not equal bytes). Call locked.
std::vector<std::unique_ptr<PreparedRead>>::iterator findPreparedRead(const QByteArray &data)
{
    auto &reads = preparedReads();
    return std::find_if(reads.begin(), reads.end(), [&data](const std::unique_ptr<PreparedRead> &read) {
        return read->data.constData() == data.constData() && read->data.size() == data.size();
    });
}

std::unique_ptr<PreparedRead> takePreparedRead(const QByteArray &data)
{
    const std::lock_guard guard(preparedLock());
    const auto it = findPreparedRead(data);
    if (it == preparedReads().end())
        return nullptr;
    std::unique_ptr<PreparedRead> read = std::move(*it);
    preparedReads().erase(it);
    return read;
}

} // namespace

void CVXMLImporter::prepareRead(const QByteArray &bytes)
{
    if (bytes.isEmpty() || platform::mightBeCompressed(bytes))
        return;
    auto read = std::make_unique<PreparedRead>();
    read->data = bytes;
    read->behavior = CVOutlineXML::newWhitespaceBehavior();
    try {
        std::optional<NativeStream> stream = openNativeStream(bytes, read->behavior.get(), true, read->reservation, true);
        if (!stream)
            return;
        read->stream = std::move(*stream);
    } catch (...) {
        return; // the importer parses again and refuses with its reason
    }
    const std::lock_guard guard(preparedLock());
    preparedReads().push_back(std::move(read));
}

bool CVXMLImporter::hasPreparedRead(const QByteArray &bytes)
{
    const std::lock_guard guard(preparedLock());
    return findPreparedRead(bytes) != preparedReads().end();
}

void CVXMLImporter::discardPreparedReads()
{
    std::vector<std::unique_ptr<PreparedRead>> ending;
    {
        const std::lock_guard guard(preparedLock());
        ending.swap(preparedReads());
    }
}

bool CVXMLImporter::loadXMLRepresentation(const QByteArray &input)
{
    return _loadXMLRepresentation(input);
}

bool CVXMLImporter::_loadXMLRepresentation(QByteArray input)
{
    m_failureReason.clear();
    m_valueColumnsKnown = false;
    platform::Ref<VFXMLDocument> document;
    std::unique_ptr<VFXMLStreamParser> stream;
    QByteArray parsed; // the XML the document was read from
    bool compressed = false;
    std::unique_ptr<platform::HeapReservation> reservation;
    // Read while the application started: the same bytes, parsed as below.
    std::unique_ptr<PreparedRead> prepared = takePreparedRead(input);
    if (m_discardStyles)
        prepared = nullptr; // parsed for a reader that needs the attributes styles require
    if (prepared)
        prepared->data = QByteArray(); // only to find it by
    try {
        QByteArray data = std::move(input);
        if (platform::mightBeCompressed(data)) {
            compressed = true;
            QString error;
            const qint64 limit = std::min<qint64>(CVOutlineXML::maximumDocumentBytes(), platform::decompressedSizeLimit());
            if (auto inflated = platform::decompressedData(data, limit, &error)) {
                data = *inflated;
            } else {
                platform::log(QStringLiteral("Unable to decompressed data that looked compressed for document %1 (%2)").arg(m_fileName, error));
                // Too large to hold is the reason to give, not the parse error of the compressed bytes.
                if (error.contains(QLatin1String("exceeds the limit")))
                    platform::Exception::raise(VFXMLLoadError, QStringLiteral("The XML data is larger than the limit of %1 bytes").arg(limit));
            }
        }
        if (data.isEmpty())
            platform::Exception::raise(VFXMLLoadError, QStringLiteral("No data to read"));
        // Native files are read row by row straight into the outline, never
        // as a whole tree. The parser reads the whole file ahead first,
        // checking all of it and keeping it in a compact form, so that a file
        // refused for its XML changes nothing, and the file is parsed once.
        // Files a plugin converts and files with formatted dates (refused
        // when they hold a date) are read as a tree.
        std::optional<NativeStream> native;
        if (prepared) {
            reservation = std::move(prepared->reservation);
            native = std::move(prepared->stream);
        } else {
            // Held for a tree read too.
            reservation = std::make_unique<platform::HeapReservation>(qint64(data.size()) * 4);
            native = openNativeStream(data, CVOutlineXML::whitespaceBehavior(), !m_discardStyles, reservation);
        }
        if (native) {
            stream = std::move(native->parser);
            document = platform::make<VFXMLDocument>(*stream, native->root.get(), CVOutlineXML::whitespaceBehavior());
        } else {
            document = platform::make<VFXMLDocument>(data, CVOutlineXML::whitespaceBehavior(), nativeLimits());
        }
        parsed = data;
        if (!stream && document->dtdPublicID() != CVOutlineXML::dtdPublicID()) {
            if (CVXSLPlugin *plugin = CVXSLPlugin::importPluginForSourceFormat(document->dtdPublicID())) {
                if (auto converted = plugin->processXML(data)) {
                    m_importPluginSourceFormat = document->dtdPublicID();
                    document = platform::make<VFXMLDocument>(*converted, CVOutlineXML::whitespaceBehavior());
                    parsed = *converted;
                }
            }
        }
        QString reason;
        VFXMLElement *root = document->rootElement();
        if (root->name() != CVXMLOutlineRootElementName)
            reason = QStringLiteral("Root element name is '%1', but we expected '%2'").arg(root->name(), CVXMLOutlineRootElementName);
        bool treatAsNative = false;
        const QString xmlns = root->attributeNamed(QStringLiteral("xmlns"));
        if (xmlns != CVXMLOutlineNamespaceIdentifier) {
            const QString fileVersion = xmlns.section(u'/', -1);
            const QString appVersion = CVOutlineXML::formatVersionString();
            const VersionPrompt &prompt = m_versionPrompt ? m_versionPrompt : defaultVersionPrompt();
            if (VFVersionNumber(fileVersion).isValid() && VFVersionNumber(appVersion).isValid() && xmlns.contains(u'/') && prompt &&
                prompt(m_fileName, fileVersion, appVersion))
                treatAsNative = true;
            else
                reason = QStringLiteral("Root element namespace is '%1', but we expected '%2'").arg(xmlns, CVXMLOutlineNamespaceIdentifier);
        }
        if (!treatAsNative) {
            if (document->dtdPublicID() != CVOutlineXML::dtdPublicID())
                reason = QStringLiteral("File has public ID of '%1', but we expected '%2'").arg(document->dtdPublicID(), CVOutlineXML::dtdPublicID());
            if (document->dtdSystemIDString().isEmpty() || document->dtdSystemID() != CVOutlineXML::dtdSystemID())
                reason = QStringLiteral("File has system ID of '%1', but we expected '%2'")
                             .arg(document->dtdSystemIDString(), CVOutlineXML::dtdSystemID().toString());
        }
        for (const auto &instruction : document->processingInstructions())
            if (instruction.name == CVXMLFormattedNumbersInstruction)
                reason = QStringLiteral("File contains pre-formatted numbers");
        if (!reason.isEmpty())
            platform::Exception::raise(VFXMLLoadError, QStringLiteral("Unable to read this file as it doesn't appear to have been written by Corvel (reason: %1)").arg(reason));
    } catch (const platform::Exception &exception) {
        m_failureReason = exception.reason();
        platform::log(QStringLiteral("Exception while loading document: %1").arg(exception.reason()));
        return false;
    }

    // Refused before anything changes: dates the file holds only as formatted text cannot be read back.
    int dateFormat = 0;
    for (const auto &instruction : document->processingInstructions())
        if (instruction.name == CVXMLDateFormatInstruction)
            dateFormat = CVXMLExporterDateFormatFromString(instruction.value);
    if (!stream && dateFormat == CVXMLExporterFormattedDateFormat && containsDateValue(document->rootElement())) {
        m_failureReason = QStringLiteral("Preformatted date values are lossy in general and thus are only supported for exporting, not importing.");
        platform::log(QStringLiteral("Exception while loading document: %1").arg(m_failureReason));
        return false;
    }

    // Files that loading would refuse part way are refused before anything changes.
    if (!m_discardStyles &&
        (stream ? stream->lacksRequiredAttribute() : lacksAttributeLoadingRequires(document->rootElement())))
        _refuseWhatLoadingWouldRefuse(parsed, compressed);
    // Nothing below reads the bytes but the parse, which then gives back those it has passed.
    parsed = QByteArray();
    if (stream)
        stream->setReleasesBytesRead(true);

    {
        struct Reset {
            VFXMLStreamParser *&parser;
            ~Reset() { parser = nullptr; }
        } reset{m_streamParser};
        m_streamParser = stream.get();
        m_rows.reset(new RowsToRead);
        if (prepared) {
            struct Held {
                std::unique_ptr<platform::HeapReservation> reservation;
                std::unique_ptr<PreparedRead> prepared; // freed inside the reservation: goes first
            };
            m_rows->held = std::make_shared<Held>();
            _loadXML(document.get(), compressed);
            if (m_rows->paused) {
                // The rest is read later from the same parse.
                auto *held = static_cast<Held *>(m_rows->held.get());
                // A wrapper given its bytes (not reading its file) holds them too, and the rest of the
                // read needs nothing of a file's: attachments are looked up only in a directory.
                if (m_mainFileWrapper && !m_mainFileWrapper->isDirectory())
                    m_mainFileWrapper = nullptr;
                if (m_attachments && m_attachments->isEmpty())
                    m_attachments = nullptr; // it holds the file too
                held->prepared = std::move(prepared);
                held->reservation = std::move(reservation);
                m_rows->stream = std::move(stream);
                return true;
            }
        } else {
            _loadXML(document.get(), compressed);
        }
        m_rows.reset();
    }
    // Taken before the reservation ends, so its room stays for the window's rows
    // (a prolongation of a reservation not in force holds nothing).
    if (m_keepsHeapRoomAfterWholeRead && reservation)
        m_heapRoomAfterWholeRead = std::make_unique<platform::HeapReservation::Prolonged>();
    // Files converted from elsewhere ask for their styles to be folded into
    // the row and level styles the outline would have made itself.
    if (m_performStyleMerging && m_outline->rootItem())
        m_outline->rootItem()->recursivelyCleanupStylesAfterImport();
    return true;
}

// Loading raises on some faults only once it has changed the outline. A file
// that may hold one (found while it was parsed) is loaded first into an
// outline of its own: what that raises is raised here, with what it logged,
// and the outline read into is untouched. A file it loads is then loaded for
// real, as any other.
void CVXMLImporter::_refuseWhatLoadingWouldRefuse(const QByteArray &data, bool inputWasCompressed)
{
    QStringList logged;
    platform::LogHandler previous = platform::setLogHandler([&logged](const QString &text) { logged.append(text); });
    struct Restore {
        platform::LogHandler &previous;
        ~Restore() { platform::setLogHandler(std::move(previous)); }
    };
    std::exception_ptr refused;
    {
        Restore restore{previous};
        try {
            VFXMLDocument::Limits limits;
            limits.maximumInputBytes = CVOutlineXML::maximumDocumentBytes();
            auto document = platform::make<VFXMLDocument>(data, CVOutlineXML::whitespaceBehavior(), limits);
            auto trial = platform::make<CVOutline>(nullptr);
            // Named styles merged by name: the trial knows the names the real merge would find.
            if (m_mergeStyleContext) {
                VSNamedStyleList *from = m_outline->styleContext()->namedStyleList();
                VSNamedStyleList *to = trial->styleContext()->namedStyleList();
                if (from && to)
                    for (const auto &style : from->namedStyles())
                        to->createNamedStylePatternIdentifierInsertAtIndex(style->name(), nullptr, style->identifier(), true, -1);
            }
            {
                CVXMLImporter importer(trial.get(), m_destinationOutline == m_outline.get() ? trial.get() : m_destinationOutline,
                                       m_mergeStyleContext, m_discardStyles);
                importer.m_mainFileWrapper = m_mainFileWrapper;
                importer.m_fileName = m_fileName;
                try {
                    importer._loadXML(document.get(), inputWasCompressed);
                } catch (...) {
                    trial->cancelQueuedNotifications();
                    throw;
                }
            }
            trial->cancelQueuedNotifications();
        } catch (...) {
            refused = std::current_exception();
        }
    }
    if (!refused)
        return;
    for (const QString &text : std::as_const(logged))
        platform::log(text);
    std::rethrow_exception(refused);
}

void CVXMLImporter::_handleProcessingInstructions(VFXMLDocument *document)
{
    for (const auto &instruction : document->processingInstructions()) {
        if (instruction.name == CVXMLDateFormatInstruction)
            m_dateFormat = CVXMLExporterDateFormatFromString(instruction.value);
        else if (instruction.name == CVXMLPerformStyleMergingInstruction)
            m_performStyleMerging = true;
    }
}

void CVXMLImporter::_loadXML(VFXMLDocument *document, bool inputWasCompressed)
{
    m_outline->setRootItem(nullptr);
    m_outline->setStoreCompressed(inputWasCompressed);
    m_outline->startQueuingNotifications();
    _handleProcessingInstructions(document);
    _loadOutlineElement(document);
}

bool CVXMLImporter::hasRemainingRows() const
{
    return m_rows && m_rows->paused;
}

namespace {
// Lines a row takes in a fresh window: itself and, expanded, its children's.
int shownRowsOf(const CVItem *row, int enough)
{
    int shown = 1;
    if (row->isExpanded())
        for (const auto &child : row->children()) {
            if (shown >= enough)
                break;
            shown += shownRowsOf(child.get(), enough - shown);
        }
    return shown;
}
} // namespace

// Only where the rows read first are what a fresh window shows first, and
// nothing done at the end of the read needs the rest. A window scrolled down
// shows the lines below its scroll position: those above it come first.
int CVXMLImporter::_linesBeforePause() const
{
    // An attachments list without entries (every flat file has one) finds nothing, as none.
    if (m_pauseAfterShownRows <= 0 || !m_rows || !m_rows->held || !m_streamParser || m_performStyleMerging ||
        (m_attachments && !m_attachments->isEmpty()) || m_destinationOutline != m_outline.get())
        return 0;
    const CVEditorState *state = m_outline->editorState();
    // Sorted at once, a list's first rows could come from anywhere in it: the read makes every
    // list a window shows (the top rows, the children of expanded rows) and passes only the
    // children of collapsed rows, which are sorted once made. Read whole where that cannot hold:
    // hoisted, rows made out of the file's order unsound, or a sorting column summing up rows
    // that are not made yet. Postponed, the rows stay as read.
    if (m_rows->document->valueOfProcessingInstructionNamed(CVXMLItemsNeedSortingInstruction) == u"immediately") {
        QList<CVColumn *> columns;
        QList<int> orderings;
        if (CVItemSorter::buildSortOrderings(m_outline.get(), &columns, &orderings)) {
            if ((state && !state->hoistedItemIDs().isEmpty()) || !m_streamParser->checksDistinctAttribute() ||
                m_streamParser->repeatsDistinctAttribute())
                return 0;
            for (const CVColumn *column : std::as_const(columns))
                if (column->summaryClass() || column == m_outline->statusColumn())
                    return 0;
            return std::numeric_limits<int>::max();
        }
    }
    if (!state)
        return m_pauseAfterShownRows;
    // Its scroll position is within the hoisted rows, read whole with the top row holding them.
    if (!state->hoistedItemIDs().isEmpty())
        return m_pauseAfterShownRows;
    const double scrolled = state->scrollPosition().y();
    if (!(scrolled > 0)) // also NaN, which the window does not scroll to
        return m_pauseAfterShownRows;
    if (!(m_pointsPerLine > 0))
        return 0;
    const double lines = std::ceil(scrolled / m_pointsPerLine) + m_pauseAfterShownRows;
    // Past any outline's lines the read simply never pauses.
    return lines < double(std::numeric_limits<int>::max()) ? int(lines) : std::numeric_limits<int>::max();
}

void CVXMLImporter::_loadOutlineElement(VFXMLDocument *document)
{
    CVOutline *outline = m_outline.get();
    if (CVColumn *note = outline->noteColumn())
        outline->removeColumn(note);
    if (outline->columnCount() > 0)
        outline->removeColumn(outline->firstColumn());
    outline->setNoteColumn(nullptr);

    if (!m_rows)
        m_rows.reset(new RowsToRead);
    m_rows->document = document;
    m_rows->cursor = m_streamParser ? std::make_unique<VFXMLCursor>(m_streamParser, document) : std::make_unique<VFXMLCursor>(document);
    _readOutline();
}

bool CVXMLImporter::_readOutline()
{
    CVOutline *outline = m_outline.get();
    VFXMLCursor &cursor = *m_rows->cursor;
    if (m_rows->root) {
        if (!_readRootChildren())
            return false;
        _finishRoot(m_rows->document.get(), true);
        cursor.closeElement();
    }
    while (VFXMLElement *child = cursor.nextChildElement()) {
        const QString &name = child->name();
        cursor.openElement();
        if (name == VSStyleAttributeRegistry::XMLElementName || name == VSNamedStyleList::XMLElementName) {
            // Read into the outline's own context: rows and columns made later refer to it.
            if (!m_discardStyles) {
                if (!m_mergeStyleContext)
                    outline->styleContext()->loadXML(&cursor);
                else if (name == VSNamedStyleList::XMLElementName)
                    outline->styleContext()->namedStyleList()->mergeFromXML(&cursor);
            }
        } else if (name == VSStyledTextStorageAttachments::XMLElementName) {
            m_attachments = platform::make<VSStyledTextStorageAttachments>(&cursor, m_mainFileWrapper.get());
        } else if (name == u"settings") {
            CVOutlineSettingsXML::loadXML(outline, &cursor, this);
        } else if (name == CVEditorStateXML::xmlElementName()) {
            CVEditorStateXML::loadXML(*outline->editorState(), &cursor);
        } else if (name == u"outline-title") {
            cursor.nextChildElement();
            if (CVXMLStyledText::canReadFromNode(cursor.currentChild())) {
                platform::Ref<CVTextStorage> title =
                    CVXMLStyledText::readFromCursor(&cursor, outline->baseStyle(), m_discardStyles, m_attachments.get(),
                                                    outline->document());
                outline->setOutlineTitle(title.get());
            }
        } else if (name == u"columns") {
            m_columnMapping = CVColumnXML::loadColumns(outline, &cursor, this);
            m_valueColumnsKnown = false;
        } else if (name == u"root") {
            if (m_streamParser && m_streamParser->checksDistinctAttribute())
                if (VSIdentifierRegistry *registry = m_destinationOutline->identifierRegistry())
                    registry->reserve(qsizetype(m_streamParser->distinctAttributeValueCount()));
            platform::Ref<CVItem> root = outline->newItem();
            outline->setRootItem(root.get());
            m_rows->root = root;
            m_rows->archived = CVItemXML::columnsForXMLArchive(outline);
            m_rows->rootStyles = 0;
            m_rows->shownRows = 0;
            if (!_readRootChildren())
                return false;
            _finishRoot(m_rows->document.get(), true);
        } else if (name == u"save-id") {
            outline->setSaveIdentifierEnabled(true);
            outline->setPreviousSaveIdentifier(CVCharacterDataFromElement(child));
        } else {
            cursor.closeElement();
            VFXMLRejectElement(&cursor);
            continue;
        }
        cursor.closeElement();
    }
    // A file without rows still makes an outline with a root: everything after
    // loading (writing it back, for one) takes the root as given.
    if (!outline->rootItem()) {
        platform::Ref<CVItem> root = outline->newItem();
        outline->setRootItem(root.get());
    }
    return true;
}

bool CVXMLImporter::_readRootChildren()
{
    CVOutline *outline = m_outline.get();
    VFXMLCursor &cursor = *m_rows->cursor;
    CVItem *root = m_rows->root.get();
    const QList<CVColumn *> &archived = m_rows->archived;
    // Taken up again: the rows passed come first, as they stand in the file.
    _readPassedChildren();
    const int linesBeforePause = _linesBeforePause();
    // A hoisted window shows only what lies below its hoisted rows: the read pauses once it holds them all.
    const QStringList hoistedIDs =
        linesBeforePause > 0 && outline->editorState() ? outline->editorState()->hoistedItemIDs() : QStringList();
    // Rows hidden in collapsed rows are no lines of the first frame: they are made after it, out of
    // the file's order where a view needs one first, so only when no identifier is held twice.
    m_rows->passes = linesBeforePause > 0 && hoistedIDs.isEmpty() && m_streamParser &&
                     m_streamParser->checksDistinctAttribute() && !m_streamParser->repeatsDistinctAttribute();
    m_rows->paused = false;
    while (VFXMLElement *rowElement = cursor.nextChildElement()) {
        if (rowElement->name() == u"item") {
            platform::Ref<CVItem> row = m_destinationOutline->newItemWithIdentifier(rowElement->attributeNamed(QStringLiteral("id")));
            _addTopLevelItem(row);
            if (m_destinationOutline == outline)
                root->_addChildItemDisableStyleNotifications(row.get(), true);
            cursor.openElement();
            CVItemXML::loadXML(row.get(), &cursor, archived, this);
            cursor.closeElement();
            if (linesBeforePause > 0) {
                bool enough = false;
                if (!hoistedIDs.isEmpty()) {
                    // The first row holding an identifier keeps it, so what is found now is what the whole read finds.
                    const QList<CVItem *> hoisted = outline->itemsForIdentifiers(hoistedIDs);
                    enough = hoisted.size() == hoistedIDs.size();
                } else {
                    m_rows->shownRows += shownRowsOf(row.get(), linesBeforePause - m_rows->shownRows);
                    enough = m_rows->shownRows >= linesBeforePause;
                }
                if (enough) {
                    m_rows->paused = true;
                    break;
                }
            }
        } else if (rowElement->name() == u"title") {
            if (CVColumn *column = outline->outlineColumn()) {
                cursor.openElement();
                if (cursor.nextChildElement())
                    CVItemXML::loadValue(root, &cursor, column, column, this);
                cursor.closeElement();
            }
        } else if (rowElement->name() == VSStyle::XMLElementName) {
            if (!m_discardStyles && m_rows->rootStyles < 1024)
                CVItemXML::loadXMLForStyle(root, &cursor, m_rows->rootStyles++);
        } else if (rowElement->name() == u"conduit-settings") {
            root->setConduitSettings(rowElement);
        } else {
            VFXMLRejectElement(&cursor);
        }
    }
    if (!m_rows->paused && m_rows->passed.empty())
        return true;
    // Drawn as it will be once whole.
    _finishRoot(m_rows->document.get(), false);
    m_rows->paused = true;
    m_rows->passes = false;
    if (!m_rows->passed.empty() && !m_rows->answersForPassedRows) {
        m_rows->answersForPassedRows = outline;
        outline->setChildrenStillToReadReader([this](CVItem *row) { _readPassedChildrenOf(row); });
    }
    return false;
}

bool CVXMLImporter::_passesChildrenOf(CVItem *row)
{
    if (!m_rows || !m_rows->passes || m_rows->readingBack || !m_streamParser || row->_isMarkedExpanded())
        return false;
    const std::optional<VFXMLStreamParser::Place> place = m_streamParser->passEnteredElement();
    if (!place)
        return false;
    row->_setChildrenStillToRead(true);
    m_rows->passed.push_back({platform::Ref<CVItem>(row), *place});
    return true;
}

void CVXMLImporter::_readPassedChildrenOf(CVItem *row)
{
    // Not inside another row's (the model tells no view while rows are read).
    if (!m_rows || !row || !row->childrenStillToRead() || m_rows->readingBack || m_rows->failure)
        return;
    for (size_t i = m_rows->passedRead; i < m_rows->passed.size(); ++i)
        if (m_rows->passed[i].row.get() == row) {
            // Asked by a view in the middle of its layout: what the read raises is raised
            // when the rest is read, which then refuses the file as a whole read does.
            try {
                _readPassed(i);
            } catch (...) {
                m_rows->failure = std::current_exception();
            }
            return;
        }
}

void CVXMLImporter::_readPassedChildren()
{
    if (!m_rows)
        return;
    for (; m_rows->passedRead < m_rows->passed.size(); ++m_rows->passedRead)
        _readPassed(m_rows->passedRead);
    m_rows->passed.clear();
    m_rows->passedRead = 0;
}

void CVXMLImporter::_readPassed(size_t index)
{
    RowsToRead &rows = *m_rows;
    CVItem *row = rows.passed[index].row.get();
    if (!row->childrenStillToRead())
        return; // made already, for a view
    row->_setChildrenStillToRead(false);
    VFXMLStreamParser *parser = rows.stream ? rows.stream.get() : m_streamParser;
    const platform::Ref<VFXMLElement> children = platform::make<VFXMLElement>(QStringLiteral("children"), VFXMLElement::CheckedName());
    parser->beginReadingBack(rows.passed[index].place, children);
    struct Back {
        VFXMLStreamParser *parser;
        RowsToRead &rows;
        VFXMLStreamParser *&current;
        VFXMLStreamParser *was;
        ~Back()
        {
            parser->endReadingBack();
            rows.readingBack = false;
            current = was;
        }
    } back{parser, rows, m_streamParser, m_streamParser};
    rows.readingBack = true;
    m_streamParser = parser;
    VFXMLCursor cursor(parser, rows.document.get(), children.get());
    // Rejections are logged with the path they have in the file.
    QString path;
    for (const CVItem *above = row; above && above->parent(); above = above->parent())
        path.prepend(above->parent() == rows.root.get() ? QStringLiteral("/item") : QStringLiteral("/children/item"));
    cursor.setPathPrefix(QLatin1Char('/') + rows.document->rootElement()->name() + QStringLiteral("/root") + path);
    CVItemXML::loadChildren(row, &cursor, rows.archived, this);
    // Kept sorted at once: in order as they are made, as the read's own rows are, so a view
    // laying them out finds nothing to sort (which would be the user's change, with its undo).
    if (rows.document->valueOfProcessingInstructionNamed(CVXMLItemsNeedSortingInstruction) == u"immediately")
        row->sortChildrenIfNeededRecursively(false, true);
}

void CVXMLImporter::_finishRoot(VFXMLDocument *document, bool whole)
{
    CVOutline *outline = m_outline.get();
    CVItem *root = m_rows->root.get();
    if (whole)
        m_rows->root = nullptr;
    root->setChildrenAreSections(true);
    const QList<CVItem *> hoisted = outline->itemsForIdentifiers(outline->editorState()->hoistedItemIDs());
    if (!hoisted.isEmpty())
        outline->setHoistedItems(hoisted);
    // The first instruction decides.
    const QString sorting = document->valueOfProcessingInstructionNamed(CVXMLItemsNeedSortingInstruction);
    if (sorting.isNull()) {
        root->setChildrenNeedSortingRecursivelyChangingChild(false, true, nullptr);
    } else if (sorting == u"immediately") {
        root->sortChildrenIfNeededRecursively(false, true);
    } else {
        outline->setUserPostponedSorting(true);
        root->setChildrenNeedSortingRecursivelyChangingChild(true, true, nullptr);
    }
}

void CVXMLImporter::readRemainingRows()
{
    if (!hasRemainingRows())
        return;
    struct Done {
        CVXMLImporter &importer;
        ~Done()
        {
            importer.m_streamParser = nullptr;
            importer.m_rows.reset();
        }
    } done{*this};
    if (m_rows->failure)
        std::rethrow_exception(m_rows->failure);
    m_pauseAfterShownRows = 0;
    m_streamParser = m_rows->stream.get();
    m_streamParser->setReleasesBytesRead(true);
    m_outline->startQueuingNotifications();
    _readOutline();
}
