#pragma once

namespace platform {
class LayoutManager;
}

// The layout manager through which attachment cells shared by several layout
// managers find their real cell outside a layout pass; a text view sets it
// while it writes its selection to a pasteboard.
class CVTextViewAttachmentLookup {
public:
    static platform::LayoutManager *defaultLookupLayoutManager();
    static void setDefaultLookupLayoutManager(platform::LayoutManager *layoutManager);

    // Sets it for one scope and puts back what was there, also when the scope unwinds by an exception.
    class Scope {
    public:
        explicit Scope(platform::LayoutManager *layoutManager);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        platform::LayoutManager *m_previous;
    };
};
