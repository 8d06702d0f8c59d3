#pragma once

#include "Editing/CVOutlineFieldEditor.h"

// The recorder behind the field editor's recording command: audio notes
// (CVAudioTextAttachment) and the one active recording. install() also lets
// the recording's alerts appear as the application's modal alerts.
class CVAudioNoteRecorder : public CVOutlineFieldEditor::AudioNotes {
public:
    static CVAudioNoteRecorder &shared();
    static void install();

    const void *recordingDocument() const override;
    void stopRecording() override;
    platform::Ref<platform::TextAttachment> createRecordingAttachment(const void *document) override;
    void recordingAttachmentInsertedIntoText(platform::TextAttachment *attachment,
                                             platform::TextStorage *text) override;

    // The data store the active recording belongs to (compared by identity), or null.
    static const void *recordingDataStoreIdentifier();
};
