// An attachment's name or URL edited in place: before anything else happens
// to the view, the attachment editor must store its value or say why not.
#include "Interface/Outline/CVOutlineView.h"

#include "Attachments/CVAttachmentFieldEditor.h"
#include "Platform/AppKit/Alert.h"

#include <QApplication>

CVAttachmentFieldEditor *CVOutlineView::focusedAttachmentFieldEditor() const
{
    QWidget *top = window();
    QWidget *focus = top ? top->focusWidget() : nullptr;
    if (!focus)
        focus = QApplication::focusWidget();
    auto *editor = dynamic_cast<CVAttachmentFieldEditor *>(focus);
    return editor && editor->isEditing() && (!top || editor->window() == top) ? editor : nullptr;
}

bool CVOutlineView::stopEditingAnyAttachments()
{
    CVAttachmentFieldEditor *editor = focusedAttachmentFieldEditor();
    if (!editor)
        return true;
    if (editor->validate().isValid()) {
        editor->doCommandBySelector(QStringLiteral("stopEditing:"));
        return true;
    }
    const platform::Alert alert(
        tr("This attachment's contents could not be changed, because the text entered is not a valid URL."),
        tr("A URL attachment's content cannot include whitespace or special characters."), tr("OK"));
    alert.beginSheetModalForWindow(window(), [](int) {});
    return false;
}
