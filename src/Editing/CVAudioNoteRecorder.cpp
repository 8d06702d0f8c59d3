/*
 * Connects the field editor's recording command to the audio capture classes. install() registers
 * the shared recorder and the alert presenter. No recording state is kept here: each query asks
 * CVAudioCapturer for the capturer that is recording now and reaches the document or data store
 * through its owner.
 */
#include "Editing/CVAudioNoteRecorder.h"

#include "Attachments/CVAudioTextAttachment.h"
#include "Capture/CVAudioCaptureAlert.h"
#include "Capture/CVAudioCapturer.h"
#include "Capture/CVAudioCapturerOwner.h"
#include "Model/CVDocumentInterface.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>

CVAudioNoteRecorder &CVAudioNoteRecorder::shared()
{
    // Allocated once and not deleted, so the pointer handed to the field editor stays valid until
    // the process ends.
    static CVAudioNoteRecorder *recorder = new CVAudioNoteRecorder;
    return *recorder;
}

void CVAudioNoteRecorder::install()
{
    CVOutlineFieldEditor::setAudioNotes(&shared());
    CVAudioCaptureAlert::setPresenter([](const CVAudioCaptureAlert &a) {
        const platform::Alert alert(a.title, a.message, a.defaultButton, a.alternateButton);
        return alert.runModal(QApplication::activeWindow());
    });
}

const void *CVAudioNoteRecorder::recordingDocument() const
{
    CVAudioCapturer *capturer = CVAudioCapturer::recordingCapturer();
    // Null means either that nothing is recording or that the capturer has no owner.
    return capturer && capturer->owner() ? capturer->owner()->document() : nullptr;
}

const void *CVAudioNoteRecorder::recordingDataStoreIdentifier()
{
    CVAudioCapturer *capturer = CVAudioCapturer::recordingCapturer();
    return capturer && capturer->owner() ? capturer->owner()->applicationUniqueDataStoreIdentifier() : nullptr;
}

void CVAudioNoteRecorder::stopRecording()
{
    if (CVAudioCapturer *capturer = CVAudioCapturer::recordingCapturer())
        capturer->stopRecording();
}

platform::Ref<platform::TextAttachment> CVAudioNoteRecorder::createRecordingAttachment(const void *document)
{
    // The cast from void checks nothing: the pointer must have started as a CVDocumentInterface
    // pointer, not as one to another base of the same object.
    auto *doc = static_cast<CVDocumentInterface *>(const_cast<void *>(document));
    return CVAudioTextAttachment::createWithDocument(doc);
}

void CVAudioNoteRecorder::recordingAttachmentInsertedIntoText(platform::TextAttachment *attachment,
                                                              platform::TextStorage *text)
{
    // Null and other kinds of attachment are ignored.
    if (auto *note = dynamic_cast<CVAudioTextAttachment *>(attachment))
        note->setInsertedText(text);
}
