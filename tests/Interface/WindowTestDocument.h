/*
 * Supplies a document that owns an outline, for tests that bind a window to it. The constructor
 * fills the outline from a file wrapper if one is given and tells it in either case that loading
 * has finished, with undo registration off throughout. The delegate starts out null and is left
 * for the test to set.
 */
#pragma once

#include "Model/CVDocumentInterface.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"
#include "XML/CVXMLImporter.h"

#include <QDir>

// A document a window can bind: the kit's document plus what the model asks;
// empty, or read from a native file wrapper.
class WindowTestDocument : public platform::Document, public CVDocumentInterface {
public:
    explicit WindowTestDocument(platform::FileWrapper *wrapper = nullptr)
    {
        undoManager()->setGroupsByEvent(false);
        platform::UndoManager::DisabledRegistration off(undoManager());
        m_outline = platform::make<CVOutline>(this);
        if (wrapper) {
            CVXMLImporter importer(m_outline.get(), nullptr, false, false);
            loaded = importer.loadXMLDocumentFromFileWrapper(wrapper);
            m_outline->cancelQueuedNotifications();
        }
        m_outline->finishedLoadingIntoDocument();
    }
    // Clears the undo actions while the outline is still there, as members are destroyed after
    // this body.
    ~WindowTestDocument() override { undoManager()->removeAllActions(); }
    platform::UndoManager *undoManager() const override { return platform::Document::undoManager(); }
    CVDocumentDelegate *delegate() const override { return m_delegate; }
    CVOutline *outline() const override { return m_outline.get(); }
    QString fileName() const override { return platform::Document::fileName(); }

    bool loaded = false;
    CVDocumentDelegate *m_delegate = nullptr;
    platform::Ref<CVOutline> m_outline;
};
