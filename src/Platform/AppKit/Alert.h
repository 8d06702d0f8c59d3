#pragma once

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QMessageBox;
class QWidget;

namespace platform {

// An alert with a title, a message and up to three buttons, shown by
// QMessageBox. The buttons stand left to right as other, alternate, default
// (the default one rightmost, as the old desktop placed them) and answer
// DefaultReturn (1), AlternateReturn (0) and OtherReturn (-1). Escape picks
// the button titled "Cancel", else a lone button.
//
// runModal() is an alert panel (its own loop); beginSheetModalForWindow() is a
// sheet: window-modal, opened with open(), answering through the completion
// on a later pass. Tests install a driver that answers in the user's place.
class Alert {
public:
    enum Return { DefaultReturn = 1, AlternateReturn = 0, OtherReturn = -1 };
    enum Style { WarningStyle = 0, InformationalStyle = 1, CriticalStyle = 2 };

    Alert(const QString &title, const QString &message, const QString &defaultButton = {},
          const QString &alternateButton = {}, const QString &otherButton = {});

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString defaultButton() const { return m_default; }
    QString alternateButton() const { return m_alternate; }
    QString otherButton() const { return m_other; }
    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    // The window's own title: short, never the whole question (the title is
    // the first line of the text). Unless one is given, the title itself when
    // it is a short statement, else the application's name.
    QString windowTitle() const;
    void setWindowTitle(const QString &title) { m_windowTitle = title; }

    int runModal(QWidget *parent = nullptr) const;
    // Answered, the alert stays on screen, taking no input, until the next
    // window is shown, another alert runs or the event loop goes on: it keeps
    // the keyboard focus, so that keys typed straight after the answer reach
    // the window the answer opens (see releaseAnsweredAlert) rather than none.
    void setKeepsKeysForNextWindow(bool keeps) { m_keepsKeysForNextWindow = keeps; }
    // Takes an answered alert off the screen; the keys it received meanwhile
    // are still delivered (to the expected key window, see Application).
    static void releaseAnsweredAlert();
    // ... once the window manager has given one of our windows the focus
    // (that one, just shown, asks for it), or after a second.
    static void releaseAnsweredAlertOnceShown(QWidget *window);
    static bool isAnsweredAlert(const QWidget *window);
    // An answered window kept up (an alert, a panel) is no longer modal for
    // the window manager, which would otherwise hand it the focus the next window asks for.
    static void dropWindowManagerModality(QWidget *window);
    // A window ordered front by keys typed after the answer (Ctrl+N) keeps the
    // focus: the answer's own window is not activated when it shows, 'to' is.
    static void answeredAlertYieldsFocus(QWidget *to);
    // Keys typed on past the command that asks a question go where they were
    // aimed until the question has been seen (see KeysTypedOnPastQuestion);
    // those X read before the question is up are kept from the start.
    static void watchKeysTypedBeforeQuestions();
    // The completion gets the answer. Answers the box on screen (null when a
    // driver answered).
    QMessageBox *beginSheetModalForWindow(QWidget *window, std::function<void(int)> completion) const;

    // The box as it would be shown (parented to 'parent', not shown).
    QMessageBox *createMessageBox(QWidget *parent) const;
    // The answer of a button of a box made by createMessageBox.
    static int returnCodeOfButton(QMessageBox *box);

    // A driver answers alerts in the user's place (tests). It sees each alert
    // and answers a code, or nothing to let the alert show. Answers the
    // driver it replaces.
    using Driver = std::function<std::optional<int>(const Alert &)>;
    static Driver setDriver(Driver driver);

private:
    QString m_title;
    QString m_message;
    QString m_default;
    QString m_alternate;
    QString m_other;
    QString m_windowTitle;
    Style m_style = WarningStyle;
    bool m_keepsKeysForNextWindow = false;
};

// How wide a window must be for the window manager to show its whole title.
int titleBarWidth(const QString &title);

// Runs any dialog as a sheet of the window: window-modal, open(), and the
// completion with the dialog's result when it finishes (once).
void beginSheet(QDialog *dialog, QWidget *window, std::function<void(int)> completion);

} // namespace platform
