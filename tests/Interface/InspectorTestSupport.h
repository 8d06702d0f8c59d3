#pragma once

#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/UndoManager.h"

// A document with an outline for the panes: the kit's document plus what the
// model asks. Edits run inside step() so each is one named undo step.
class InspectorTestDocument : public platform::Document, public CVDocumentInterface {
public:
    InspectorTestDocument()
    {
        undoManager()->setGroupsByEvent(false);
        {
            platform::UndoManager::DisabledRegistration off(undoManager());
            m_outline = platform::make<CVOutline>(this);
        }
        m_outline->finishedLoadingIntoDocument();
    }
    ~InspectorTestDocument() override { undoManager()->removeAllActions(); }
    platform::UndoManager *undoManager() const override { return platform::Document::undoManager(); }
    CVDocumentDelegate *delegate() const override { return nullptr; }
    CVOutline *outline() const override { return m_outline.get(); }
    QString fileName() const override { return platform::Document::fileName(); }

    // Top-level rows, made without undo.
    CVItem *addRow()
    {
        platform::UndoManager::DisabledRegistration off(undoManager());
        platform::Ref<CVItem> item = m_outline->newItem();
        m_outline->rootItem()->addChildItem(item.get());
        return item.get();
    }

    template <class F>
    void step(F &&edit)
    {
        undoManager()->beginUndoGrouping();
        edit();
        undoManager()->endUndoGrouping();
    }

    platform::Ref<CVOutline> m_outline;
};
