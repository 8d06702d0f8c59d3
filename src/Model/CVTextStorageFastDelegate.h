#pragma once

class CVTextStorage;

// The one object a cell text reports to directly after every edit, without
// going through the notification centre (typing must stay cheap).
class CVTextStorageFastDelegate {
public:
    virtual void fastDelegateTextStorageDidProcessEditing(CVTextStorage *textStorage) = 0;
    virtual void fastDelegateTextStorageWillUndoOrRedo(CVTextStorage *textStorage) = 0;

protected:
    ~CVTextStorageFastDelegate() = default;
};
