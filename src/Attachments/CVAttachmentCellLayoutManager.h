#pragma once

#include "Platform/Foundation/Range.h"

#include <QString>

class QWidget;

namespace platform {
class TextAttachment;
class TextAttachmentCell;
} // namespace platform

// What attachment cells ask of the layout manager that shows them; the
// system's layout manager (above this library) answers through its delegate.
// A plain layout manager answers nothing, and cells take the defaults.
class CVAttachmentCellLayoutManager {
public:
    virtual ~CVAttachmentCellLayoutManager();

    // The registered cell class to show attachment in; empty for the attachment's own.
    virtual QString attachmentCellClassForAttachment(platform::TextAttachment *attachment) = 0;
    // A CVAttachmentCellStyle.
    virtual int attachmentCellStyleForCell(platform::TextAttachmentCell *cell) = 0;
    virtual bool attachmentCellDoCommand(platform::TextAttachmentCell *cell, const QString &command) = 0;
    virtual void attachmentCellStoppedEditing(platform::TextAttachmentCell *cell) = 0;
    virtual bool shouldDrawAttachmentHighlightedInView(platform::TextAttachmentCell *cell, QWidget *view) = 0;
    // The cell's size changed: the text is measured again (softly) when index lies inside it.
    virtual void attachmentCellChangedCharacterIndex(platform::TextAttachmentCell *cell, qsizetype characterIndex) = 0;
};
