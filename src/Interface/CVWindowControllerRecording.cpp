/*
 * Ties the shared audio recorder to documents: it stops a recording only when this window's
 * document owns it, and shows recording text in a window of whichever document is named.
 */
#include "Interface/CVWindowController.h"

#include "Capture/CVAudioCapturer.h"
#include "Capture/CVAudioCapturerOwner.h"
#include "Model/CVDocumentInterface.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/DocumentController.h"

void CVWindowController::_stopRecordingForDocument()
{
    CVAudioCapturer *capturer = CVAudioCapturer::recordingCapturer();
    CVDocumentInterface *document = cvDocument();
    // The recorder may be working for another document, so the owner's document is compared by
    // address before anything is stopped.
    if (capturer && document && capturer->owner()
        && capturer->owner()->document() == static_cast<const void *>(document))
        capturer->stopRecording();
}

void CVWindowController::showRecordingStatusForDocument(CVDocumentInterface *document, const QString &text)
{
    platform::DocumentController *documents = platform::DocumentController::shared();
    if (!document || !documents)
        return;
    for (const platform::Ref<platform::Document> &candidate : documents->documents()) {
        if (dynamic_cast<CVDocumentInterface *>(candidate.get()) != document)
            continue;
        // The first window controller of this class gets the text; a document with several windows
        // shows it in one of them.
        for (const auto &controller : candidate->windowControllers())
            if (auto *window = dynamic_cast<CVWindowController *>(controller.get())) {
                window->startingLongOperation(text);
                return;
            }
    }
}
