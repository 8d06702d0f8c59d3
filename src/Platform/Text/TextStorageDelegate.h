#pragma once

namespace platform {

class TextStorage;

// Told by a text storage about its editing passes and about replays of its
// recorded edits. Every message has a default answer that does nothing.
class TextStorageDelegate {
public:
    virtual ~TextStorageDelegate();

    // Before the storage fixes its attributes; attribute changes made here join the pass.
    virtual void textStorageWillProcessEditing(TextStorage *storage);
    // After the attributes are fixed, before the layout managers are told.
    virtual void textStorageDidProcessEditing(TextStorage *storage);
    // Just before a recorded edit of storage is undone or redone.
    virtual void textStorageWillUndoOrRedo(TextStorage *storage);
};

} // namespace platform
