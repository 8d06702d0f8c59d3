/*
 * Drives alerts through real Qt message boxes with simulated clicks and keys and checks the codes
 * they answer. A sheet returns its box at once and answers through a callback, so those tests act
 * on the box directly. A modal run blocks until it is answered, so its key press has to be queued
 * beforehand. A driver can also answer in place of a window, and the last test runs a plain dialog
 * as a sheet.
 */
#include "Platform/AppKit/Alert.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTextLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace platform;

namespace {

// A button's title as drawn, its mnemonic mark left out.
QString shown(const QAbstractButton *button)
{
    // The text is a copy, so removing the mark leaves the button itself unchanged. A title drawn
    // from "&Save" compares equal to "Save".
    return button->text().remove(u'&');
}

QStringList buttonTitlesLeftToRight(QMessageBox *box)
{
    QList<QAbstractButton *> buttons = box->buttons();
    // Sorts by position on screen, because the order in which the box lists its buttons need not
    // be the order in which they stand. The box must already be laid out.
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton *a, QAbstractButton *b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    QStringList titles;
    for (QAbstractButton *b : buttons)
        titles << shown(b);
    return titles;
}

TEST(Alert, SheetButtonsStandInThePartsOrderAndAnswerTheirCodes)
{
    struct Case {
        QString click;
        int code;
    };
    for (const Case &c : {Case{"Save", 1}, Case{"Don't Save", 0}, Case{"Cancel", -1}}) {
        SCOPED_TRACE(c.click.toStdString());
        QWidget window;
        window.resize(400, 300);
        window.show();
        const Alert alert(QStringLiteral("Do you want to save?"), QStringLiteral("Your changes will be lost."),
                          QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel"));
        // 99 is none of the expected codes, so an unchanged value shows that the callback has not
        // run.
        int answer = 99;
        QMessageBox *box = alert.beginSheetModalForWindow(&window, [&](int code) { answer = code; });
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->parentWidget(), &window);
        // The alert was given Save, Don't Save, Cancel, and they stand from right to left in that
        // order, with the first as the default.
        EXPECT_EQ(buttonTitlesLeftToRight(box), (QStringList{"Cancel", "Don't Save", "Save"}));
        EXPECT_EQ(shown(box->defaultButton()), QStringLiteral("Save"));
        EXPECT_EQ(answer, 99) << "a sheet answers later, never inside the call";
        for (QAbstractButton *b : box->buttons()) {
            if (shown(b) == c.click)
                QTest::mouseClick(b, Qt::LeftButton);
        }
        // The callback has run by the time the simulated click returns, with no further event pass
        // needed.
        EXPECT_EQ(answer, c.code);
    }
}

TEST(Alert, EscapePicksCancelAndALoneButton)
{
    QWidget window;
    window.show();
    // Escape answers 0 in the first alert because Cancel is its second button, and 1 in the other
    // because its only button is the first.
    for (const auto &[alert, expected] :
         {std::pair{Alert(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("Save"), QStringLiteral("Cancel")), 0},
          std::pair{Alert(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("Continue")), 1}}) {
        int answer = 99;
        QMessageBox *box = alert.beginSheetModalForWindow(&window, [&](int code) { answer = code; });
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(answer, expected);
    }
}

// A file name or an address stays on one line of the alert, however its
// hyphens and slashes would let Qt break it.
TEST(Alert, NamesAreNeverBrokenAcrossLines)
{
    const QString name = QStringLiteral("\"v01-all-types.cv3\"?");
    const QString address = QStringLiteral("\u201chttps://example.com/some-folder/plan.png\u201d.");
    // The prefixes put the name at different distances from the start of the line. The last two
    // differ by only five characters, which moves the point where a wrap would fall.
    for (const QString &prefix : {QString(), QStringLiteral("Do you want to save the changes you made in the document "),
                                  QStringLiteral("Do you want to save the changes you made in the doc ")}) {
        SCOPED_TRACE(prefix.toStdString());
        QWidget window;
        window.show();
        const Alert alert(prefix + name, QStringLiteral("No program on this computer opens ") + address,
                          QStringLiteral("OK"));
        QMessageBox *box = alert.beginSheetModalForWindow(&window, [](int) {});
        // Lets pending layout work finish, so that the label widths read below are those the box
        // is shown with.
        QApplication::processEvents();
        for (const auto &[labelName, part] : {std::pair{"qt_msgbox_label", name},
                                              std::pair{"qt_msgbox_informativelabel", address}}) {
            // These are the object names Qt gives the labels for the main and the informative
            // text.
            auto *label = box->findChild<QLabel *>(QLatin1String(labelName));
            ASSERT_NE(label, nullptr);
            // The label's text laid out as the label draws it, at its width.
            QTextLayout layout(QString(label->text()).replace(u'\n', QChar::LineSeparator), label->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            // Each line gets the label's inner width, so the layout has to wrap where that width
            // runs out.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(label->contentsRect().width());
            layout.endLayout();
            // Searches for the part without its opening quote and final punctuation mark.
            // Positions found here also hold in the layout, because each newline was replaced by
            // exactly one separator character.
            const qsizetype start = label->text().indexOf(part.left(part.size() - 1).mid(1));
            ASSERT_GE(start, 0) << label->text().toStdString();
            // The last character searched for, the closing quote: the file name part has 20
            // characters, 18 of them are searched for, and the last of those is at start + 17.
            const qsizetype end = start + part.size() - 3;
            EXPECT_EQ(layout.lineForTextPosition(int(start)).lineNumber(),
                      layout.lineForTextPosition(int(end)).lineNumber())
                << label->text().toStdString() << " at " << label->contentsRect().width() << " px of "
                << label->minimumWidth();
        }
        box->done(0);
    }
}

// A key that lands on whichever button has the focus must not turn Return
// into "Delete Backup": Return answers the default button, as on a Mac.
TEST(Alert, ReturnAnswersTheDefaultButtonWhicheverButtonHasTheFocus)
{
    for (const QString focused : {"Use Backup", "Delete Backup", "Cancel"}) {
        SCOPED_TRACE(focused.toStdString());
        const Alert alert(QStringLiteral("An untitled document has a backup."), QStringLiteral("m"),
                          QStringLiteral("Use Backup"), QStringLiteral("Delete Backup"), QStringLiteral("Cancel"));
        bool pressed = false;
        QString hadFocus;
        // Once the alert's own activation has run, as the user's Tab would.
        QTimer::singleShot(50, [&] {
            // The modal run does not hand out its box, so it is looked up as the active modal
            // widget.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            box->activateWindow();
            if (!QTest::qWaitForWindowActive(box))
                return;
            for (QAbstractButton *b : box->buttons())
                if (shown(b) == focused)
                    b->setFocus(Qt::TabFocusReason);
            // The key goes to the widget that really has the focus, as from a keyboard, so a
            // button's own handling of Return is tested as well.
            QWidget *target = QApplication::focusWidget();
            hadFocus = target ? target->property("text").toString().remove(u'&') : QString();
            pressed = true;
            QTest::keyClick(target ? target : box, Qt::Key_Return);
        });
        // Blocks in an event loop of its own, in which the timer set above fires.
        const int answer = alert.runModal();
        ASSERT_TRUE(pressed);
        // Without this check the test could pass with the focus still on the default button.
        EXPECT_EQ(hadFocus, focused);
        EXPECT_EQ(answer, Alert::DefaultReturn);
    }
}

TEST(Alert, DriverAnswersSheetsOnTheNextPassAndPanelsAtOnce)
{
    QStringList seen;
    // The driver is shared by all alerts, so the previous one is kept and put back at the end for
    // the tests that follow.
    auto old = Alert::setDriver([&](const Alert &a) -> std::optional<int> {
        seen << a.title();
        return Alert::OtherReturn;
    });
    const Alert alert(QStringLiteral("Close?"), QStringLiteral("m"), QStringLiteral("Save"), QStringLiteral("Don't Save"),
                      QStringLiteral("Cancel"));
    EXPECT_EQ(alert.runModal(), -1);
    int answer = 99;
    // With a driver no box is made, so the result is null and no window is needed. The answer
    // waits for the next event pass, and the captured variable must live until then.
    EXPECT_EQ(alert.beginSheetModalForWindow(nullptr, [&](int code) { answer = code; }), nullptr);
    EXPECT_EQ(answer, 99);
    QCoreApplication::processEvents();
    EXPECT_EQ(answer, -1);
    // The driver was asked once for each of the two runs.
    EXPECT_EQ(seen, (QStringList{"Close?", "Close?"}));
    Alert::setDriver(old);
}

TEST(Alert, AnyDialogRunsAsASheetOnce)
{
    QWidget window;
    window.show();
    auto *dialog = new QDialog;
    // -5 is neither Accepted nor Rejected, so a callback that never ran would show.
    int calls = 0, result = -5;
    beginSheet(dialog, &window, [&](int r) { ++calls; result = r; });
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->isVisible());
    dialog->accept();
    dialog->done(QDialog::Rejected); // a second finish is not a second answer
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, QDialog::Accepted);
}

} // namespace
