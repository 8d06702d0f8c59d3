#include "Platform/AppKit/Alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {
Alert::Driver &driver()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static Alert::Driver &d = *new Alert::Driver;
    return d;
}

const char *const ReturnProperty = "corvelAlertReturn";

// A box that stays on screen once answered, until it is released.
class HoldingMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool answered = false;
    // A window is on its way to take the focus from it.
    bool replaced = false;
    // A window ordered front after the answer keeps the focus.
    bool yieldsFocus = false;
};

// Calls back once, when the window it watches is first exposed (or when fired).
class ExposeWatcher : public QObject {
public:
    ExposeWatcher(QObject *parent, std::function<void()> then) : QObject(parent), m_then(std::move(then)) {}
    void fire()
    {
        if (auto then = std::exchange(m_then, nullptr))
            then();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // At once, not on a later pass: keys already queued behind this event
        // for the window would otherwise still meet the box's modality.
        if ((event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
            || event->type() == QEvent::FocusIn)
            fire();
        return false;
    }

private:
    std::function<void()> m_then;
};

QPointer<HoldingMessageBox> &answeredAlert()
{
    static QPointer<HoldingMessageBox> &held = *new QPointer<HoldingMessageBox>;
    return held;
}

// The widest a line of an alert's text grows before the next word starts a new line.
constexpr int AlertLineWidth = 400;
// The icon beside an alert's text, with its margins.
constexpr int AlertIconColumn = 90;

// Line breaks at spaces only: Qt's own wrapping also breaks after a hyphen or
// a slash, which cuts a file name ("v01-all-|types.cv3") or an address in two.
QString wrappedAtSpaces(const QString &text, const QFontMetrics &metrics, int width, int *widest)
{
    QStringList lines;
    for (const QString &paragraph : text.split(u'\n')) {
        QString line;
        for (const QString &word : paragraph.split(u' ')) {
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    for (const QString &line : std::as_const(lines))
        *widest = std::max(*widest, metrics.horizontalAdvance(line));
    return lines.join(u'\n');
}

// Each button answers Alt and a letter of its own: the first free initial of
// its words, else its first free letter ("Save", "Don't Save", "Cancel").
QStringList withMnemonics(const QStringList &titles)
{
    QString taken;
    QStringList marked;
    for (const QString &title : titles) {
        if (title.isEmpty() || title.contains(u'&')) {
            marked << title;
            continue;
        }
        QList<qsizetype> order;
        for (qsizetype i = 0; i < title.size(); ++i)
            if (i == 0 || title.at(i - 1) == u' ')
                order << i;
        for (qsizetype i = 0; i < title.size(); ++i)
            if (!order.contains(i))
                order << i;
        QString result = title;
        for (qsizetype i : std::as_const(order)) {
            const QChar letter = title.at(i).toLower();
            if (letter.isLetterOrNumber() && !taken.contains(letter)) {
                taken += letter;
                result.insert(i, u'&');
                break;
            }
        }
        marked << result;
    }
    return marked;
}
} // namespace

int titleBarWidth(const QString &title)
{
    // Window managers draw titles bold and often larger than the
    // application's text, beside an icon and three buttons.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    return QFontMetrics(font).horizontalAdvance(title) + 140;
}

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
    auto *box = m_keepsKeysForNextWindow ? new HoldingMessageBox(parent) : new QMessageBox(parent);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(windowTitle());
    const QRect screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const int lineWidth = std::min(AlertLineWidth, screen.width() / 2);
    int widest = titleBarWidth(box->windowTitle()) - AlertIconColumn;
    const QFontMetrics metrics = box->fontMetrics();
    if (m_title.isEmpty()) {
        box->setText(wrappedAtSpaces(m_message, metrics, lineWidth, &widest));
    } else {
        box->setText(wrappedAtSpaces(m_title, metrics, lineWidth, &widest));
        box->setInformativeText(wrappedAtSpaces(m_message, metrics, lineWidth, &widest));
    }
    // QMessageBox wraps again at its own width; its labels at least as wide
    // as the longest line (and the window's title) keep the lines as they are.
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->objectName() != QLatin1String("qt_msgbox_label")
            && label->objectName() != QLatin1String("qt_msgbox_informativelabel"))
            continue;
        // Measured in the label's own font and in fractions, as it lays out.
        const QFontMetricsF exact(label->font());
        for (const QString &line : label->text().split(u'\n'))
            widest = std::max(widest, int(std::ceil(exact.horizontalAdvance(line))) + 1);
    }
    widest = std::min(widest, screen.width() - AlertIconColumn - 40);
    for (QLabel *label : box->findChildren<QLabel *>())
        if (label->objectName() == QLatin1String("qt_msgbox_label")
            || label->objectName() == QLatin1String("qt_msgbox_informativelabel"))
            label->setMinimumWidth(widest);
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
    // The default button picks its letter first.
    const QStringList shown = withMnemonics({m_default, m_alternate, m_other});
    auto add = [&](const QString &title, int code) {
        if (title.isEmpty())
            return static_cast<QPushButton *>(nullptr);
        const QString &text = shown.at(code == DefaultReturn ? 0 : code == AlternateReturn ? 1 : 2);
        QPushButton *button = box->addButton(text, QMessageBox::ActionRole);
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
    releaseAnsweredAlert();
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
    auto *holding = dynamic_cast<HoldingMessageBox *>(box);
    if (!holding) {
        box->exec();
        const int code = returnCodeOfButton(box);
        delete box;
        return code;
    }
    // exec() would take the box off the screen with the answer, and the X
    // focus with it: keys typed before the next window is up would reach
    // no window at all. The buttons answer here instead of closing the box.
    QPointer<QMessageBox> guard(box);
    QEventLoop loop;
    int code = DefaultReturn;
    if (auto *buttons = box->findChild<QDialogButtonBox *>()) {
        QObject::disconnect(buttons, nullptr, box, nullptr);
        QObject::connect(buttons, &QDialogButtonBox::clicked, &loop, [&](QAbstractButton *button) {
            code = button->property(ReturnProperty).toInt();
            holding->answered = true;
            loop.quit();
        });
    }
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    loop.exec(QEventLoop::DialogExec);
    if (!guard)
        return code;
    if (!holding->answered || !holding->isVisible()) {
        code = holding->answered ? code : returnCodeOfButton(box);
        delete box;
        return code;
    }
    answeredAlert() = holding;
    // Whatever the answer leads to, once the event loop goes on with no new window, nothing waits for one.
    QTimer::singleShot(0, holding, [holding] {
        if (!holding->replaced)
            releaseAnsweredAlert();
    });
    return code;
}

void Alert::releaseAnsweredAlertOnceShown(QWidget *window)
{
    HoldingMessageBox *box = answeredAlert();
    QWindow *shown = window ? window->windowHandle() : nullptr;
    if (!box || !shown || box->replaced)
        return;
    // The window manager frames and maps the new window a moment after it is
    // shown; the box taken away before that would leave the keys nowhere, so
    // it goes once the window is on screen (the focus then passes straight to it).
    box->replaced = true;
    auto *watcher = new ExposeWatcher(box, [box, target = QPointer<QWidget>(window)] {
        if (answeredAlert() != box)
            return;
        const bool yields = box->yieldsFocus;
        releaseAnsweredAlert();
        if (target && !yields) {
            target->raise();
            target->activateWindow();
        }
    });
    shown->installEventFilter(watcher);
    if (shown->isExposed())
        QTimer::singleShot(0, watcher, [watcher] { watcher->fire(); });
    QTimer::singleShot(1000, watcher, [watcher] { watcher->fire(); });
}

void Alert::releaseAnsweredAlert()
{
    HoldingMessageBox *box = std::exchange(answeredAlert(), nullptr);
    if (!box)
        return;
    box->hide();
    // Not at once: the keys it took meanwhile wait in the queue, and go with
    // the window they were sent to.
    QTimer::singleShot(1000, box, [box] { box->deleteLater(); });
}

void Alert::answeredAlertYieldsFocus()
{
    if (HoldingMessageBox *box = answeredAlert())
        box->yieldsFocus = true;
}

bool Alert::isAnsweredAlert(const QWidget *window)
{
    const auto *box = dynamic_cast<const HoldingMessageBox *>(window);
    return box && box->answered;
}

QMessageBox *Alert::beginSheetModalForWindow(QWidget *window, std::function<void(int)> completion) const
{
    releaseAnsweredAlert();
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
