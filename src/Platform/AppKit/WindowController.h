#pragma once

#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/RefCounted.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QEvent;
class QMainWindow;

namespace platform {

class Document;
class MenuItem;
class UndoManager;

// Owns one document window (a QMainWindow built in code by windowDidLoad)
// and keeps it in step with its document: title from the display name,
// the edited mark, a cascaded first position, the frame kept under
// "NSWindow Frame <name>". Closing the document's last window closes the
// document through canCloseDocumentWithDelegate. On the responder chain
// between the window's widgets and the document.
class WindowController : public RefCounted, public Responder {
public:
    WindowController();
    ~WindowController() override;

    Document *document() const { return m_document; }
    // Not retained: the document retains its window controllers.
    virtual void setDocument(Document *document);

    QMainWindow *window();
    bool isWindowLoaded() const { return !m_window.isNull(); }
    virtual void showWindow(QObject *sender);
    // Closes the window without asking (the document is closing).
    virtual void close();

    virtual QString windowTitleForDocumentDisplayName(const QString &displayName) const { return displayName; }
    virtual void synchronizeWindowTitleWithDocumentName();
    virtual void setDocumentEdited(bool edited);

    QString windowFrameAutosaveName() const { return m_frameAutosaveName; }
    // Restores a frame kept under the name, and keeps it there from now on.
    // A frame kept from another screen layout is moved (and shrunk) onto a
    // screen, its title bar never above the screen's top.
    void setWindowFrameAutosaveName(const QString &name);
    // frame (the client area) moved onto the screen it mostly lies on;
    // decoration: the window system's frame around it, when known.
    static QRect frameKeptOnScreen(const QRect &frame, const QMargins &decoration = QMargins());
    void saveFrameUsingName();
    static QString frameDefaultsKey(const QString &name); // "NSWindow Frame <name>"

    bool shouldCascadeWindows() const { return m_shouldCascade; }
    void setShouldCascadeWindows(bool flag) { m_shouldCascade = flag; }
    // Closing this window closes the document even when it has others.
    bool shouldCloseDocument() const { return m_shouldCloseDocument; }
    void setShouldCloseDocument(bool flag) { m_shouldCloseDocument = flag; }

    // The window-delegate messages.
    virtual bool windowShouldClose() { return true; }
    virtual void windowWillClose() {}
    virtual void windowDidBecomeMain() {}
    virtual void windowDidResignMain() {}

    Responder *nextResponder() const override;

    // Undo and Redo of the window's edits, on its document's undo manager
    // (WindowControllerUndo.cpp); the menu items read "Undo <action name>".
    virtual UndoManager *windowUndoManager() const;
    void undo(QObject *sender);
    void redo(QObject *sender);
    bool validateMenuItem(MenuItem &item) override;

    // The user (or the window manager) asked to close the window.
    void performClose(QObject *sender);

    // Closing the application's last document window may be taken over (the
    // application quits through its termination road instead); the handler
    // answers whether it took the close.
    using LastWindowCloseHandler = std::function<bool(WindowController *)>;
    static void setLastDocumentWindowCloseHandler(LastWindowCloseHandler handler);

protected:
    virtual void windowWillLoad() {}
    // Builds the window's contents in code.
    virtual void windowDidLoad() {}
    virtual void loadWindow();

private:
    class EventFilter;
    bool windowEvent(QEvent *event);
    void cascade();

    QPointer<QMainWindow> m_window;
    std::unique_ptr<EventFilter> m_filter;
    Document *m_document = nullptr; // not retained
    QString m_frameAutosaveName;
    bool m_shouldCascade = true;
    bool m_shouldCloseDocument = false;
    bool m_closing = false;
    bool m_cascaded = false;
};

} // namespace platform
