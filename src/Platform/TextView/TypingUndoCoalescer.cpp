#include "Platform/TextView/TypingUndoCoalescer.h"

#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextStorageDelegate.h"

#include <algorithm>

namespace platform {

// The typed range as it now stands, and the text it replaced.
struct TypingUndoCoalescer::Step {
    Range range;
    AttributedString original;
};

TypingUndoCoalescer::TypingUndoCoalescer() = default;
TypingUndoCoalescer::~TypingUndoCoalescer() = default;

void TypingUndoCoalescer::stopCoalescing()
{
    m_step.reset();
}

bool TypingUndoCoalescer::isCoalescing() const
{
    return m_step && m_storage.get() && m_undoManager.get() && m_undoManager.get()->changeCount() == m_changeCount;
}

Range TypingUndoCoalescer::coalescedRange() const
{
    return isCoalescing() ? m_step->range : Range::notFound();
}

void TypingUndoCoalescer::replace(TextStorage *storage, UndoManager *undoManager, Range range,
                                  const AttributedString &string)
{
    if (!undoManager || !undoManager->isUndoRegistrationEnabled()) {
        m_step.reset();
        // Without a manager of its own the edit is not recorded on the storage's either.
        UndoManager::DisabledRegistration off(undoManager ? undoManager : storage->undoManager());
        storage->replaceCharactersInRangeWithAttributedString(range, string);
        return;
    }
    const bool extends = isCoalescing() && m_storage.get() == storage && m_undoManager.get() == undoManager &&
                         range.location <= m_step->range.end() && range.end() >= m_step->range.location;
    if (extends) {
        // Outside the typed range the text is still the original, so the
        // union of both ranges maps back to original text we can rebuild.
        const Range typed = m_step->range;
        const qsizetype from = std::min(range.location, typed.location);
        const qsizetype to = std::max(range.end(), typed.end());
        MutableAttributedString original(storage->attributedSubstringFromRange(Range(from, typed.location - from)));
        original.appendAttributedString(m_step->original);
        original.appendAttributedString(storage->attributedSubstringFromRange(Range(typed.end(), to - typed.end())));
        m_step->original = original;
        m_step->range = Range(from, to - from - range.length + string.length());
    } else {
        auto step = std::make_shared<Step>();
        step->range = Range(range.location, string.length());
        step->original = storage->attributedSubstringFromRange(range);
        undoManager->registerUndo<TextStorage>(storage, [step](TextStorage &target) {
            if (step->range.end() > target.length()) {
                log(QStringLiteral("Typing undo no longer fits the text; skipped"));
                return;
            }
            // As the storage's own recorded edits do, announce the replay first: a
            // document's text tells its cell, whose window keeps the row in edit.
            target.willUndoOrRedoTextEdit();
            target.replaceCharactersInRangeWithAttributedString(step->range, step->original);
        });
        undoManager->setActionName(tr("Typing"));
        m_step = std::move(step);
        m_storage.reset(storage);
        m_undoManager.reset(undoManager);
    }
    {
        UndoManager::DisabledRegistration off(undoManager);
        storage->replaceCharactersInRangeWithAttributedString(range, string);
    }
    m_changeCount = undoManager->changeCount();
}

} // namespace platform
