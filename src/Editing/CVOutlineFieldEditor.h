#pragma once

#include "Editing/CVTextView.h"

// The text view that edits an outline cell in place. Its delegate is the
// outline view that hosts it: keys at the text's edges, Escape, Home and End,
// page moves and row pastes go there; vertical moves leave the cell only from
// its first or last line; scrolling moves the outline, not the editor.
class CVOutlineFieldEditor : public CVTextView {
    Q_OBJECT

public:
    // Audio notes: the recorder of the application, when one is installed.
    class AudioNotes {
    public:
        virtual ~AudioNotes();
        // The document the running recording is made for, or null.
        virtual const void *recordingDocument() const = 0;
        virtual void stopRecording() = 0;
        // A new audio-note attachment that starts recording for document, or null.
        virtual platform::Ref<platform::TextAttachment> createRecordingAttachment(const void *document) = 0;
        // The new note went into text (where its recording finishes).
        virtual void recordingAttachmentInsertedIntoText(platform::TextAttachment *, platform::TextStorage *) {}
    };
    // Not owned; null (the default) means there is no recorder.
    static void setAudioNotes(AudioNotes *audioNotes);
    static AudioNotes *audioNotes();

    explicit CVOutlineFieldEditor(QWidget *parent = nullptr);
    explicit CVOutlineFieldEditor(platform::TextContainer *container, QWidget *parent = nullptr);
    ~CVOutlineFieldEditor() override;

    bool performCommand(const QString &selector) override;

    void insertTab() override;
    void insertBacktab() override;
    void moveLeft() override;
    void moveRight() override;
    void moveToBeginningOfDocument() override;
    void moveToEndOfDocument() override;
    void scrollPageUp() override;
    void scrollPageDown() override;

    void insertShortDate() override;
    void insertLongDate() override;
    void insertTime() override;
    void insertShortDateAndTime() override;
    void insertLongDateAndTime() override;

    // Stops this document's recording, or starts a new audio note at the caret ("Audio Recording").
    void toggleRecording();
    // Recording is the outline's to allow.
    bool validateMenuItem(platform::MenuItem &item) override;

    // Centres a range that is out of sight in the outline's visible rectangle.
    void scrollRangeToVisible(platform::Range range) override;

    QStringList readablePasteboardTypes() const override;
    QStringList acceptableDragTypes() const override;
    bool readSelectionFromPasteboardType(const platform::Pasteboard &pasteboard, const QString &type) override;
    bool pasteURLItemsFromPasteboard(const platform::Pasteboard &pasteboard) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Sends an action to the host; false when it does not take it.
    bool sendToDelegate(const QString &action, QObject *sender);
    // The host may take a date command first (a date column formats it itself).
    bool delegateTakesCommand(const QString &selector);
    // Ends the edit and pastes the pasteboard's rows through the host.
    void pasteRows(const platform::Pasteboard &pasteboard, bool discardStyles);
};
