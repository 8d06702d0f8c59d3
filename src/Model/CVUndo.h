#pragma once

#include "Extensions/UndoManagerExtensions.h"
#include "Platform/Foundation/UndoManager.h"

#include <functional>
#include <utility>

// How the model registers inverses: on the document's undo manager, with
// the changed object as (weak) target and the old values captured strongly.
// Without an undo manager (an outline without document) nothing is kept.
namespace cvundo {

// Whether a target still belongs to a live outline; an inverse of a row,
// column or cell whose outline is gone has nothing left to restore.
template <class T>
inline bool targetHasOutline(T &target)
{
    if constexpr (requires { target.outline(); })
        return target.outline() != nullptr;
    else if constexpr (requires { target.item(); })
        return target.item() && target.item()->outline() != nullptr;
    else
        return true;
}

template <class T, class F>
inline void registerInverse(platform::UndoManager *um, T *target, F &&inverse)
{
    if (!um || !um->isUndoRegistrationEnabled())
        return;
    um->registerUndo(target, std::function<void(T &)>([inverse = std::forward<F>(inverse)](T &self) mutable {
                         if (targetHasOutline(self))
                             inverse(self);
                     }));
}

inline bool isUndoingOrRedoing(const platform::UndoManager *um)
{
    return ext::isUndoingOrRedoing(um);
}

// A long command stopped part way for an ending, its own changes put back:
// the earlier commands of a script's burst share its undo step, so they go
// back too, as Undo would take them. A backup holding only them would keep a
// state the person never had between two steps and cannot take back.
inline void takeBackHeldBurst(platform::UndoManager *um)
{
    if (um && !um->groupsByEvent() && um->groupingLevel() == 1 && !isUndoingOrRedoing(um))
        um->undo();
}

} // namespace cvundo
