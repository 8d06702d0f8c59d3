#pragma once

#include "Capture/CVAudioCapturerOwner.h"
#include "Model/Attachments/CVTextAttachment.h"

#include <functional>
#include <memory>

class CVAudioCapturer;

// An audio note: an attachment that records itself. Made by the field
// editor's recording command, it starts the one recording and owns it; while
// it records it shows the recording cell (stop button, level meter, gain)
// and is neither copied nor saved. When the recording completes it holds
// the recorded movie, and in its text it is replaced, without an undo step,
// by the attachment the attachment cluster makes of that movie (a movie
// attachment, or a file attachment where no movie kind is registered), so
// that saved and reopened it is an ordinary embedded movie.
class CVAudioTextAttachment : public CVTextAttachment, public CVAudioCapturerOwner {
public:
    // Null when no recording could start (the capturer has shown why).
    static platform::Ref<CVAudioTextAttachment> createWithDocument(CVDocumentInterface *document);

    // Where status texts go ("Finishing recording...", flattening); the
    // window layer shows them in the document window's long-operation indicator.
    using StatusHandler = std::function<void(CVDocumentInterface *, const QString &)>;
    static void setStatusHandler(StatusHandler handler);

    CVAudioCapturer *audioCapturer() const { return m_audioCapturer.get(); }
    bool allowsNilMovie() const { return true; }
    // The text the note was inserted into; completion replaces it there.
    void setInsertedText(platform::TextStorage *text);
    platform::TextStorage *insertedText() const;
    // Whether the note's character is still in that text.
    bool isInInsertedText() const;
    // The attachment that took the note's place, once completed.
    CVTextAttachment *replacement() const { return m_replacement.get(); }

    // The recording cell while this note records, the inherited cells afterwards.
    QString attachmentCellClass() const override;
    QString name() const override;
    platform::Ref<CVTextAttachment> copyWithDocument(CVDocumentInterface *document) const override;
    platform::PropertyListDictionary createPropertyListRepresentation() const override;
    void appendXMLContext(VFXMLDocument *document, const CVAttachmentXMLWriteContext *context) const override;
    bool isSaved() const override;

    void audioCapturerHasCompleted(CVAudioCapturer *capturer, const QString &moviePath) override;
    void audioCapturerStatusChanged(CVAudioCapturer *capturer, const QString &text) override;
    const void *applicationUniqueDataStoreIdentifier() const override;
    const void *document() const override { return CVTextAttachment::document(); }

private:
    explicit CVAudioTextAttachment(CVDocumentInterface *document);
    ~CVAudioTextAttachment() override;

    platform::Ref<CVAudioCapturer> m_audioCapturer;
    platform::WeakRef<platform::TextStorage> m_insertedText;
    platform::Ref<CVTextAttachment> m_replacement;
};
