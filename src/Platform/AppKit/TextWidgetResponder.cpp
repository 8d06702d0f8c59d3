/*
 * Adapts text widgets to the responder chain by translating action names into calls on the widget.
 * forWidget finds or makes the adaptor, respondsToAction tells which names it takes,
 * validateUserInterfaceItem decides whether a menu item is enabled, and performAction does the
 * work. Each of these branches on the widget's class, so support for another kind of text widget
 * has to be added to isTextWidget and to the branches together.
 */
#include "Platform/AppKit/TextWidgetResponder.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/UserInterfaceItem.h"
#include "Platform/TextView/TextView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace platform {

namespace {
const char *const AdaptorName = "corvelTextWidgetResponder";

bool isTextWidget(QWidget *widget)
{
    return qobject_cast<TextView *>(widget) || qobject_cast<QLineEdit *>(widget)
        || qobject_cast<QTextEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget);
}

bool clipboardHasText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}
} // namespace

TextWidgetResponder *TextWidgetResponder::forWidget(QWidget *widget)
{
    if (!widget || !isTextWidget(widget))
        return nullptr;
    // The adaptor is kept as a named child, so repeated calls return the same one. Only direct
    // children are searched, or a container could pick up the adaptor of a text widget nested
    // inside it.
    if (auto *existing =
            widget->findChild<TextWidgetResponder *>(QLatin1String(AdaptorName), Qt::FindDirectChildrenOnly))
        return existing;
    return new TextWidgetResponder(widget);
}

// Being the widget's child, the adaptor dies with it, which keeps m_widget valid for the adaptor's
// life.
TextWidgetResponder::TextWidgetResponder(QWidget *widget) : QObject(widget), m_widget(widget)
{
    setObjectName(QLatin1String(AdaptorName));
}

bool TextWidgetResponder::respondsToAction(const QString &action) const
{
    // The text view has its own command list; Qt's edits take just the seven names below.
    if (qobject_cast<TextView *>(m_widget))
        return TextView::knownCommands().contains(action);
    static const QStringList editing = {QStringLiteral("copy:"),  QStringLiteral("cut:"),  QStringLiteral("paste:"),
                                        QStringLiteral("selectAll:"), QStringLiteral("undo:"), QStringLiteral("redo:"),
                                        QStringLiteral("delete:")};
    return editing.contains(action);
}

bool TextWidgetResponder::performAction(const QString &action, QObject *)
{
    if (auto *view = qobject_cast<TextView *>(m_widget)) {
        // The delegate (a field editor's host) hears the command first.
        view->doCommandBySelector(action);
        // Reports the action as performed whatever the delegate or view made of it.
        return true;
    }
    // Qt's edits share these slot names.
    const auto run = [&action](auto *edit) {
        if (action == QLatin1String("copy:"))
            edit->copy();
        else if (action == QLatin1String("cut:"))
            edit->cut();
        else if (action == QLatin1String("paste:"))
            edit->paste();
        else if (action == QLatin1String("selectAll:"))
            edit->selectAll();
        else if (action == QLatin1String("undo:"))
            edit->undo();
        else if (action == QLatin1String("redo:"))
            edit->redo();
    };
    // Handled apart from the shared names, as the classes differ here: QLineEdit has del(), which
    // without a selection removes the character after the cursor, while the text edits go through
    // their cursor and remove only a selection.
    const bool deleting = action == QLatin1String("delete:");
    if (auto *line = qobject_cast<QLineEdit *>(m_widget)) {
        if (deleting)
            line->del();
        else
            run(line);
    } else if (auto *text = qobject_cast<QTextEdit *>(m_widget)) {
        if (deleting)
            text->textCursor().removeSelectedText();
        else
            run(text);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_widget)) {
        if (deleting)
            plain->textCursor().removeSelectedText();
        else
            run(plain);
    } else {
        return false;
    }
    return true;
}

Responder *TextWidgetResponder::nextResponder() const
{
    // A widget without a parent is its own window, so the chain goes on with the responder for
    // that window.
    QWidget *parent = m_widget->parentWidget();
    if (parent)
        return Responder::responderForWidget(parent);
    return Application::shared()->responderForWindow(m_widget->window());
}

bool TextWidgetResponder::validateUserInterfaceItem(UserInterfaceItem &item)
{
    const QString action = item.action();
    // Cut is in both groups, as it needs a selection and an editable widget. In a read-only line
    // edit with selected text, copy is enabled and cut is not.
    const bool copying = action == QLatin1String("copy:") || action == QLatin1String("cut:");
    const bool changing = action == QLatin1String("cut:") || action == QLatin1String("paste:")
        || action == QLatin1String("delete:");
    bool hasSelection = true;
    bool editable = true;
    if (auto *view = qobject_cast<TextView *>(m_widget)) {
        hasSelection = view->selectedRange().length > 0;
        editable = view->isEditable();
    } else if (auto *line = qobject_cast<QLineEdit *>(m_widget)) {
        hasSelection = line->hasSelectedText();
        editable = !line->isReadOnly();
        // Only the line edit is asked about its history; for the other widgets undo and redo fall
        // through to true.
        if (action == QLatin1String("undo:"))
            return line->isUndoAvailable();
        if (action == QLatin1String("redo:"))
            return line->isRedoAvailable();
    } else if (auto *text = qobject_cast<QTextEdit *>(m_widget)) {
        hasSelection = text->textCursor().hasSelection();
        editable = !text->isReadOnly();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_widget)) {
        hasSelection = plain->textCursor().hasSelection();
        editable = !plain->isReadOnly();
    }
    if (changing && !editable)
        return false;
    if (copying && !hasSelection)
        return false;
    // Reached only when the widget is editable. Qt's edits need text on the clipboard, while the
    // text view is offered paste whatever the clipboard holds.
    if (action == QLatin1String("paste:"))
        return clipboardHasText() || qobject_cast<TextView *>(m_widget);
    return true;
}

} // namespace platform
