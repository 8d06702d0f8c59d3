#include "Application/CVDocumentExchange.h"

#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Application/CVTerminationSignals.h"
#include "Application/CVTextDecoding.h"
#include "Application/CVTextFileLayout.h"
#include "Editing/CVLayoutManager.h"
#include "Editing/CVTextViewAttachmentLookup.h"
#include "Exporting/CVMORETextExporter.h"
#include "Exporting/Keynote/CVKeynoteExporter.h"
#include "Exporting/CVOPMLExporter.h"
#include "Exporting/CVPlainTextExportStyle.h"
#include "Exporting/CVPlainTextExporter.h"
#include "Exporting/CVRTFExportStyle.h"
#include "Exporting/CVRTFExporter.h"
#include "Exporting/CVStringsExporter.h"
#include "Exporting/CVTabbedTextExporter.h"
#include "Importing/CVImportLimits.h"
#include "Importing/CVImportedRows.h"
#include "Importing/CVImportedColumnWidths.h"
#include "Importing/CVKeynoteImporter.h"
#include "Importing/CVOPMLImporter.h"
#include "Importing/CVRTFExportReader.h"
#include "Importing/CVTextImporter.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/HeapReservation.h"
#include "Platform/Foundation/StartupTrace.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/RTFDocument.h"

#include <QComboBox>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTranslator>

#include <cstdio>
#include <optional>

using platform::FileWrapper;
using platform::Ref;

namespace {

struct ExchangeType {
    const QString *type;
    const char *displayName;
    QStringList extensions;
    platform::DocumentType::Role role;
    bool isPackage;
    const char *mimeType;
    bool isWritten = true; // offered for export
    std::function<bool(const QByteArray &)> contentMatches = {};
};

// A music library's track list exported as text: tab-separated, its first
// line the titles, beginning "Name", "Artist" (usually UTF-16 with a mark).
bool isTrackList(const QByteArray &head)
{
    // A cut inside a UTF-8 sequence reads as Mac Roman: the titles are ASCII all the same.
    const std::optional<QString> text = CVDecodeTextData(head, QVariant());
    if (!text)
        return false;
    const qsizetype end = text->indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    const QStringList titles = text->left(end < 0 ? text->size() : end).split(QLatin1Char('\t'));
    return titles.size() > 2 && titles[0] == QLatin1String("Name") && titles[1] == QLatin1String("Artist");
}

// Reading order matters where extensions are shared: the first type of an
// extension is the one a file opens as.
const std::vector<ExchangeType> &exchangeTypes()
{
    static const std::vector<ExchangeType> types = {
        {&CVOPMLDocumentType, QT_TRANSLATE_NOOP("InfoPlist", "OPML"), {QStringLiteral("opml")},
         platform::DocumentType::EditorRole, false, "text/x-opml+xml"},
        {&NSStringPboardType, QT_TRANSLATE_NOOP("InfoPlist", "Tab-Delimited Text"),
         {QStringLiteral("txt"), QStringLiteral("text"), QStringLiteral("tsv"), QStringLiteral("tab")},
         platform::DocumentType::ViewerRole, false, "text/plain"},
        {&CVNeatoStringPboardType, QT_TRANSLATE_NOOP("InfoPlist", "Plain Text"), {QStringLiteral("txt")},
         platform::DocumentType::ViewerRole, false, "text/plain"},
        {&CVMORETextDocumentType, QT_TRANSLATE_NOOP("InfoPlist", "MORE Text"), {QStringLiteral("txt")},
         platform::DocumentType::ViewerRole, false, "text/plain"},
        {&CVRTFPboardType, QT_TRANSLATE_NOOP("InfoPlist", "Rich Text Format (RTF)"), {QStringLiteral("rtf")},
         platform::DocumentType::ViewerRole, false, "text/rtf"},
        {&CVRTFDPboardType, QT_TRANSLATE_NOOP("InfoPlist", "Rich Text Format with Attachments (RTFD)"),
         {QStringLiteral("rtfd")}, platform::DocumentType::ViewerRole, true, ""},
        {&CViTunesExportDocumentType, QT_TRANSLATE_NOOP("InfoPlist", "Track List"), {QStringLiteral("txt")},
         platform::DocumentType::ViewerRole, false, "text/plain", false, isTrackList},
        // Strings files are written here; reading them is the property-list importer's.
        {&CVStringsDocumentType, QT_TRANSLATE_NOOP("InfoPlist", "Strings File"), {QStringLiteral("strings")},
         platform::DocumentType::ViewerRole, false, ""},
        // Presentation packages: written on the chosen theme, read as untitled outlines.
        {&CVKeynoteDocumentType, QT_TRANSLATE_NOOP("InfoPlist", "Keynote"), {QStringLiteral("key")},
         platform::DocumentType::ViewerRole, true, ""},
    };
    return types;
}

// Names of the document types in panels: the table's type names are the
// keys of the "InfoPlist" context, as the platform looks them up.
class TypeNameTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "InfoPlist") != 0 || !sourceText)
            return QString();
        const QString type = QString::fromUtf8(sourceText);
        for (const ExchangeType &entry : exchangeTypes())
            if (*entry.type == type)
                return QString::fromUtf8(entry.displayName);
        return QString();
    }
    bool isEmpty() const override { return false; }
};

QList<CVItem *> topItems(CVDocument &document)
{
    QList<CVItem *> items;
    if (CVOutline *outline = document.outline())
        for (const Ref<CVItem> &child : outline->rootItem()->children())
            items.append(child.get());
    return items;
}

Ref<FileWrapper> RTFWrapper(CVDocument &document, bool package)
{
    // Attachment cells find their real cell through this layout manager
    // while the text is written, outside any layout pass.
    const Ref<CVLayoutManager> lookup = platform::make<CVLayoutManager>();
    CVTextViewAttachmentLookup::Scope scope(lookup.get());
    const platform::AttributedString text =
        CVRTFExporter::attributedStringRepresentationForOutlineItems(topItems(document), true);
    const platform::Range all(0, text.length());
    if (package)
        return platform::RTFDFileWrapperFromRangeDocumentAttributes(text, all);
    return FileWrapper::createRegularFileWithContents(platform::RTFFromRangeDocumentAttributes(text, all));
}

// The export writes a checkbox column's cells as its boxes: a column of
// Corvel's own export whose every value is one of them was one.
void restoreCheckboxColumns(CVOutline *outline, const QStringList &boxes)
{
    for (CVColumn *column : outline->columns()) {
        if (column->isNoteColumn() || column == outline->outlineColumn() || column->typeCode() != CVRichTextColumnType)
            continue;
        std::vector<std::pair<CVItem *, int>> states;
        bool others = false;
        std::vector<CVItem *> rows{outline->rootItem()};
        while (!rows.empty() && !others) {
            CVItem *row = rows.back();
            rows.pop_back();
            for (const Ref<CVItem> &child : row->children())
                rows.push_back(child.get());
            if (row == outline->rootItem())
                continue;
            const QString value = row->stringValueForColumn(column).trimmed();
            if (value.isEmpty())
                continue;
            const qsizetype state = boxes.indexOf(value);
            if (state < 0)
                others = true;
            else
                states.emplace_back(row, int(state));
        }
        if (others || states.empty())
            continue;
        column->setTypeCode(CVCheckboxColumnType);
        for (const auto &[row, state] : states)
            row->setStateInColumn(state, column);
    }
}

// The rows of an import that stopped after its first screen, and what the
// import does once they are all made.
class RowsStillToImport : public CVRowsStillToRead {
public:
    explicit RowsStillToImport(std::function<void()> rest) : m_rest(std::move(rest)) {}
    void readRemainingRows() override { m_rest(); }

private:
    std::function<void()> m_rest;
};

// With the startup trace: the first rows are made, and the columns are fitted next.
void traceFirstRowsRead(const CVDocument &document)
{
    if (!platform::StartupTrace::enabled())
        return;
    std::fprintf(stderr, "corvel: first rows read (%s)\n", qPrintable(document.displayName()));
    std::fflush(stderr);
}

// With the startup trace: the columns now fit every row's words, so a test can
// tell a fit before the first frame from one after it.
void traceColumnsFittedToAllRows(const QString &name)
{
    if (!platform::StartupTrace::enabled())
        return;
    std::fprintf(stderr, "corvel: columns fitted to all rows (%s)\n", qPrintable(name));
    std::fflush(stderr);
}

// The texts still to read of an import that made its first rows, answering
// a signal on the way as the making of rows does: fitting the columns to all
// of them keeps the first frame waiting as long as making them would.
std::function<void(const CVImportedTextSink &)> remainingTextsAnswering(
    std::function<void(const CVImportedTextSink &)> each)
{
    return [each = std::move(each)](const CVImportedTextSink &sink) {
        unsigned texts = 0;
        each([&](CVColumn *column, const QString &text, int depth) {
            if (++texts % 256 == 0)
                CVTerminationSignals::answerPendingSignal();
            sink(column, text, depth);
        });
    };
}

} // namespace

namespace CVDocumentExchange {

void registerDocumentTypes(platform::DocumentController &controller,
                           const std::function<Ref<platform::Document>()> &factory)
{
    for (const ExchangeType &entry : exchangeTypes()) {
        if (controller.documentTypeNamed(*entry.type))
            continue;
        platform::DocumentType type;
        type.name = *entry.type;
        type.extensions = entry.extensions;
        type.role = entry.role;
        type.isPackage = entry.isPackage;
        type.mimeType = QString::fromLatin1(entry.mimeType);
        type.factory = factory;
        type.contentMatches = entry.contentMatches;
        controller.registerDocumentType(type);
    }
    static bool installed = false;
    if (!installed && QCoreApplication::instance()) {
        installed = true;
        // The application owns it, so it goes with the application at quit.
        QCoreApplication::installTranslator(new TypeNameTranslator(QCoreApplication::instance()));
    }
    registerReadersAndWriters();
}

void registerReadersAndWriters()
{
    for (const QString &type : exportTypes())
        CVDocument::registerWriter(type, [](CVDocument &document, const QString &t) { return fileWrapperForType(document, t); });
    for (const ExchangeType &entry : exchangeTypes())
        if (entry.role != platform::DocumentType::NoRole && entry.type != &CVStringsDocumentType)
            CVDocument::registerReader(*entry.type, [](CVDocument &document, FileWrapper *wrapper, const QString &t) {
                return readFileWrapperOfType(document, wrapper, t);
            });
}

QStringList exportTypes()
{
    QStringList types;
    for (const ExchangeType &entry : exchangeTypes())
        if (entry.isWritten)
            types.append(*entry.type);
    return types;
}

QString displayNameForType(const QString &type)
{
    for (const ExchangeType &entry : exchangeTypes())
        if (*entry.type == type)
            return QCoreApplication::translate("InfoPlist", entry.displayName);
    return type; // the native type's name is its own
}

void fillFormatPopUp(QComboBox *popUp)
{
    if (!popUp || popUp->count() > 0)
        return;
    popUp->addItem(displayNameForType(CVXMLDocumentType), CVXMLDocumentType);
    for (const QString &type : exportTypes())
        popUp->addItem(displayNameForType(type), type);
}

// Text exports go to a file beside their target as they are made (the write
// moves it into place), so a large outline's text never stands whole in memory.
static Ref<FileWrapper> textWrittenBeside(CVDocument &document,
                                   const std::function<bool(const CVStringExporter::ByteSink &)> &write)
{
    std::optional<platform::Exception> raised;
    // A backup is kept elsewhere: made in memory, as the native writer makes it.
    const QString path = document.isAutosaving() ? QString() : document.writingToPath();
    Ref<FileWrapper> wrapper = FileWrapper::createRegularFileWrittenBeside(
        path, [&](const FileWrapper::ByteSink &sink) {
            try {
                return write(sink);
            } catch (const platform::Exception &e) {
                raised = e; // the half-written file goes with the wrapper
                return false;
            }
        });
    if (raised)
        throw *raised;
    return wrapper;
}

// Text written back into the text file the outline was read from keeps that
// file's encoding, byte order mark, line breaks and last line break. When the
// encoding cannot hold what the outline now holds, the user is asked before
// it is written in UTF-8 instead.
template <class Exporter>
static Ref<FileWrapper> textInFileForm(CVDocument &document, const QList<CVItem *> &items, bool includeColumnTitles = true)
{
    const CVTextFileForm *form =
        document.isAutosaving() ? nullptr : document.importedTextFormForPath(document.writingToPath());
    if (!form)
        return textWrittenBeside(document, [&](const CVStringExporter::ByteSink &sink) {
            return CVStringExporter::writeExternalRepresentation<Exporter>(items, includeColumnTitles, sink);
        });
    // A list from another program goes back into its file as that list, not as an export.
    constexpr bool listForm = std::is_same_v<Exporter, CVTabbedTextExporter> || std::is_same_v<Exporter, CVPlainTextExporter>;
    const QString name = QFileInfo(document.writingToPath()).fileName();
    // Save To or Save As into the file the outline was read from: the panel only asked whether to replace a
    // file of that name, so a version another program wrote since would go unseen.
    if (QFile there(document.writingToPath()); !form->bytesDigest.isEmpty() && there.open(QIODevice::ReadOnly)) {
        CVTextBytesDigest now(form->bytesDigest);
        if (!now.addData(there) || now.result() != form->bytesDigest) {
            const platform::Alert alert(
                QCoreApplication::translate("CVDocumentExchange", "The file \"%1\" was changed by another program since it was opened or saved.").arg(name),
                QCoreApplication::translate("CVDocumentExchange", "Save Anyway replaces the other program's version with yours."),
                QCoreApplication::translate("CVDocumentExchange", "Cancel"), QCoreApplication::translate("CVDocumentExchange", "Save Anyway"));
            if (alert.runModal() != platform::Alert::AlternateReturn) {
                document.noteSaveCancelled();
                platform::Exception::raise(platform::Exception::GenericException,
                                           QCoreApplication::translate("CVDocumentExchange", "\"%1\" was not saved: the other program's version stays.").arg(name));
            }
        }
    }
    if (listForm && form->layout && CVTextFileExporter::outlineHoldsMoreThanText(document.outline())) {
        const platform::Alert alert(
            QCoreApplication::translate("CVDocumentExchange", "\"%1\" is a list from another program, which cannot hold notes, status boxes or a row of more than one line.")
                .arg(name),
            QCoreApplication::translate("CVDocumentExchange", "Save it anyway? Notes and the later lines of a row become rows under it, and status boxes are left out."),
            QCoreApplication::translate("CVDocumentExchange", "Save Anyway"), QCoreApplication::translate("CVDocumentExchange", "Cancel"));
        if (alert.runModal() != platform::Alert::DefaultReturn) {
            document.noteSaveCancelled();
            platform::Exception::raise(platform::Exception::GenericException,
                                       QCoreApplication::translate("CVDocumentExchange", "\"%1\" was not saved: it stays as it was.").arg(name));
        }
    }
    CVTextBytesDigest written;
    const auto write = [&](platform::CFStringEncoding encoding) {
        written.reset();
        return textWrittenBeside(document, [&](const CVStringExporter::ByteSink &out) {
            const CVStringExporter::ByteSink sink = [&](const char *bytes, qsizetype size) {
                written.addData(QByteArrayView(bytes, size));
                return out(bytes, size);
            };
            if (listForm && form->layout) {
                CVTextFileExporter exporter(form->layout, form->lineBreak, form->finalLineBreak);
                exporter.setEncoding(encoding);
                if (form->byteOrderMark) {
                    const QByteArray mark = CVStringExporter::encodeOrRaise(QString(QChar(0xFEFF)), encoding);
                    if (!sink(mark.constData(), mark.size()))
                        return false;
                }
                return exporter.writeRepresentationForItems(items, false, sink);
            }
            Exporter exporter;
            exporter.setEncoding(encoding);
            // MORE text ends its lines with carriage returns of its own; into the file, with the file's.
            if constexpr (std::is_base_of_v<CVTabbedTextExporter, Exporter>)
                exporter.setEOLString(QStringLiteral("\n"));
            exporter.setLineBreak(form->lineBreak);
            if (form->byteOrderMark) {
                const QByteArray mark = CVStringExporter::encodeOrRaise(QString(QChar(0xFEFF)), encoding);
                if (!sink(mark.constData(), mark.size()))
                    return false;
            }
            if (form->finalLineBreak)
                return exporter.writeRepresentationForItems(items, includeColumnTitles, sink);
            // The last line break is held back, and dropped at the end.
            const QByteArray last = CVStringExporter::encodeOrRaise(form->lineBreak, encoding);
            QByteArray held;
            const bool written = exporter.writeRepresentationForItems(items, includeColumnTitles, [&](const char *bytes, qsizetype size) {
                held.append(bytes, size);
                if (held.size() <= last.size())
                    return true;
                const qsizetype out = held.size() - last.size();
                const bool ok = sink(held.constData(), out);
                held.remove(0, out);
                return ok;
            });
            if (!written)
                return false;
            if (held.endsWith(last))
                held.chop(last.size());
            return held.isEmpty() || sink(held.constData(), held.size());
        });
    };
    // The wrapper's disk may yet fail, or its move into place: the write road takes
    // this digest as the file's once the save has succeeded.
    const auto writtenBack = [&](Ref<FileWrapper> made) {
        if (made)
            form->writingDigest = written.result();
        return made;
    };
    try {
        return writtenBack(write(form->encoding));
    } catch (const platform::Exception &) {
        if (form->encoding == platform::CFStringEncodingUTF8)
            throw;
    }
    const QString encodingName = platform::TextEncoding::nameOfEncoding(form->encoding);
    const platform::Alert alert(
        QCoreApplication::translate("CVDocumentExchange", "\"%1\" is in the encoding %2, which cannot hold every character the outline now holds.")
            .arg(name, encodingName),
        QCoreApplication::translate("CVDocumentExchange", "Save it in Unicode (UTF-8) instead? Its line breaks stay as they are."),
        QCoreApplication::translate("CVDocumentExchange", "Save as UTF-8"), QCoreApplication::translate("CVDocumentExchange", "Cancel"));
    if (alert.runModal() != platform::Alert::DefaultReturn) {
        document.noteSaveCancelled();
        platform::Exception::raise(platform::Exception::GenericException,
                                   QCoreApplication::translate("CVDocumentExchange", "\"%1\" was not saved: it stays in %2 as it was.")
                                       .arg(name, encodingName));
    }
    return writtenBack(write(platform::CFStringEncodingUTF8));
}

// The RTF export lays rows out its own way (a title line, a handle and a tab
// before each row, no page setup): over a document another program wrote it
// keeps the text and its styling but not the document's own layout.
static void askBeforeExportingOverRichText(CVDocument &document)
{
    const CVTextFileForm *form =
        document.isAutosaving() ? nullptr : document.importedTextFormForPath(document.writingToPath());
    if (!form || !form->richTextFromElsewhere)
        return;
    const QString name = QFileInfo(document.writingToPath()).fileName();
    const platform::Alert alert(
        QCoreApplication::translate("CVDocumentExchange", "\"%1\" is a document from another program; saved as RTF it becomes Corvel's layout of the outline.")
            .arg(name),
        QCoreApplication::translate("CVDocumentExchange", "Save it anyway? Its text and styling stay, but its page setup, paragraph indents and "
                                                          "document information give way to a title line and a handle before each row."),
        QCoreApplication::translate("CVDocumentExchange", "Save Anyway"), QCoreApplication::translate("CVDocumentExchange", "Cancel"));
    if (alert.runModal() != platform::Alert::DefaultReturn) {
        document.noteSaveCancelled();
        platform::Exception::raise(platform::Exception::GenericException,
                                   QCoreApplication::translate("CVDocumentExchange", "\"%1\" was not saved: it stays as it was.").arg(name));
    }
}

Ref<FileWrapper> fileWrapperForType(CVDocument &document, const QString &type)
{
    const QList<CVItem *> items = topItems(document);
    if (type == NSStringPboardType)
        return textInFileForm<CVTabbedTextExporter>(document, items);
    if (type == CVNeatoStringPboardType)
        return textInFileForm<CVPlainTextExporter>(document, items);
    if (type == CVMORETextDocumentType) {
        Ref<FileWrapper> wrapper = textInFileForm<CVMORETextExporter>(document, items, false);
        if (!wrapper)
            return wrapper;
        QVariantMap attributes = wrapper->fileAttributes();
        attributes.insert(FileWrapper::FileHFSTypeCode, 0x54455854u);    // 'TEXT'
        attributes.insert(FileWrapper::FileHFSCreatorCode, 0x4D4F5232u); // 'MOR2'
        wrapper->setFileAttributes(attributes);
        return wrapper;
    }
    if (type == CVStringsDocumentType)
        return FileWrapper::createRegularFileWithContents(CVStringsExporter::externalRepresentationForItems(items, false));
    if (type == CVOPMLDocumentType)
        return textWrittenBeside(document, [&](const CVStringExporter::ByteSink &sink) {
            return CVOPMLExporter::writeOPMLForItems(items, document.exportingName(), sink, document.outline());
        });
    if (type == CVRTFPboardType || type == CVRTFDPboardType) {
        askBeforeExportingOverRichText(document);
        return RTFWrapper(document, type == CVRTFDPboardType);
    }
    if (type == CVKeynoteDocumentType) {
        const Ref<CVKeynoteExporter> exporter = CVKeynoteExporter::create(document.outline());
        return exporter ? exporter->exportToFileWrapper() : nullptr;
    }
    return nullptr;
}

// Corvel's own tabbed, plain and MORE exports come back with their titles and status boxes.
static void setExportMarks(CVTextImporter &importer, const QString &type)
{
    const CVPlainTextExportStyle style = CVPlainTextExportStyle::defaultStyle();
    CVTextImporter::ExportMarks marks{{style.noChildrenHandleString, style.collapsedChildrenHandleString,
                                       style.expandedChildrenHandleString, QStringLiteral("+"), QStringLiteral("-")},
                                      {style.uncheckedItemString, style.indeterminateItemString, style.checkedItemString}};
    if (type != CVMORETextDocumentType) {
        marks.spacesPerLevel = style.spacesPerLevel;
        marks.spacesBetweenColumns = style.spaceBetweenColumns;
        marks.handleWidth = style.handleLength();
        marks.statusBoxWidth = style.checkboxLength();
    }
    importer.setExportMarks(marks);
}

bool readFileWrapperOfType(CVDocument &document, FileWrapper *wrapper, const QString &type)
{
    CVOutline *outline = document.outline();
    if (!outline || !wrapper)
        return false;
    if (type == CVKeynoteDocumentType) {
        // A package without a presentation in it is a failed read, not an empty outline.
        const std::unique_ptr<CVKeynoteImporter> importer = CVKeynoteImporter::createImporterForFileWrapper(wrapper, outline);
        if (!importer || !importer->performImport())
            return false;
        outline->setStoreCompressed(CVDocument::importedFilesShouldStoreCompressed());
        return true;
    }
    if (type == CVOPMLDocumentType) {
        const auto importer = std::make_shared<CVOPMLImporter>(outline);
        importer->setPauseAfterShownRows(document.rowsOfFirstScreenToRead());
        if (!importer->importFile(wrapper)) {
            document.setLastError(importer->failureReason());
            return false;
        }
        outline->setStoreCompressed(false);
        if (!importer->hasRemainingRows()) {
            CVFitImportedColumnsToWords(outline);
            return true;
        }
        traceFirstRowsRead(document);
        const std::function<void(bool)> fitWhole = CVFitImportedColumnsToFirstRows(
            outline, remainingTextsAnswering([&](const CVImportedTextSink &sink) { importer->forEachRemainingText(sink); }));
        traceColumnsFittedToAllRows(document.displayName());
        document.setRowsStillToRead(std::make_unique<RowsStillToImport>([importer, fitWhole] {
            importer->readRemainingRows();
            fitWhole(importer->madeTextsAsRead());
        }));
        return true;
    }
    const auto reading = std::make_shared<CVTextImporter>(outline->rootItem(), 0);
    CVTextImporter &importer = *reading;
    std::shared_ptr<platform::HeapReservation> reservation;
    importer.setShouldSetColumnTitles(type == CViTunesExportDocumentType);
    const CVPlainTextExportStyle textStyle = CVPlainTextExportStyle::defaultStyle();
    const QStringList textBoxes = {textStyle.uncheckedItemString, textStyle.indeterminateItemString,
                                   textStyle.checkedItemString};
    if (type == NSStringPboardType || type == CVNeatoStringPboardType || type == CVMORETextDocumentType)
        setExportMarks(importer, type);
    if (type == CVRTFPboardType || type == CVRTFDPboardType) {
        const std::optional<platform::AttributedString> text =
            platform::attributedStringWithRTFDFileWrapperDocumentAttributes(*wrapper);
        if (!text)
            return false;
        // Corvel's own RTF export is a layout for word processors: read it as one.
        const Ref<CVRTFExportStyle> style = CVRTFExportStyle::defaultStyle();
        CVRTFExportReader own(outline->rootItem(),
                              {{style->expandedChildrenHandleString().string(), style->collapsedChildrenHandleString().string(),
                                style->noChildrenHandleString().string()},
                               {style->uncheckedItemString().string(), style->indeterminateItemString().string(),
                                style->checkedItemString().string()},
                               style->handleWidth()});
        switch (own.read(*text)) {
        case CVRTFExportReader::Read:
            restoreCheckboxColumns(outline, {style->uncheckedItemString().string(), style->indeterminateItemString().string(),
                                             style->checkedItemString().string()});
            outline->editorState()->setIsStatusVisible(own.readStatusBoxes());
            outline->setStoreCompressed(CVDocument::importedFilesShouldStoreCompressed());
            return true;
        case CVRTFExportReader::Refused:
            document.setLastError(own.failureReason());
            return false;
        case CVRTFExportReader::NotAnExport:
            break;
        }
        // A word processor's long document shows its first rows before the rest are made, as a list does.
        importer.setPauseAfterRows(document.rowsOfFirstScreenToRead());
        importer.appendItemsFromAttributedString(*text, false);
        CVTextFileForm form;
        form.richTextFromElsewhere = true;
        document.setImportedTextForm(form);
    } else {
        if (!wrapper->isRegularFile())
            return false;
        if (wrapper->regularFileSize() > CVImportLimits::MaxFileBytes) {
            document.setLastError(CVImportLimits::tooLargeReason());
            return false;
        }
        CVTextFileForm form;
        const QByteArray bytesDigest = CVTextBytesDigest::of(wrapper->regularFileContents());
        const std::optional<QString> text = CVDecodeTextData(
            wrapper->regularFileContents(),
            platform::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("CVDefaultStringEncoding")), &form);
        if (!text)
            return false;
        form.bytesDigest = bytesDigest;
        if (type == NSStringPboardType || type == CVNeatoStringPboardType)
            form.layout = CVTextFileLayout::recordImport(*text, importer);
        // The rows of a tab-separated text hold about twelve times its characters' bytes: the heap
        // grows for them at once, in huge pages, as it does for OPML's (first touches of fresh
        // small pages were a fifth of making them). Held until the last row is made.
        reservation = std::make_shared<platform::HeapReservation>(qint64(text->size()) * 2 * 12);
        importer.setPauseAfterRows(document.rowsOfFirstScreenToRead());
        importer.appendItemsFromString(*text);
        if (importer.readExportMarks())
            form.layout = nullptr;
        document.setImportedTextForm(form);
    }
    if (!importer.failureReason().isEmpty()) {
        document.setLastError(importer.failureReason());
        return false;
    }
    if (importer.hasRemainingRows()) {
        // Text from elsewhere (an export is read whole): the first rows show as the whole outline will.
        CVExpandReadRows(importer.topLevelItems());
        traceFirstRowsRead(document);
        // Fitted to the rows made only: walking every text still to read before the first frame was over a
        // third of a 50 MB list's wait for it, and the whole outline is fitted again once all are made anyway.
        const std::function<void(bool)> fitWhole = CVFitImportedColumnsToFirstRows(outline, nullptr);
        outline->editorState()->setIsStatusVisible(importer.readStatusBoxes());
        outline->setStoreCompressed(CVDocument::importedFilesShouldStoreCompressed());
        QString name = platform::StartupTrace::enabled() ? document.displayName() : QString();
        document.setRowsStillToRead(std::make_unique<RowsStillToImport>([reading, outline, fitWhole, reservation,
                                                                         name = std::move(name)]() mutable {
            reading->readRemainingRows();
            reservation = nullptr;
            CVExpandReadRows(reading->topLevelItems());
            fitWhole(false);
            traceColumnsFittedToAllRows(name);
            outline->editorState()->setIsStatusVisible(reading->readStatusBoxes());
        }));
        return true;
    }
    if (importer.readExportMarks()) {
        restoreCheckboxColumns(outline, textBoxes);
    } else {
        // A list from elsewhere opens showing every line, as its file did.
        CVExpandReadRows(importer.topLevelItems());
    }
    CVFitImportedColumnsToWords(outline);
    // Text has no status boxes, unless it is an export that showed them.
    outline->editorState()->setIsStatusVisible(importer.readStatusBoxes());
    outline->setStoreCompressed(CVDocument::importedFilesShouldStoreCompressed());
    return true;
}

QJsonObject describeTextFileForm(const CVTextFileForm &form)
{
    QJsonObject kept{{QStringLiteral("encoding"), qint64(form.encoding)},
                     {QStringLiteral("byteOrderMark"), form.byteOrderMark},
                     {QStringLiteral("lineBreak"), form.lineBreak},
                     {QStringLiteral("finalLineBreak"), form.finalLineBreak}};
    if (!form.bytesDigest.isEmpty())
        kept.insert(QStringLiteral("bytesDigest"), QString::fromLatin1(form.bytesDigest.toHex()));
    if (form.richTextFromElsewhere)
        kept.insert(QStringLiteral("richTextFromElsewhere"), true);
    if (form.layout)
        kept.insert(QStringLiteral("list"), QJsonObject{{QStringLiteral("indentUnit"), form.layout->indentUnit()},
                                                        {QStringLiteral("marker"), form.layout->marker()}});
    return kept;
}

bool textFileFormFromDescription(const QJsonObject &kept, const QString &path, CVOutline *outline, CVTextFileForm &form)
{
    const QJsonValue encoding = kept.value(QStringLiteral("encoding"));
    if (!encoding.isDouble())
        return false;
    form = CVTextFileForm();
    form.encoding = platform::CFStringEncoding(quint32(encoding.toInteger()));
    if (!platform::TextEncoding::isEncodingAvailable(form.encoding))
        return false;
    form.byteOrderMark = kept.value(QStringLiteral("byteOrderMark")).toBool();
    const QString lineBreak = kept.value(QStringLiteral("lineBreak")).toString();
    if (lineBreak == QLatin1String("\r\n") || lineBreak == QLatin1String("\r") || lineBreak == QLatin1String("\n"))
        form.lineBreak = lineBreak;
    form.finalLineBreak = kept.value(QStringLiteral("finalLineBreak")).toBool(true);
    form.bytesDigest = QByteArray::fromHex(kept.value(QStringLiteral("bytesDigest")).toString().toLatin1());
    form.richTextFromElsewhere = kept.value(QStringLiteral("richTextFromElsewhere")).toBool();
    if (!kept.contains(QStringLiteral("list")))
        return true;
    const QJsonObject list = kept.value(QStringLiteral("list")).toObject();
    form.layout = CVTextFileLayout::withoutLines(list.value(QStringLiteral("indentUnit")).toInt(),
                                                 list.value(QStringLiteral("marker")).toString());
    QFile file(path);
    if (form.bytesDigest.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > CVImportLimits::MaxFileBytes)
        return true;
    const QByteArray bytes = file.readAll();
    if (CVTextBytesDigest::of(bytes, form.bytesDigest) != form.bytesDigest)
        return true;
    CVTextFileForm read;
    const std::optional<QString> text =
        CVDecodeTextData(bytes, platform::TextEncoding::defaultValueForEncoding(form.encoding), &read);
    if (!text || read.encoding != form.encoding)
        return true;
    // Read again as the outline was, into rows of its own, then given to the outline's.
    const Ref<CVOutline> scratch = platform::make<CVOutline>(nullptr);
    CVTextImporter importer(scratch->rootItem(), 0);
    setExportMarks(importer, NSStringPboardType);
    std::shared_ptr<CVTextFileLayout> layout = CVTextFileLayout::recordImport(*text, importer);
    importer.appendItemsFromString(*text);
    if (importer.readExportMarks() || !importer.failureReason().isEmpty())
        return true;
    layout->takeRowsOf(outline);
    form.layout = std::move(layout);
    return true;
}

} // namespace CVDocumentExchange
