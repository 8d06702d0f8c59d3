/*
 * Takes one recording from its start to a finished attachment in a document's text.
 * createWithDocument() makes the note and its capturer, and while m_audioCapturer is set the note
 * gives a fixed name and refuses copying, property lists and saving. setInsertedText() tells it
 * which text it lives in. When the capturer reports completion, the note drops it, loads the movie
 * into a file wrapper and swaps a newly created attachment into that text at its own character.
 * Status texts go out through one handler shared by all notes.
 */
#include "Attachments/CVAudioTextAttachment.h"

#include "Attachments/CVAudioAttachmentCell.h"
#include "Capture/CVAudioCapturer.h"
#include "Model/CVDocumentInterface.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/TextStorage.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// Allocated once and not destroyed, so a status text arriving during exit still finds a valid
// handler object.
CVAudioTextAttachment::StatusHandler &statusHandler()
{
    static CVAudioTextAttachment::StatusHandler *h = new CVAudioTextAttachment::StatusHandler;
    return *h;
}

// Runs fn with the undo manager's registration off, back on also when fn throws.
template <class F>
void withoutUndo(platform::UndoManager *undo, F &&fn)
{
    if (undo)
        undo->disableUndoRegistration();
    try {
        fn();
    } catch (...) {
        if (undo)
            undo->enableUndoRegistration();
        throw;
    }
    if (undo)
        undo->enableUndoRegistration();
}

// Finds the attachment by identity, looking only at U+FFFC, the character that stands for an
// attachment in text. Returns -1 without a text or when the attachment's character is no longer
// there.
qsizetype indexOfAttachment(platform::TextStorage *text, const platform::TextAttachment *attachment)
{
    if (!text)
        return -1;
    const QString &s = text->string();
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s.at(i) == QChar(0xFFFC) && text->attributedString().attachmentAtIndex(i).get() == attachment)
            return i;
    return -1;
}

} // namespace

void CVAudioTextAttachment::setStatusHandler(StatusHandler handler)
{
    statusHandler() = std::move(handler);
}

platform::Ref<CVAudioTextAttachment> CVAudioTextAttachment::createWithDocument(CVDocumentInterface *document)
{
    CVAudioAttachmentCell::registerCellClass();
    platform::Ref<CVAudioTextAttachment> note =
        platform::Ref<CVAudioTextAttachment>::adopt(new CVAudioTextAttachment(document));
    note->m_audioCapturer = CVAudioCapturer::createWithOwner(note.get());
    if (!note->m_audioCapturer)
        return nullptr;
    const QDateTime now = platform::Clock::shared().now().toLocalTime();
    const QLocale locale;
    const QString stamp = QStringLiteral("%1 %2").arg(locale.toString(now.date(), QLocale::ShortFormat),
                                                      locale.toString(now.time(), QLocale::ShortFormat));
    // Stored without an undo step. name() shows the fixed title until the capturer is gone, so the
    // stamped name matters only after that.
    withoutUndo(note->undoManager(), [&] { note->setName(platform::tr("Captured Audio - %1").arg(stamp)); });
    if (!note->m_audioCapturer->startRecording(document ? document->fileName() : QString())) {
        note->m_audioCapturer = nullptr;
        return nullptr;
    }
    return note;
}

CVAudioTextAttachment::CVAudioTextAttachment(CVDocumentInterface *document)
    : CVTextAttachment(FileWrapperRef(), QUrl(), document)
{
}

CVAudioTextAttachment::~CVAudioTextAttachment() = default;

void CVAudioTextAttachment::setInsertedText(platform::TextStorage *text)
{
    m_insertedText = text;
}

platform::TextStorage *CVAudioTextAttachment::insertedText() const
{
    return m_insertedText.get();
}

bool CVAudioTextAttachment::isInInsertedText() const
{
    return indexOfAttachment(m_insertedText.get(), this) >= 0;
}

QString CVAudioTextAttachment::attachmentCellClass() const
{
    // A capturer that is set but no longer recording already gets the inherited cell class.
    if (m_audioCapturer && m_audioCapturer->isRecording())
        return CVAudioAttachmentCell::ClassName;
    return CVTextAttachment::attachmentCellClass();
}

QString CVAudioTextAttachment::name() const
{
    return m_audioCapturer ? platform::tr("Captured Audio") : CVTextAttachment::name();
}

platform::Ref<CVTextAttachment> CVAudioTextAttachment::copyWithDocument(CVDocumentInterface *document) const
{
    if (m_audioCapturer || !fileWrapper())
        return nullptr;
    // The copy is made from the recorded file alone, as the replacement is on completion.
    return CVTextAttachment::createWithFileWrapperDocument(fileWrapper(), document);
}

platform::PropertyListDictionary CVAudioTextAttachment::createPropertyListRepresentation() const
{
    if (m_audioCapturer || !fileWrapper())
        return {};
    return CVTextAttachment::createPropertyListRepresentation();
}

void CVAudioTextAttachment::appendXMLContext(VFXMLDocument *document, const CVAttachmentXMLWriteContext *context) const
{
    if (!isSaved())
        return;
    CVTextAttachment::appendXMLContext(document, context);
}

bool CVAudioTextAttachment::isSaved() const
{
    // An unfinished note is not saved.
    return !m_audioCapturer && fileWrapper();
}

const void *CVAudioTextAttachment::applicationUniqueDataStoreIdentifier() const
{
    // Notes of one document share its outline's address as their identifier; without a document it
    // is null.
    CVDocumentInterface *doc = CVTextAttachment::document();
    return doc ? static_cast<const void *>(doc->outline()) : nullptr;
}

void CVAudioTextAttachment::audioCapturerStatusChanged(CVAudioCapturer *, const QString &text)
{
    if (statusHandler())
        statusHandler()(CVTextAttachment::document(), text);
}

void CVAudioTextAttachment::audioCapturerHasCompleted(CVAudioCapturer *, const QString &moviePath)
{
    // Replacing the note in the text can release the last outside reference, so this one keeps the
    // object alive to the end of the method.
    const platform::Ref<CVAudioTextAttachment> keep(this);
    // Cleared before the cells are discarded, since attachmentCellClass(), name() and isSaved()
    // all depend on it.
    m_audioCapturer = nullptr;
    // Every layout manager makes its cell again, no longer the recording cell.
    discardCellsAndInvalidateLayout(true);
    QFile file(moviePath);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log(QStringLiteral("Cannot read the recorded audio file '%1'").arg(moviePath));
        // Without a file wrapper the note still counts as unsaved, and its character stays in the
        // text.
        attachmentChanged();
        return;
    }
    platform::Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createRegularFileWithContents(file.readAll());
    file.close();
    wrapper->setPreferredFilename(QFileInfo(moviePath).fileName());
    // The movie lives in the wrapper now; the recording folder keeps nothing.
    QFile::remove(moviePath);
    setFileWrapper(wrapper);

    CVDocumentInterface *doc = CVTextAttachment::document();
    platform::TextStorage *text = m_insertedText.get();
    // Looked up only now because edits during the recording may have moved or removed the
    // character. At -1 no replacement is made and the note alone keeps the movie.
    const qsizetype index = indexOfAttachment(text, this);
    if (index >= 0) {
        m_replacement = CVTextAttachment::createWithFileWrapperDocument(wrapper, doc);
        if (m_replacement) {
            // The stored name goes over to the replacement, so the stamp given at creation
            // survives the swap.
            const QString noteName = storedName();
            withoutUndo(undoManager(), [&] {
                m_replacement->setName(noteName);
                replaceWithAttachmentTextStorageCharacterIndex(m_replacement.get(), text, index);
            });
        }
    }
    attachmentChanged();
}
