#pragma once

#include "Attachments/CVAttachmentCellViewServices.h"

// The answers of the system's outline and text views to attachment cells.
// Installed with the first system layout manager.
class CVAttachmentCellEditingServices : public CVAttachmentCellViewServices {
public:
    static void install();

    int trackMouseDownUntilMouseMovesOffset(QWidget *view, const platform::Event &event, QSizeF halfSize,
                                            QPointF *offset) override;
    QWidget *containingOutlineView(QWidget *view) override;
    bool canChangeOutlineContent(QWidget *outlineView) override;
    void selectNoRow(QWidget *outlineView) override;
    QRectF widgetRectForViewRect(QWidget *view, QRectF rect) override;
    unsigned dragAttachmentCell(QWidget *view, CVAttachmentCell *cell, const QImage &image, QRectF frame,
                                QPointF grabPoint) override;
};
