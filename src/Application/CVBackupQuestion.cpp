#include "Application/CVBackupQuestion.h"

#include "Platform/AppKit/Alert.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>

namespace {

// A start that asks about a backup meets a person typing on as Corvel comes
// up, the rows meant for an outline: a Tab among them (an indent) moved the
// focus to a button and the keys after it pressed it ("old", Tab, "ideas"
// deleted the backup unseen). Return answers the default button, which keeps
// the edits; Alt and a button's letter, and clicks, answer as ever.
class TypingAnswersNothing : public QObject {
public:
    TypingAnswersNothing() { QCoreApplication::instance()->installEventFilter(this); }
    ~TypingAnswersNothing() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *window = widget ? widget->window() : nullptr;
        // Answered, it holds the keys typed next for the window that follows.
        if (!qobject_cast<QMessageBox *>(window) || platform::Alert::isAnsweredAlert(window))
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
            return false;
        const QString text = key->text();
        return !text.isEmpty() && text.at(0).isPrint();
    }
};

} // namespace

int CVBackupQuestion::ask(const platform::Alert &question)
{
    const TypingAnswersNothing typing;
    return question.runModal();
}
