/*
 * Shows an exception in a dialog that opens without blocking and deletes itself when closed.
 * showException() creates the panel or puts the new name and reason into the one already there,
 * and the accessors read their text back from the labels.
 */
#include "Platform/AppKit/ExceptionPanel.h"

#include "Platform/Foundation/Exception.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

namespace {
// Turns null by itself when the panel is deleted, and the next exception then gets a new one.
QPointer<ExceptionPanel> s_current;
} // namespace

ExceptionPanel::ExceptionPanel(const Exception &exception, QWidget *window)
    : QDialog(window), m_name(new QLabel(exception.name(), this)), m_reason(new QLabel(exception.reason(), this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Exception"));
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Plain text, so angle brackets in a name or reason are shown as written instead of read as
    // markup.
    m_name->setTextFormat(Qt::PlainText);
    m_reason->setTextFormat(Qt::PlainText);
    m_reason->setWordWrap(true);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Continue"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_name);
    layout->addWidget(m_reason);
    layout->addWidget(buttons);
}

ExceptionPanel *ExceptionPanel::showException(const Exception &exception, QWidget *window)
{
    // One at a time: a second exception while the panel is up replaces its text.
    if (s_current) {
        // The panel stays over the window it was first opened on; the window argument has no
        // effect here.
        s_current->m_name->setText(exception.name());
        s_current->m_reason->setText(exception.reason());
        return s_current;
    }
    auto *panel = new ExceptionPanel(exception, window);
    s_current = panel;
    panel->open();
    return panel;
}

ExceptionPanel *ExceptionPanel::currentRunExceptionPanel()
{
    // A panel that was closed may not be deleted yet, so visibility is checked as well.
    return s_current && s_current->isVisible() ? s_current.data() : nullptr;
}

QString ExceptionPanel::exceptionName() const
{
    return m_name->text();
}

QString ExceptionPanel::exceptionReason() const
{
    return m_reason->text();
}

} // namespace platform
