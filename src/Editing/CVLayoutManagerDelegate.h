#pragma once

#include "Platform/Text/LayoutManagerDelegate.h"

#include <QString>

class CVLayoutManager;
class QWidget;

namespace platform {
class TextAttachment;
class TextAttachmentCell;
} // namespace platform

// What the layout manager of text cells and views asks about its attachment
// cells; every object that becomes its delegate has these answers.
class CVLayoutManagerDelegate : public platform::LayoutManagerDelegate {
public:
    // The kind of cell to show an attachment in; empty for the attachment's own.
    virtual QString layoutManagerAttachmentCellClassForAttachment(CVLayoutManager *, platform::TextAttachment *)
    {
        return {};
    }
    virtual void layoutManagerAttachmentCellStoppedEditing(CVLayoutManager *, platform::TextAttachmentCell *) {}
    // 1 screen, 2 screen with tags, 3 print.
    virtual int layoutManagerAttachmentCellStyleForCell(CVLayoutManager *, platform::TextAttachmentCell *) { return 2; }
    virtual bool layoutManagerDoCommandWithAttachmentCell(CVLayoutManager *, const QString &,
                                                          platform::TextAttachmentCell *)
    {
        return false;
    }
    virtual bool layoutManagerShouldDrawAttachmentHighlightedInView(CVLayoutManager *, platform::TextAttachmentCell *,
                                                                    QWidget *)
    {
        return false;
    }
};
