#include "Platform/AppKit/Alert.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace platform {

namespace {
Alert::Driver &driver()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static Alert::Driver &d = *new Alert::Driver;
    return d;
}

const char *const ReturnProperty = "corvelAlertReturn";
} // namespace

Alert::Alert(const QString &title, const QString &message, const QString &defaultButton,
             const QString &alternateButton, const QString &otherButton)
    : m_title(title), m_message(message), m_default(defaultButton), m_alternate(alternateButton), m_other(otherButton)
{
    // An alert always has a button to leave it by.
    if (m_default.isEmpty())
        m_default = QCoreApplication::translate("Alert", "OK");
}

QString Alert::windowTitle() const
{
    if (!m_windowTitle.isEmpty())
        return m_windowTitle;
    return QCoreApplication::applicationName();
}

QMessageBox *Alert::createMessageBox(QWidget *parent) const
{
    auto *box = new QMessageBox(parent);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(windowTitle());
    if (m_title.isEmpty()) {
        box->setText(m_message);
    } else {
        box->setText(m_title);
        box->setInformativeText(m_message);
    }
    switch (m_style) {
    case InformationalStyle:
        box->setIcon(QMessageBox::Information);
        break;
    case CriticalStyle:
        box->setIcon(QMessageBox::Critical);
        break;
    default:
        box->setIcon(QMessageBox::Warning);
        break;
    }
    // Action roles keep the order buttons are added in, whatever the desktop's layout.
    const QString cancel = QCoreApplication::translate("Alert", "Cancel");
    QPushButton *escape = nullptr;
    int buttons = 0;
    auto add = [&](const QString &title, int code) {
        if (title.isEmpty())
            return static_cast<QPushButton *>(nullptr);
        QPushButton *button = box->addButton(title, QMessageBox::ActionRole);
        button->setProperty(ReturnProperty, code);
        // Return answers the default button only: a button that merely has
        // the focus (after Tab, or when the window is activated before it
        // has chosen one) must not take Return for "Delete" or "Don't Save".
        button->setAutoDefault(false);
        if (title == cancel)
            escape = button;
        ++buttons;
        return button;
    };
    add(m_other, OtherReturn);
    add(m_alternate, AlternateReturn);
    QPushButton *defaultButton = add(m_default, DefaultReturn);
    box->setDefaultButton(defaultButton);
    if (!escape && buttons == 1)
        escape = defaultButton;
    if (escape)
        box->setEscapeButton(escape);
    return box;
}

int Alert::returnCodeOfButton(QMessageBox *box)
{
    QAbstractButton *clicked = box ? box->clickedButton() : nullptr;
    if (!clicked)
        return DefaultReturn;
    return clicked->property(ReturnProperty).toInt();
}

int Alert::runModal(QWidget *parent) const
{
    if (driver()) {
        if (const auto answer = driver()(*this))
            return *answer;
    }
    QMessageBox *box = createMessageBox(parent);
    box->setWindowModality(Qt::ApplicationModal);
    // A window shown just before (a reopened document) must not keep the
    // keys the alert is waiting for.
    QTimer::singleShot(0, box, [box] {
        box->raise();
        box->activateWindow();
        if (QPushButton *button = box->defaultButton())
            button->setFocus(Qt::ActiveWindowFocusReason);
    });
    box->exec();
    const int code = returnCodeOfButton(box);
    delete box;
    return code;
}

QMessageBox *Alert::beginSheetModalForWindow(QWidget *window, std::function<void(int)> completion) const
{
    if (driver()) {
        if (const auto answer = driver()(*this)) {
            // As from the user: after the caller has gone on.
            QTimer::singleShot(0, QCoreApplication::instance(), [completion, code = *answer] {
                if (completion)
                    completion(code);
            });
            return nullptr;
        }
    }
    QMessageBox *box = createMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, box, [box, completion] {
        if (completion)
            completion(returnCodeOfButton(box));
    });
    box->open();
    return box;
}

Alert::Driver Alert::setDriver(Driver d)
{
    std::swap(driver(), d);
    return d;
}

void beginSheet(QDialog *dialog, QWidget *window, std::function<void(int)> completion)
{
    if (window && dialog->parentWidget() != window)
        dialog->setParent(window, dialog->windowFlags() | Qt::Dialog);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(dialog, &QDialog::finished, dialog, [connection, completion](int result) {
        QObject::disconnect(*connection);
        if (completion)
            completion(result);
    });
    dialog->open();
}

} // namespace platform
