#pragma once

// How a layout manager wants its attachments shown. Cells treat any value
// they do not know as plain text.
enum CVAttachmentCellStyle : int {
    CVAttachmentCellStylePlainName = 0,
    CVAttachmentCellStyleLink = 1,
    CVAttachmentCellStyleTag = 2,
    // Plain text for drawing that does not go to the screen (printing).
    CVAttachmentCellStylePlainNameOffScreen = 3,
};
