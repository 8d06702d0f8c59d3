#pragma once

namespace platform {

// What text views of one text keep between events: the open typing step of
// the undo stack. Header-only interfaces, so code below the widget layer can
// end coalescing without linking the widgets.
class TextViewSharedData {
public:
    virtual ~TextViewSharedData() = default;
    // The next edit starts a new undo step instead of extending the last one.
    virtual void stopCoalescing() = 0;
    virtual bool isCoalescing() const = 0;
};

// Implemented by text views: the object holding their shared data (null when none).
class TextViewSharedDataSource {
public:
    virtual TextViewSharedData *sharedData() const = 0;

protected:
    ~TextViewSharedDataSource() = default;
};

} // namespace platform
