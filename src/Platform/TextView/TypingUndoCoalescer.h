#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/TextView/TextViewSharedData.h"

#include <QtGlobal>

#include <memory>

namespace platform {

class AttributedString;
class TextStorage;
class UndoManager;

// Makes a burst of typing one undo step. The first edit registers one action
// ("put the original text back over the typed range"); later edits that touch
// that range extend the action in place as long as nothing else reached the
// undo manager meanwhile (its change count is unchanged), so a burst stays one
// step although every keystroke is an event of its own.
class TypingUndoCoalescer final : public TextViewSharedData {
public:
    TypingUndoCoalescer();
    ~TypingUndoCoalescer() override;

    // Replaces range of storage by string, recorded on undoManager (may be
    // null: the edit is then made unrecorded) as part of the typing step.
    void replace(TextStorage *storage, UndoManager *undoManager, Range range, const AttributedString &string);

    void stopCoalescing() override;
    bool isCoalescing() const override;
    // The typed range of the open step in the storage as it now stands.
    Range coalescedRange() const;

private:
    struct Step;
    std::shared_ptr<Step> m_step;
    WeakRef<TextStorage> m_storage;
    WeakRef<UndoManager> m_undoManager;
    quint64 m_changeCount = 0;
};

} // namespace platform
