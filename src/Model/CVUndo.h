#pragma once

#include "Extensions/UndoManagerExtensions.h"
#include "Platform/Foundation/UndoManager.h"

#include <functional>
#include <utility>

// How the model registers inverses: on the document's undo manager, with
// the changed object as (weak) target and the old values captured strongly.
// Without an undo manager (an outline without document) nothing is kept.
namespace cvundo {

template <class T, class F>
inline void registerInverse(platform::UndoManager *um, T *target, F &&inverse)
{
    if (um && um->isUndoRegistrationEnabled())
        um->registerUndo(target, std::function<void(T &)>(std::forward<F>(inverse)));
}

inline bool isUndoingOrRedoing(const platform::UndoManager *um)
{
    return ext::isUndoingOrRedoing(um);
}

} // namespace cvundo
