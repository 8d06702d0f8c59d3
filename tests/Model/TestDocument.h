#pragma once

#include "Model/CVDocumentInterface.h"
#include "Model/CVDocumentDelegate.h"
#include "Platform/Foundation/UndoManager.h"

#include <vector>

// A document double: an undo manager that groups explicitly (tests open and
// close groups themselves) and a delegate that records its notices.
class TestDocumentDelegate : public CVDocumentDelegate {
public:
    struct Notice {
        CVItem *item;
        CVColumn *column;
        int changeType;
    };
    void documentItemWillUndoOrRedoInColumnChangeType(CVDocumentInterface *, CVItem *item, CVColumn *column, int changeType) override
    {
        notices.push_back({item, column, changeType});
    }
    bool documentShouldSort(CVDocumentInterface *) override { return shouldSort; }
    std::vector<Notice> notices;
    bool shouldSort = true;
};

class TestDocument : public CVDocumentInterface {
public:
    TestDocument() : m_undoManager(platform::make<platform::UndoManager>()) { m_undoManager->setGroupsByEvent(false); }
    ~TestDocument() override { m_undoManager->removeAllActions(); }

    platform::UndoManager *undoManager() const override { return m_undoManager.get(); }
    CVDocumentDelegate *delegate() const override { return const_cast<TestDocumentDelegate *>(&m_delegate); }
    TestDocumentDelegate &testDelegate() { return m_delegate; }
    void performAutosave() override { ++autosaves; }
    int autosaves = 0;

    // Forgets what building the outline registered.
    void clearUndo()
    {
        platform::UndoManager::endTopLevelGroupings();
        m_undoManager->removeAllActions();
    }

    // Runs one edit as one undo step.
    template <class F>
    void step(F &&edit)
    {
        m_undoManager->beginUndoGrouping();
        edit();
        m_undoManager->endUndoGrouping();
    }

private:
    platform::Ref<platform::UndoManager> m_undoManager;
    TestDocumentDelegate m_delegate;
};
