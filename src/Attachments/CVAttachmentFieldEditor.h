#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Platform/TextView/TextView.h"

#include <QVariant>

class CVTextAttachment;

// The field editor that edits an attachment's name or URL in place. Others
// only ask whether the focus is one, whether what it holds is acceptable
// (validate) and tell it to stop ("stopEditing:"), which stores the value in
// the attachment. Losing the focus stops it too when the value is acceptable.
class CVAttachmentFieldEditor : public platform::TextView {
    Q_OBJECT

public:
    enum class Field { Name, URL };

    // Judges the text: the value to store, or an invalid QVariant to refuse it.
    class Delegate {
    public:
        virtual ~Delegate();
        virtual QVariant validateFieldEditor(CVAttachmentFieldEditor *editor) = 0;
    };

    CVAttachmentFieldEditor(CVTextAttachment *attachment, Field field, QWidget *parent = nullptr);
    ~CVAttachmentFieldEditor() override;

    CVTextAttachment *attachment() const { return m_attachment.get(); }
    Field field() const { return m_field; }
    Delegate *delegate() const { return m_delegate; }
    void setDelegate(Delegate *delegate) { m_delegate = delegate; }

    // The delegate's answer; the text itself without a delegate.
    QVariant validate();
    // Stores the value and ends the edit; false (nothing stored) when refused.
    bool stopEditing();
    bool isEditing() const { return m_editing; }

    bool performCommand(const QString &selector) override;

    // A URL as typed into an attachment: whole, with a scheme, and without
    // white space or characters a URL cannot hold. Invalid otherwise.
    static QUrl urlFromString(const QString &text);

signals:
    void editingStopped(CVAttachmentFieldEditor *editor);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    platform::Ref<CVTextAttachment> m_attachment;
    Field m_field;
    Delegate *m_delegate = nullptr;
    bool m_editing = true;
};
